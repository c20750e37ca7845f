#!/usr/bin/env bash
# Builds the Android AAR and the local Maven repository in one command:
#
#   build-android-aar/talvo-<version>.aar
#   build-android-aar/native-debug-symbols.zip   (the unstripped libraries)
#   build-android-aar/repo/org/halvren/talvo/<version>/   (.aar, .pom,
#       -sources.jar, -javadoc.jar, -native-debug-symbols.zip, checksums)
#       and maven-metadata.xml
#
# Two routes to the same archive:
#
#   (default)   Debian's clang-19 and the generated sysroots: sets up the
#               Android parts (scripts/setup-android-deps.sh, which needs root
#               for its packages), builds the library and the JNI glue for
#               each ABI of cmake/android/abis.txt with their ELF checks,
#               the jar and its javadoc on the host, then packs and checks. It
#               is scripts/android-test.sh without the test runs (which the
#               test command does, and which end with the same packing).
#   --ndk DIR   an installed Android NDK (r23 or later) and its own CMake
#               toolchain file, DIR/build/cmake/android.toolchain.cmake, on any
#               host (Linux, macOS) and without root: each ABI is built with
#               ANDROID_ABI, ANDROID_PLATFORM=android-24 and
#               ANDROID_SUPPORT_FLEXIBLE_PAGE_SIZES=ON, stripped with the
#               NDK's llvm-strip and checked with its llvm-readelf; the jar and
#               its javadoc are built on the host with the default compilers
#               and a JDK (11 or later, with the jetbrains annotations jar,
#               TALVO_JETBRAINS_ANNOTATIONS, see bindings/java/README.md).
#
# docs/android.md shows how an app takes the AAR from the repository.
#
# Usage: scripts/android-aar.sh [--no-setup]
#        scripts/android-aar.sh --ndk DIR [--out DIR]
# Environment: TALVO_JOBS (default 4); TALVO_YYJSON_SOURCE_DIR (yyjson 0.12's
# release tree, default ../shared/deps/yyjson-0.12.0 beside the project; its
# sources are compiled into the library); for --ndk, TALVO_ANDROID_BUILD_PREFIX
# (default build-android-ndk: build-android-ndk-<abi>/, -host/).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ndk=""
out="$ROOT/build-android-aar"
rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ndk) [ $# -ge 2 ] || { echo "android-aar: --ndk needs a directory" >&2; exit 2; }; ndk=$2; shift 2 ;;
    --ndk=*) ndk=${1#*=}; shift ;;
    --out) [ $# -ge 2 ] || { echo "android-aar: --out needs a directory" >&2; exit 2; }; out=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) rest+=("$1"); shift ;;
  esac
done
[ -n "$ndk" ] || exec "$ROOT/scripts/android-test.sh" --no-run "${rest[@]}"
[ ${#rest[@]} -eq 0 ] || { echo "android-aar: --ndk takes no ${rest[*]}" >&2; exit 2; }

# --- the NDK route -------------------------------------------------------------
say() { printf 'android-aar: %s\n' "$*"; }
die() {
  printf 'android-aar: FAIL: %s\n' "$*" >&2
  exit 1
}
JOBS=${TALVO_JOBS:-4}
# shellcheck source=android-abis.sh
. "$ROOT/scripts/android-abis.sh"
mapfile -t ABIS < <(abi_names)
LIB=libhalvren-cadencia-feed-rss-parser.so
prefix=${TALVO_ANDROID_BUILD_PREFIX:-$ROOT/build-android-ndk}
ndk=$(cd "$ndk" 2>/dev/null && pwd) || die "no NDK directory $ndk"
toolchain="$ndk/build/cmake/android.toolchain.cmake"
[ -f "$toolchain" ] || die "$ndk is no NDK: no build/cmake/android.toolchain.cmake"
# The NDK's own binutils replacements, for this host.
bin=""
for d in "$ndk"/toolchains/llvm/prebuilt/*/bin; do
  [ -x "$d/llvm-strip" ] && [ -x "$d/llvm-readelf" ] && { bin=$d; break; }
done
[ -n "$bin" ] || die "no toolchains/llvm/prebuilt/<host>/bin/llvm-strip and llvm-readelf in $ndk"
yyjson_src=${TALVO_YYJSON_SOURCE_DIR:-$ROOT/../shared/deps/yyjson-0.12.0}
[ -f "$yyjson_src/src/yyjson.c" ] || die "no yyjson release tree at $yyjson_src (set TALVO_YYJSON_SOURCE_DIR)"
yyjson_src=$(cd "$yyjson_src" && pwd)
revision=$(sed -n 's/^Pkg.Revision *= *//p' "$ndk/source.properties" 2>/dev/null || true)
say "NDK $ndk${revision:+ (revision $revision)}, tools in $bin"

configure_build() { # DIR TARGETS... -- CMAKE ARGS...
  local dir=$1 targets=() log
  shift
  while [ "$1" != -- ]; do targets+=("$1"); shift; done
  shift
  log="$dir.log"
  rm -rf "$dir"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_SANITIZE= \
    -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_FUZZ=OFF -DTALVO_BUILD_BENCH=OFF \
    "-DTALVO_YYJSON_SOURCE_DIR=$yyjson_src" "$@" >"$log" 2>&1 &&
    cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; die "building $dir failed (log: $log)"; }
}

args=()
for abi in "${ABIS[@]}"; do
  dir="$prefix-$abi"
  say "building $abi"
  configure_build "$dir" talvo talvo_jni -- "-DCMAKE_TOOLCHAIN_FILE=$toolchain" \
    "-DANDROID_ABI=$abi" -DANDROID_PLATFORM=android-24 -DANDROID_STL=c++_static \
    -DANDROID_SUPPORT_FLEXIBLE_PAGE_SIZES=ON -DTALVO_BUILD_JAVA=ON
  mkdir -p "$dir/run/lib"
  cp "$dir/$LIB" "$dir/bindings/java/libtalvo_jni.so" "$dir/run/lib/"
  args+=(--abi "$abi=$dir/run/lib=$bin/llvm-strip")
done
say "building the jar and its javadoc on the host"
configure_build "$prefix-host" talvo_java talvo_javadoc -- -DTALVO_BUILD_JAVA=ON
host="$prefix-host/bindings/java"
[ -f "$host/javadoc/index.html" ] || die "no javadoc was built (javadoc not found with the JDK)"

python3 "$ROOT/scripts/android-aar.py" --out "$out" --jar "$host/talvo.jar" \
  --license "$ROOT/LICENSE" --yyjson-license "$yyjson_src/LICENSE" \
  --javadoc-dir "$host/javadoc" --java-sources "$ROOT/bindings/java/src/main/java" \
  --header "$ROOT/include/talvo.h" --schema-dir "$ROOT/docs/schema" \
  --proguard "$ROOT/bindings/java/proguard-rules.pro" "${args[@]}" || die "packing failed"
READELF="$bin/llvm-readelf" python3 "$ROOT/tests/android/check_aar.py" --out "$out" --root "$ROOT" \
  --yyjson-license "$yyjson_src/LICENSE" >"$out/check.log" 2>&1 ||
  { cat "$out/check.log" >&2; die "the AAR or the repository failed its checks"; }
grep -E '^(aar|pom|license|symbols):' "$out/check.log"
