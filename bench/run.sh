#!/usr/bin/env bash
# The benchmark, start to finish:
#   1. installs the benchmark peers (scripts/setup-bench-deps.sh),
#   2. builds the library and the benchmarks in build-bench/ (Release),
#   3. generates the feeds of 1 to 100,000 items into the build tree,
#   4. runs talvo_bench, writes bench/results/latest.json (with the compiler,
#      system and CPU in its context) and prints the table.
# Extra arguments go to talvo_bench (e.g. --benchmark_filter=giantbomb,
# --benchmark_repetitions=5). `python3 bench/report.py --write` then turns the
# results into bench/RESULTS.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cd "$root"

scripts/setup-bench-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target talvo_bench bench_feeds_large time_parse heap_peak

# What the figures depend on, recorded in the results' context (a comma would
# split the list, so none is kept).
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
context="compiler=$("$cxx" --version | head -n 1)"
context+=",system=$(. /etc/os-release && echo "$PRETTY_NAME")"
context+=",cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1 | tr -d ,)"

mkdir -p bench/results
"$build/bench/talvo_bench" --benchmark_out=bench/results/latest.json \
  --benchmark_out_format=json --benchmark_counters_tabular=true \
  --benchmark_context="$context" "$@"
echo
python3 bench/report.py bench/results/latest.json
