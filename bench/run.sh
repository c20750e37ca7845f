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
. "$(dirname "$0")/lib.sh"
bench_build -- talvo_bench bench_feeds_large time_parse heap_peak
context=$(bench_context)

mkdir -p bench/results
"$build/bench/talvo_bench" --benchmark_out=bench/results/latest.json \
  --benchmark_out_format=json --benchmark_counters_tabular=true \
  --benchmark_context="$context" "$@"
echo
python3 bench/report.py bench/results/latest.json
