"""Build step of the talvo package.

Built from the library's source tree (this directory is bindings/python/ of
it), the package carries its own copy of libhalvren-cadencia-feed-rss-parser.so:
the library is configured and built with CMake (Release, target `talvo` only)
under setuptools' build directory and copied into the package, and the wheel
is tagged for this platform. Elsewhere (an sdist, a copied directory) the
package is pure Python and finds the installed library at import time.
From the source tree it also carries the document's JSON Schemas (docs/schema/)
as talvo/schema/.

The library built here draws its hash keys through the getrandom system call
(TALVO_KEY_GETRANDOM) rather than glibc's arc4random_buf (2.36 on), so that
it loads on old glibc too. With TALVO_YYJSON_SOURCE_DIR it also carries yyjson
inside and needs nothing but the C library. The wheel's platform tag is read
from the bundled shared object (see wheel_platform): manylinux_2_17 /
manylinux2014 when its needs stay within that policy, the plain linux tag
otherwise (a library that needs libyyjson.so.0, for one).

Environment:
  TALVO_BUNDLE=auto   (default) build and bundle the library when the source
                      tree is there
  TALVO_BUNDLE=no     never bundle; the installed library is used
  TALVO_BUNDLE=PATH   bundle the already built shared object at PATH
  TALVO_YYJSON_SOURCE_DIR=DIR  compile yyjson 0.12 from its release tree DIR
                      into the library (CMake option of the same name)
                      instead of linking the installed libyyjson.so.0
  CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default 4)
"""

import os
import re
import shutil
import struct
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: pip then uses setup.py install
    bdist_wheel = None

LIBRARY_NAME = "libhalvren-cadencia-feed-rss-parser.so"
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TREE = os.path.dirname(os.path.dirname(HERE))


def source_tree_present():
    return all(os.path.exists(os.path.join(SOURCE_TREE, p))
               for p in ("CMakeLists.txt", "src/talvo.cpp", "include/talvo.h"))


def bundle_mode():
    mode = os.environ.get("TALVO_BUNDLE", "auto")
    if mode == "no":
        return None
    if mode != "auto":
        if not os.path.isfile(mode):
            sys.exit("setup.py: TALVO_BUNDLE=%s: no such file" % mode)
        return mode
    return "build" if source_tree_present() else None


BUNDLE = bundle_mode()


def log(msg):
    print("talvo setup.py: " + msg, file=sys.stderr, flush=True)


def build_library(build_temp):
    """Builds the shared object from the source tree; returns its path."""
    cmake = shutil.which("cmake")
    if not cmake:
        sys.exit("setup.py: building the library from the source tree needs cmake "
                 "(or set TALVO_BUNDLE=no to use the installed library)")
    yyjson_source = os.environ.get("TALVO_YYJSON_SOURCE_DIR", "")
    if yyjson_source and not os.path.isfile(os.path.join(yyjson_source, "src", "yyjson.c")):
        sys.exit("setup.py: TALVO_YYJSON_SOURCE_DIR=%s: no src/yyjson.c there" % yyjson_source)
    # One build tree per yyjson route, so that switching does not reuse a cache.
    build_dir = os.path.join(os.path.abspath(build_temp),
                             "talvo-cmake-yyjson-inside" if yyjson_source else "talvo-cmake")
    cxxflags = (os.environ.get("CXXFLAGS", "") + " -DTALVO_KEY_GETRANDOM=1").strip()
    args = [cmake, "-S", SOURCE_TREE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
            "-DTALVO_BUILD_TESTS=OFF", "-DCMAKE_CXX_FLAGS=" + cxxflags,
            "-DTALVO_YYJSON_SOURCE_DIR=" + (os.path.abspath(yyjson_source) if yyjson_source else "")]
    # Set by scripts/setup-deps.sh when yyjson was unpacked into .deps/.
    marker = os.path.join(SOURCE_TREE, ".deps", "cmake-prefix-path")
    if not yyjson_source and os.path.isfile(marker) and os.path.getsize(marker) > 0:
        with open(marker) as f:
            args.append("-DCMAKE_PREFIX_PATH=" + f.read().strip())
    log("configuring the library in " + build_dir)
    subprocess.check_call(args, stdout=sys.stderr)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    log("building the library")
    subprocess.check_call([cmake, "--build", build_dir, "--target", "talvo", "-j", jobs],
                          stdout=sys.stderr)
    path = os.path.join(build_dir, LIBRARY_NAME)
    if not os.path.isfile(path):
        sys.exit("setup.py: the build left no " + path)
    return path


