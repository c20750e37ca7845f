#!/usr/bin/env bash
# Hostile inputs against a plain feed of the same size (bench/hostile.py):
# builds time_parse in build-bench/ (Release) like bench/run.sh, generates and
# times every kind at full size and at a quarter, writes
# bench/results/hostile.json, from which bench/report.py --write makes the
# table of bench/RESULTS.md. A few minutes; the inputs (up to some 120 MB
# each) are written into build-bench/bench/hostile/ one kind at a time and
# removed after timing. Extra arguments go to hostile.py (--only KIND,...,
# --min-seconds T, --rounds R, --scale S).
. "$(dirname "$0")/lib.sh"
bench_build -- time_parse
mkdir -p bench/results
python3 bench/hostile.py --time-parse "$build/bench/time_parse" --work "$build/bench/hostile" \
  --out bench/results/hostile.json "$@"
