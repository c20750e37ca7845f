#!/usr/bin/env python3
"""scripts/check-versions.py on this tree (every stated package version is
the CMake project's), then on small made-up trees: every form of a stated
package version that disagrees with the CMake project is reported, the
interface version and CHANGELOG.md's old sections are not, and a tree that
agrees passes. The test command's "versions" stage runs this file."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-versions.py")

GOOD_DOC = """\
implementation("org.halvren:talvo:9.8.7")
repo/org/halvren/talvo/9.8.7/talvo-9.8.7.aar and dist/talvo-9.8.7-py3-none-any.whl
`talvo 9.8.7 (interface 1.0.0, ABI 1, yyjson 0.12.0, scan sse2)`
talvo_version() returns "1.0.0"; find_package(talvo 1.0 CONFIG REQUIRED)
"""

# Each line states another package version in one of the forms.
BAD_LINES = [
    'implementation("org.halvren:talvo:1.0.0")',
    'implementation(files("libs/talvo-1.1.0.aar"))',
    "pip install dist/talvo-1.1.0-py3-none-manylinux_2_17_x86_64.whl",
    "repo/org/halvren/talvo/1.1.0/",
    "(`Implementation-Version: 1.1.0`)",
    "talvo 1.1.0 (interface 1.0.0, ABI 1)",
    "the packages carry version 1.1.0.",
    "the package version 1.1.0 is the release",
]


def make_tree(root, doc_lines, version="9.8.7"):
    files = {
        "CMakeLists.txt": "project(talvo\n  VERSION %s\n  LANGUAGES C CXX)\n" % version,
        "bindings/python/pyproject.toml": '[project]\nname = "talvo"\nversion = "%s"\n' % version,
        "bindings/python/src/talvo/__init__.py": '__version__ = "%s"\n' % version,
        "bindings/java/src/main/java/org/halvren/talvo/Talvo.java":
            'class Talvo { public static final String PACKAGE_VERSION = "%s"; }\n' % version,
        "CHANGELOG.md": "## %s (unreleased)\n\n## 1.1.0\n\n`talvo-1.1.0.aar`\n" % version,
        "docs/doc.md": GOOD_DOC + "".join(line + "\n" for line in doc_lines),
    }
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(root):
    r = subprocess.run([sys.executable, CHECK, "--root", root], stdout=subprocess.PIPE,
                       universal_newlines=True)
    return r.returncode, r.stdout.splitlines()


class CheckVersions(unittest.TestCase):
    def test_this_tree_agrees(self):
        code, out = run(os.path.join(os.path.dirname(CHECK), ".."))
        self.assertEqual(code, 0, "\n".join(out))

    def test_an_agreeing_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, [])
            code, out = run(root)
            self.assertEqual(code, 0, out)

    def test_each_form_of_another_version_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, BAD_LINES)
            code, out = run(root)
            self.assertEqual(code, 1)
            first_bad = len(GOOD_DOC.splitlines()) + 1
            reported = sorted(int(line.split(":")[2]) for line in out if "docs/doc.md:" in line)
            self.assertEqual(reported, list(range(first_bad, first_bad + len(BAD_LINES))), out)

    def test_the_packages_own_versions_are_checked(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, [])
            with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
                f.write("project(talvo VERSION 9.9.0)\n")
            code, out = run(root)
            self.assertEqual(code, 1)
            for path in ("pyproject.toml", "__init__.py", "Talvo.java", "CHANGELOG.md", "docs/doc.md"):
                self.assertTrue(any(path in line for line in out), (path, out))


if __name__ == "__main__":
    unittest.main()
