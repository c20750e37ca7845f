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


def test_the_environment_variable_wins_over_a_bundled_library(tmp_path, dirs):
    pkg, libdir = dirs
    env_lib = tmp_path / "env" / LIB
    env_lib.parent.mkdir()
    for f in (pkg / LIB, libdir / LIB, env_lib):
        f.write_bytes(b"")
    opener = Opener(str(pkg / LIB), str(libdir / LIB), LIB, str(env_lib))
    got = _loader.locate(opener, str(pkg), {"TALVO_LIBRARY": str(env_lib)},
                         fake_pkg_config(tmp_path, libdir))
    assert (got.source, got.path) == ("environment", str(env_lib))
    assert opener.calls == [str(env_lib)]


@pytest.mark.parametrize("present", [False, True], ids=["missing", "does-not-open"])
def test_an_environment_variable_that_names_no_library_is_an_error(tmp_path, dirs, present):
    pkg, libdir = dirs
    (pkg / LIB).write_bytes(b"")
    env_lib = tmp_path / ("broken.so" if present else "missing.so")
    if present:
        env_lib.write_bytes(b"not a library")
    opener = Opener(str(pkg / LIB))
    with pytest.raises(ImportError) as e:
        _loader.locate(opener, str(pkg), {"TALVO_LIBRARY": str(env_lib)},
                       fake_pkg_config(tmp_path, libdir))
    want = "which does not open" if present else "which does not exist"
    assert str(e.value).startswith("talvo: $TALVO_LIBRARY names %s, %s" % (env_lib, want))
    assert opener.calls == ([str(env_lib)] if present else [])


def test_unset_the_package_then_pkg_config_then_the_loader(tmp_path, dirs):
    pkg, libdir = dirs
    (pkg / LIB).write_bytes(b"")
    (libdir / LIB).write_bytes(b"")
    pc = fake_pkg_config(tmp_path, libdir)
    opener = Opener(str(pkg / LIB), str(libdir / LIB), LIB)
    got = _loader.locate(opener, str(pkg), {"TALVO_LIBRARY": ""}, pc)
    assert (got.source, got.path) == ("package", str(pkg / LIB))
    assert opener.calls == [str(pkg / LIB)]
    (pkg / LIB).unlink()
    got = _loader.locate(Opener(str(libdir / LIB), LIB), str(pkg), {}, pc)
    assert (got.source, got.path) == ("pkg-config", str(libdir / LIB))
    got = _loader.locate(Opener(LIB), str(pkg), {}, fake_pkg_config(tmp_path, fail=True))
    assert (got.source, got.path) == ("loader", LIB)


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
    assert lines[1] == "  1. $TALVO_LIBRARY: not set"
    assert lines[2] == "  2. built into the package: %s: not present" % (pkg / LIB)
    assert lines[3] == "  3. pkg-config: %s: not present" % (libdir / LIB)
    assert lines[4] == "  4. the dynamic loader's search path: %s: cannot open %s" % (LIB, LIB)
    assert "TALVO_LIBRARY" in lines[5]
    with pytest.raises(ImportError) as e:
        _loader.locate(Opener(), str(pkg), {}, str(tmp_path / "no-such-pkg-config"))
    lines = str(e.value).splitlines()
    assert lines[3] == "  3. pkg-config: %s is not installed" % (tmp_path / "no-such-pkg-config")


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
    r = subprocess.run([sys.executable, "-c", "import ctypes; ctypes.CDLL(%r)" % LIB], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def test_real_import_takes_the_environment_variable_first(tmp_path):
    r = _import_in_subprocess(tmp_path, talvo.library_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["environment", talvo.library_path]


def test_real_import_fails_when_the_environment_variable_names_nothing(tmp_path):
    r = _import_in_subprocess(tmp_path, str(tmp_path / "missing.so"))
    assert r.returncode != 0
    assert "ImportError: talvo: $TALVO_LIBRARY names %s, which does not exist" % (tmp_path / "missing.so") \
        in r.stderr


@pytest.mark.skipif(_installed_on_this_machine(), reason="the library is installed system-wide here")
def test_real_import_error_names_what_was_tried(tmp_path):
    r = _import_in_subprocess(tmp_path, "")
    assert r.returncode != 0
    assert "ImportError: talvo: cannot load %s; tried, in this order:" % LIB in r.stderr
    for part in ("1. $TALVO_LIBRARY: not set", "2. built into the package:", "3. pkg-config:",
                 "4. the dynamic loader's search path:"):
        assert part in r.stderr
