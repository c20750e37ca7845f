#!/usr/bin/env bash
# Builds the library and the JNI glue for Android API 24 (arm64-v8a,
# armeabi-v7a, x86_64 and x86) with Debian's clang-19 against the generated
# sysroots, yyjson compiled in, checks every ELF file (CTest label "android"),
# runs the Android machine code through the library's API suite on each ABI
# with glibc's loader, and packs and checks the AAR and the local Maven
# repository:
#
#   build-android-debian-<abi>/           the Android build (cmake/toolchains/
#                                         android24-<abi>.cmake): library, glue,
#                                         checks
#   build-android-debian-<abi>/run/lib/   the two .so files, as in an app's
#                                         lib/<abi>/
#   build-android-debian-<abi>/run/shim/  libc.so (libm.so, libdl.so) with
#                                         bionic's soname and version nodes,
#                                         forwarding each symbol the Android
#                                         code uses to glibc
#                                         (scripts/android-shim.py)
#   build-android-run-<arch>/             glibc builds of the test programs
#                                         (x86_64: also the jar, its javadoc,
#                                         the Java tests, the command-line tool)
#   build-android-aar/                    talvo-<version>.aar and repo/, the
#                                         local Maven repository
#                                         (scripts/android-aar.py), checked by
#                                         tests/android/check_aar.py
#
#   api x86_64   the library's API suite (talvo_api_tests, the allocation
#                sweeps and thread tests included) on the Android x86_64
#                library, natively
#   api x86      the same on the Android x86 library, natively (i386 glibc)
#   api arm64    the same on the Android arm64-v8a library under qemu-aarch64
#   api armv7    the same on the Android armeabi-v7a library under qemu-arm
#                (glibc's soft-float ARM ABI, armeabi-v7a's calling convention)
#   java x86_64  the Java binding's JUnit tests under HotSpot on the Android
#                x86_64 glue and library, the documents compared with the glibc
#                build's command-line tool
#
# This is Android's code on glibc's loader and C library, not a device: see
# docs/android.md for what that leaves untested.
#
# Usage: scripts/android-test.sh [--no-setup] [--no-run]
#   --no-run   build, check and pack only (scripts/android-aar.sh)
# Environment: TALVO_JOBS (default 4); TALVO_YYJSON_SOURCE_DIR (default
# ../shared/deps/yyjson-0.12.0 beside the project)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=${TALVO_JOBS:-4}
LIB=libhalvren-cadencia-feed-rss-parser.so
SYMBOLS="$ROOT/cmake/android/bionic-api24.txt"
YYJSON_SRC=${TALVO_YYJSON_SOURCE_DIR:-$ROOT/../shared/deps/yyjson-0.12.0}
ABIS=(arm64-v8a armeabi-v7a x86_64 x86)
setup=1
runs=1
for a in "$@"; do
  case "$a" in
    --no-setup) setup=0 ;;
    --no-run) runs=0 ;;
    *) echo "android-test: unknown argument '$a'"; exit 2 ;;
  esac
done

say() { printf 'android-test: %s\n' "$*"; }
# shellcheck source=timing.sh
. "$ROOT/scripts/timing.sh"

[ -f "$YYJSON_SRC/src/yyjson.c" ] || {
  say "no yyjson source tree in $YYJSON_SRC (set TALVO_YYJSON_SOURCE_DIR to yyjson's 0.12 release tree)"
  exit 1
}
YYJSON_SRC=$(cd "$YYJSON_SRC" && pwd)

configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_SANITIZE= \
    -DTALVO_BUILD_FUZZ=OFF -DTALVO_BUILD_BENCH=OFF "-DTALVO_YYJSON_SOURCE_DIR=$YYJSON_SRC" "$@" \
    >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; say "configuring $dir failed"; return 1; }
}

# --- the Android builds and their ELF checks ----------------------------------
android_build() {
  local abi=$1 dir="$ROOT/build-android-debian-$1"
  # Always from scratch (seconds): the flags come from the toolchain file
  # and the sysroot, which a cache would keep from an earlier run.
  rm -rf "$dir"
  configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/android24-$abi.cmake" \
    -DTALVO_BUILD_TESTS=OFF || return 1
  cmake --build "$dir" -j "$JOBS" --target talvo talvo_jni >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; say "building $dir failed (log: $dir/build.log)"; return 1; }
  ctest --test-dir "$dir" --output-on-failure -L android --no-tests=error
  mkdir -p "$dir/run/lib"
  cp "$dir/$LIB" "$dir/bindings/java/libtalvo_jni.so" "$dir/run/lib/"
}

