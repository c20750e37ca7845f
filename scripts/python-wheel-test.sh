#!/usr/bin/env bash
# The Python wheel as a user of another Linux machine gets it:
#   1. built with `pip wheel` from bindings/python, yyjson compiled into the
#      library from its release tree (TALVO_YYJSON_SOURCE_DIR);
#   2. its shared object read with objdump -T: NEEDED libc.so.6 and the
#      dynamic loader only, no yyjson symbol, tests/abi/check_abi.sh
#      --yyjson-inside passed, the newest GLIBC symbol version
#      it asks for (printed) at most 2.17, and the wheel tagged
#      manylinux_2_17 / manylinux2014 for this architecture (and the build
#      tree's library, which needs libyyjson, bundled as it is: tagged plain
#      linux);
#   3. in a private mount namespace in which no libyyjson.so* of this machine
#      exists (each directory holding one is covered by a copy of itself, made
#      of links to its other entries): installed into a fresh venv of
#      /usr/bin/python3 WITHOUT the system's site packages, imported there
#      (cffi must not be importable in it, nor be needed), and the package's
#      tests run against the installed copy: by the system's pytest and
#      hypothesis (which that venv cannot have offline), with the venv's
#      site-packages first on the path and a stand-in "cffi" that refuses to
#      import, so that nothing of the system's packages reaches the binding.
#      The C tool those tests compare with is the one of the build tree, run
#      with the system's yyjson copied aside for it alone; without a build
#      tree (a fresh clone), the tool is built here with yyjson compiled in.
#   4. the wheel is kept in build-wheel/ (its library stripped: no symbol
#      table, no debug sections; the license, yyjson's license and
#      "License: MIT" in its metadata checked).
#
# Usage: scripts/python-wheel-test.sh [BUILD_DIR]
#   BUILD_DIR  the built tree whose tools/talvo the tests compare with
#              (default: build/ when it holds a built tool; otherwise the
#              tool is built in the scratch directory)
# Environment:
#   TALVO_YYJSON_SOURCE_DIR  yyjson 0.12's release tree (default:
#                            ../shared/deps/yyjson-0.12.0 beside the checkout)
#   TALVO_JOBS               build jobs (default 4)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PY=/usr/bin/python3
LIB_NAME=libhalvren-cadencia-feed-rss-parser.so

say() { printf 'python-wheel-test: %s\n' "$*"; }
die() {
  printf 'python-wheel-test: FAIL: %s\n' "$*" >&2
  exit 1
}

