#!/usr/bin/env bash
# The hash floods against the library of an older commit (the duplicate sets
# before they were keyed), built in build-bench-before/ and run by this
# tree's benchmark program in the same session:
#   bench/studies/unkeyed-hash/before.sh REV [talvo_bench arguments]
# writes hashflood-before.json beside this script.
. "$(dirname "$0")/../../lib.sh"
rev=$(git rev-parse --short "${1:?usage: before.sh REV}")
shift
bench_build -- talvo_bench bench_feeds_large
old="$root/build-bench-before"
rm -rf "$old/src"
mkdir -p "$old/src"
git archive "$rev" | tar -x -C "$old/src"
cmake -S "$old/src" -B "$old/build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$old/build" -j "${TALVO_JOBS:-4}" --target talvo
# talvo_bench finds its library through RUNPATH, which LD_LIBRARY_PATH
# overrides; make sure the old one is the one loaded.
if ! LD_LIBRARY_PATH="$old/build" ldd "$build/bench/talvo_bench" | grep -q "$old/build/"; then
  echo "before.sh: talvo_bench would not load the library of $rev" >&2
  exit 1
fi
LD_LIBRARY_PATH="$old/build" "$build/bench/talvo_bench" --benchmark_filter='^(flood|slugs)/' \
  --benchmark_out="$root/bench/studies/unkeyed-hash/hashflood-before.json" --benchmark_out_format=json \
  --benchmark_counters_tabular=true --benchmark_context="$(bench_context),library=$rev" "$@"