# --- the glibc side of the runs --------------------------------------------------
# (The test programs link a static yyjson built from the same source tree, to
# read the documents back; no yyjson is looked up on the machine.)
shim() {
  local abi=$1 cc=$2 glibc=$3 dir="$ROOT/build-android-debian-$1"
  "$ROOT/scripts/android-shim.py" --abi "$abi" --out "$dir/run/shim" --cc "$cc" \
    --glibc-libdir "$glibc" --symbols "$SYMBOLS" "$dir/run/lib/$LIB" "$dir/run/lib/libtalvo_jni.so"
}

# The host build: the jar (built once, for every ABI) and its javadoc; with
# the runs also the test programs, the Java tests and the command-line tool.
harness_x86_64() {
  local dir="$ROOT/build-android-run-x86_64" targets=(talvo_java talvo_javadoc)
  [ "$runs" -eq 0 ] || targets+=(talvo_api_tests talvo_cli talvo_java_tests)
  configure "$dir" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_SKIP_BUILD_RPATH=ON \
    -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_JAVA=ON || return 1
  cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" \
    >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; say "building $dir failed"; return 1; }
}

# harness_cross NAME TOOLCHAIN [CMAKE ARGS]: the API suite for a 32-bit or
# arm64 glibc.
harness_cross() {
  local dir="$ROOT/build-android-run-$1" toolchain=$2
  shift 2
  configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/$toolchain.cmake" \
    -DCMAKE_SKIP_BUILD_RPATH=ON -DTALVO_BUILD_TESTS=ON "$@" || return 1
  cmake --build "$dir" -j "$JOBS" --target talvo_api_tests >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; say "building $dir failed"; return 1; }
}

harness_arm64() {
  local dir="$ROOT/build-android-run-arm64"
  mkdir -p "$dir"
  aarch64-linux-gnu-gcc -O2 -c "$ROOT/tests/android/bionic_tls_slots.c" -o "$dir/bionic_tls_slots.o" || return 1
  harness_cross arm64 aarch64-linux-gnu "-DCMAKE_EXE_LINKER_FLAGS=$dir/bionic_tls_slots.o"
}

# expect_loaded LOG DIR: the run's loader took the library and libc.so from
# the Android build and its shim (LD_DEBUG=libs output in LOG).
expect_loaded() {
  local log=$1 dir=$2 f
  for f in "$dir/run/lib/$LIB" "$dir/run/shim/libc.so"; do
    grep -q "calling init: $f\$" "$log" || { say "the run did not load $f (see $log)"; return 1; }
  done
}

# api ABI HARNESS RUNNER...: the API suite of the glibc build HARNESS on the
# Android library of ABI, started by RUNNER (a loader or an emulator and its
# options, which put LIBPATH first in the library search); the run's loader
# must have taken the library and libc.so from the Android build and its shim.
api() {
  local abi=$1 harness=$2 dir="$ROOT/build-android-debian-$1" log
  shift 2
  log="$dir/run/api.log"
  rm -f "$dir"/run/ld.*
  (cd "$ROOT/build-android-run-$harness/tests" &&
    env TALVO_CORPUS_DIR="$ROOT/tests/corpus" "$@" ./talvo_api_tests --gtest_brief=1) >"$log" 2>&1 ||
    { tail -n 40 "$log"; return 1; }
  cat "$dir"/run/ld.*[0-9] >"$dir/run/ld.log" && rm -f "$dir"/run/ld.*[0-9]
  expect_loaded "$dir/run/ld.log" "$dir" && tail -n 2 "$log"
}

paths() { echo "$ROOT/build-android-debian-$1/run/lib:$ROOT/build-android-debian-$1/run/shim"; }
ld_debug() { echo "LD_DEBUG_OUTPUT=$ROOT/build-android-debian-$1/run/ld"; }

api_x86_64() {
  api x86_64 x86_64 env "LD_LIBRARY_PATH=$(paths x86_64)" LD_DEBUG=libs "$(ld_debug x86_64)"
}
api_x86() {
  # The i386 cross C library's own loader: no multiarch i386 libc is needed.
  api x86 x86 env LD_DEBUG=libs "$(ld_debug x86)" /usr/i686-linux-gnu/lib/ld-linux.so.2 \
    --library-path "$(paths x86):/usr/i686-linux-gnu/lib"
}
api_arm64() {
  api arm64-v8a arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu \
    -E "LD_LIBRARY_PATH=$(paths arm64-v8a):/usr/aarch64-linux-gnu/lib" -E LD_DEBUG=libs -E "$(ld_debug arm64-v8a)"
}
api_armv7() {
  api armeabi-v7a arm qemu-arm -L /usr/arm-linux-gnueabi \
    -E "LD_LIBRARY_PATH=$(paths armeabi-v7a):/usr/arm-linux-gnueabi/lib" -E LD_DEBUG=libs -E "$(ld_debug armeabi-v7a)"
}

