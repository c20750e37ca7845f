#!/usr/bin/env bash
# The hash-flood benchmark: feeds whose distinct stream URLs, and listings
# whose distinct folder names, all share one value of an unkeyed hash
# (bench/hashflood.py), timed against inputs of the same shape and size that
# do not collide, at 10,000, 40,000 and 100,000 items; writes
# bench/results/hashflood.json. Extra arguments go to talvo_bench.
# (bench/studies/unkeyed-hash/ runs the same benchmark against an older
# library.)
. "$(dirname "$0")/lib.sh"
bench_build -- talvo_bench bench_feeds_large
mkdir -p bench/results
"$build/bench/talvo_bench" --benchmark_filter='^(flood|slugs)/' --benchmark_out=bench/results/hashflood.json \
  --benchmark_out_format=json --benchmark_counters_tabular=true \
  --benchmark_context="$(bench_context),library=$(git rev-parse --short HEAD)" "$@"
