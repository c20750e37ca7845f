#!/usr/bin/env python3
"""Benchmark results: the table of one talvo_bench run, and bench/RESULTS.md.

    report.py RESULTS.json [--markdown] [--check]
    report.py --write [--results DIR] [--output FILE] [--readme FILE]
    report.py --verify [same options]

The first form prints the throughput table of one talvo_bench run (Google
Benchmark's JSON output; names are "<parser>/<input>"; the median aggregate
when there are repetitions, else the mean). --check exits 1 when a benchmark
failed or an input lacks a parser (the smoke run uses it).

--write makes bench/RESULTS.md from the result files in bench/results/ (one
table per file; a missing file leaves its table out; the Markdown files of
results/ follow, in name order, for comparisons measured once by hand) and the headline ratios
between the markers of README.md. --verify writes nothing and exits 1 when
either differs from what the files give. Python 3 standard library only.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PARSERS = ["talvo", "pugixml", "expat", "libxml2", "memchr"]
INPUTS = ["giantbomb", "typical50", "tiny", "gen1k", "gen10k", "gen100k"]
INPUT_NAMES = {
    "giantbomb": "giantbomb (real feed)",
    "typical50": "typical, 50 items",
    "tiny": "tiny, 1 item",
    "gen1k": "generated, 1,000 items",
    "gen10k": "generated, 10,000 items",
    "gen100k": "generated, 100,000 items",
}
FEED_PARSERS = [("talvo", "talvo (C timing program)"),
                ("talvo-python", "talvo Python package: `parse_feed`, dict"),
                ("talvo-python-json", "talvo Python package: `parse_feed_json`, str"),
                ("podcastparser", "podcastparser (Python)"),
                ("rss-parser", "rss-parser (Node)"), ("feedparser", "feedparser (Python)")]
# The rows of this library among them; the others are its peers.
OWN_FEED_PARSERS = ("talvo", "talvo-python", "talvo-python-json")

README_BEGIN = "<!-- Figures below are written by `python3 bench/report.py --write`; do not edit. -->"
README_END = "<!-- End of generated figures. -->"


# ---------------------------------------------------------------- loading

def load(path):
    """Google Benchmark JSON -> (context, {(parser, input): rates}, errors).

    rates is {"bps": bytes per second, "ips": items per second, "bytes": input
    size, "repetitions": runs behind the figure}.
    """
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
        rs = [medians[key]] if key in medians else runs[key]
        table[key] = {
            "bps": sum(r.get("bytes_per_second", 0.0) for r in rs) / len(rs),
            "ips": sum(r.get("items", 0.0) for r in rs) / len(rs),
            "bytes": rs[0].get("bytes", 0.0),
            "repetitions": rs[0].get("repetitions", len(rs)),
        }
    return data.get("context", {}), table, errors


def load_feedparsers(path):
    """bench/feedparsers.sh's JSON -> (context, {parser: {input: figures}})."""
    with open(path) as f:
        data = json.load(f)
    if "results" in data:
        return data.get("context", {}), data["results"]
    return {}, data  # written before the file carried its context


def load_heap(path):
    """bench/heap.sh's JSON -> {file name: figures}, in the order measured."""
    with open(path) as f:
        return json.load(f)


# ---------------------------------------------------------------- formatting

def fmt_rate(v):
    return "%.0f" % v if v >= 100 else "%.1f" % v


def fmt_ratio(v):
    return "%.0fx" % v if v >= 10 else "%.2fx" % v


def fmt_bytes(n):
    if n >= 1e8:
        return "%.0f MB" % (n / 1e6)
    if n >= 1e7:
        return "%.1f MB" % (n / 1e6)
    if n >= 1e6:
        return "%.2f MB" % (n / 1e6)
    return "%.0f KB" % (n / 1e3) if n >= 1e3 else "%d B" % n


def fmt_count(n):
    return "{:,}".format(int(round(n)))


def md_table(head, rows, align=None):
    align = align or ["---"] + ["---:"] * (len(head) - 1)
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return lines


def ordered_inputs(table):
    """Inputs of the parser comparison (the hash floods have their own table)."""
    inputs = [i for i in INPUTS if any((p, i) in table for p in PARSERS)]
    return inputs + sorted({i for (p, i) in table if p in PARSERS} - set(inputs))


def per_item_us(table):
    """talvo's time per item on the generated feeds, in microseconds."""
    out = {}
    for inp in ("gen1k", "gen10k", "gen100k"):
        v = table.get(("talvo", inp))
        if v and v["ips"] > 0:
            out[inp] = 1e6 / v["ips"]
    return out


