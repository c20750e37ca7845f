#!/usr/bin/env bash
# Installs what the Android builds and their checks need, from Debian's
# packages only, and writes the minimal Android sysroots (scripts/android-test.sh
# runs it first). Safe to run again: packages already there are not touched,
# the sysroots are written anew (a few seconds).
#
#   toolchain   clang-19, lld-19, llvm (llvm-strip, llvm-readelf and llvm-objcopy
#               for the stand-in NDK of tests/android/check_ndk_route.sh); the
#               compiler runtime for each architecture (each ABI's packages,
#               builtins and musl in cmake/android/abis.txt):
#               libclang-rt-19-dev (x86_64 and i386), libclang-rt-19-dev:arm64,
#               and for armeabi-v7a the builtins archive of
#               libclang-rt-19-dev:armhf (Debian builds no builtins for armel;
#               the __aeabi_* helpers use the base calling convention on both,
#               and the archive is only unpacked, not installed)
#   headers     musl's C headers (musl-dev, musl-dev:arm64; those of i386 and
#               armhf unpacked from their packages); Android's jni.h
#               (android-libnativehelper-dev), copied into each sysroot
#   sysroots    .deps/android/<abi>/sysroot for arm64-v8a, armeabi-v7a, x86_64
#               and x86, by scripts/android-sysroot.py from
#               cmake/android/bionic-api24.txt (stub libc.so/libm.so/libdl.so
#               with exactly the API-24 symbols and version nodes, start files
#               with the API-24 note)
#   running     the glibc side of the test runs: g++, g++-aarch64-linux-gnu,
#               g++-arm-linux-gnueabi (glibc's soft-float ARM ABI, whose calling
#               convention is that of armeabi-v7a) and g++-i686-linux-gnu for
#               the test programs and the forwarding libc.so, googletest,
#               qemu-user for arm64 and armv7, openjdk-17-jdk-headless and junit5
#               for the Java tests, and what the binding's jar and tests compile
#               against (libjetbrains-annotations-java; Jackson and Gson),
#               zip/unzip for the AAR
#
# yyjson is no part of it: every Android build compiles yyjson's 0.12 sources
# into the library (TALVO_YYJSON_SOURCE_DIR, see scripts/android-test.sh).
#
# The :arm64 packages need dpkg's arm64 architecture, and downloading the
# armhf and i386 packages dpkg's armhf and i386 ones; they are added (and the
# package lists refreshed) when missing.
#
# Usage: scripts/setup-android-deps.sh [--no-packages]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_DIR=${TALVO_DEPS_DIR:-$ROOT/.deps}
# The ABIs, their compiler runtime and C headers: cmake/android/abis.txt.
# shellcheck source=android-abis.sh
. "$ROOT/scripts/android-abis.sh"
abis=$(abi_names)
abi_packages=$(for abi in $abis; do abi_field "$abi" packages; done | tr ' ' '\n' | sort -u)

log() { printf 'setup-android-deps: %s\n' "$*"; }
die() {
  printf 'setup-android-deps: error: %s\n' "$*" >&2
  exit 1
}

mkdir -p "$DEPS_DIR/logs"
packages=1
[ "${1:-}" = --no-packages ] && packages=0

apt_lock=(-o DPkg::Lock::Timeout=600)
if [ "$packages" -eq 1 ]; then
  added=0
  for arch in $(printf '%s\n' "$abi_packages" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      [ "$(id -u)" -eq 0 ] || die "dpkg has no $arch architecture, and adding it needs root"
      log "adding dpkg architecture $arch"
      dpkg --add-architecture "$arch"
      added=1
    fi
  done
  if [ "$added" -eq 1 ]; then
    apt-get "${apt_lock[@]}" update -q >"$DEPS_DIR/logs/apt-update-android.log" 2>&1 ||
      { tail -n 20 "$DEPS_DIR/logs/apt-update-android.log" >&2; die "apt-get update failed"; }
  fi
  # shellcheck disable=SC2046 # the table's installed packages, one word each
  wanted=(cmake make g++ binutils python3 clang-19 lld-19 llvm $(printf '%s\n' "$abi_packages" | grep -v '^unpack:')
    android-libnativehelper-dev
    g++-aarch64-linux-gnu g++-arm-linux-gnueabi g++-i686-linux-gnu qemu-user googletest libgtest-dev
    openjdk-17-jdk-headless junit5 zip unzip
    libjetbrains-annotations-java libjackson2-databind-java libgoogle-gson-java)
  "$ROOT/scripts/setup-deps.sh" --no-host-packages --packages "${wanted[*]}"
fi

# The 32-bit parts that are unpacked rather than installed (a multiarch
# install of them would have to match the host's libc6 version exactly).
unpacked="$DEPS_DIR/android/unpacked"
debs="$DEPS_DIR/android/debs"
unpack() {  # unpack PACKAGE:ARCH
  local pkg=$1 deb
  deb=$(find "$debs" -name "${pkg%%:*}_*_${pkg##*:}.deb" 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ]; then
    mkdir -p "$debs"
    (cd "$debs" && apt-get -q download "$pkg") >"$DEPS_DIR/logs/apt-download-android.log" 2>&1 ||
      { tail -n 20 "$DEPS_DIR/logs/apt-download-android.log" >&2; die "apt-get download $pkg failed"; }
    deb=$(find "$debs" -name "${pkg%%:*}_*_${pkg##*:}.deb" | head -n 1)
  fi
  dpkg-deb -x "$deb" "$unpacked"
}
rm -rf "$unpacked"
mkdir -p "$unpacked"
for pkg in $(printf '%s\n' "$abi_packages" | sed -n 's/^unpack://p'); do
  unpack "$pkg"
done

# under_unpacked PATH: PATH in the unpacked tree when it is there, else PATH.
under_unpacked() { if [ -e "$unpacked$1" ]; then echo "$unpacked$1"; else echo "$1"; fi; }
for abi in $abis; do
  "$ROOT/scripts/android-sysroot.py" --abi "$abi" --out "$DEPS_DIR/android/$abi/sysroot" \
    --symbols "$ROOT/cmake/android/bionic-api24.txt" --clang clang-19 \
    --builtins "$(under_unpacked "$(abi_field "$abi" builtins)")" \
    --musl-include "$(under_unpacked "$(abi_field "$abi" musl)")" --jni-include /usr/include/android/nativehelper
done
log "done"
