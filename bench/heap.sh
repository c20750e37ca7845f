#!/usr/bin/env bash
# Peak heap of one parse against input and output size: the giantbomb feed,
# the generated feeds of 1 to 100,000 items, and the 1,000-item feed with its
# show notes repeated 10 and 100 times (texts that no rule keeps). Builds in
# build-bench/ (Release) like bench/run.sh. Prints the table and writes
# bench/results/heap.json, from which bench/report.py --write makes the table
# of bench/RESULTS.md.
. "$(dirname "$0")/lib.sh"
bench_build -- heap_peak bench_feeds bench_feeds_large
feeds="$build/bench/feeds"
for k in 10 100; do
  [[ -f "$feeds/gen-1000-notes$k.xml" ]] ||
    python3 bench/gen_feed.py --items 1000 --notes-scale $k -o "$feeds/gen-1000-notes$k.xml"
done
mkdir -p bench/results
"$build/bench/heap_peak" tests/corpus/rss-parser__giantbomb-podcast.rss \
  "$feeds"/gen-{1,50,1000,10000,100000}.xml "$feeds"/gen-1000-notes{10,100}.xml >bench/results/heap.txt
python3 - bench/results/heap.txt bench/results/heap.json <<'PY'
import json, os, sys
rows = {}
with open(sys.argv[1]) as f:
    for line in f:
        if line.startswith("#"):
            continue
        path, size, output, peak, calls = line.split()
        name = os.path.basename(path)
        rows[name] = {"input_bytes": int(size), "output_bytes": int(output),
                      "peak_heap_bytes": int(peak), "allocations": int(calls)}
with open(sys.argv[2], "w") as f:
    json.dump(rows, f, indent=1)
print("%-28s %12s %12s %12s %8s %8s %11s" % ("file", "input", "output", "peak heap", "/output", "/input",
                                              "allocations"))
for name, r in rows.items():
    print("%-28s %12d %12d %12d %8.2f %8.3f %11d" % (
        name, r["input_bytes"], r["output_bytes"], r["peak_heap_bytes"],
        r["peak_heap_bytes"] / r["output_bytes"], r["peak_heap_bytes"] / r["input_bytes"], r["allocations"]))
PY