# ---------------------------------------------------------------- console table

def print_run(path, markdown, check):
    context, table, errors = load(path)
    inputs = ordered_inputs(table)
    parsers = [p for p in PARSERS if any((p, i) in table for i in inputs)]

    sep = " | " if markdown else "  "
    def row(cells, widths):
        if markdown:
            return "| " + " | ".join(cells) + " |"
        return sep.join(c.rjust(w) if k else c.ljust(w) for k, (c, w) in enumerate(zip(cells, widths)))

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
            cells.append(fmt_rate(v["bps"] / 1e6) if v else "-")
        ours = table.get(("talvo", inp))
        if ours and ours["ips"] > 0:
            cells += ["%.0f" % ours["ips"], "%.3f" % (1e6 / ours["ips"])]
        else:
            cells += ["-", "-"]
        for p in parsers:
            if p == "talvo":
                continue
            peer = table.get((p, inp))
            cells.append("%.2fx" % (ours["bps"] / peer["bps"]) if ours and peer and peer["bps"] > 0 else "-")
        lines.append(row(cells, widths))
    print("\n".join(lines))

    per_item = per_item_us(table)
    if "gen1k" in per_item and len(per_item) > 1:
        parts = ["%s %.3f us" % (k, v) for k, v in per_item.items()]
        tail = "; gen100k/gen1k = %.2f" % (per_item["gen100k"] / per_item["gen1k"]) if "gen100k" in per_item else ""
        print("\ntalvo time per item: " + ", ".join(parts) + tail)
    for e in errors:
        print("error: " + e)
    if check:
        missing = ["%s/%s" % (p, i) for i in inputs for p in PARSERS if (p, i) not in table]
        for m in missing:
            print("missing: " + m)
        if errors or missing or not table:
            sys.exit(1)
    if context:
        print("\n%s, %s CPUs at %s MHz (Google Benchmark library itself built as %s)" % (
            context.get("date", "?"), context.get("num_cpus", "?"),
            context.get("mhz_per_cpu", "?"), context.get("library_build_type", "?")))


# ---------------------------------------------------------------- RESULTS.md tables
#
# Each section takes the results folder and returns its Markdown lines, or
# None when its result file is missing: a heading, one line saying where the
# figures come from, and the table.


def conditions(context, table):
    reps = max((v["repetitions"] for v in table.values()), default=1)
    parts = [context.get("date", "undated"), context.get("cpu") or "unrecorded CPU",
             "%s CPUs" % context.get("num_cpus", "?")]
    parts += [context[k] for k in ("system", "compiler") if context.get(k)]
    parts.append("median of %d runs" % reps if reps > 1 else "one run")
    if context.get("load_avg"):
        parts.append("load %s" % " / ".join("%.1f" % x for x in context["load_avg"]))
    return "; ".join(parts)


def load_json(results, name):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def section_throughput(results):
    path = os.path.join(results, "latest.json")
    if not os.path.exists(path):
        return None
    context, table, _ = load(path)
    inputs = ordered_inputs(table)
    peers = [p for p in PARSERS[1:] if any((p, i) in table for i in inputs)]
    head = ["input", "size", "talvo MB/s"] + ["%s MB/s" % p for p in peers] + ["talvo µs/item"]
    head += ["vs %s" % p for p in peers]
    rows = []
    for inp in inputs:
        ours = table.get(("talvo", inp))
        if not ours:
            continue
        cells = [INPUT_NAMES.get(inp, inp), fmt_bytes(ours["bytes"]), fmt_rate(ours["bps"] / 1e6)]
        cells += [fmt_rate(table[(p, inp)]["bps"] / 1e6) if (p, inp) in table else "-" for p in peers]
        cells.append("%.2f" % (1e6 / ours["ips"]) if ours["ips"] > 0 else "-")
        cells += ["%.2fx" % (ours["bps"] / table[(p, inp)]["bps"]) if (p, inp) in table else "-" for p in peers]
        rows.append(cells)
    return ["## Against general XML parsers", "",
            "`bench/run.sh` -> `results/latest.json`; %s. \"vs X\": talvo's MB/s over X's." % conditions(
                context, table), ""] + md_table(head, rows)


