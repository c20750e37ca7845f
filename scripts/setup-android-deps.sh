#!/usr/bin/env bash
# Installs what the Android builds and their checks need, from Debian's
# packages only, and writes the minimal Android sysroots (scripts/android-test.sh
# runs it first). Safe to run again: packages already there are not touched,
# the sysroots are written anew (about a second).
#
#   toolchain   clang-19, lld-19; the compiler runtime for each architecture
#               (libclang-rt-19-dev, libclang-rt-19-dev:arm64)
#   headers     musl's C headers (musl-dev, musl-dev:arm64); Android's jni.h
#               (android-libnativehelper-dev)
#   yyjson      Debian's 0.12 for amd64 and arm64 (scripts/setup-deps.sh
#               --arch arm64), header and libyyjson.so.0 to link against
#   sysroots    .deps/android/<abi>/sysroot for arm64-v8a and x86_64, by
#               scripts/android-sysroot.py from cmake/android/bionic-api24.txt
#               (stub libc.so/libm.so/libdl.so with exactly the API-24
#               symbols and version nodes, start files with the API-24 note)
#   running     the glibc side of the test runs: g++ and g++-aarch64-linux-gnu
#               for the test programs and the forwarding libc.so, googletest,
#               qemu-user for arm64, openjdk-17-jdk-headless and junit5 for the
#               Java tests, and what the binding's jar and tests compile
#               against (libjetbrains-annotations-java; Jackson and Gson)
#
# The :arm64 packages need dpkg's arm64 architecture; it is added (and the
# package lists refreshed) when missing.
#
# Usage: scripts/setup-android-deps.sh [--no-packages]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_DIR=${TALVO_DEPS_DIR:-$ROOT/.deps}
LLVM_RT=/usr/lib/llvm-19/lib/clang/19/lib/linux

log() { printf 'setup-android-deps: %s\n' "$*"; }
die() {
  printf 'setup-android-deps: error: %s\n' "$*" >&2
  exit 1
}

mkdir -p "$DEPS_DIR/logs"
packages=1
[ "${1:-}" = --no-packages ] && packages=0

if [ "$packages" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    [ "$(id -u)" -eq 0 ] || die "dpkg has no arm64 architecture, and adding it needs root"
    log "adding dpkg architecture arm64"
    dpkg --add-architecture arm64
    apt-get -o DPkg::Lock::Timeout=600 update -q >"$DEPS_DIR/logs/apt-update-arm64.log" 2>&1 ||
      { tail -n 20 "$DEPS_DIR/logs/apt-update-arm64.log" >&2; die "apt-get update failed"; }
  fi
  wanted=(cmake make g++ binutils python3 clang-19 lld-19 libclang-rt-19-dev libclang-rt-19-dev:arm64
    musl-dev musl-dev:arm64 android-libnativehelper-dev
    g++-aarch64-linux-gnu qemu-user googletest libgtest-dev openjdk-17-jdk-headless junit5
    libjetbrains-annotations-java libjackson2-databind-java libgoogle-gson-java)
  "$ROOT/scripts/setup-deps.sh" --no-host-packages --arch arm64 --packages "${wanted[*]}"
fi

# Native yyjson: installed in the system, or unpacked under .deps/prefix.
if [ -s "$DEPS_DIR/cmake-prefix-path" ]; then
  native_usr=$(cat "$DEPS_DIR/cmake-prefix-path")
else
  native_usr=/usr
fi
arm64_usr="$DEPS_DIR/arm64/prefix/usr"

sysroot() {
  local abi=$1 builtins=$2 usr=$3 ma=$4
  "$ROOT/scripts/android-sysroot.py" --abi "$abi" --out "$DEPS_DIR/android/$abi/sysroot" \
    --symbols "$ROOT/cmake/android/bionic-api24.txt" --clang clang-19 \
    --builtins "$LLVM_RT/$builtins" \
    --yyjson-include "$usr/include" --yyjson-lib "$usr/lib/$ma/libyyjson.so.0"
}
sysroot arm64-v8a libclang_rt.builtins-aarch64.a "$arm64_usr" aarch64-linux-gnu
sysroot x86_64 libclang_rt.builtins-x86_64.a "$native_usr" x86_64-linux-gnu
log "done"
