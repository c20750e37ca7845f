#!/usr/bin/env bash
# Builds the library and the JNI glue for Android API 24 (arm64-v8a and
# x86_64) with Debian's clang-19 against the generated sysroot, checks both
# ELF files (CTest label "android"), and runs the Android machine code through
# the real test suites with glibc's loader:
#
#   build-android-debian-<abi>/           the Android build (cmake/toolchains/
#                                         android24-<abi>.cmake): library, glue,
#                                         checks
#   build-android-debian-<abi>/run/lib/   the two .so files, as in an app's
#                                         jniLibs/<abi>/
#   build-android-debian-<abi>/run/shim/  libc.so (libm.so, libdl.so) with
#                                         bionic's soname and version nodes,
#                                         forwarding each symbol the Android
#                                         code uses to glibc
#                                         (scripts/android-shim.py)
#   build-android-run-<arch>/             glibc builds of the test programs only
#
#   api x86_64   the library's API suite (talvo_api_tests, the allocation
#                sweeps and thread tests included) on the Android x86_64
#                library, natively
#   api arm64    the same on the Android arm64-v8a library under qemu-aarch64
#   java x86_64  the Java binding's JUnit tests under HotSpot on the Android
#                x86_64 glue and library, the documents compared with the glibc
#                build's command-line tool
#
# This is Android's code on glibc's loader and C library, not a device: see
# docs/android.md for what that leaves untested.
#
# Usage: scripts/android-test.sh [--no-setup] [--no-run]
# Environment: TALVO_JOBS (default 4)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=${TALVO_JOBS:-4}
LIB=libhalvren-cadencia-feed-rss-parser.so
SYMBOLS="$ROOT/cmake/android/bionic-api24.txt"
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

configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_SANITIZE= \
    -DTALVO_BUILD_FUZZ=OFF -DTALVO_BUILD_BENCH=OFF "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; say "configuring $dir failed"; return 1; }
}

# --- the Android builds and their ELF checks ----------------------------------
android_build() {
  local abi=$1 dir="$ROOT/build-android-debian-$1"
  # Always from scratch (seconds): the flags come from the toolchain file
  # and the sysroot, which a cache would keep from an earlier run.
  rm -rf "$dir"
  configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/android24-$abi.cmake" \
    -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_JAVA=ON || return 1
  cmake --build "$dir" -j "$JOBS" --target talvo talvo_jni >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; say "building $dir failed (log: $dir/build.log)"; return 1; }
  ctest --test-dir "$dir" --output-on-failure -L android --no-tests=error
  mkdir -p "$dir/run/lib"
  cp "$dir/$LIB" "$dir/bindings/java/libtalvo_jni.so" "$dir/run/lib/"
}

# --- the glibc side of the runs --------------------------------------------------
native_yyjson_dir() {
  if [ -s "$ROOT/.deps/cmake-prefix-path" ]; then
    echo "$(cat "$ROOT/.deps/cmake-prefix-path")/lib/x86_64-linux-gnu"
  else
    echo /usr/lib/x86_64-linux-gnu
  fi
}

shim() {
  local abi=$1 cc=$2 glibc=$3 dir="$ROOT/build-android-debian-$1"
  "$ROOT/scripts/android-shim.py" --abi "$abi" --out "$dir/run/shim" --cc "$cc" \
    --glibc-libdir "$glibc" --symbols "$SYMBOLS" "$dir/run/lib/$LIB" "$dir/run/lib/libtalvo_jni.so"
}

harness_x86_64() {
  local dir="$ROOT/build-android-run-x86_64" prefix=()
  [ -s "$ROOT/.deps/cmake-prefix-path" ] && prefix=("-DCMAKE_PREFIX_PATH=$(cat "$ROOT/.deps/cmake-prefix-path")")
  configure "$dir" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_SKIP_BUILD_RPATH=ON \
    -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_JAVA=ON "${prefix[@]}" || return 1
  cmake --build "$dir" -j "$JOBS" --target talvo_api_tests talvo_cli talvo_java talvo_java_tests \
    >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; say "building $dir failed"; return 1; }
}

harness_arm64() {
  local dir="$ROOT/build-android-run-arm64"
  mkdir -p "$dir"
  aarch64-linux-gnu-gcc -O2 -c "$ROOT/tests/android/bionic_tls_slots.c" -o "$dir/bionic_tls_slots.o" || return 1
  configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DCMAKE_SKIP_BUILD_RPATH=ON "-DCMAKE_EXE_LINKER_FLAGS=$dir/bionic_tls_slots.o" \
    -DTALVO_BUILD_TESTS=ON || return 1
  cmake --build "$dir" -j "$JOBS" --target talvo_api_tests >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; say "building $dir failed"; return 1; }
}