def section_instructions(results):
    variants = [("instructions.json", "x86-64, AVX2 scan"), ("instructions-sse2.json", "x86-64, SSE2"),
                ("instructions-portable.json", "x86-64, portable loops"),
                ("instructions-arm64.json", "arm64 (NEON), under qemu"),
                ("instructions-armv7.json", "armeabi-v7a (NEON), under qemu"),
                ("instructions-armv7-portable.json", "armeabi-v7a, portable loops, under qemu")]
    rows = []
    for fname, label in variants:
        data = load_json(results, fname)
        for r in (data or {}).get("files", []):
            t, b, peer = r["talvo"], r["bytes"], r.get("pugixml")
            rows.append([label, r["file"], fmt_bytes(b), "%.2f" % (t / b), "%.2f" % (peer / b) if peer else "-",
                         "%.2fx" % (peer / t) if peer else "-"])
    if not rows:
        return None
    return ["## Instructions per byte", "",
            "`bench/instructions.sh [--sse2|--portable]`, `bench/instructions-arm64.sh`, "
            "`bench/instructions-armv7.sh` (the Android library) -> "
            "`results/instructions*.json`; inside the parse loop only.", ""] + md_table(
                ["build", "file", "size", "talvo / byte", "pugixml / byte", "pugixml / talvo"], rows)


def section_feedparsers(results):
    path = os.path.join(results, "feedparsers.json")
    if not os.path.exists(path):
        return None
    context, res = load_feedparsers(path)
    versions = context.get("versions", {})
    ours = res.get("talvo", {})
    inputs = [i for i in ("giantbomb", "gen1k") if i in ours]
    label = {"giantbomb": "giantbomb", "gen1k": "1,000 items"}
    head = ["parser", "version"] + ["%s MB/s" % label[i] for i in inputs] + ["talvo x, %s" % label[i] for i in inputs]
    rows = []
    for parser, name in FEED_PARSERS:
        if parser not in res:
            continue
        r = res[parser]
        cells = [name, versions.get(parser, "")] + [fmt_rate(r[i]["mb_per_s"]) if i in r else "-" for i in inputs]
        cells += ["" if parser == "talvo" or i not in r else fmt_ratio(ours[i]["mb_per_s"] / r[i]["mb_per_s"])
                  for i in inputs]
        rows.append(cells)
    return ["## Against feed parsers", "",
            "`bench/feedparsers.sh` -> `results/feedparsers.json`; %s; median over %g s per parser and file." % (
                context.get("date", "undated"), context.get("min_seconds", 3)), ""] + md_table(head, rows)


def heap_name(file_name):
    if "giantbomb" in file_name:
        return "giantbomb (real feed)"
    stem = file_name.rsplit(".", 1)[0]
    if stem.startswith("gen-"):
        n, _, notes = stem[4:].partition("-notes")
        name = "%s item%s" % (fmt_count(int(n)), "" if n == "1" else "s")
        return name + (", show notes x%s" % notes if notes else "")
    return file_name


def section_heap(results):
    path = os.path.join(results, "heap.json")
    if not os.path.exists(path):
        return None
    rows = [[heap_name(name), fmt_bytes(r["input_bytes"]), fmt_bytes(r["output_bytes"]),
             fmt_bytes(r["peak_heap_bytes"]), "%.2f" % (r["peak_heap_bytes"] / r["output_bytes"]),
             fmt_count(r["allocations"])] for name, r in load_heap(path).items()]
    return ["## Peak heap", "",
            "`bench/heap.sh` -> `results/heap.json`; the library's and yyjson's live bytes at their peak, the "
            "document included.", ""] + md_table(
                ["input", "input size", "document", "peak heap", "peak / document", "allocations"], rows)


def section_extended(results):
    data = load_json(results, "extended.json")
    if data is None:
        return None
    rows = []
    for f in data["files"]:
        i = f["instructions"]
        rows.append([f["file"], fmt_count(f["bytes"]), fmt_count(i["1.0"]), "%.4f" % (i["ex0"] / i["1.0"]),
                     "%.3f" % (i["ext"] / i["ex0"]), "%.3f" % (i["texts"] / i["ex0"]),
                     "%.3f" % (i["all"] / i["ex0"])])
    names = {"0": "0", "1": "EXTENDED", "2": "TEXTS", "3": "both"}
    heap_rows = []
    for f in data["files"]:
        for fl in ("0", "1", "2", "3"):
            h = f["heap"][fl]
            heap_rows.append([f["file"], names[fl], fmt_bytes(h["output_bytes"]), fmt_bytes(h["peak_heap_bytes"]),
                              "%.2f" % (h["peak_heap_bytes"] / h["output_bytes"])])
    return ["## Extended documents", "",
            "`bench/extended.sh` -> `results/extended.json`; `talvo_parse_feed_json_ex` under callgrind, %s, "
            "%d runs each, %s; the 1.0 library built from %s." % (
                data.get("compiler", "?"), data.get("runs", 1), data.get("date", "undated"),
                data.get("base", "?")[:10]), ""] + \
        md_table(["input", "bytes", "1.0 instructions", "flags 0 vs 1.0", "EXTENDED vs flags 0",
                  "TEXTS vs flags 0", "both vs flags 0"], rows) + \
        ["", "Peak heap of one parse per flag (`bench/tools/heap_peak.c`, `TALVO_HEAP_FLAGS`), the document "
         "included.", ""] + md_table(["input", "flags", "document", "peak heap", "peak / document"], heap_rows)


