#!/usr/bin/env bash
# Installs the library into a temporary prefix (`cmake --install --strip`:
# no symbol table or debug sections may remain) and builds examples/consumer
# against that installed copy, once through the CMake package
# (find_package(talvo CONFIG REQUIRED), target talvo::talvo) and twice through
# pkg-config (with an rpath, and without one: that program must not find the
# library by itself, and must run with LD_LIBRARY_PATH), then runs them. The
# library's build tree is not visible to the consumer: CMake's package
# registries are off, only the temporary prefix is on CMAKE_PREFIX_PATH, and
# each program must load the shared object from the prefix. Last, a project
# that adds the source tree with add_subdirectory must get TALVO_BUILD_TESTS
# OFF and no tests. The README's C example is built and run against the
# installed package too.
#
# Usage: scripts/consumer-test.sh [--build-dir DIR] [--keep]
#   --build-dir DIR  install from this already built tree (for example the
#                    build/ of scripts/test.sh) instead of configuring and
#                    building build-install/ (library and tool only)
#   --keep           keep the temporary prefix and consumer builds, and print
#                    where they are
# Environment: TALVO_JOBS (default 4), CC (compiler for the pkg-config build,
# default cc).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${TALVO_JOBS:-4}
build_dir=""
keep=0

say() { printf 'consumer-test: %s\n' "$*"; }
die() {
  printf 'consumer-test: FAIL: %s\n' "$*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || die "--build-dir needs a directory"; build_dir=$2; shift 2 ;;
    --build-dir=*) build_dir=${1#*=}; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument '$1' (see --help)" ;;
  esac
done

start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/talvo-consumer.XXXXXX")
if [ "$keep" -eq 1 ]; then
  trap 'say "kept $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
prefix="$work/prefix"

# yyjson unpacked into .deps/ instead of installed (scripts/setup-deps.sh).
yyjson_prefix=""
if [ -s "$ROOT/.deps/cmake-prefix-path" ]; then
  yyjson_prefix=$(cat "$ROOT/.deps/cmake-prefix-path")
fi

# Programs run with the loader's default search path, plus only yyjson's
# directory when yyjson is not installed on the system.
runenv=(env -u LD_LIBRARY_PATH)
extra_ldflags=()
if [ -n "$yyjson_prefix" ]; then
  yy_lib=$(find "$yyjson_prefix" -name 'libyyjson.so.0' | head -n 1)
  [ -n "$yy_lib" ] || die "no libyyjson.so.0 under $yyjson_prefix"
  runenv=(env "LD_LIBRARY_PATH=$(dirname "$yy_lib")")
  extra_ldflags=("-Wl,-rpath-link,$(dirname "$yy_lib")")
fi

command -v pkg-config >/dev/null || "$ROOT/scripts/setup-deps.sh" --no-host-packages --packages pkgconf

# 1. The library, built and installed.
if [ -z "$build_dir" ]; then
  build_dir="$ROOT/build-install"
  say "building the library in $build_dir"
  cmake -S "$ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BUILD_TESTS=OFF \
    ${yyjson_prefix:+"-DCMAKE_PREFIX_PATH=$yyjson_prefix"} >"$work/configure-lib.log" 2>&1 ||
    { cat "$work/configure-lib.log"; die "configuring the library failed"; }
  cmake --build "$build_dir" -j "$JOBS" >"$work/build-lib.log" 2>&1 ||
    { cat "$work/build-lib.log"; die "building the library failed"; }
fi
[ -f "$build_dir/CMakeCache.txt" ] || die "$build_dir is not a configured build tree"
say "installing from $build_dir into $prefix"
cmake --install "$build_dir" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; die "cmake --install --strip failed"; }

# 2. What was installed.
lib=$(find "$prefix" -name 'libhalvren-cadencia-feed-rss-parser.so' -type f | head -n 1)
[ -n "$lib" ] || die "the shared object was not installed"
libdir=$(dirname "$lib")
for f in "$prefix/include/talvo.h" "$prefix/bin/talvo" \
  "$libdir/cmake/talvo/talvo-config.cmake" "$libdir/cmake/talvo/talvo-config-version.cmake" \
  "$libdir/cmake/talvo/talvo-targets.cmake" "$libdir/pkgconfig/talvo.pc"; do
  [ -f "$f" ] || die "not installed: ${f#"$prefix"/}"