# expect_loaded LOG DIR: the run's loader took the library and libc.so from
# the Android build and its shim (LD_DEBUG=libs output in LOG).
expect_loaded() {
  local log=$1 dir=$2 f
  for f in "$dir/run/lib/$LIB" "$dir/run/shim/libc.so"; do
    grep -q "calling init: $f\$" "$log" || { say "the run did not load $f (see $log)"; return 1; }
  done
}

api_x86_64() {
  local dir="$ROOT/build-android-debian-x86_64" log
  log="$dir/run/api.log"
  (cd "$ROOT/build-android-run-x86_64/tests" &&
    env LD_LIBRARY_PATH="$dir/run/lib:$dir/run/shim:$(native_yyjson_dir)" LD_DEBUG=libs \
      LD_DEBUG_OUTPUT="$dir/run/ld" TALVO_CORPUS_DIR="$ROOT/tests/corpus" \
      ./talvo_api_tests --gtest_brief=1) >"$log" 2>&1 || { tail -n 40 "$log"; return 1; }
  cat "$dir"/run/ld.* >"$dir/run/ld.log" && rm -f "$dir"/run/ld.*[0-9]
  expect_loaded "$dir/run/ld.log" "$dir" && tail -n 2 "$log"
}

api_arm64() {
  local dir="$ROOT/build-android-debian-arm64-v8a" log
  log="$dir/run/api.log"
  (cd "$ROOT/build-android-run-arm64/tests" &&
    env TALVO_CORPUS_DIR="$ROOT/tests/corpus" qemu-aarch64 -L /usr/aarch64-linux-gnu \
      -E "LD_LIBRARY_PATH=$dir/run/lib:$dir/run/shim:$ROOT/.deps/arm64/prefix/usr/lib/aarch64-linux-gnu:/usr/aarch64-linux-gnu/lib" \
      -E LD_DEBUG=libs -E "LD_DEBUG_OUTPUT=$dir/run/ld" ./talvo_api_tests --gtest_brief=1) >"$log" 2>&1 ||
    { tail -n 40 "$log"; return 1; }
  cat "$dir"/run/ld.* >"$dir/run/ld.log" && rm -f "$dir"/run/ld.*[0-9]
  expect_loaded "$dir/run/ld.log" "$dir" && tail -n 2 "$log"
}

java_x86_64() {
  local dir="$ROOT/build-android-debian-x86_64" host="$ROOT/build-android-run-x86_64" cls rc=0
  local jars="$host/bindings/java/talvo.jar:$host/bindings/java/talvo-tests.jar" j
  for j in jackson-databind jackson-core jackson-annotations gson; do jars+=":/usr/share/java/$j.jar"; done
  for cls in CorpusTest ErrorsTest FeedReaderTest FeedTest ThreadsTest TextTest; do
    env LD_LIBRARY_PATH="$dir/run/shim:$(native_yyjson_dir)" \
      java -Xcheck:jni "-Djava.library.path=$dir/run/lib" \
        "-Dtalvo.corpus=$ROOT/tests/corpus" "-Dtalvo.cli=$host/tools/talvo" \
        "-Dtalvo.cli.library.path=$host:$(native_yyjson_dir)" \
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

[ "$setup" -eq 0 ] || timed setup "$ROOT/scripts/setup-android-deps.sh"
for abi in arm64-v8a x86_64; do
  timed "build+elf $abi" android_build "$abi"
done
if [ "$runs" -eq 1 ]; then
  # clang-19 for glibc targets, linking with its lld (GNU ld cannot define
  # malloc@@LIBC beside a reference to malloc@GLIBC_2.17 in one object).
  timed "shim x86_64" shim x86_64 "clang-19 --target=x86_64-linux-gnu" /lib/x86_64-linux-gnu
  timed "shim arm64" shim arm64-v8a "clang-19 --target=aarch64-linux-gnu" /usr/aarch64-linux-gnu/lib
  timed "harness x86_64" harness_x86_64
  timed "harness arm64" harness_arm64
  timed "api x86_64" api_x86_64
  timed "api arm64" api_arm64
  timed "java x86_64" java_x86_64
fi
report
say "passed"
