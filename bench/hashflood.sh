#!/usr/bin/env bash
# The hash-flood benchmark: feeds whose distinct stream URLs, and listings
# whose distinct folder names, all share one value of an unkeyed hash
# (bench/hashflood.py), timed against inputs of the same shape and size that
# do not collide, at 10,000, 40,000 and 100,000 items.
#
#   bench/hashflood.sh                  this tree's library; writes
#                                       bench/results/hashflood.json
#   bench/hashflood.sh --before REV     also the library of commit REV, built in
#                                       build-bench-before/ and run by the same
#                                       benchmark program; writes
#                                       bench/results/hashflood-before.json
#
# Then `python3 bench/report.py --write` puts the table into bench/RESULTS.md.
# Extra arguments go to talvo_bench (e.g. --benchmark_repetitions=3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cd "$root"

before=""
if [ "${1:-}" = "--before" ]; then
  before=${2:?--before needs a commit}
  shift 2
fi

scripts/setup-bench-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target talvo_bench bench_feeds_large

cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
context="compiler=$("$cxx" --version | head -n 1)"
context+=",system=$(. /etc/os-release && echo "$PRETTY_NAME")"
context+=",cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1 | tr -d ,)"
filter='^(flood|slugs)/'

mkdir -p bench/results
"$build/bench/talvo_bench" --benchmark_filter="$filter" --benchmark_out=bench/results/hashflood.json \
  --benchmark_out_format=json --benchmark_counters_tabular=true \
  --benchmark_context="$context,library=$(git rev-parse --short HEAD)" "$@"

if [ -n "$before" ]; then
  old="$root/build-bench-before"
  rev=$(git rev-parse --short "$before")
  rm -rf "$old/src"
  mkdir -p "$old/src"
  git archive "$rev" | tar -x -C "$old/src"
  cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$old/build" -j4 --target talvo
  # talvo_bench finds its library through RUNPATH, which LD_LIBRARY_PATH
  # overrides; make sure the old one is the one loaded.
  if ! LD_LIBRARY_PATH="$old/build" ldd "$build/bench/talvo_bench" | grep -q "$old/build/"; then
    echo "hashflood.sh: talvo_bench would not load the library of $rev" >&2
    exit 1
  fi
  LD_LIBRARY_PATH="$old/build" "$build/bench/talvo_bench" --benchmark_filter="$filter" \
    --benchmark_out=bench/results/hashflood-before.json --benchmark_out_format=json \
    --benchmark_counters_tabular=true --benchmark_context="$context,library=$rev" "$@"
fi
