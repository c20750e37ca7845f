#!/usr/bin/env bash
# Build check and one-iteration smoke run of the benchmark, for the test
# command: every parser runs once on every input except the 100,000-item feed
# (not generated here), and the peers must agree on what they read; every
# hostile input kind is generated small and parsed once; the music inputs are
# parsed once with each flag set. No timing is judged.
# Uses build-bench-smoke/ unless BENCH_BUILD_DIR says otherwise.
# First, bench/RESULTS.md and the README's summary must be what the committed
# results give (bench/report.py --verify).
BENCH_BUILD_DIR=${BENCH_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build-bench-smoke}
. "$(dirname "$0")/lib.sh"

python3 bench/report.py --verify
bench_build -- talvo_bench time_parse heap_peak instr_count fault_loop thread_scale

out="$build/smoke.json"
"$build/bench/talvo_bench" --benchmark_min_time=0 --benchmark_filter='/(giantbomb|typical50|tiny|gen1k|gen10k|crafted10k|plain10k)$' \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 bench/report.py "$out" --check
"$build/bench/time_parse" --min-seconds 0 tests/corpus/rss-parser__giantbomb-podcast.rss >/dev/null
# The music flag's inputs (bench/music.sh): a small namespace-heavy feed parsed
# with every flag set and one short list of each music kind, whose documents
# must carry every member the inputs are written for.
python3 bench/music.py smoke --build "$build"
"$build/bench/heap_peak" tests/corpus/rss-parser__giantbomb-podcast.rss >/dev/null
"$build/bench/fault_loop" --warm 1 --runs 2 tests/corpus/rss-parser__giantbomb-podcast.rss >/dev/null
"$build/bench/thread_scale" --seconds 0.05 --rounds 1 tests/corpus/rss-parser__giantbomb-podcast.rss >/dev/null
# Every hostile input kind, generated small (80 KB texts, 1,600 items, 2,000
# slugs, 200 crafted URLs or slugs) and run once, with a plain feed of each
# size.
python3 bench/hostile.py --time-parse "$build/bench/time_parse" --work "$build/bench/hostile" \
  --scale 0.002 --min-seconds 0 --rounds 1 >/dev/null
echo "bench smoke: ok"
