#!/usr/bin/env bash
# Builds the library, the JNI glue (libtalvo_jni.so) and the Java binding's
# jar in build-java/, and runs the binding's tests (CTest label "java"):
# JUnit 5 under HotSpot with -Xcheck:jni (typed feeds held against Jackson and
# Gson among them), one short round of the JVM benchmark (java.bench_smoke:
# that it runs; `cmake --build build-java --target java_bench` for figures),
# the bytecode level and API check of the jar, the exports of the glue. Only
# what the Java tests need is built (TALVO_BUILD_TESTS=OFF: no C++ suite).
#
# Usage: scripts/java-test.sh [--no-setup]
# Environment:
#   TALVO_JOBS          parallel build and test jobs (default 4)
#   TALVO_BUILD_PREFIX  build directory prefix (default "build": build-java/)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${TALVO_JOBS:-4}
DIR="$ROOT/${TALVO_BUILD_PREFIX:-build}-java"

if [ "${1:-}" != --no-setup ]; then
  "$ROOT/scripts/setup-java-deps.sh"
fi

args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
  -DTALVO_SANITIZE= -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_FUZZ=OFF -DTALVO_BUILD_BENCH=OFF
  -DTALVO_BUILD_JAVA=ON -DTALVO_BUILD_JAVA_TESTS=ON)
if [ -s "$ROOT/.deps/cmake-prefix-path" ]; then
  args+=("-DCMAKE_PREFIX_PATH=$(cat "$ROOT/.deps/cmake-prefix-path")")
fi
mkdir -p "$DIR"
cmake -S "$ROOT" -B "$DIR" "${args[@]}" >"$DIR/configure.log" 2>&1 ||
  { cat "$DIR/configure.log"; echo "java-test: configuring $DIR failed"; exit 1; }
cmake --build "$DIR" -j "$JOBS"
ctest --test-dir "$DIR" --output-on-failure -j "$JOBS" --timeout 600 -L java --no-tests=error
