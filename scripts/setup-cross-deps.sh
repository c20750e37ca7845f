#!/usr/bin/env bash
# Installs what the i386, arm64 and armhf builds of the test suite need, and nothing
# that is already there (scripts/cross-test.sh runs it first).
#
#   compilers   Debian's gcc 12 cross compilers g++-i686-linux-gnu,
#               g++-aarch64-linux-gnu and g++-arm-linux-gnueabihf (32-bit ARM,
#               hard-float; the toolchain file asks for ARMv7-A with NEON).
#               Debian's gcc-multilib declares a
#               conflict with every gcc cross compiler (both want to own
#               /usr/include/asm), so "g++ -m32" and the arm64 cross compiler
#               cannot be installed side by side; the i686 cross compiler is the
#               same gcc 12 for the same i386 ABI and coexists with the arm64
#               one. cmake/toolchains/i386-linux-gnu.cmake still takes
#               "g++ -m32" where g++-multilib is installed and no i686 cross
#               compiler is.
#   running     i386 programs run natively on an x86_64 kernel through Debian's
#               32-bit loader and runtime (libc6-i386, lib32stdc++6,
#               lib32gcc-s1); arm64 and armhf programs run under qemu-user
#               (qemu-aarch64 -L /usr/aarch64-linux-gnu, qemu-arm -L
#               /usr/arm-linux-gnueabihf, set as CMake's cross-compiling
#               emulator). qemu-user-binfmt is not needed: CTest starts every
#               test program through the emulator itself.
#   yyjson      libyyjson0 and libyyjson-dev 0.12 for each architecture from the
#               same Debian archive and suite as the native ones, unpacked by
#               scripts/setup-deps.sh --arch into .deps/<arch>/prefix.
#   GoogleTest  Debian's googletest source package (/usr/src/googletest), built
#               with the cross compiler inside each cross build tree.
#
# Usage: scripts/setup-cross-deps.sh [i386] [arm64] [armhf]   (default: all three)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_DIR=${TALVO_DEPS_DIR:-$ROOT/.deps}

log() { printf 'setup-cross-deps: %s\n' "$*"; }
die() {
  printf 'setup-cross-deps: error: %s\n' "$*" >&2
  exit 1
}

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(i386 arm64 armhf)

packages=(googletest)
arch_args=()
for a in "${archs[@]}"; do
  case "$a" in
    i386)
      packages+=(libc6-i386 lib32stdc++6 lib32gcc-s1)
      # Keep a working multilib compiler where one is installed (it conflicts
      # with the arm64 cross compiler, so only when arm64 is not asked for).
      if ! { [ ${#archs[@]} -eq 1 ] && g++ -m32 -x c++ -o /dev/null - <<<'int main(){}' 2>/dev/null; }; then
        packages+=(g++-i686-linux-gnu)
      fi
      ;;
    arm64) packages+=(g++-aarch64-linux-gnu qemu-user) ;;
    armhf) packages+=(g++-arm-linux-gnueabihf qemu-user) ;;
    *) die "unknown architecture '$a' (i386, arm64 or armhf)" ;;
  esac
  arch_args+=(--arch "$a")
done

setup_deps="$ROOT/scripts/setup-deps.sh"
[ -x "$setup_deps" ] || die "$setup_deps is missing or not executable"
if ! "$setup_deps" --help | grep -q -- '--arch'; then
  die "$setup_deps has no --arch option (needed to unpack yyjson for ${archs[*]})"
fi

# Host packages of the native build are the business of setup-deps.sh proper;
# here only the cross packages and the foreign yyjson copies.
"$setup_deps" --no-host-packages --packages "${packages[*]}" "${arch_args[@]}"

for a in "${archs[@]}"; do
  case "$a" in
    i386) ma=i386-linux-gnu ;;
    arm64) ma=aarch64-linux-gnu ;;
    armhf) ma=arm-linux-gnueabihf ;;
  esac
  cfg="$DEPS_DIR/$a/prefix/usr/lib/$ma/cmake/yyjson/yyjson-config.cmake"
  [ -f "$cfg" ] || die "yyjson for $a: $cfg is missing after setup-deps.sh --arch $a"
  log "$a: yyjson in $DEPS_DIR/$a/prefix/usr"
done

[ -f /usr/src/googletest/CMakeLists.txt ] || die "/usr/src/googletest is missing (Debian package googletest)"
log "done"