# The manylinux_2_17 (manylinux2014) policy: the libraries a wheel's shared
# objects may need from the system (the dynamic loader itself aside), and the
# newest symbol version of each versioned library they may ask for.
MANYLINUX2014_LIBS = frozenset((
    "libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libc.so.6",
    "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libresolv.so.2", "libX11.so.6",
    "libXext.so.6", "libXrender.so.1", "libICE.so.6", "libSM.so.6", "libGL.so.1",
    "libgobject-2.0.so.0", "libgthread-2.0.so.0", "libglib-2.0.so.0"))
MANYLINUX2014_NEWEST = {"GLIBC": (2, 17), "GLIBCXX": (3, 4, 19), "CXXABI": (1, 3, 7), "GCC": (4, 8, 0)}
# glibc functions newer than the policy's glibc that it names outright.
MANYLINUX2014_REFUSED = frozenset(("__cxa_thread_atexit_impl", "__issignaling", "__issignalingf",
                                   "__issignalingl", "pthread_getattr_default_np",
                                   "pthread_setattr_default_np"))
# ELF e_machine (little-endian objects) -> the wheel's architecture name.
ELF_MACHINES = {62: "x86_64", 3: "i686", 183: "aarch64"}


def elf_needs(path):
    """(needed libraries, {version namespace: [versions]}, undefined symbols)
    of a shared object, read with objdump; None when objdump is missing."""
    objdump = shutil.which("objdump")
    if not objdump:
        return None
    out = subprocess.run([objdump, "-p", "-T", path], stdout=subprocess.PIPE,
                         universal_newlines=True, check=True).stdout
    needed = re.findall(r"^\s+NEEDED\s+(\S+)$", out, re.M)
    versions = {}
    refs = out.split("Version References:", 1)
    if len(refs) == 2:
        for name in re.findall(r"^\s+0x[0-9a-f]+ 0x[0-9a-f]+ \d+ (\S+)$", refs[1], re.M):
            ns, _, ver = name.rpartition("_")
            versions.setdefault(ns, []).append(ver)
    undefined = set(re.findall(r"\*UND\*\s+\S+\s+(?:\(\S+\)|\S+)?\s+(\S+)$", out, re.M))
    return needed, versions, undefined


def wheel_platform(lib, default):
    """The platform tag for a wheel that carries the shared object lib:
    manylinux_2_17_ARCH.manylinux2014_ARCH when the object meets that policy
    (only allowed libraries, no symbol version beyond the policy's, none of
    the functions it refuses), else default; and why."""
    with open(lib, "rb") as f:
        ident = f.read(20)
    if len(ident) < 20 or ident[:4] != b"\x7fELF" or ident[5] != 1:
        return default, "not a little-endian ELF object"
    arch = ELF_MACHINES.get(struct.unpack_from("<H", ident, 18)[0])
    if arch is None:
        return default, "an architecture this check does not know"
    needs = elf_needs(lib)
    if needs is None:
        return default, "no objdump to read the library's needs with"
    needed, versions, undefined = needs
    outside = [n for n in needed if n not in MANYLINUX2014_LIBS and not n.startswith("ld-linux")]
    if outside:
        return default, "it needs " + ", ".join(outside)
    def number(v):
        return tuple(int(x) for x in v.split(".")) if re.fullmatch(r"\d+(\.\d+)*", v) else None

    for ns, vers in versions.items():
        for v in vers:
            n = number(v)
            if ns not in MANYLINUX2014_NEWEST or n is None or n > MANYLINUX2014_NEWEST[ns]:
                return default, "it needs %s_%s" % (ns, v)
    refused = sorted(undefined & MANYLINUX2014_REFUSED)
    if refused:
        return default, "it calls " + ", ".join(refused)
    newest = max(versions.get("GLIBC", ["0"]), key=number)
    return ("manylinux_2_17_%s.manylinux2014_%s" % (arch, arch),
            "it needs %s only, and GLIBC_%s at most" % (", ".join(needed), newest))


