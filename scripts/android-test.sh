#!/usr/bin/env bash
# Builds the library and the JNI glue for Android API 24 (each ABI of
# cmake/android/abis.txt: arm64-v8a, armeabi-v7a, x86_64 and x86) with
# Debian's clang-19 against the generated
# sysroots, yyjson compiled in, checks every ELF file (CTest label "android"),
# runs the Android machine code through the library's API suite on each ABI
# with glibc's loader, and packs and checks the AAR and the local Maven
# repository:
#
#   build-android-debian-<abi>/           the Android build (cmake/toolchains/
#                                         android24-debian.cmake for the ABI):
#                                         library, glue, checks
#   build-android-debian-<abi>/run/lib/   the two .so files, as in an app's
#                                         lib/<abi>/
#   build-android-debian-<abi>/run/shim/  libc.so (libm.so, libdl.so) with
#                                         bionic's soname and version nodes,
#                                         forwarding each symbol the Android
#                                         code uses to glibc
#                                         (scripts/android-shim.py)
#   build-android-run-<abi>/              glibc builds of the test programs
#                                         for the ABIs that the host does not
#                                         run itself (the table's harness)
#   build-android-run-x86_64/             the host's: the test programs of the
#                                         ABIs it runs, the jar, its javadoc,
#                                         the Java tests, the command-line tool
#   build-android-aar/                    talvo-<version>.aar,
#                                         native-debug-symbols.zip and repo/,
#                                         the local Maven repository
#                                         (scripts/android-aar.py), checked by
#                                         tests/android/check_aar.py
#   build-android-ndk-route/              scripts/android-aar.sh --ndk with a
#                                         stand-in NDK around the Debian
#                                         toolchain: the same AAR
#                                         (tests/android/check_ndk_route.sh)
#
#   api <abi>    the library's API suite (talvo_api_tests, the allocation
#                sweeps and thread tests included) on the Android library of
#                each ABI, started as the table's run column says: x86_64
#                natively, x86 natively with i386 glibc's loader, arm64-v8a
#                under qemu-aarch64, armeabi-v7a under qemu-arm (glibc's
#                soft-float ARM ABI, armeabi-v7a's calling convention)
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
# shellcheck source=android-abis.sh
. "$ROOT/scripts/android-abis.sh"
mapfile -t ABIS < <(abi_names)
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
  configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/android24-debian.cmake" \
    "-DTALVO_ANDROID_ABI=$abi" -DTALVO_BUILD_TESTS=OFF || return 1
  cmake --build "$dir" -j "$JOBS" --target talvo talvo_jni >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log"; say "building $dir failed (log: $dir/build.log)"; return 1; }
  ctest --test-dir "$dir" --output-on-failure -L android --no-tests=error
  mkdir -p "$dir/run/lib"
  cp "$dir/$LIB" "$dir/bindings/java/libtalvo_jni.so" "$dir/run/lib/"
}

