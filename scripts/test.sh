#!/usr/bin/env bash
# The project's test command (CI runs exactly this, through .ci/run).
#
# Stages, in order; the first failing stage ends the run:
#   deps     scripts/setup-deps.sh
#   default  gcc, RelWithDebInfo, in build/: configure, build, the whole suite
#   asan     the same with ASan+UBSan, in build-asan/: the whole suite
#   tsan     the same with TSan, in build-tsan/: the thread tests (the whole
#            suite while the tree has no test named *Thread*)
#   portable the whole suite on the library built with its portable byte
#            loops only (TALVO_NO_SIMD, as on targets without SSE2 or NEON),
#            in build-portable/
#   fuzz     every fuzz target for TALVO_FUZZ_SECONDS (default 30) each
#   cross    the whole suite for i386 and for arm64 under qemu-user
#   java     the Java binding (JNI glue, jar) and its JUnit tests, in build-java/
#   android  library and JNI glue for Android API 24 (arm64-v8a, armeabi-v7a,
#            x86_64, x86; yyjson compiled in) with clang-19 and a generated
#            bionic sysroot; ELF checks; the API suite on each ABI and the Java
#            tests on x86_64 through a forwarding libc.so; the AAR and the local
#            Maven repository in build-android-aar/, unpacked and checked
#   consumer install into a temporary prefix, build and run examples/consumer
#   python   the Python package: its tests in build/, pip install into a venv
#            and the tests again, the installed-library route, examples/dask,
#            the wheel with yyjson inside tested where no libyyjson exists
#   bench    benchmark build and one-iteration smoke run
#
# Environment:
#   TALVO_BUILD_PREFIX  build directory prefix (default "build": build/,
#                       build-asan/, build-tsan/)
#   TALVO_JOBS          parallel build and test jobs (default 4)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

PREFIX=${TALVO_BUILD_PREFIX:-build}
JOBS=${TALVO_JOBS:-4}
RUN_START=$SECONDS
STAGES_PASSED=0

# Sanitizer findings end the test that hit them, with a stack trace.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The comma-decimal locale tests (tests/locale/) fail instead of skipping when
# their locale cannot be made.
export TALVO_REQUIRE_LOCALE=${TALVO_REQUIRE_LOCALE:-1}

say() { printf 'test.sh: %s\n' "$*"; }

# stage NAME COMMAND...: runs one stage, timed; stops the run on failure.
stage() {
  local name=$1 start=$SECONDS
  shift
  say "=== stage '$name' ==="
  if "$@"; then
    say "=== stage '$name' passed ($((SECONDS - start)) s) ==="
    STAGES_PASSED=$((STAGES_PASSED + 1))
  else
    local rc=$?
    say "=== stage '$name' FAILED (exit $rc, after $((SECONDS - start)) s) ==="
    say "FAILED at stage '$name'; $STAGES_PASSED stage(s) passed before it"
    exit 1
  fi
}

cmake_common_args() {
  local args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
    -DTALVO_BUILD_TESTS=ON)
  # Set when setup-deps.sh unpacked yyjson into .deps/ instead of installing it.
  if [ -s "$ROOT/.deps/cmake-prefix-path" ]; then
    args+=("-DCMAKE_PREFIX_PATH=$(cat "$ROOT/.deps/cmake-prefix-path")")
  fi
  printf '%s\n' "${args[@]}"
}

# configure_and_build DIR [CMAKE ARGS...]
configure_and_build() {
  local dir=$1
  shift
  local common=()
  mapfile -t common < <(cmake_common_args)
  mkdir -p "$dir"
  cmake -S "$ROOT" -B "$dir" "${common[@]}" "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; say "configuring $dir failed"; return 1; }
  cmake --build "$dir" -j "$JOBS" || { say "building $dir failed"; return 1; }
}

run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900 "$@"
}

stage_deps() {
  "$ROOT/scripts/setup-deps.sh"
}

stage_default() {
  configure_and_build "$ROOT/$PREFIX" -DTALVO_SANITIZE= &&
    run_ctest "$ROOT/$PREFIX" --no-tests=error
}

stage_asan() {
  configure_and_build "$ROOT/$PREFIX-asan" "-DTALVO_SANITIZE=address,undefined" &&
    run_ctest "$ROOT/$PREFIX-asan" --no-tests=error
}

stage_portable() {
  configure_and_build "$ROOT/$PREFIX-portable" -DTALVO_SANITIZE= -DCMAKE_CXX_FLAGS=-DTALVO_NO_SIMD &&
    run_ctest "$ROOT/$PREFIX-portable" --no-tests=error
}

stage_tsan() {
  local dir="$ROOT/$PREFIX-tsan"
  configure_and_build "$dir" -DTALVO_SANITIZE=thread || return 1
  # gcc's TSan cannot map its shadow memory under high mmap randomisation;
  # run it without address randomisation there.
  local wrap=()
  local bits
  bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
  if [ "$bits" -gt 28 ] && command -v setarch >/dev/null; then
    say "vm.mmap_rnd_bits=$bits: running TSan tests with setarch -R"
    wrap=(setarch "$(uname -m)" -R)
  fi
  local n
  n=$(ctest --test-dir "$dir" -N -R Thread | sed -n 's/^Total Tests: //p')
  if [ "${n:-0}" -gt 0 ]; then
    say "running the $n thread test(s) under TSan"
    "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900 \
      -R Thread --no-tests=error
  else
    say "no test named *Thread* yet: running the whole suite under TSan"
    "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900 \
      --no-tests=error
  fi
}

stage deps stage_deps
stage default stage_default
stage asan stage_asan
stage tsan stage_tsan
stage portable stage_portable

# Every fuzz target for a bounded time (TALVO_FUZZ_SECONDS each, default 30),
# with its property checks; clang, ASan+UBSan, in build-fuzz/.
stage_fuzz() {
  "$ROOT/fuzz/smoke.sh" "${TALVO_FUZZ_SECONDS:-30}"
}

# The whole suite again for i386 (natively) and arm64 (under qemu-user).
stage_cross() {
  "$ROOT/scripts/cross-test.sh"
}

# The Java binding: JNI glue, jar, JUnit tests under HotSpot with CheckJNI.
stage_java() {
  "$ROOT/scripts/java-test.sh"
}

# Android API 24 builds with Debian's clang-19 against stubs of bionic; their
# ELF checks; the API suite (arm64 under qemu-user) and the Java tests (x86_64)
# on the Android code with glibc's loader.
stage_android() {
  "$ROOT/scripts/android-test.sh"
}

# Install into a temporary prefix; build and run the consumer example against
# the installed package (CMake config and pkg-config).
stage_consumer() {
  "$ROOT/scripts/consumer-test.sh" --build-dir "$ROOT/$PREFIX"
}

# The Python package (bindings/python) and examples/dask, with Debian's
# /usr/bin/python3 (scripts/setup-python-deps.sh installs what they need).
stage_python() {
  "$ROOT/scripts/python-test.sh" --build-dir "$ROOT/$PREFIX"
}

# The benchmark builds and runs one iteration per input (no timing judged).
stage_bench() {
  "$ROOT/bench/smoke.sh"
}

stage fuzz stage_fuzz
stage cross stage_cross
stage java stage_java
stage android stage_android
stage consumer stage_consumer
stage python stage_python
stage bench stage_bench

say "all $STAGES_PASSED stages passed in $((SECONDS - RUN_START)) s"