BUNDLED = []  # the path of the shared object put into the package, once built


def copy_schemas(build_lib):
    """Puts the document's JSON Schemas (docs/schema/ of the source tree)
    into the package as talvo/schema/."""
    src = os.path.join(SOURCE_TREE, "docs", "schema")
    names = sorted(n for n in os.listdir(src) if n.endswith(".schema.json")) if os.path.isdir(src) else []
    if not names:
        log("no docs/schema/ in the source tree: the package carries no schemas")
        return
    dest = os.path.join(build_lib, "talvo", "schema")
    os.makedirs(dest, exist_ok=True)
    for n in names:
        shutil.copyfile(os.path.join(src, n), os.path.join(dest, n))


class BuildPyWithLibrary(build_py):
    def run(self):
        super().run()
        copy_schemas(self.build_lib)
        copy_licenses(os.path.join(self.build_lib, "talvo"))
        if BUNDLE is None:
            log("not bundling the library; the installed one is used at import time")
            return
        if BUNDLE == "build":
            lib = build_library(self.get_finalized_command("build").build_temp)
        else:
            lib = BUNDLE
        dest = os.path.join(self.build_lib, "talvo", LIBRARY_NAME)
        log("bundling %s" % lib)
        shutil.copyfile(lib, dest)
        os.chmod(dest, 0o755)
        strip_library(dest)
        BUNDLED[:] = [dest]


def copy_licenses(package_dir):
    """The license beside the library it covers, and yyjson's when its code is
    compiled in (both MIT, whose notice goes with every copy)."""
    license_file = os.path.join(SOURCE_TREE, "LICENSE")
    if os.path.isfile(license_file):  # absent only in an sdist's tree
        shutil.copyfile(license_file, os.path.join(package_dir, "LICENSE"))
    yyjson_source = os.environ.get("TALVO_YYJSON_SOURCE_DIR", "")
    if BUNDLE == "build" and yyjson_source:
        shutil.copyfile(os.path.join(yyjson_source, "LICENSE"),
                        os.path.join(package_dir, "LICENSE.yyjson"))


def strip_library(path):
    """Drops the copy's symbol table and debug sections (the dynamic symbols
    stay): the package carries the code, not what a debugger reads."""
    strip = os.environ.get("STRIP") or shutil.which("strip")
    if not strip:
        log("no strip found (set STRIP): the library goes in unstripped")
        return
    before = os.path.getsize(path)
    subprocess.check_call([strip, "--strip-all", path])
    log("stripped the library: %d -> %d bytes" % (before, os.path.getsize(path)))


class LibraryDistribution(Distribution):
    def has_ext_modules(self):
        # A bundled shared object makes the wheel platform-specific.
        return BUNDLE is not None


cmdclass = {"build_py": BuildPyWithLibrary}

if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        def get_tag(self):
            python, abi, plat = super().get_tag()
            if BUNDLE is not None:
                # Any Python 3 reaches the library through ctypes: only the
                # platform matters.
                python, abi = "py3", "none"
                if BUNDLED and plat.startswith("linux_"):
                    plat, why = wheel_platform(BUNDLED[0], plat)
                    log("platform tag %s: %s" % (plat, why))
            return python, abi, plat

    cmdclass["bdist_wheel"] = PlatformWheel

setup(cmdclass=cmdclass, distclass=LibraryDistribution)
