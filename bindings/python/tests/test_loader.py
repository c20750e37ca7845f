"""Where the package finds the shared object, and what it says when it cannot."""

import os
import shutil
import subprocess
import sys

import pytest

import talvo
from talvo import _loader

LIB = _loader.LIBRARY_NAME


class Opener:
    """Stands in for dlopen: opens only the targets it is told to."""

    def __init__(self, *openable):
        self.openable = set(openable)
        self.calls = []

    def __call__(self, target):
        self.calls.append(target)
        if target in self.openable:
            return "handle:" + target
        raise OSError("cannot open " + target)


def fake_pkg_config(tmp_path, libdir=None, fail=False):
    script = tmp_path / "pkg-config"
    if fail:
        script.write_text("#!/bin/sh\necho 'Package talvo was not found' >&2\nexit 1\n")
    else:
        script.write_text("#!/bin/sh\n[ \"$1 $2\" = '--variable=libdir talvo' ] || exit 3\necho '%s'\n" % libdir)
    script.chmod(0o755)
    return str(script)


@pytest.fixture
def dirs(tmp_path):
    pkg = tmp_path / "pkg"
    libdir = tmp_path / "lib"
    pkg.mkdir()
    libdir.mkdir()
    return pkg, libdir


def test_the_library_in_the_package_comes_first(tmp_path, dirs):
    pkg, libdir = dirs
    (pkg / LIB).write_bytes(b"")
    (libdir / LIB).write_bytes(b"")
    opener = Opener(str(pkg / LIB), str(libdir / LIB), LIB, "/env/" + LIB)
    got = _loader.locate(opener, str(pkg), {"TALVO_LIBRARY": "/env/" + LIB},
                         fake_pkg_config(tmp_path, libdir))
    assert (got.source, got.path) == ("package", str(pkg / LIB))
    assert opener.calls == [str(pkg / LIB)]


def test_then_pkg_config_then_the_loader_then_the_environment(tmp_path, dirs):
    pkg, libdir = dirs
    (libdir / LIB).write_bytes(b"")
    env = {"TALVO_LIBRARY": "/env/" + LIB}
    pc = fake_pkg_config(tmp_path, libdir)
    got = _loader.locate(Opener(str(libdir / LIB), LIB, "/env/" + LIB), str(pkg), env, pc)
    assert (got.source, got.path) == ("pkg-config", str(libdir / LIB))
    got = _loader.locate(Opener(LIB, "/env/" + LIB), str(pkg), env, fake_pkg_config(tmp_path, fail=True))
    assert (got.source, got.path) == ("loader", LIB)
    opener = Opener("/env/" + LIB)
    got = _loader.locate(opener, str(pkg), env, str(tmp_path / "no-such-pkg-config"))
    assert (got.source, got.path) == ("environment", "/env/" + LIB)
    assert opener.calls == [LIB, "/env/" + LIB]


def test_a_present_file_that_does_not_open_is_passed_over(tmp_path, dirs):
    pkg, libdir = dirs
    (pkg / LIB).write_bytes(b"not a library")
    got = _loader.locate(Opener(LIB), str(pkg), {}, fake_pkg_config(tmp_path, fail=True))
    assert got.source == "loader"


def test_nothing_found_lists_every_place_tried(tmp_path, dirs):
    pkg, libdir = dirs  # libdir exists but holds no library
    with pytest.raises(ImportError) as e:
        _loader.locate(Opener(), str(pkg), {}, fake_pkg_config(tmp_path, libdir))
    lines = str(e.value).splitlines()
    assert lines[0] == "talvo: cannot load %s; tried, in this order:" % LIB
    assert lines[1] == "  1. built into the package: %s: not present" % (pkg / LIB)
    assert lines[2] == "  2. pkg-config: %s: not present" % (libdir / LIB)
    assert lines[3] == "  3. the dynamic loader's search path: %s: cannot open %s" % (LIB, LIB)
    assert lines[4] == "  4. $TALVO_LIBRARY: not set"
    assert "TALVO_LIBRARY" in lines[5]
    with pytest.raises(ImportError) as e:
        _loader.locate(Opener(), str(pkg), {"TALVO_LIBRARY": "/nowhere/" + LIB},
                       str(tmp_path / "no-such-pkg-config"))
    lines = str(e.value).splitlines()
    assert lines[2] == "  2. pkg-config: %s is not installed" % (tmp_path / "no-such-pkg-config")
    assert lines[4] == "  4. $TALVO_LIBRARY: /nowhere/%s: cannot open /nowhere/%s" % (LIB, LIB)


def _import_in_subprocess(tmp_path, env_library):
    """Imports a copy of the package that has no library of its own."""
    pkg = tmp_path / "site" / "talvo"
    pkg.mkdir(parents=True)
    for name in ("__init__.py", "_loader.py", "py.typed"):
        shutil.copy(os.path.join(os.path.dirname(talvo.__file__), name), pkg / name)
    env = dict(os.environ, PYTHONPATH=str(tmp_path / "site"), PKG_CONFIG_PATH="",
               PKG_CONFIG_LIBDIR=str(tmp_path / "empty"))
    env.pop("LD_LIBRARY_PATH", None)
    env["TALVO_LIBRARY"] = env_library
    return subprocess.run([sys.executable, "-c", "import talvo; print(talvo.library_source, talvo.library_path)"],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)


def _installed_on_this_machine():
    # Asked in a fresh process: in this one the library is loaded already, and
    # the loader would hand that copy out for its soname.
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    r = subprocess.run([sys.executable, "-c", "import cffi; cffi.FFI().dlopen(%r)" % LIB], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


@pytest.mark.skipif(_installed_on_this_machine(), reason="the library is installed system-wide here")
def test_real_import_uses_the_environment_variable_last(tmp_path):
    r = _import_in_subprocess(tmp_path, talvo.library_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["environment", talvo.library_path]


@pytest.mark.skipif(_installed_on_this_machine(), reason="the library is installed system-wide here")
def test_real_import_error_names_what_was_tried(tmp_path):
    r = _import_in_subprocess(tmp_path, str(tmp_path / "missing.so"))
    assert r.returncode != 0
    assert "ImportError: talvo: cannot load %s; tried, in this order:" % LIB in r.stderr
    for part in ("1. built into the package:", "2. pkg-config:", "3. the dynamic loader's search path:",
                 "4. $TALVO_LIBRARY: %s:" % (tmp_path / "missing.so")):
        assert part in r.stderr
