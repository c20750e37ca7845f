#!/usr/bin/env bash
# The project's test command (CI runs exactly this, through .ci/run).
#
# Runs the stages of the table below in order; the first failing stage ends
# the run. Each stage's time is recorded (scripts/timing.sh, the mechanism
# the stage scripts use for their own steps too) and the times are printed at
# the end.
#
# Usage: scripts/test.sh [--list] [STAGE...]
#   STAGE...  run only these stages, in the table's order (by hand; CI runs all)
#   --list    print the table and exit
# Environment:
#   TALVO_BUILD_PREFIX  build directory prefix (default "build": build/,
#                       build-asan/, build-tsan/, build-portable/)
#   TALVO_JOBS          parallel build and test jobs (default 4)
#   TALVO_FUZZ_SECONDS  seconds per fuzz target (default 30)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

PREFIX=${TALVO_BUILD_PREFIX:-build}
JOBS=${TALVO_JOBS:-4}
FUZZ_SECONDS=${TALVO_FUZZ_SECONDS:-30}

# The stages. Columns: name; build directory (below the prefix: "" is
# $PREFIX itself, "-asan" is $PREFIX-asan; "." none); CMake arguments beyond
# the common ones of cmake_common_args ("." none; the stage is configured and
# built first when it has a build directory); what runs, with $DIR its build
# directory and $BUILD the default one.
# name     dir        configure arguments                           runs
read -r -d '' STAGE_TABLE <<'TABLE' || true
deps       .          .                                             scripts/setup-deps.sh
format     .          .                                             scripts/check-format.sh
versions   .          .                                             tests/versions/test_check_versions.py
default    ""         -DTALVO_SANITIZE=                             suite
asan       -asan      -DTALVO_SANITIZE=address,undefined            suite
tsan       -tsan      -DTALVO_SANITIZE=thread                       thread_suite
portable   -portable  -DTALVO_SANITIZE= -DCMAKE_CXX_FLAGS=-DTALVO_NO_SIMD  suite
fuzz       .          .                                             fuzz/smoke.sh $FUZZ_SECONDS
cross      .          .                                             scripts/cross-test.sh
java       .          .                                             scripts/java-test.sh
android    .          .                                             scripts/android-test.sh
consumer   .          .                                             scripts/consumer-test.sh --build-dir $BUILD
python     .          .                                             scripts/python-test.sh --build-dir $BUILD
bench      .          .                                             bench/smoke.sh
TABLE
# What each stage checks:
#   deps     installs what is missing (scripts/setup-deps.sh)
#   format   every tracked C/C++ file as .clang-format says (clang-format-19)
#   versions every stated package version (Python, Java, the docs' coordinates
#            and file names) is the CMake project's (scripts/check-versions.py),
#            and that check's own tests
#   default  gcc, RelWithDebInfo: the whole suite
#   asan     the whole suite under ASan+UBSan
#   tsan     the thread tests under TSan (the whole suite while the tree has
#            no test named *Thread*)
#   portable the whole suite on the library built with its portable byte
#            loops only (TALVO_NO_SIMD, as on targets without SSE2 or NEON)
#   fuzz     every fuzz target for TALVO_FUZZ_SECONDS each, with its property
#            checks; clang, ASan+UBSan, in build-fuzz/
#   cross    the whole suite for i386 (natively), arm64 and armhf (ARMv7-A
#            with NEON; under qemu-user), then the documents of each build
#            compared with the native ones (scripts/cross-documents.sh)
#   java     the Java binding (JNI glue, jar) and its JUnit tests, build-java/
#   android  library and JNI glue for Android API 24 (arm64-v8a, armeabi-v7a,
#            x86_64, x86; yyjson compiled in) with clang-19 and a generated
#            bionic sysroot; ELF checks; the API suite on each ABI and the Java
#            tests on x86_64 through a forwarding libc.so; the AAR and the local
#            Maven repository in build-android-aar/, unpacked and checked
#   consumer install into a temporary prefix, build and run examples/consumer
#   python   the Python package: its tests in build/, pip install into a venv
#            and the tests again, the installed-library route, examples/dask,
#            the wheel with yyjson inside tested where no libyyjson exists
#   bench    benchmark build and one-iteration smoke run (no timing judged)

# Sanitizer findings end the test that hit them, with a stack trace.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The comma-decimal locale tests (tests/locale/) fail instead of skipping when
# their locale cannot be made.
export TALVO_REQUIRE_LOCALE=${TALVO_REQUIRE_LOCALE:-1}

say() { printf 'test.sh: %s\n' "$*"; }

# shellcheck source=timing.sh
. "$ROOT/scripts/timing.sh"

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
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900 --no-tests=error "$@"
}

# suite DIR: the whole suite.
suite() { run_ctest "$1"; }

# thread_suite DIR: the thread tests (or, while there are none, the whole
# suite). gcc's TSan cannot map its shadow memory under high mmap
# randomisation; the tests then run without address randomisation.
thread_suite() {
  local dir=$1 wrap=() bits n
  bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
  if [ "$bits" -gt 28 ] && command -v setarch >/dev/null; then
    say "vm.mmap_rnd_bits=$bits: running TSan tests with setarch -R"
    wrap=(setarch "$(uname -m)" -R)
  fi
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

# run_stage DIR_SUFFIX CONFIGURE RUNS: one row of the table.
run_stage() {
  local suffix=$1 configure=$2 runs=$3 DIR="" BUILD="$ROOT/$PREFIX" args=()
  if [ "$suffix" != . ]; then
    [ "$suffix" = '""' ] && suffix=""
    DIR="$ROOT/$PREFIX$suffix"
    [ "$configure" = . ] || read -r -a args <<<"$configure"
    configure_and_build "$DIR" "${args[@]}" || return 1
  fi
  local cmd=()
  read -r -a cmd <<<"${runs//\$FUZZ_SECONDS/$FUZZ_SECONDS}"
  local i
  for i in "${!cmd[@]}"; do cmd[i]=${cmd[i]//\$BUILD/$BUILD}; done
  case "${cmd[0]}" in
    suite | thread_suite) "${cmd[0]}" "$DIR" ;;
    *) "$ROOT/${cmd[0]}" "${cmd[@]:1}" ;;
  esac
}

# The table's rows as NAME<TAB>DIR<TAB>CONFIGURE<TAB>RUNS: columns are split on
# runs of two or more spaces, so configure arguments and commands keep theirs.
rows() { sed -E 's/ {2,}/\t/g' <<<"$STAGE_TABLE"; }

selected=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list) rows | awk -F'\t' '{ printf "%-9s %-10s %-48s %s\n", $1, $2, $3, $4 }'; exit 0 ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) say "unknown option '$1' (see --help)"; exit 2 ;;
    *)
      rows | cut -f1 | grep -qx -- "$1" || { say "no stage '$1' (scripts/test.sh --list)"; exit 2; }
      selected+=("$1"); shift ;;
  esac
done

wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

passed=0
while IFS=$'\t' read -r name suffix configure runs; do
  wanted "$name" || continue
  say "=== stage '$name' ==="
  timed "$name" run_stage "$suffix" "$configure" "$runs" </dev/null
  say "=== stage '$name' passed ==="
  passed=$((passed + 1))
done < <(rows)

report
say "all $passed stages passed in $((SECONDS - start_all)) s"
