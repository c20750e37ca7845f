#!/usr/bin/env bash
# The benchmark, start to finish:
#   1. installs the benchmark peers (scripts/setup-bench-deps.sh),
#   2. builds the library and the benchmarks in build-bench/ (Release),
#   3. generates the feeds of 1 to 100,000 items into the build tree,
#   4. runs talvo_bench, writes bench/results/latest.json and prints the table.
# Extra arguments go to talvo_bench (e.g. --benchmark_filter=giantbomb,
# --benchmark_repetitions=5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cd "$root"

scripts/setup-bench-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target talvo_bench bench_feeds_large time_parse heap_peak

mkdir -p bench/results
"$build/bench/talvo_bench" --benchmark_out=bench/results/latest.json \
  --benchmark_out_format=json --benchmark_counters_tabular=true "$@"
echo
python3 bench/report.py bench/results/latest.json
