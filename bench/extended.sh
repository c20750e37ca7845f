#!/usr/bin/env bash
# What the extended document costs, in one run, under callgrind (instruction
# counts do not depend on the machine's load):
#
#   1.0    talvo_parse_feed_json of the library before the extended entry
#          point existed (built from BASE in build-bench-base/)
#   json   talvo_parse_feed_json of this tree
#   ex0    talvo_parse_feed_json_ex, flags 0 (the 1.0 document)
#   ext    flags TALVO_FEED_EXTENDED
#   texts  flags TALVO_FEED_TEXTS
#   all    both flags
#
# and the peak heap of one parse for each set of flags (bench/tools/
# heap_peak.c), against the size of the document it wrote.
#
#   bench/extended.sh [--base REV] [--runs N] [--json FILE] [FILE...]
#
# Default files: the giantbomb feed of the corpus and the generated feeds of
# 50, 1,000 and 10,000 items. BASE defaults to the parent of the commit that
# added talvo_parse_feed_json_ex to the version script. Both libraries are
# Release builds of the same compiler, with the scan this processor takes.
. "$(dirname "$0")/lib.sh"

base=""
runs=3
json=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --json) json=$2; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ -z "$base" ]; then
  added=$(git log --format=%H -S talvo_parse_feed_json_ex -- src/talvo.map | tail -n 1)
  [ -n "$added" ] || { echo "extended.sh: no commit adds talvo_parse_feed_json_ex; give --base" >&2; exit 1; }
  base="$added^"
fi
base=$(git rev-parse --verify "$base^{commit}")

command -v valgrind >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y valgrind >/dev/null
bench_build -- instr_count heap_peak bench_feeds
feeds="$build/bench/feeds"
[ ${#files[@]} -gt 0 ] ||
  files=(tests/corpus/rss-parser__giantbomb-podcast.rss "$feeds"/gen-{50,1000,10000}.xml)

# The base tree, exported (not checked out) into its build directory.
based="$root/build-bench-base"
if [ "$(cat "$based/REV" 2>/dev/null)" != "$base" ]; then
  rm -rf "$based"
  mkdir -p "$based/src"
  git archive "$base" | tar -x -C "$based/src"
  echo "$base" >"$based/REV"
fi
cmake -S "$based/src" -B "$based/build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON \
  -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$based/build" -j4 --target instr_count >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# count BINARY PARSER FILE: instructions of RUNS parses inside run_parses.
count() { callgrind_count "$tmp" "$1" "$2" "$3" "$runs"; }

printf '%-34s %9s %12s %8s %8s %8s %8s %8s   %s\n' file bytes "1.0 instr" json/1.0 ex0/1.0 \
  ext/ex0 texts/ex0 all/ex0 "peak heap / document: ex0 ext texts all"
rows=()
for f in "${files[@]}"; do
  bytes=$(stat -c %s "$f")
  c10=$(count "$based/build/bench/instr_count" talvo "$f")
  cj=$(count "$build/bench/instr_count" talvo "$f")
  c0=$(count "$build/bench/instr_count" talvo-ex0 "$f")
  c1=$(count "$build/bench/instr_count" talvo-ex1 "$f")
  c2=$(count "$build/bench/instr_count" talvo-ex2 "$f")
  c3=$(count "$build/bench/instr_count" talvo-ex3 "$f")
  heap=""
  heapj=""
  for fl in 0 1 2 3; do
    # heap_peak prints: path size output peak allocations
    read -r _ _ out peak _ < <(TALVO_HEAP_FLAGS=$fl "$build/bench/heap_peak" "$f" | grep -v '^#')
    heap+=" $(python3 -c "import sys; print('%.2f' % (int(sys.argv[1]) / int(sys.argv[2])))" "$peak" "$out")"
    heapj+="${heapj:+, }\"$fl\": {\"output_bytes\": $out, \"peak_heap_bytes\": $peak}"
  done
  read -r rj r0 r1 r2 r3 < <(python3 -c "
import sys
a, j, e0, e1, e2, e3 = map(int, sys.argv[1:])
print('%.4f %.4f %.4f %.4f %.4f' % (j / a, e0 / a, e1 / e0, e2 / e0, e3 / e0))" "$c10" "$cj" "$c0" "$c1" "$c2" "$c3")
  printf '%-34s %9d %12d %8s %8s %8s %8s %8s  %s\n' "$(basename "$f")" "$bytes" $((c10 / runs)) \
    "$rj" "$r0" "$r1" "$r2" "$r3" "$heap"
  rows+=("{\"file\": \"$(basename "$f")\", \"bytes\": $bytes, \"instructions\": {\"1.0\": $((c10 / runs)), \"json\": $((cj / runs)), \"ex0\": $((c0 / runs)), \"ext\": $((c1 / runs)), \"texts\": $((c2 / runs)), \"all\": $((c3 / runs))}, \"heap\": {$heapj}}")
done
[ -z "$json" ] || write_runs_json "$json" base "$base" "${rows[@]}"
