#!/usr/bin/env bash
# The duplicate set without a hash key: feeds of 40,000 and 160,000 items
# with distinct stream URLs (hostile.py's "items" kind at scale 0.05 and
# 0.2: 6 MB and 24 MB) parsed by a library that draws its keys with getrandom
# (TALVO_KEY_GETRANDOM), once as it is and once under bench/tools/no_getrandom,
# where the draw fails with ENOSYS and the sets go without a key. Both are
# timed in turn for R rounds (default 3) with time_parse --min-seconds T
# (default 1), the best run of each counting; prints the seconds and the
# unkeyed/keyed ratio of each size, and writes bench/results/nokey.json.
# Builds in build-bench-getrandom/ (Release).
#   bench/nokey.sh [ROUNDS] [SECONDS]
BENCH_BUILD_DIR=${BENCH_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build-bench-getrandom}
. "$(dirname "$0")/lib.sh"
rounds=${1:-3}
seconds=${2:-1}
bench_build -DCMAKE_CXX_FLAGS=-DTALVO_KEY_GETRANDOM=1 -- time_parse no_getrandom
work="$build/bench/nokey"
mkdir -p "$work" bench/results
python3 bench/hostile.py --generate items --scale 0.05 -o "$work/items-40k.xml"
python3 bench/hostile.py --generate items --scale 0.2 -o "$work/items-160k.xml"
python3 - "$build/bench/time_parse" "$build/bench/no_getrandom" "$work" "$rounds" "$seconds" \
  "$(git rev-parse --short HEAD)" <<'PY'
import json, os, subprocess, sys
tp, wrap, work, rounds, seconds, rev = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6]
files = ["items-40k.xml", "items-160k.xml"]
best = {}
for r in range(rounds):
    for keyed in (True, False):
        cmd = ([] if keyed else [wrap]) + [tp, "--min-seconds", seconds] + [os.path.join(work, f) for f in files]
        for line in subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout.decode().splitlines():
            path, nbytes, runs, b, med = line.split()
            k = (os.path.basename(path), keyed)
            best[k] = min(best.get(k, float("inf")), float(b))
rows = []
for f in files:
    k, u = best[(f, True)], best[(f, False)]
    rows.append({"file": f, "bytes": os.path.getsize(os.path.join(work, f)), "keyed_s": k, "unkeyed_s": u, "ratio": u / k})
    print("%-16s keyed %.4f s  without a key %.4f s  ratio %.2f" % (f, k, u, u / k))
with open("bench/results/nokey.json", "w") as out:
    json.dump({"library": rev, "rounds": rounds, "min_seconds": float(seconds), "files": rows}, out, indent=1)
    out.write("\n")
PY
