#!/usr/bin/env bash
# Builds the library, the tool and the whole test suite for 32-bit x86
# (i386), 64-bit ARM (arm64) and 32-bit ARM with NEON (armhf, ARMv7-A as
# Android's armeabi-v7a), and runs the suite: i386 programs natively, ARM
# programs under qemu-user (qemu-aarch64, qemu-arm, started by CTest as the
# cross-compiling emulator). The fuzz and benchmark targets are not built.
#
#   i386   build-i386/   cmake/toolchains/i386-linux-gnu.cmake
#   arm64  build-arm64/  cmake/toolchains/aarch64-linux-gnu.cmake
#   armhf  build-armhf/  cmake/toolchains/arm-linux-gnueabihf.cmake
#
# After the suites, each build's talvo_documents parses the corpus feeds and
# generated ones, whole, moved and cut, with every set of flags
# (scripts/cross-documents.sh): every line must equal that of the native
# builds (SSE2/AVX2 and the portable loops), so that the vector scans of
# each architecture are held to the same documents.
#
# Usage: scripts/cross-test.sh [--no-setup] [i386] [arm64] [armhf]   (default: all)
#   --no-setup   do not run scripts/setup-cross-deps.sh first
# Environment:
#   TALVO_JOBS          parallel build and test jobs (default 4)
#   TALVO_BUILD_PREFIX  build directory prefix (default "build": build-i386/,
#                       build-arm64/, build-armhf/)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

JOBS=${TALVO_JOBS:-4}
PREFIX=${TALVO_BUILD_PREFIX:-build}
setup=1
archs=()

say() { printf 'cross-test: %s\n' "$*"; }

while [ $# -gt 0 ]; do
  case "$1" in
    --no-setup) setup=0; shift ;;
    i386|arm64|armhf) archs+=("$1"); shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) say "unknown argument '$1' (see --help)"; exit 2 ;;
  esac
done
[ ${#archs[@]} -gt 0 ] || archs=(i386 arm64 armhf)

# shellcheck source=timing.sh
. "$ROOT/scripts/timing.sh"

toolchain_of() {
  case "$1" in
    i386) echo "$ROOT/cmake/toolchains/i386-linux-gnu.cmake" ;;
    arm64) echo "$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" ;;
    armhf) echo "$ROOT/cmake/toolchains/arm-linux-gnueabihf.cmake" ;;
  esac
}

# The ELF machine that the built shared object must have.
machine_of() {
  case "$1" in
    i386) echo "Intel 80386" ;;
    arm64) echo "AArch64" ;;
    armhf) echo "ARM" ;;
  esac
}

configure_and_build() {
  local arch=$1 dir=$2
  mkdir -p "$dir"
  cmake -S "$ROOT" -B "$dir" \
    "-DCMAKE_TOOLCHAIN_FILE=$(toolchain_of "$arch")" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_FUZZ=OFF -DTALVO_BUILD_BENCH=OFF \
    -DTALVO_SANITIZE= >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; say "configuring $dir failed"; return 1; }
  cmake --build "$dir" -j "$JOBS" >"$dir/build.log" 2>&1 ||
    { tail -n 60 "$dir/build.log"; say "building $dir failed (log: $dir/build.log)"; return 1; }
  local so="$dir/libhalvren-cadencia-feed-rss-parser.so" got
  got=$(readelf -h "$so" | sed -n 's/^ *Machine: *//p')
  if [ "$got" != "$(machine_of "$arch")" ]; then
    say "$so is built for '$got', expected '$(machine_of "$arch")'"
    return 1
  fi
  say "$arch: built ($got)"
}

run_suite() {
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900 --no-tests=error
}

if [ "$setup" -eq 1 ]; then
  timed "setup" "$ROOT/scripts/setup-cross-deps.sh" "${archs[@]}"
fi

built=()
for arch in "${archs[@]}"; do
  dir="$ROOT/$PREFIX-$arch"
  say "=== $arch in $dir ==="
  timed "$arch build" configure_and_build "$arch" "$dir"
  timed "$arch test" run_suite "$dir"
  built+=("$arch=$dir")
done
timed "documents" "$ROOT/scripts/cross-documents.sh" "${built[@]}"

report
say "passed: ${archs[*]}"