java_x86_64() {
  local dir="$ROOT/build-android-debian-x86_64" host="$ROOT/build-android-run-x86_64" cls rc=0
  local jars="$host/bindings/java/talvo.jar:$host/bindings/java/talvo-tests.jar" j
  for j in jackson-databind jackson-core jackson-annotations gson; do jars+=":/usr/share/java/$j.jar"; done
  for cls in CorpusTest ErrorsTest FeedReaderTest FeedTest ThreadsTest TextTest; do
    env LD_LIBRARY_PATH="$dir/run/shim" \
      java -Xcheck:jni "-Djava.library.path=$dir/run/lib" \
        "-Dtalvo.corpus=$ROOT/tests/corpus" "-Dtalvo.cli=$host/tools/talvo" \
        "-Dtalvo.cli.library.path=$host" \
        -jar /usr/share/java/junit-platform-console-standalone.jar \
        --disable-banner --disable-ansi-colors --details=summary --fail-if-no-tests \
        --class-path "$jars" --select-class "org.halvren.talvo.$cls" >"$dir/run/java-$cls.log" 2>&1 || rc=1
    if [ $rc -ne 0 ] || grep -Eq 'WARNING in native method|FATAL ERROR in native method' "$dir/run/java-$cls.log"; then
      cat "$dir/run/java-$cls.log"
      say "java $cls failed on the Android x86_64 build"
      return 1
    fi
    say "java $cls: $(grep -E 'tests successful' "$dir/run/java-$cls.log" | tr -s ' []' ' ')"
  done
}

# --- the AAR and the Maven repository ---------------------------------------------
aar() {
  local host="$ROOT/build-android-run-x86_64" out="$ROOT/build-android-aar" abi args=()
  for abi in "${ABIS[@]}"; do
    args+=(--abi "$abi=$ROOT/build-android-debian-$abi/run/lib=$(strip_tool "$abi")")
  done
  python3 "$ROOT/scripts/android-aar.py" --out "$out" --jar "$host/bindings/java/talvo.jar" \
    --javadoc-dir "$host/bindings/java/javadoc" --java-sources "$ROOT/bindings/java/src/main/java" \
    --header "$ROOT/include/talvo.h" --schema-dir "$ROOT/docs/schema" --proguard "$ROOT/bindings/java/proguard-rules.pro" "${args[@]}" &&
    python3 "$ROOT/tests/android/check_aar.py" --out "$out" --root "$ROOT" >"$out/check.log" 2>&1 ||
    { cat "$out/check.log" 2>/dev/null; say "the AAR or the repository failed its checks"; return 1; }
  grep -E '^(aar|pom|prefab|manifest|classes.jar):' "$out/check.log"
}
strip_tool() {
  case "$1" in
    arm64-v8a) echo aarch64-linux-gnu-strip ;;
    armeabi-v7a) echo arm-linux-gnueabi-strip ;;
    x86_64) echo strip ;;
    x86) echo i686-linux-gnu-strip ;;
  esac
}

[ "$setup" -eq 0 ] || timed setup "$ROOT/scripts/setup-android-deps.sh"
for abi in "${ABIS[@]}"; do
  timed "build+elf $abi" android_build "$abi"
done
timed "host x86_64" harness_x86_64
if [ "$runs" -eq 1 ]; then
  # clang-19 for glibc targets, linking with its lld (GNU ld cannot define
  # malloc@@LIBC beside a reference to malloc@GLIBC_2.17 in one object).
  timed "shim x86_64" shim x86_64 "clang-19 --target=x86_64-linux-gnu" /lib/x86_64-linux-gnu
  timed "shim x86" shim x86 "clang-19 --target=i686-linux-gnu" /usr/i686-linux-gnu/lib
  timed "shim arm64" shim arm64-v8a "clang-19 --target=aarch64-linux-gnu" /usr/aarch64-linux-gnu/lib
  timed "shim armv7" shim armeabi-v7a "clang-19 --target=arm-linux-gnueabi" /usr/arm-linux-gnueabi/lib
  timed "harness x86" harness_cross x86 i386-linux-gnu
  timed "harness arm64" harness_arm64
  timed "harness armv7" harness_cross arm arm-linux-gnueabi
  timed "api x86_64" api_x86_64
  timed "api x86" api_x86
  timed "api arm64" api_arm64
  timed "api armv7" api_armv7
  timed "java x86_64" java_x86_64
fi
timed "aar" aar
report
say "passed"