# --- the glibc side of the runs --------------------------------------------------
# (The test programs link a static yyjson built from the same source tree, to
# read the documents back; no yyjson is looked up on the machine.)
# clang-19 for glibc targets, linking with its lld (GNU ld cannot define
# malloc@@LIBC beside a reference to malloc@GLIBC_2.17 in one object).
shim() {
  local abi=$1 dir="$ROOT/build-android-debian-$1"
  "$ROOT/scripts/android-shim.py" --abi "$abi" --out "$dir/run/shim" \
    --cc "clang-19 --target=$(abi_field "$abi" glibc)" --glibc-libdir "$(abi_field "$abi" libdir)" \
    --symbols "$SYMBOLS" "$dir/run/lib/$LIB" "$dir/run/lib/libtalvo_jni.so"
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

# harness_dir ABI: the glibc build that runs the ABI's test programs.
harness_dir() {
  if [ -n "$(abi_field "$1" harness)" ]; then echo "$ROOT/build-android-run-$1"; else echo "$ROOT/build-android-run-x86_64"; fi
}

# harness_cross ABI: the API suite for the glibc of the table's harness
# toolchain, the ABI's objects linked first.
harness_cross() {
  local abi=$1 dir toolchain objects obj src flags=()
  dir=$(harness_dir "$abi")
  toolchain=$(abi_field "$abi" harness)
  objects=$(abi_field "$abi" objects)
  mkdir -p "$dir"
  for src in $objects; do
    obj="$dir/$(basename "$src" .c).o"
    "$(abi_field "$abi" glibc)-gcc" -O2 -c "$ROOT/$src" -o "$obj" || return 1
    flags+=("$obj")
  done
  configure "$dir" "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/$toolchain.cmake" \
    -DCMAKE_SKIP_BUILD_RPATH=ON -DTALVO_BUILD_TESTS=ON ${flags[@]+"-DCMAKE_EXE_LINKER_FLAGS=${flags[*]}"} || return 1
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

# api ABI HARNESS RUNNER...: the API suite of the glibc build HARNESS on the
# Android library of ABI, started by RUNNER (a loader or an emulator and its
# options, which put LIBPATH first in the library search); the run's loader
# must have taken the library and libc.so from the Android build and its shim.
api() {
  local abi=$1 dir="$ROOT/build-android-debian-$1" log harness
  shift
  harness=$(harness_dir "$abi")
  log="$dir/run/api.log"
  rm -f "$dir"/run/ld.*
  (cd "$harness/tests" &&
    env TALVO_CORPUS_DIR="$ROOT/tests/corpus" "$@" ./talvo_api_tests --gtest_brief=1) >"$log" 2>&1 ||
    { tail -n 40 "$log"; return 1; }
  cat "$dir"/run/ld.*[0-9] >"$dir/run/ld.log" && rm -f "$dir"/run/ld.*[0-9]
  expect_loaded "$dir/run/ld.log" "$dir" && tail -n 2 "$log"
}

paths() { echo "$ROOT/build-android-debian-$1/run/lib:$ROOT/build-android-debian-$1/run/shim"; }
ld_debug() { echo "LD_DEBUG_OUTPUT=$ROOT/build-android-debian-$1/run/ld"; }

# api_run ABI: the API suite started as the table's run column says, with
# the Android build's library and shim first in the library search.
api_run() {
  local abi=$1 run how where libdir
  run=$(abi_field "$abi" run)
  how=${run%% *} where=${run#* }
  libdir=$(abi_field "$abi" libdir)
  case "$how" in
    native) api "$abi" env "LD_LIBRARY_PATH=$(paths "$abi")" LD_DEBUG=libs "$(ld_debug "$abi")" ;;
    loader) api "$abi" env LD_DEBUG=libs "$(ld_debug "$abi")" "$where" --library-path "$(paths "$abi"):$libdir" ;;
    qemu-*) api "$abi" "$how" -L "$where" -E "LD_LIBRARY_PATH=$(paths "$abi"):$libdir" -E LD_DEBUG=libs \
      -E "$(ld_debug "$abi")" ;;
    *) say "$abi: unknown run '$run' in the ABI table"; return 1 ;;
  esac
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
    --license "$ROOT/LICENSE" --yyjson-license "$YYJSON_SRC/LICENSE" \
    --javadoc-dir "$host/bindings/java/javadoc" --java-sources "$ROOT/bindings/java/src/main/java" \
    --header "$ROOT/include/talvo.h" --schema-dir "$ROOT/docs/schema" --proguard "$ROOT/bindings/java/proguard-rules.pro" "${args[@]}" &&
    python3 "$ROOT/tests/android/check_aar.py" --out "$out" --root "$ROOT" --yyjson-license "$YYJSON_SRC/LICENSE" \
      >"$out/check.log" 2>&1 ||
    { cat "$out/check.log" 2>/dev/null; say "the AAR or the repository failed its checks"; return 1; }
  grep -E '^(aar|pom|prefab|manifest|classes.jar|license|symbols):' "$out/check.log"
}
strip_tool() { echo "$(abi_field "$1" tools)strip"; }

[ "$setup" -eq 0 ] || timed setup "$ROOT/scripts/setup-android-deps.sh"
for abi in "${ABIS[@]}"; do
  timed "build+elf $abi" android_build "$abi"
done
timed "host x86_64" harness_x86_64
if [ "$runs" -eq 1 ]; then
  for abi in "${ABIS[@]}"; do timed "shim $abi" shim "$abi"; done
  for abi in "${ABIS[@]}"; do
    [ -z "$(abi_field "$abi" harness)" ] || timed "harness $abi" harness_cross "$abi"
  done
  for abi in "${ABIS[@]}"; do timed "api $abi" api_run "$abi"; done
  timed "java x86_64" java_x86_64
fi
timed "aar" aar
if [ "$runs" -eq 1 ]; then
  # scripts/android-aar.sh --ndk against a stand-in NDK: the same AAR.
  timed "ndk route" env TALVO_YYJSON_SOURCE_DIR="$YYJSON_SRC" \
    "$ROOT/tests/android/check_ndk_route.sh" "$ROOT/build-android-aar" "$ROOT/build-android-ndk-route"
fi
report
say "passed"
