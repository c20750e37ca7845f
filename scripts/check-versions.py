#!/usr/bin/env python3
"""The package version is written in one place, the CMake project
(`project(talvo VERSION X.Y.Z)` in CMakeLists.txt); every other place that
states it must agree:

  - the Python package: `version` in bindings/python/pyproject.toml and
    `__version__` in bindings/python/src/talvo/__init__.py;
  - the Java binding: `Talvo.PACKAGE_VERSION`;
  - every tracked Markdown file (CHANGELOG.md aside, whose old sections name
    old releases): Gradle coordinates (`org.halvren:talvo:X.Y.Z`), file names
    (`talvo-X.Y.Z.aar`, `talvo-X.Y.Z-py3-...whl`, Maven directories
    `org/halvren/talvo/X.Y.Z/`), `Implementation-Version: X.Y.Z`, the tool's
    `talvo X.Y.Z (interface ...)` line, `__version__`, and sentences that call
    X.Y.Z the package version ("package version X.Y.Z", "carry version X.Y.Z").

The interface version "1.0.0" (talvo_version) is not a package version and is
not matched by these forms. CHANGELOG.md must have a section for the current
version.

Usage: scripts/check-versions.py [--root DIR]
Exit 0 when everything agrees, 1 with one line per disagreement.
"""

import argparse
import os
import re
import subprocess
import sys

V = r"(\d+\.\d+\.\d+)"
# Forms in which documentation states a package version.
DOC_FORMS = [
    re.compile(r"org\.halvren:talvo:" + V),
    re.compile(r"\btalvo-" + V + r"(?=[.-])"),
    re.compile(r"org/halvren/talvo/" + V + r"/"),
    re.compile(r"Implementation-Version: " + V),
    re.compile(r"\btalvo " + V + r" \(interface"),
    re.compile(r"__version__\W{1,6}" + V),
    re.compile(r"package version[`\"' (]{0,3}" + V),
    re.compile(r"carr(?:y|ies) version " + V),
    re.compile(r"PACKAGE_VERSION\W{1,6}" + V),
]


def project_version(root):
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*talvo\s+VERSION\s+" + V, f.read())
    if not m:
        sys.exit("check-versions: no project(talvo VERSION X.Y.Z) in CMakeLists.txt")
    return m.group(1)


def tracked_docs(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z", "*.md"], check=True,
                             stdout=subprocess.PIPE).stdout.decode()
        files = [f for f in out.split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = [os.path.relpath(os.path.join(d, n), root)
                 for d, _, ns in os.walk(root) for n in ns if n.endswith(".md")]
    return sorted(f for f in files if f != "CHANGELOG.md" and not f.startswith("tests/corpus/"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.abspath(ap.parse_args().root)
    want = project_version(root)
    problems = []

    def expect(path, pattern, what):
        full = os.path.join(root, path)
        try:
            with open(full, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            problems.append("%s: %s" % (path, e))
            return
        m = re.search(pattern, text, re.M)
        if not m:
            problems.append("%s: no %s found" % (path, what))
        elif m.group(1) != want:
            problems.append("%s: %s is %s, the project version is %s" % (path, what, m.group(1), want))

    expect("bindings/python/pyproject.toml", r'^version\s*=\s*"' + V + '"', "version")
    expect("bindings/python/src/talvo/__init__.py", r'^__version__\s*=\s*"' + V + '"', "__version__")
    expect("bindings/java/src/main/java/org/halvren/talvo/Talvo.java",
           r'PACKAGE_VERSION\s*=\s*"' + V + '"', "PACKAGE_VERSION")
    expect("CHANGELOG.md", r"^## " + V + r"\b", "newest section")

    for path in tracked_docs(root):
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        for n, line in enumerate(lines, 1):
            for form in DOC_FORMS:
                for m in form.finditer(line):
                    if m.group(1) != want:
                        problems.append("%s:%d: package version %s, the project version is %s: %s"
                                        % (path, n, m.group(1), want, line.strip()[:120]))

    for p in problems:
        print("check-versions: " + p)
    if problems:
        return 1
    print("check-versions: every stated package version is %s" % want)
    return 0


if __name__ == "__main__":
    sys.exit(main())