FLOOD_SIZES = [("10k", 10000), ("40k", 40000), ("100k", 100000)]
FLOOD_KINDS = [("flood", "feed, N items"), ("slugs", "listing, N folders")]


def flood_figures(path):
    """{(kind, size): (crafted us/item, plain us/item, bytes)} of one run."""
    if not os.path.exists(path):
        return None, {}, {}
    context, table, _ = load(path)
    out = {}
    for kind, _ in FLOOD_KINDS:
        for size, _ in FLOOD_SIZES:
            c, p = table.get((kind, "crafted" + size)), table.get((kind, "plain" + size))
            if c and p and c["ips"] > 0 and p["ips"] > 0:
                out[(kind, size)] = (1e6 / c["ips"], 1e6 / p["ips"], c["bytes"])
    return context, out, table


def section_hashflood(results):
    path = os.path.join(results, "hashflood.json")
    context, now, table = flood_figures(path)
    if not now:
        return None
    rows = []
    for kind, label in FLOOD_KINDS:
        for size, n in FLOOD_SIZES:
            if (kind, size) in now:
                c, p, nbytes = now[(kind, size)]
                rows.append([label, fmt_count(n), fmt_bytes(nbytes), "%.3f" % c, "%.3f" % p, "%.2fx" % (c / p)])
    return ["## Hash floods", "",
            "`bench/hashflood.sh` -> `results/hashflood.json`; strings of one unkeyed-hash value "
            "(`bench/hashflood.py`) against plain ones of the same shape; %s." % conditions(context, table), ""] + \
        md_table(["input", "N", "size", "crafted µs/item", "plain µs/item", "crafted / plain"], rows)


# Below this the time of a hostile input is fixed costs and cache effects.
HOSTILE_MIN_S = 0.01


def section_hostile(results):
    data = load_json(results, "hostile.json")
    res = (data or {}).get("results", {})
    if not res:
        return None
    context = data.get("context", {})
    head = ["input", "size", "talvo ms", "ns/byte", "plain ns/byte", "vs plain", "growth x4", "µs/record",
            "plain µs/item"]
    rows = []
    for kind, e in res.items():
        f = e["full"]
        rows.append(["%s: %s" % (kind, e["what"]), fmt_bytes(f["bytes"]), "%.2f" % (f["best_s"] * 1e3),
                     "%.2f" % f["ns_per_byte"], "%.2f" % f["plain_ns_per_byte"], "%.2fx" % f["vs_plain"],
                     "%.2f" % e["growth"], "%.3f" % f["us_per_record"] if "us_per_record" in f else "",
                     "%.3f" % f["plain_us_per_item"] if "plain_us_per_item" in f else ""])
    return ["## Hostile inputs", "",
            "`bench/hostile.sh` -> `results/hostile.json`; %s; \"growth x4\": time per byte at the full size over "
            "a quarter of it (1 linear, 4 quadratic)." % context.get("date", "undated"), ""] + md_table(head, rows)


def section_nokey(results):
    data = load_json(results, "nokey.json")
    if not data or not data.get("files"):
        return None
    head = ["input", "size", "keyed ms", "without a key ms", "without / keyed"]
    rows = [[f["file"], fmt_bytes(f["bytes"]), "%.2f" % (f["keyed_s"] * 1e3), "%.2f" % (f["unkeyed_s"] * 1e3),
             "%.2fx" % f["ratio"]] for f in data["files"]]
    return ["## Without a hash key", "",
            "`bench/nokey.sh` -> `results/nokey.json`; feeds of distinct stream URLs (hostile.py's \"items\") "
            "parsed by a getrandom build, as it is and with getrandom failing (`tools/no_getrandom`); library %s; "
            "best of %d rounds." % (data.get("library", "?"), data.get("rounds", 0)), ""] + md_table(head, rows)


