#!/usr/bin/env python3
"""Summary of a talvo_bench run: throughput per parser per input, and ratios.

    report.py RESULTS.json [--markdown] [--check]

RESULTS.json is Google Benchmark's JSON output (--benchmark_out=...,
--benchmark_out_format=json). Benchmark names are "<parser>/<input>". With
repetitions, the median aggregate is used when present, else the mean of the
iterations. Prints MB/s (10^6 bytes per second), items per second, the time
per item, and the ratio of talvo's throughput to each peer's (above 1: talvo
is faster; for memchr, the fraction of the bound that talvo reaches).
With --check, exits with status 1 when a benchmark reported an error or an
input lacks one of the parsers (the smoke run uses it).
Python 3 standard library only.
"""

import json
import sys

PARSERS = ["talvo", "pugixml", "expat", "libxml2", "memchr"]
INPUTS = ["giantbomb", "typical50", "tiny", "gen1k", "gen10k", "gen100k"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    medians = {}
    errors = []
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            errors.append("%s: %s" % (b["name"], b.get("error_message", "error")))
            continue
        name = b.get("run_name", b["name"])
        if "/" not in name:
            continue
        parser, inp = name.split("/", 1)
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[(parser, inp)] = b
            continue
        runs.setdefault((parser, inp), []).append(b)
    table = {}
    for key in set(runs) | set(medians):
        if key in medians:
            b = medians[key]
            bps, ips = b.get("bytes_per_second", 0.0), b.get("items", 0.0)
        else:
            rs = runs[key]
            bps = sum(r.get("bytes_per_second", 0.0) for r in rs) / len(rs)
            ips = sum(r.get("items", 0.0) for r in rs) / len(rs)
        table[key] = (bps, ips)
    return data.get("context", {}), table, errors


def fmt_rate(v):
    return "%.0f" % v if v >= 100 else "%.1f" % v


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    markdown = "--markdown" in sys.argv
    if len(args) != 1:
        sys.exit(__doc__)
    context, table, errors = load(args[0])
    inputs = [i for i in INPUTS if any((p, i) in table for p in PARSERS)]
    inputs += sorted({i for (_, i) in table} - set(inputs))
    parsers = [p for p in PARSERS if any((p, i) in table for i in inputs)]

    sep = " | " if markdown else "  "
    def row(cells, widths):
        if markdown:
            return "| " + " | ".join(cells) + " |"
        return sep.join(c.rjust(w) if k else c.ljust(w) for k, (c, w) in enumerate(zip(cells, widths)))

    # Throughput table.
    head = ["input"] + ["%s MB/s" % p for p in parsers] + ["talvo items/s", "talvo us/item"]
    head += ["vs %s" % p for p in parsers if p != "talvo"]
    widths = [10] + [max(len(h), 9) for h in head[1:]]
    lines = [row(head, widths)]
    if markdown:
        lines.append("|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|")
    for inp in inputs:
        cells = [inp]
        for p in parsers:
            v = table.get((p, inp))
            cells.append(fmt_rate(v[0] / 1e6) if v else "-")
        ours = table.get(("talvo", inp))
        if ours and ours[1] > 0:
            cells += ["%.0f" % ours[1], "%.3f" % (1e6 / ours[1])]
        else:
            cells += ["-", "-"]
        for p in parsers:
            if p == "talvo":
                continue
            peer = table.get((p, inp))
            if ours and peer and peer[0] > 0:
                cells.append("%.2fx" % (ours[0] / peer[0]))
            else:
                cells.append("-")
        lines.append(row(cells, widths))
    print("\n".join(lines))

    # Scale: time per item from 1,000 to 100,000 items.
    per_item = {}
    for inp in ("gen1k", "gen10k", "gen100k"):
        v = table.get(("talvo", inp))
        if v and v[1] > 0:
            per_item[inp] = 1e6 / v[1]
    if "gen1k" in per_item and len(per_item) > 1:
        base = per_item["gen1k"]
        parts = ["%s %.3f us" % (k, v) for k, v in per_item.items()]
        print("\ntalvo time per item: " + ", ".join(parts)
              + "; gen100k/gen1k = %.2f" % (per_item["gen100k"] / base) if "gen100k" in per_item
              else "\ntalvo time per item: " + ", ".join(parts))
    for e in errors:
        print("error: " + e)
    if "--check" in sys.argv:
        missing = ["%s/%s" % (p, i) for i in inputs for p in PARSERS if (p, i) not in table]
        for m in missing:
            print("missing: " + m)
        if errors or missing or not table:
            sys.exit(1)
    if context:
        print("\n%s, %s CPUs at %s MHz (Google Benchmark library itself built as %s)" % (
            context.get("date", "?"), context.get("num_cpus", "?"),
            context.get("mhz_per_cpu", "?"), context.get("library_build_type", "?")))


if __name__ == "__main__":
    main()