# --- inside the namespace (the script runs itself there) ----------------------
# inside WORK WHEEL TOOL: hides every libyyjson.so*, installs WHEEL into a
# fresh venv and runs the package's tests.
inside() {
  local work=$1 wheel=$2 tool=$3
  local dirs=() d n=0
  # Every directory of this machine that holds a libyyjson: the loader's cache,
  # the usual library directories, the project's own .deps/.
  mapfile -t dirs < <({
    ldconfig -p 2>/dev/null | awk '/libyyjson/ { print $NF }'
    find /usr/lib /usr/lib64 /usr/local /opt "$ROOT/.deps" -name 'libyyjson.so*' 2>/dev/null
  } | while read -r f; do realpath -e "$(dirname "$f")" 2>/dev/null || true; done | sort -u)
  for d in "${dirs[@]}"; do
    local keep="$work/ns/keep$n" copy="$work/ns/copy$n"
    n=$((n + 1))
    mkdir -p "$keep" "$copy"
    mount --bind "$d" "$keep"
    mount -t tmpfs -o mode=0755 tmpfs "$copy"
    # One ln for all entries: the copy must be complete before it covers $d,
    # since every program started after that finds its libraries through it.
    shopt -s nullglob dotglob
    local entries=("$keep"/*)
    shopt -u nullglob dotglob
    ln -s "${entries[@]}" "$copy"/
    rm -f "$copy"/libyyjson.so*
    mount --bind "$copy" "$d"
    say "hid libyyjson in $d"
  done
  [ ${#dirs[@]} -gt 0 ] || say "no libyyjson on this machine to hide"

  local venv="$work/venv" py_env=(env -u LD_LIBRARY_PATH -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1)
  # Nothing can load yyjson now.
  if "${py_env[@]}" "$PY" -c 'import ctypes; ctypes.CDLL("libyyjson.so.0")' 2>/dev/null; then
    die "libyyjson.so.0 still loads inside the namespace"
  fi
  for d in "${dirs[@]}"; do
    ! compgen -G "$d/libyyjson.so*" >/dev/null || die "a libyyjson is still in $d"
  done

  # No system site packages: the wheel must bring all it needs.
  "$PY" -m venv "$venv"
  "${py_env[@]}" "$venv/bin/python" -m pip install -q --no-index --no-deps "$wheel" ||
    die "pip install $wheel failed"
  if (cd "$work" && "${py_env[@]}" "$venv/bin/python" -c 'import cffi' 2>/dev/null); then
    die "cffi is importable in the venv without system site packages"
  fi
  local got
  got=$(cd "$work" && "${py_env[@]}" "$venv/bin/python" -c \
    'import os, talvo; print(talvo.library_source, talvo.selftest(), os.path.dirname(talvo.__file__), talvo.__version__)') ||
    die "import talvo failed in a venv without system site packages and without yyjson"
  set -- $got
  [ "$1 $2" = "package 0" ] || die "expected the package's own library and selftest 0, got '$got'"
  case "$3" in "$venv"/*) ;; *) die "imported talvo from $3, not from the venv" ;; esac
  say "imported talvo $4 in the venv, no system site packages"
  local site
  site=$("${py_env[@]}" "$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
  mkdir -p "$work/no-cffi"
  printf 'raise ImportError("cffi is hidden from the wheel test")\n' >"$work/no-cffi/cffi.py"
  (cd "$work" && "${py_env[@]}" PYTHONPATH="$site:$work/no-cffi" TALVO_TOOL="$tool" \
    TALVO_CORPUS_DIR="$ROOT/tests/corpus" TALVO_EXPECT_SOURCE=package TALVO_EXPECT_LIBRARY="$3/$LIB_NAME" \
    "$PY" -m pytest -q -p no:cacheprovider --rootdir "$work" "$ROOT/bindings/python/tests") ||
    die "the package's tests failed against the wheel without yyjson"
}

if [ "${1:-}" = "--inside" ]; then
  shift
  inside "$@"
  exit 0
fi

# --- outside: build, check, then enter the namespace -------------------------
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -le 1 ] || die "one argument at most: the build directory (see --help)"
if [ $# -eq 1 ]; then
  [ -d "$1" ] || die "no build directory $1"
  build_dir=$(cd "$1" && pwd)
  [ -x "$build_dir/tools/talvo" ] || die "no $build_dir/tools/talvo (build the tree first)"
elif [ -x "$ROOT/build/tools/talvo" ]; then
  build_dir=$ROOT/build
else
  build_dir=  # a fresh clone: the tool is built below
fi
yyjson_src=${TALVO_YYJSON_SOURCE_DIR:-$ROOT/../shared/deps/yyjson-0.12.0}
[ -f "$yyjson_src/src/yyjson.c" ] || die "no yyjson release tree at $yyjson_src (set TALVO_YYJSON_SOURCE_DIR)"
yyjson_src=$(cd "$yyjson_src" && pwd)
for t in objdump readelf unshare mount; do
  command -v "$t" >/dev/null || die "$t is missing"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talvo-wheel.XXXXXX")
trap 'rm -rf "$work"' EXIT
keep_dir=$ROOT/build-wheel

if [ -z "$build_dir" ]; then
  build_dir="$work/tool-build"
  say "no built tree: building the tool in $build_dir with yyjson compiled in"
  cmake -S "$ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF \
    -DTALVO_YYJSON_SOURCE_DIR="$yyjson_src" >"$work/tool-build.log" 2>&1 &&
    cmake --build "$build_dir" --target talvo_cli -j "${TALVO_JOBS:-4}" >>"$work/tool-build.log" 2>&1 ||
    { tail -n 30 "$work/tool-build.log" >&2; die "building the tool failed"; }
fi
tool="$build_dir/tools/talvo"

say "pip wheel with yyjson from $yyjson_src"
TALVO_YYJSON_SOURCE_DIR="$yyjson_src" CMAKE_BUILD_PARALLEL_LEVEL=${TALVO_JOBS:-4} \
  "$PY" -m pip wheel -q --no-build-isolation --no-index --no-deps -w "$work/dist" "$ROOT/bindings/python" \
  >"$work/pip-wheel.log" 2>&1 || { tail -n 30 "$work/pip-wheel.log" >&2; die "pip wheel failed"; }
wheels=("$work"/dist/talvo-*.whl)
[ ${#wheels[@]} -eq 1 ] && [ -f "${wheels[0]}" ] || die "expected one wheel in $work/dist"
wheel=${wheels[0]}
say "built $(basename "$wheel")"
mkdir -p "$keep_dir"
rm -f "$keep_dir"/talvo-*.whl
cp "$wheel" "$keep_dir/"

# The shared object in the wheel, read independently of the tagging in setup.py
# (which reads the version-needed table; this reads the symbols).
"$PY" -m zipfile -e "$wheel" "$work/unpacked"
so="$work/unpacked/talvo/$LIB_NAME"
[ -f "$so" ] || die "the wheel carries no talvo/$LIB_NAME"
cmp -s "$ROOT/LICENSE" "$work/unpacked/talvo/LICENSE" || die "the wheel carries no talvo/LICENSE equal to LICENSE"
cmp -s "$yyjson_src/LICENSE" "$work/unpacked/talvo/LICENSE.yyjson" ||
  die "the wheel carries yyjson's code but not its license (talvo/LICENSE.yyjson)"
grep -qx 'License: MIT' "$work"/unpacked/talvo-*.dist-info/METADATA || die "the wheel's metadata has no 'License: MIT'"
if readelf -S "$so" | grep -qE '\.(symtab|debug_)'; then
  die "the wheel's library is not stripped (a symbol table or debug sections are in it)"
fi
needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
extra=$(printf '%s\n' $needed | grep -vx -e libc.so.6 -e 'ld-linux.*' || true)
[ -z "$extra" ] || die "the wheel's library needs more than libc: $needed"
syms=$(objdump -T "$so")
if printf '%s\n' "$syms" | grep -q 'yyjson'; then die "yyjson symbols in the wheel's library"; fi
newest=$(printf '%s\n' "$syms" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -V | tail -n 1)
[ -n "$newest" ] || die "no GLIBC symbol version read from the wheel's library"
others=$(printf '%s\n' "$syms" | awk '$3 == "*UND*" || $4 == "*UND*"' | grep -o '(\([A-Z_]*\)_[^)]*)' | grep -v '(GLIBC_[0-9]' | sort -u || true)
[ -z "$others" ] || die "the wheel's library asks for other symbol versions: $others"
say "the wheel's library needs: $needed; newest symbol version GLIBC_$newest"
# The library's own ELF rules hold for this build too (its exports,
# no I/O import, nothing of yyjson imported or exported).
bash "$ROOT/tests/abi/check_abi.sh" --yyjson-inside "$so" >"$work/check-abi.log" 2>&1 ||
  { cat "$work/check-abi.log" >&2; die "tests/abi/check_abi.sh refuses the wheel's library"; }
[ "$(printf '%s\n' "$newest" 2.17 | sort -V | tail -n 1)" = 2.17 ] ||
  die "GLIBC_$newest is newer than manylinux2014's 2.17"
case "$(uname -m)" in
  x86_64 | aarch64 | i686)
    arch=$(uname -m)
    case "$(basename "$wheel")" in
      talvo-*-py3-none-manylinux_2_17_"$arch".manylinux2014_"$arch".whl) ;;
      *) die "expected the wheel tagged manylinux_2_17_$arch.manylinux2014_$arch, got $(basename "$wheel")" ;;
    esac
    ;;
esac

# The other side of the tagging: the build tree's library, which needs the
# system's libyyjson (and glibc 2.36's arc4random_buf), bundled as it is, must
# get the plain linux tag.
if [ -f "$build_dir/$LIB_NAME" ] && readelf -d "$build_dir/$LIB_NAME" | grep -q 'NEEDED.*libyyjson'; then
  TALVO_BUNDLE="$build_dir/$LIB_NAME" "$PY" -m pip wheel -q --no-build-isolation --no-index --no-deps \
    -w "$work/dist-plain" "$ROOT/bindings/python" >"$work/pip-wheel-plain.log" 2>&1 ||
    { tail -n 30 "$work/pip-wheel-plain.log" >&2; die "pip wheel with TALVO_BUNDLE failed"; }
  plain=$(cd "$work/dist-plain" && echo talvo-*.whl)
  case "$plain" in
    talvo-*-py3-none-linux_"$(uname -m)".whl) ;;
    *) die "a library that needs libyyjson was tagged: $plain" ;;
  esac
fi

# The tool of the build tree needs the system's yyjson; it gets a copy of its own.
mkdir -p "$work/tool-libs"
yy=$(ldd "$tool" "$build_dir/$LIB_NAME" 2>/dev/null | awk '/libyyjson/ && $3 ~ /^\// { print $3; exit }')
if [ -n "$yy" ]; then
  cp -L "$yy" "$work/tool-libs/$(basename "$yy")"
fi
cat >"$work/talvo-tool" <<EOF
#!/bin/sh
LD_LIBRARY_PATH='$work/tool-libs' exec '$tool' "\$@"
EOF
chmod +x "$work/talvo-tool"

ns=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || ns=(unshare --user --map-root-user --mount --propagation private)
say "installing and testing it where no libyyjson exists (${ns[*]})"
"${ns[@]}" bash "${BASH_SOURCE[0]}" --inside "$work" "$wheel" "$work/talvo-tool" ||
  die "the wheel failed where yyjson is missing"
say "ok; the wheel is $keep_dir/$(basename "$wheel") ($(stat -c %s "$so") bytes of library)"
