"""Build step of the talvo package.

Built from the library's source tree (this directory is bindings/python/ of
it), the package carries its own copy of libhalvren-cadencia-feed-rss-parser.so:
the library is configured and built with CMake (Release, target `talvo` only)
under setuptools' build directory and copied into the package, and the wheel
is tagged for this platform. Elsewhere (an sdist, a copied directory) the
package is pure Python and finds the installed library at import time.

Environment:
  TALVO_BUNDLE=auto   (default) build and bundle the library when the source
                      tree is there
  TALVO_BUNDLE=no     never bundle; the installed library is used
  TALVO_BUNDLE=PATH   bundle the already built shared object at PATH
  CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default 4)
"""

import os
import shutil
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
    build_dir = os.path.join(os.path.abspath(build_temp), "talvo-cmake")
    args = [cmake, "-S", SOURCE_TREE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
            "-DTALVO_BUILD_TESTS=OFF"]
    # Set by scripts/setup-deps.sh when yyjson was unpacked into .deps/.
    marker = os.path.join(SOURCE_TREE, ".deps", "cmake-prefix-path")
    if os.path.isfile(marker) and os.path.getsize(marker) > 0:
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


class BuildPyWithLibrary(build_py):
    def run(self):
        super().run()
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
                # Any Python 3 reaches the library through cffi: only the
                # platform matters.
                python, abi = "py3", "none"
            return python, abi, plat

    cmdclass["bdist_wheel"] = PlatformWheel

setup(cmdclass=cmdclass, distclass=LibraryDistribution)
