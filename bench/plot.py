#!/usr/bin/python3
"""Plots throughput per input for each parser into bench/throughput.png.

    /usr/bin/python3 bench/plot.py [RESULTS.json [FEEDPARSERS.json]] [-o OUT.png]

Defaults: bench/results/latest.json (bench/run.sh) and, when present,
bench/results/feedparsers.json (bench/feedparsers.sh), whose feed parsers are
drawn on the inputs they were timed on. Bars on a logarithmic MB/s axis
(10^6 bytes per second), one group per input. Needs Debian's
python3-matplotlib (scripts/setup-bench-deps.sh installs it).
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LABELS = {
    "giantbomb": "giantbomb\n(real, 1.6 MB,\n730 items)",
    "typical50": "50 items\n(95 KB)",
    "tiny": "1 item\n(3 KB)",
    "gen1k": "1k items\n(1.9 MB)",
    "gen10k": "10k items\n(19 MB)",
    "gen100k": "100k items\n(195 MB)",
}
COLOURS = {
    "talvo": "#d62728", "pugixml": "#1f77b4", "expat": "#2ca02c", "libxml2": "#9467bd",
    "memchr": "#7f7f7f", "talvo-python": "#f4a0a0", "podcastparser": "#ff7f0e", "feedparser": "#8c564b", "rss-parser": "#e377c2",
}
NAMES = {"talvo": "talvo (document written)", "pugixml": "pugixml DOM", "expat": "expat SAX",
         "libxml2": "libxml2 SAX2", "memchr": "memchr '<' (bound)",
         "talvo-python": "talvo Python package (dict)",
         "podcastparser": "podcastparser (Python)", "feedparser": "feedparser (Python)",
         "rss-parser": "rss-parser (Node)"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results", nargs="?", default=os.path.join(HERE, "results", "latest.json"))
    ap.add_argument("feedparsers", nargs="?", default=os.path.join(HERE, "results", "feedparsers.json"))
    ap.add_argument("-o", "--output", default=os.path.join(HERE, "throughput.png"))
    args = ap.parse_args()

    _, table, _ = report.load(args.results)
    rates = {(p, i): v["bps"] / 1e6 for (p, i), v in table.items()}
    if os.path.exists(args.feedparsers):
        _, fp = report.load_feedparsers(args.feedparsers)
        for parser, per_input in fp.items():
            if parser == "talvo":
                continue  # talvo's own figure comes from the benchmark run
            for inp, r in per_input.items():
                rates[(parser, inp)] = r["mb_per_s"]

    inputs = [i for i in report.INPUTS if any(k[1] == i for k in rates)]
    parsers = [p for p in list(COLOURS) if any(k[0] == p for k in rates)]
    width = 0.8 / len(parsers)
    fig, ax = plt.subplots(figsize=(12, 5.5), dpi=110)
    for k, p in enumerate(parsers):
        xs = [n + (k - (len(parsers) - 1) / 2) * width for n, i in enumerate(inputs) if (p, i) in rates]
        ys = [rates[(p, i)] for i in inputs if (p, i) in rates]
        ax.bar(xs, ys, width, label=NAMES.get(p, p), color=COLOURS[p])
        if p == "talvo":
            for x, y in zip(xs, ys):
                ax.text(x, y * 1.08, "%.0f" % y, ha="center", va="bottom", fontsize=7)
    ax.set_yscale("log")
    ax.set_ylabel("MB/s (10^6 bytes/s), log scale")
    ax.set_xticks(range(len(inputs)))
    ax.set_xticklabels([LABELS.get(i, i) for i in inputs], fontsize=8)
    ax.set_title("Feed parse throughput per input (peers extract title, enclosure url/length, duration, pubDate)")
    ax.grid(axis="y", which="both", alpha=0.3)
    ax.legend(fontsize=8, ncol=4, loc="upper center", bbox_to_anchor=(0.5, -0.18))
    fig.tight_layout()
    fig.savefig(args.output)
    print("wrote " + args.output)


if __name__ == "__main__":
    main()
