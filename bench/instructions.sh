#!/usr/bin/env bash
# Instructions per input byte under callgrind: talvo_parse_feed_json end to
# end (document built, written and freed) against pugixml's DOM parse plus
# the extraction of the same fields, counted inside the parse loop only
# (program start, file reading and exit are left out), in one run.
#
#   bench/instructions.sh [--portable | --sse2] [--runs N] [--json FILE] [FILE...]
#
# Default file: the giantbomb feed of the corpus. --portable builds the
# library with its portable byte loops (TALVO_NO_SIMD) in
# build-bench-portable/, --sse2 without the AVX2 classifier (TALVO_NO_AVX2,
# what an x86-64 processor without AVX2 runs) in build-bench-sse2/; otherwise
# build-bench/ (Release) as bench/run.sh, whose scan takes AVX2 where the
# processor has it.
# --json writes the figures (bench/report.py reads bench/results/instructions.json).
. "$(dirname "$0")/lib.sh"
flags=""
variant=simd
runs=3
json=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --portable) build="$root/build-bench-portable"; flags="-DTALVO_NO_SIMD"; variant=portable; shift ;;
    --sse2) build="$root/build-bench-sse2"; flags="-DTALVO_NO_AVX2"; variant=sse2; shift ;;
    --runs) runs=$2; shift 2 ;;
    --json) json=$2; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || files=(tests/corpus/rss-parser__giantbomb-podcast.rss)

command -v valgrind >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y valgrind >/dev/null
bench_build "-DCMAKE_CXX_FLAGS=$flags" -- instr_count

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# count PARSER FILE: instructions of RUNS parses inside run_parses.
count() { callgrind_count "$tmp" "$build/bench/instr_count" "$1" "$2" "$runs"; }

printf '%-44s %10s %14s %14s %10s %10s %8s\n' file bytes "talvo instr" "pugixml instr" "talvo i/B" "pugixml i/B" ratio
rows=()
for f in "${files[@]}"; do
  bytes=$(stat -c %s "$f")
  t=$(count talvo "$f")
  p=$(count pugixml "$f")
  read -r ti pi ratio < <(python3 -c "import sys; b,r,t,p=map(int,sys.argv[1:]); print('%.3f %.3f %.2f' % (t/r/b, p/r/b, p/t))" "$bytes" "$runs" "$t" "$p")
  printf '%-44s %10d %14d %14d %10s %10s %7sx\n' "$(basename "$f")" "$bytes" $((t / runs)) $((p / runs)) "$ti" "$pi" "$ratio"
  rows+=("{\"file\": \"$(basename "$f")\", \"bytes\": $bytes, \"talvo\": $((t / runs)), \"pugixml\": $((p / runs))}")
done
[ -z "$json" ] || write_runs_json "$json" variant "$variant" "${rows[@]}"