done
# The schema of every flag set, byte for byte as in docs/schema/.
n=0
for f in "$ROOT"/docs/schema/*.schema.json; do
  cmp -s "$f" "$prefix/share/talvo/schema/$(basename "$f")" ||
    die "not installed as in docs/schema/: share/talvo/schema/$(basename "$f")"
  n=$((n + 1))
done
[ "$n" -ge 16 ] || die "docs/schema/ holds $n schemas, not one per flag set (16)"
[ "$(find "$prefix/share/talvo/schema" -name '*.schema.json' | wc -l)" -eq "$n" ] ||
  die "share/talvo/schema/ holds schemas that docs/schema/ does not"
dyn=$(readelf -d -W "$lib")
soname=$(printf '%s\n' "$dyn" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = libhalvren-cadencia-feed-rss-parser.so ] || die "installed soname is '$soname'"
if printf '%s\n' "$dyn" | grep -E '\((RPATH|RUNPATH)\)' | grep -qF "$ROOT"; then
  die "the installed shared object still points into the source or build tree: $(printf '%s\n' "$dyn" | grep -E 'RPATH|RUNPATH')"
fi
for f in "$lib" "$prefix/bin/talvo"; do
  if readelf -S -W "$f" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
    die "${f#"$prefix"/} is installed with a symbol table or debug sections despite --strip"
  fi
done
say "installed: $(cd "$prefix" && find . -type f | sort | sed 's|^\./||' | paste -sd ' ')"

# loads_from_prefix PROGRAM: the dynamic loader takes the library from $prefix.
loads_from_prefix() {
  local got
  got=$("${runenv[@]}" ldd "$1" | awk '$1 == "libhalvren-cadencia-feed-rss-parser.so" { print $3 }')
  if [ -z "$got" ] || [ "$(realpath "$got")" != "$(realpath "$lib")" ]; then
    die "$1 loads the library from '${got:-nowhere}', not from $lib"
  fi
}

# 3. The installed tool.
loads_from_prefix "$prefix/bin/talvo"
project_version=$(sed -n '/^project(talvo/,/)/s/^ *VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$project_version" ] || die "no project version read from CMakeLists.txt"
v=$("${runenv[@]}" "$prefix/bin/talvo" --version)
case "$v" in
  "talvo $project_version (interface 1.0.0, ABI 1, yyjson 0.12."*", scan "*")") ;;
  *) die "installed talvo --version printed '$v'" ;;
esac
say "installed tool: $v"
for f in LICENSE CHANGELOG.md; do
  cmp -s "$ROOT/$f" "$prefix/share/doc/talvo/$f" || die "$f is not installed as share/doc/talvo/$f"
done

# 4. The consumer through the CMake package.
cmake -S "$ROOT/examples/consumer" -B "$work/cmake-build" \
  "-DCMAKE_PREFIX_PATH=$prefix${yyjson_prefix:+;$yyjson_prefix}" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure-consumer.log" 2>&1 ||
  { cat "$work/configure-consumer.log"; die "configuring the consumer failed"; }
found=$(sed -n 's/^talvo_DIR:PATH=//p' "$work/cmake-build/CMakeCache.txt")
[ "$found" = "$libdir/cmake/talvo" ] || die "find_package(talvo) found '$found', not the installed package"
cmake --build "$work/cmake-build" -j "$JOBS" >"$work/build-consumer.log" 2>&1 ||
  { cat "$work/build-consumer.log"; die "building the consumer failed"; }
if grep -q 'warning:' "$work/build-consumer.log"; then
  cat "$work/build-consumer.log"
  die "the consumer builds with warnings against the installed header"
fi
loads_from_prefix "$work/cmake-build/talvo-consumer"
say "CMake package build: running talvo-consumer"
"${runenv[@]}" "$work/cmake-build/talvo-consumer" || die "talvo-consumer (CMake package build) failed"

# 5. The consumer through pkg-config.
export PKG_CONFIG_PATH="$libdir/pkgconfig${yyjson_prefix:+:$(dirname "$(find "$yyjson_prefix" -name yyjson.pc | head -n 1)")}"
pc_version=$(pkg-config --modversion talvo) || die "pkg-config does not find talvo"
[ "$pc_version" = "$project_version" ] || die "pkg-config reports talvo $pc_version, the project is $project_version"
pc_libdir=$(pkg-config --variable=libdir talvo)
[ "$pc_libdir" = "$libdir" ] || die "talvo.pc names libdir '$pc_libdir', not $libdir"
# shellcheck disable=SC2046
${CC:-cc} -std=c99 -Wall -Wextra "-DTALVO_CONSUMER_PACKAGE_VERSION=\"$pc_version\"" \
  -o "$work/talvo-consumer-pc" "$ROOT/examples/consumer/main.c" \
  $(pkg-config --cflags --libs talvo) -lm "-Wl,-rpath,$pc_libdir" "${extra_ldflags[@]}" ||
  die "building the consumer with pkg-config failed"
loads_from_prefix "$work/talvo-consumer-pc"
say "pkg-config build: running talvo-consumer"
"${runenv[@]}" "$work/talvo-consumer-pc" || die "talvo-consumer (pkg-config build) failed"

# 5b. The README's C example, compiled as a reader copies it.
awk '/^```c$/ { f = 1; next } f && /^```$/ { exit } f' "$ROOT/README.md" >"$work/readme-app.c"
[ -s "$work/readme-app.c" ] || die "no C example in README.md"
# shellcheck disable=SC2046
${CC:-cc} -std=c99 -Wall -Wextra -Werror -o "$work/readme-app" "$work/readme-app.c" \
  $(pkg-config --cflags --libs talvo) "-Wl,-rpath,$pc_libdir" "${extra_ldflags[@]}" ||
  die "the README's C example does not build against the installed package"
readme_out=$("${runenv[@]}" "$work/readme-app") || die "the README's C example failed"
case "$readme_out" in
  '{"name":"Show",'*'"trackCount":1,'*'"streamURL":"https://example.org/1.mp3"'*) ;;
  *) die "the README's C example printed '$readme_out'" ;;
esac
say "the README's C example builds and prints the document"

# 6. Without an rpath a program does not find a library under a non-system
# prefix (docs/install.md says so); LD_LIBRARY_PATH makes it run.
# shellcheck disable=SC2046
${CC:-cc} -std=c99 -o "$work/talvo-consumer-pc-norpath" "$ROOT/examples/consumer/main.c" \
  $(pkg-config --cflags --libs talvo) -lm "${extra_ldflags[@]}" ||
  die "building the consumer with pkg-config (no rpath) failed"
if "${runenv[@]}" ldd "$work/talvo-consumer-pc-norpath" |
  grep -q 'libhalvren-cadencia-feed-rss-parser.so => /'; then
  die "a program without an rpath found the library under $prefix by itself"
fi
if [ -n "$yyjson_prefix" ]; then runenv_pc=(env "LD_LIBRARY_PATH=$libdir:$(dirname "$yy_lib")")
else runenv_pc=(env "LD_LIBRARY_PATH=$libdir"); fi
got=$("${runenv_pc[@]}" ldd "$work/talvo-consumer-pc-norpath" |
  awk '$1 == "libhalvren-cadencia-feed-rss-parser.so" { print $3 }')
[ -n "$got" ] && [ "$(realpath "$got")" = "$(realpath "$lib")" ] ||
  die "with LD_LIBRARY_PATH=$libdir the program loads the library from '${got:-nowhere}'"
"${runenv_pc[@]}" "$work/talvo-consumer-pc-norpath" ||
  die "talvo-consumer (pkg-config build, LD_LIBRARY_PATH) failed"
say "pkg-config build without rpath: runs with LD_LIBRARY_PATH"

# 7. Added to another project, the library builds no tests of its own.
mkdir -p "$work/parent"
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(talvo_parent LANGUAGES C CXX)' \
  'enable_testing()' "add_subdirectory(\"$ROOT\" talvo)" >"$work/parent/CMakeLists.txt"
cmake -S "$work/parent" -B "$work/parent-build" \
  ${yyjson_prefix:+"-DCMAKE_PREFIX_PATH=$yyjson_prefix"} >"$work/configure-parent.log" 2>&1 ||
  { cat "$work/configure-parent.log"; die "configuring a parent project failed"; }
grep -qx 'TALVO_BUILD_TESTS:BOOL=OFF' "$work/parent-build/CMakeCache.txt" ||
  die "TALVO_BUILD_TESTS is not OFF under add_subdirectory: $(grep TALVO_BUILD_TESTS "$work/parent-build/CMakeCache.txt")"
n=$(ctest --test-dir "$work/parent-build" -N | sed -n 's/^Total Tests: //p')
[ "${n:-0}" -eq 0 ] || die "a parent project gets $n of the library's tests"
say "add_subdirectory: TALVO_BUILD_TESTS OFF, no tests"

say "passed in $((SECONDS - start)) s"
