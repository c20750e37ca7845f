#!/usr/bin/env bash
# Times the feed parsers people would otherwise pick on the same files as the
# library: Debian's python3-podcastparser and python3-feedparser, and npm's
# rss-parser (installed into bench/node_modules, no lock file), beside this
# library's Python package (bindings/python, staged in the build tree with the
# Release library; once as parse_feed, the dict, once as parse_feed_json, the
# text), all in the same run. Slow; not part of CI. Inputs: the giantbomb
# feed of the corpus and the generated 1,000-item feed. Prints MB/s (10^6
# bytes/s) of the median and of the best run per parser and file, and the
# library's ratio to each (median to median, best to best); writes
# bench/results/feedparsers.json (with the parsers' versions), which
# bench/plot.py adds to the plot and bench/report.py --write puts into
# bench/RESULTS.md.
#   FEEDPARSERS_MIN_SECONDS (default 3): timing budget per parser and file.
. "$(dirname "$0")/lib.sh"
min="${FEEDPARSERS_MIN_SECONDS:-3}"
scripts/setup-bench-deps.sh --feedparsers
bench_build -- time_parse bench_feeds talvo_python
if [[ ! -f bench/node_modules/rss-parser/package.json ]]; then
  # No lock file: it would record the registry's host in the tree.
  (cd bench && npm install --no-package-lock --no-audit --no-fund --loglevel=error)
fi

files=(tests/corpus/rss-parser__giantbomb-podcast.rss "$build/bench/feeds/gen-1000.xml")
mkdir -p bench/results
raw=bench/results/feedparsers.txt
: > "$raw"
run() {  # parser-name command...
  local name=$1; shift
  echo "timing $name" >&2
  "$@" | sed "s|^|$name |" >> "$raw"
}
run talvo "$build/bench/time_parse" --min-seconds "$min" "${files[@]}"
# The Python package, staged in the build tree with this Release build of the library.
pystage="$build/bindings/python/stage"
run talvo-python env PYTHONPATH="$pystage" /usr/bin/python3 bench/peers/time_pyfeed.py talvo "$min" "${files[@]}"
run talvo-python-json env PYTHONPATH="$pystage" /usr/bin/python3 bench/peers/time_pyfeed.py talvo-json "$min" "${files[@]}"
run podcastparser /usr/bin/python3 bench/peers/time_pyfeed.py podcastparser "$min" "${files[@]}"
run feedparser /usr/bin/python3 bench/peers/time_pyfeed.py feedparser "$min" "${files[@]}"
run rss-parser node bench/peers/time_rssparser.js "$min" "${files[@]}"

versions="python $(/usr/bin/python3 -c 'import platform; print(platform.python_version())')"
versions+=",node $(node --version | sed 's/^v//')"
for p in podcastparser feedparser; do
  versions+=",$p $(dpkg-query -W -f='${Version}' "python3-$p" | sed 's/-[^-]*$//')"
done
versions+=",talvo-python $(PYTHONPATH="$pystage" /usr/bin/python3 -c 'import talvo; print("%s (ctypes)" % talvo.__version__)')"
versions+=",talvo-python-json $(PYTHONPATH="$pystage" /usr/bin/python3 -c 'import talvo; print(talvo.__version__)')"
versions+=",rss-parser $(node -p "require('./bench/node_modules/rss-parser/package.json').version")"

python3 - "$raw" bench/results/feedparsers.json "$versions" "$min" <<'PY'
import json, os, sys, time
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    parser, path, size, runs, best, median = f[0], f[1], int(f[2]), int(f[3]), float(f[4]), float(f[5])
    label = "giantbomb" if "giantbomb" in path else "gen1k" if "gen-1000" in path else os.path.basename(path)
    rows.setdefault(parser, {})[label] = {"bytes": size, "runs": runs, "best_s": best, "median_s": median,
                                          "mb_per_s": size / median / 1e6, "best_mb_per_s": size / best / 1e6}
context = {"date": time.strftime("%Y-%m-%dT%H:%M:%S%z"), "min_seconds": float(sys.argv[4]),
           "versions": dict(v.split(" ", 1) for v in sys.argv[3].split(","))}
with open(sys.argv[2], "w") as f:
    json.dump({"context": context, "results": rows}, f, indent=1)
ours = rows["talvo"]
print("%-18s %-10s %6s %12s %12s %14s %14s" % ("parser", "input", "runs", "median MB/s", "best MB/s",
                                              "talvo x (med)", "talvo x (best)"))
for parser, r in rows.items():
    for label, v in r.items():
        rm = "%.0fx" % (ours[label]["mb_per_s"] / v["mb_per_s"]) if parser != "talvo" else "-"
        rb = "%.0fx" % (ours[label]["best_mb_per_s"] / v["best_mb_per_s"]) if parser != "talvo" else "-"
        print("%-18s %-10s %6d %12.2f %12.2f %14s %14s" % (parser, label, v["runs"], v["mb_per_s"],
                                                          v["best_mb_per_s"], rm, rb))
PY
