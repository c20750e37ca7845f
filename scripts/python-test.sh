#!/usr/bin/env bash
# The Python package end to end, as a user gets it:
#   1. the package's tests in the build tree (CTest label "python": the staged
#      package with the library just built), and its type hints checked with
#      mypy --strict;
#   2. `pip install --no-build-isolation bindings/python` into a fresh virtual
#      environment of Debian's /usr/bin/python3 (with its system packages:
#      pytest, hypothesis, dask, pandas); the package builds the library with
#      CMake and carries it; the tests again, against the installed package;
#   3. the installed-library route: the library installed into a temporary
#      prefix, the package installed without a library of its own
#      (TALVO_BUNDLE=no), found once through pkg-config and once through the
#      loader's path (LD_LIBRARY_PATH);
#   4. examples/dask once, on a few feeds with two local workers, with the
#      package installed in step 2: the per-feed files of parse_feeds.py and
#      the two tables of feed_tables.py (read back with dask.dataframe);
#   5. the wheel that installs anywhere (scripts/python-wheel-test.sh): built
#      with yyjson compiled in, its library's needs checked (libc only, GLIBC
#      symbol versions up to 2.17, the manylinux2014 tag), installed into a
#      fresh venv in a mount namespace where no libyyjson exists and the
#      tests run against it.
#
# Usage: scripts/python-test.sh [--build-dir DIR]
#   --build-dir DIR  the configured and built tree to use (default: build/, as
#                    scripts/test.sh leaves it); it is re-configured so that
#                    the Python tests are registered
# Environment: TALVO_JOBS (default 4); TALVO_YYJSON_SOURCE_DIR for step 5 (default:
# ../shared/deps/yyjson-0.12.0 beside the checkout).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${TALVO_JOBS:-4}
build_dir="$ROOT/build"
PY=/usr/bin/python3

say() { printf 'python-test: %s\n' "$*"; }
die() {
  printf 'python-test: FAIL: %s\n' "$*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || die "--build-dir needs a directory"; build_dir=$2; shift 2 ;;
    --build-dir=*) build_dir=${1#*=}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument '$1' (see --help)" ;;
  esac
done
build_dir=$(cd "$build_dir" && pwd)

"$ROOT/scripts/setup-python-deps.sh"

# --- 1. in the build tree ----------------------------------------------------
say "configuring $build_dir with TALVO_PYTHON=$PY"
cmake "$build_dir" -DTALVO_PYTHON="$PY" >"$build_dir/python-configure.log" 2>&1 ||
  { cat "$build_dir/python-configure.log"; die "re-configuring $build_dir failed"; }
grep -q 'Python package tests with' "$build_dir/python-configure.log" ||
  { grep 'Python package tests' "$build_dir/python-configure.log" >&2 || true; die "the Python tests were not registered"; }
cmake --build "$build_dir" -j "$JOBS" >/dev/null || die "building $build_dir failed"
ctest --test-dir "$build_dir" -L python --output-on-failure -j "$JOBS" --no-tests=error ||
  die "the Python tests failed in the build tree"

say "mypy --strict on the package"
(cd "$ROOT/bindings/python" && MYPY_CACHE_DIR="$build_dir/python-mypy-cache" \
  mypy --strict --ignore-missing-imports src/talvo tests/typing_check.py) || die "the package's type hints do not check"

tool="$build_dir/tools/talvo"
lib_name=libhalvren-cadencia-feed-rss-parser.so
work=$(mktemp -d "${TMPDIR:-/tmp}/talvo-python.XXXXXX")
trap 'rm -rf "$work"' EXIT

# pytest_installed VENV SOURCE: the package's tests against the package
# installed in VENV, which must have found its library by rule SOURCE.
pytest_installed() {
  local venv=$1 source=$2
  shift 2
  (cd "$work" && env PYTHONDONTWRITEBYTECODE=1 TALVO_TOOL="$tool" TALVO_CORPUS_DIR="$ROOT/tests/corpus" \
    TALVO_EXPECT_SOURCE="$source" "$@" \
    "$venv/bin/python" -m pytest -q -p no:cacheprovider --rootdir "$work" "$ROOT/bindings/python/tests")
}

# --- 2. pip install from the tree, library built in ---------------------------
venv="$build_dir/python-venv"
say "pip install into $venv"
rm -rf "$venv"
"$PY" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install -q --no-build-isolation --no-index "$ROOT/bindings/python" ||
  die "pip install bindings/python failed"
installed=$("$venv/bin/python" -c 'import os, talvo; print(os.path.dirname(talvo.__file__))')
case "$installed" in
  "$venv"/*) ;;
  *) die "the venv imports talvo from $installed, not from its own site-packages" ;;
esac
[ -f "$installed/$lib_name" ] || die "the installed package carries no $lib_name"
[ -f "$installed/py.typed" ] || die "the installed package has no py.typed marker"
pytest_installed "$venv" package || die "the tests failed against the installed package"

# --- 3. the installed library: pkg-config, then the loader's path -------------
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || die "cmake --install failed"
libdir=$(dirname "$(find "$prefix" -name "$lib_name" | head -n 1)")
[ -f "$libdir/$lib_name" ] || die "no $lib_name under $prefix"
pcdir=$(dirname "$(find "$prefix" -name talvo.pc | head -n 1)")
venv_plain="$build_dir/python-venv-plain"
say "pip install with TALVO_BUNDLE=no into $venv_plain"
rm -rf "$venv_plain"
"$PY" -m venv --system-site-packages "$venv_plain"
TALVO_BUNDLE=no "$venv_plain/bin/python" -m pip install -q --no-build-isolation --no-index "$ROOT/bindings/python" ||
  die "pip install with TALVO_BUNDLE=no failed"
installed=$("$venv_plain/bin/python" -c 'import importlib.util as u; print(u.find_spec("talvo").submodule_search_locations[0])')
[ ! -e "$installed/$lib_name" ] || die "TALVO_BUNDLE=no still bundled the library"
pytest_installed "$venv_plain" pkg-config PKG_CONFIG_PATH="$pcdir" TALVO_EXPECT_LIBRARY="$libdir/$lib_name" ||
  die "the tests failed with the library found through pkg-config"
got=$(cd "$work" && env PKG_CONFIG_LIBDIR="$work/none" PKG_CONFIG_PATH= LD_LIBRARY_PATH="$libdir" \
  "$venv_plain/bin/python" -c 'import talvo; print(talvo.library_source, talvo.selftest())')
[ "$got" = "loader 0" ] || die "through LD_LIBRARY_PATH: expected 'loader 0', got '$got'"

# --- 4. examples/dask ---------------------------------------------------------
say "examples/dask with two workers"
(cd "$work" && env PYTHONDONTWRITEBYTECODE=1 "$venv/bin/python" -m pytest -q -p no:cacheprovider \
  --rootdir "$work" "$ROOT/examples/dask/test_parse_feeds.py" "$ROOT/examples/dask/test_feed_tables.py") ||
  die "the Dask example failed"

# --- 5. the wheel, where no yyjson is installed ---------------------------------
say "the wheel with yyjson inside, tested where no libyyjson exists"
"$ROOT/scripts/python-wheel-test.sh" "$build_dir" || die "the wheel failed its checks"

say "ok"