def section_notes(results):
    """Comparisons measured once, by hand or by a script that writes no JSON:
    each a Markdown file of results/ (its own "## " heading first), in name order."""
    names = sorted(n for n in os.listdir(results) if n.endswith(".md")) if os.path.isdir(results) else []
    out = []
    for n in names:
        with open(os.path.join(results, n)) as f:
            out += f.read().rstrip("\n").split("\n") + [""]
    return out[:-1] or None


def section_plot(results):
    if not os.path.exists(os.path.join(HERE, "throughput.png")):
        return None
    return ["## Plot", "", "![Throughput per input for each parser](throughput.png)"]


SECTIONS = [section_throughput, section_instructions, section_feedparsers, section_heap, section_extended,
            section_hashflood, section_hostile, section_nokey, section_notes, section_plot]


def headlines(results):
    """(what, ratio) pairs for the README, each from one result file."""
    out = []
    data = os.path.join(results, "latest.json")
    if os.path.exists(data):
        _, table, _ = load(data)
        ours, peer = table.get(("talvo", "giantbomb")), table.get(("pugixml", "giantbomb"))
        if ours and peer:
            out.append(("throughput against pugixml's DOM parse (giantbomb feed)", fmt_ratio(ours["bps"] / peer["bps"])))
    data = os.path.join(results, "feedparsers.json")
    if os.path.exists(data):
        _, res = load_feedparsers(data)
        ours = res.get("talvo", {}).get("giantbomb")
        peers = [(p, res[p]["giantbomb"]["mb_per_s"]) for p, _ in FEED_PARSERS
                 if p not in OWN_FEED_PARSERS and "giantbomb" in res.get(p, {})]
        if ours and peers:
            best = max(peers, key=lambda kv: kv[1])
            out.append(("throughput against the fastest feed parser, %s (giantbomb feed)" % best[0],
                        fmt_ratio(ours["mb_per_s"] / best[1])))
    data = os.path.join(results, "heap.json")
    if os.path.exists(data):
        ratios = [r["peak_heap_bytes"] / r["output_bytes"] for r in load_heap(data).values()
                  if r["output_bytes"] >= 10000]
        if ratios:
            out.append(("peak heap over the document returned, at most (documents from 10 KB)",
                        "%.1fx" % max(ratios)))
    return out


def summary_lines(results):
    rows = headlines(results)
    if not rows:
        return []
    return md_table(["headline", "ratio"], [list(r) for r in rows]) + [
        "", "All tables and their conditions: [`bench/RESULTS.md`](bench/RESULTS.md); how they are made: "
        "[`bench/README.md`](bench/README.md)."]


def render(results, readme_text):
    """The text of RESULTS.md, and README.md's text with its headline block
    rewritten (None when there is no README or it has no markers)."""
    text = ["# Benchmark results", "",
            "Written by `python3 bench/report.py --write` from `bench/results/`; do not edit by hand. What is",
            "measured and how: [README.md](README.md). One-off studies: [studies/](studies/).", ""]
    for s in (f(results) for f in SECTIONS):
        if s:
            text += s + [""]
    results_md = "\n".join(text).rstrip("\n") + "\n"
    if readme_text is None:
        return results_md, None
    start, end = readme_text.find(README_BEGIN), readme_text.find(README_END)
    if start < 0 or end < start:
        return results_md, None
    block = "\n".join([README_BEGIN] + summary_lines(results) + [README_END])
    return results_md, readme_text[:start] + block + readme_text[end + len(README_END):]


def read_text(path):
    if not path or not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read()


def main():
    argv = sys.argv[1:]
    if "--write" in argv or "--verify" in argv:
        def opt(name, default):
            return argv[argv.index(name) + 1] if name in argv else default
        results = opt("--results", os.path.join(HERE, "results"))
        output = opt("--output", os.path.join(HERE, "RESULTS.md"))
        readme = opt("--readme", os.path.join(ROOT, "README.md"))
        old_readme = read_text(readme)
        results_md, new_readme = render(results, old_readme)
        if old_readme is not None and new_readme is None:
            sys.exit("%s: no figure markers" % readme)
        stale = [p for p, old, new in ((output, read_text(output), results_md), (readme, old_readme, new_readme))
                 if new is not None and old != new]
        if "--verify" in argv:
            for path in stale:
                print("not what bench/results/ gives: %s; run python3 bench/report.py --write" % path)
            if stale:
                sys.exit(1)
            print("bench/RESULTS.md and the README headlines match bench/results/")
            return
        for path, text in ((output, results_md), (readme, new_readme)):
            if path in stale:
                with open(path, "w") as f:
                    f.write(text)
                print("wrote " + path)
        return
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    print_run(args[0], "--markdown" in argv, "--check" in argv)


if __name__ == "__main__":
    main()
