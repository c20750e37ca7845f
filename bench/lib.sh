# The benchmark scripts' shared preamble, sourced by each of them:
#
#   . "$(dirname "$0")/lib.sh"        (from bench/; studies: "$(dirname "$0")/../../lib.sh")
#
# sets root (the source tree, also the working directory), build (the Release
# build tree: $BENCH_BUILD_DIR, default build-bench/) and results
# (bench/results/), and defines
#   bench_build [-D...]... -- TARGET...  installs the benchmark peers (quietly),
#                                        configures $build (Release, benchmarks
#                                        on, tests off, any -D given) and builds
#                                        the targets
#   bench_context                        compiler, system and CPU, as Google
#                                        Benchmark's --benchmark_context wants them
#   callgrind_count DIR COMMAND...       instructions COMMAND spends in run_parses
#                                        (callgrind; its files go to DIR)
#   write_runs_json FILE KEY VALUE ROW...  {"KEY": VALUE, compiler, date, "runs": $runs,
#                                        "files": [ROW, ...]} into FILE
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${BENCH_BUILD_DIR:-$root/build-bench}"
results="$root/bench/results"
cd "$root"

bench_build() {
  local defs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do defs+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  scripts/setup-bench-deps.sh >/dev/null
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON -DTALVO_BUILD_TESTS=OFF \
    "${defs[@]}" >/dev/null
  cmake --build "$build" -j "${TALVO_JOBS:-4}" --target "$@" >/dev/null
}

# What the figures depend on (a comma would split the list, so none is kept).
bench_context() {
  local cxx
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  printf 'compiler=%s,system=%s,cpu=%s' "$("$cxx" --version | head -n 1)" \
    "$(. /etc/os-release && echo "$PRETTY_NAME")" \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1 | tr -d ,)"
}

callgrind_count() {
  local dir=$1
  shift
  valgrind --tool=callgrind --toggle-collect=run_parses --callgrind-out-file="$dir/cg.out" \
    "$@" >/dev/null 2>"$dir/vg.log" || { cat "$dir/vg.log" >&2; return 1; }
  sed -n 's/^summary: *\([0-9]*\).*/\1/p;s/^totals: *\([0-9]*\).*/\1/p' "$dir/cg.out" | tail -1
}

write_runs_json() {
  local file=$1 key=$2 value=$3
  shift 3
  mkdir -p "$(dirname "$file")"
  {
    printf '{"%s": "%s", "compiler": "%s", "date": "%s", "runs": %d, "files": [' \
      "$key" "$value" "$(c++ --version | head -1)" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$runs"
    (IFS=,; printf '%s' "$*")
    printf ']}\n'
  } >"$file"
}
