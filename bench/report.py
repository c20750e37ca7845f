#!/usr/bin/env python3
"""Benchmark results: the table of one talvo_bench run, and bench/RESULTS.md.

    report.py RESULTS.json [--markdown] [--check]
    report.py --write [--results DIR] [--output FILE] [--readme FILE]
    report.py --verify [same options]

The first form prints the throughput table of one talvo_bench run.
RESULTS.json is Google Benchmark's JSON output (--benchmark_out=...,
--benchmark_out_format=json). Benchmark names are "<parser>/<input>". With
repetitions, the median aggregate is used when present, else the mean of the
iterations. Prints MB/s (10^6 bytes per second), items per second, the time
per item, and the ratio of talvo's throughput to each peer's (above 1: talvo
is faster; for memchr, the fraction of the bound that talvo reaches).
With --check, exits with status 1 when a benchmark reported an error or an
input lacks one of the parsers (the smoke run uses it).

The second form writes bench/RESULTS.md, the one place that holds the
performance tables, from the result files in bench/results/ (see SECTIONS
below: a section whose result file is missing is left out), and rewrites the
summary between the markers in README.md. A new table is a new section
function added to SECTIONS. --verify writes nothing and exits with status 1
when either file differs from what the result files give (the smoke run
uses it, so that no figure is edited by hand or left behind its results).
Python 3 standard library only.
"""

import json
import os
import sys
import textwrap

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


# ---------------------------------------------------------------- RESULTS.md sections
#
# Each section takes the results folder and returns its Markdown lines, or
# None when its result file is missing.

def conditions(context, table):
    reps = max((v["repetitions"] for v in table.values()), default=1)
    load_avg = context.get("load_avg")
    parts = ["measured %s" % context.get("date", "at an unrecorded date")]
    machine = context.get("cpu") or "an unrecorded CPU"
    parts.append("on %s, %s CPUs at %s MHz" % (machine, context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?")))
    for key in ("system", "compiler"):
        if context.get(key):
            parts.append(context[key])
    parts.append("Release build")
    parts.append("median of %d repetitions" % reps if reps > 1 else "one run per benchmark")
    if load_avg:
        parts.append("load average %s at the start (the machine may have been shared)" %
                     " / ".join("%.1f" % x for x in load_avg))
    return ", ".join(parts)


def section_throughput(results):
    path = os.path.join(results, "latest.json")
    if not os.path.exists(path):
        return None
    context, table, _ = load(path)
    inputs = ordered_inputs(table)
    peers = [p for p in PARSERS[1:] if any((p, i) in table for i in inputs)]
    head = ["input", "size", "items", "talvo MB/s"] + ["%s MB/s" % p for p in peers] + ["talvo µs/item"]
    head += ["vs %s" % p for p in peers]
    rows = []
    for inp in inputs:
        ours = table.get(("talvo", inp))
        if not ours:
            continue
        items = ours["ips"] * ours["bytes"] / ours["bps"] if ours["bps"] > 0 else 0
        cells = [INPUT_NAMES.get(inp, inp), fmt_bytes(ours["bytes"]), fmt_count(items), fmt_rate(ours["bps"] / 1e6)]
        cells += [fmt_rate(table[(p, inp)]["bps"] / 1e6) if (p, inp) in table else "-" for p in peers]
        cells.append("%.2f" % (1e6 / ours["ips"]) if ours["ips"] > 0 else "-")
        cells += ["%.2fx" % (ours["bps"] / table[(p, inp)]["bps"]) if (p, inp) in table else "-" for p in peers]
        rows.append(cells)
    lines = ["## Against general XML parsers", "",
             "`talvo_parse_feed_json` end to end (feed text in, document built, written and freed) beside",
             "pugixml (DOM), expat and libxml2 (SAX), which only extract the fields the document needs, and a",
             "`memchr` scan for `<`, the bound for anything that looks at every tag. Same bytes in memory, one",
             "run (`bench/run.sh`, results in `bench/results/latest.json`); %s." % conditions(context, table),
             "MB/s is 10^6 bytes per second; \"vs X\" is talvo's throughput divided by X's.", ""]
    lines += md_table(head, rows)
    per_item = per_item_us(table)
    if "gen1k" in per_item and "gen100k" in per_item:
        lines += ["", "Time per item from 1,000 to 100,000 items: %s µs (100k / 1k = %.2f)." % (
            ", ".join("%.2f" % v for v in per_item.values()), per_item["gen100k"] / per_item["gen1k"])]
    return lines


def section_feedparsers(results):
    path = os.path.join(results, "feedparsers.json")
    if not os.path.exists(path):
        return None
    context, res = load_feedparsers(path)
    versions = context.get("versions", {})
    ours = res.get("talvo", {})
    inputs = [i for i in ("giantbomb", "gen1k") if i in ours]
    label = {"giantbomb": "giantbomb", "gen1k": "1,000 items"}
    package = res.get("talvo-python", {})
    head = ["parser", "version"] + ["%s MB/s" % label[i] for i in inputs]
    head += ["talvo x, %s" % label[i] for i in inputs]
    if package:
        head += ["package x, %s" % label[i] for i in inputs]
    rows = []
    for parser, name in FEED_PARSERS:
        if parser not in res:
            continue
        r = res[parser]
        cells = [name, versions.get(parser, "")]
        cells += [fmt_rate(r[i]["mb_per_s"]) if i in r else "-" for i in inputs]
        cells += ["" if parser == "talvo" or i not in r else fmt_ratio(ours[i]["mb_per_s"] / r[i]["mb_per_s"])
                  for i in inputs]
        if package:
            cells += ["" if parser in OWN_FEED_PARSERS or i not in r or i not in package
                      else fmt_ratio(package[i]["mb_per_s"] / r[i]["mb_per_s"]) for i in inputs]
        rows.append(cells)
    runtimes = ", ".join("%s %s" % (k.capitalize(), versions[k]) for k in ("python", "node") if k in versions)
    when = context.get("date", "at an unrecorded date")
    lines = ["## Against feed parsers", "",
             "The feed parsers applications would otherwise use, on the same files, each file read into memory",
             "once (`bench/feedparsers.sh`, results in `bench/results/feedparsers.json`; measured %s%s;" % (
                 when, ", " + runtimes if runtimes else ""),
             "median of the runs in %g s per parser and file)." % context.get("min_seconds", 3)]
    if package:
        lines += ["The Python package's rows are calls from Python, end to end: the file's bytes in, the document",
                  "out as a dict (`parse_feed`) or as JSON text (`parse_feed_json`). \"talvo x\" is the C",
                  "program's throughput divided by the row's, \"package x\" that of `parse_feed`."]
    lines.append("")
    lines += md_table(head, rows)
    return lines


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
    rows = load_heap(path)
    table = []
    for name, r in rows.items():
        table.append([heap_name(name), fmt_bytes(r["input_bytes"]), fmt_bytes(r["output_bytes"]),
                      fmt_bytes(r["peak_heap_bytes"]), "%.2f" % (r["peak_heap_bytes"] / r["output_bytes"]),
                      fmt_count(r["allocations"])])
    lines = ["## Peak heap", "",
             "All allocations of the library and of yyjson during one parse, the returned document included,",
             "counted by `bench/tools/heap_peak.c` (`bench/heap.sh`, results in `bench/results/heap.json`).", ""]
    lines += md_table(["input", "input size", "document", "peak heap", "peak / document", "allocations"], table)
    summary = heap_summary(rows)
    if summary:
        lines += ["", summary]
    return lines


def heap_summary(rows):
    ratios = [r["peak_heap_bytes"] / r["output_bytes"] for n, r in rows.items() if r["output_bytes"] >= 10000]
    if not ratios:
        return None
    text = "For every document above 10 KB the peak is %.1f to %.1f times the document" % (min(ratios), max(ratios))
    base = rows.get("gen-1000.xml")
    notes = [r for n, r in rows.items() if "-notes" in n]
    if base and notes:
        same = all(r["peak_heap_bytes"] == base["peak_heap_bytes"] for r in notes)
        biggest = max(notes, key=lambda r: r["input_bytes"])
        text += (", whatever the input: the 1,000-item feed grown to %s by show notes that no rule keeps "
                 "peaks at %s, %s without them." % (
                     fmt_bytes(biggest["input_bytes"]), fmt_bytes(biggest["peak_heap_bytes"]),
                     "the same as" if same else "against %s" % fmt_bytes(base["peak_heap_bytes"])))
    else:
        text += "."
    return text


FLOOD_SIZES = [("10k", 10000), ("40k", 40000), ("100k", 100000)]
FLOOD_KINDS = [("flood", "feed, N items"), ("slugs", "listing, N folders")]


def flood_figures(path):
    """{(kind, size): (crafted us/item, plain us/item)} of one run."""
    if not os.path.exists(path):
        return None, {}
    context, table, _ = load(path)
    out = {}
    for kind, _ in FLOOD_KINDS:
        for size, _ in FLOOD_SIZES:
            c, p = table.get((kind, "crafted" + size)), table.get((kind, "plain" + size))
            if c and p and c["ips"] > 0 and p["ips"] > 0:
                out[(kind, size)] = (1e6 / c["ips"], 1e6 / p["ips"], c["bytes"])
    return context, out


def section_hashflood(results):
    path = os.path.join(results, "hashflood.json")
    if not os.path.exists(path):
        path = os.path.join(results, "latest.json")
    context, now = flood_figures(path)
    if not now:
        return None
    before_ctx, before = flood_figures(os.path.join(results, "hashflood-before.json"))
    head = ["input", "N", "size", "crafted µs/item", "plain µs/item", "crafted / plain"]
    if before:
        head += ["before: crafted µs/item", "before: plain µs/item", "before: crafted / plain"]
    rows = []
    for kind, label in FLOOD_KINDS:
        for size, n in FLOOD_SIZES:
            if (kind, size) not in now:
                continue
            c, p, nbytes = now[(kind, size)]
            cells = [label, fmt_count(n), fmt_bytes(nbytes), "%.3f" % c, "%.3f" % p, "%.2fx" % (c / p)]
            if before:
                b = before.get((kind, size))
                cells += ["%.2f" % b[0], "%.3f" % b[1], fmt_ratio(b[0] / b[1])] if b else ["-"] * 3
            rows.append(cells)
    _, table, _ = load(path)
    lines = ["## Hash floods", "",
             "Stream URLs and folder names made to share one value of an unkeyed hash, the one the duplicate",
             "sets used before they were keyed (`bench/hashflood.py`: a multicollision of its 8-byte-word",
             "mixing, printable ASCII only), against inputs of the same shape, size and alphabet whose strings",
             "do not collide (\"plain\"). Feeds are `bench/gen_feed.py --kind crafted` and `--kind crafted-plain`",
             "(one title and one enclosure per item), listings `bench/gen_listing.py --kind crafted` and",
             "`--kind plain`; every item is distinct, so every one is looked up and kept. Benchmarks",
             "`flood/*` and `slugs/*` of `talvo_bench` (`bench/hashflood.sh`, results in",
             "`bench/results/%s`); %s." % (os.path.basename(path), conditions(context, table))]
    if before:
        lines += ["\"before\" is the library of commit %s, run by the same benchmark program in the same session"
                  % before_ctx.get("library", "?") + " (`bench/hashflood.sh --before REV`, results in"
                  " `bench/results/hashflood-before.json`)."]
    lines += [""] + md_table(head, rows)
    return lines


# Below this the time of a hostile input is fixed costs and cache effects, and
# its growth with the size says nothing about the parse.
HOSTILE_MIN_S = 0.01


def load_hostile(path):
    """bench/hostile.py's JSON -> (context, {kind: figures}), in the order run."""
    with open(path) as f:
        data = json.load(f)
    return data.get("context", {}), data.get("results", {})


def section_hostile(results):
    path = os.path.join(results, "hostile.json")
    if not os.path.exists(path):
        return None
    context, res = load_hostile(path)
    if not res:
        return None
    head = ["input", "size", "talvo ms", "ns/byte", "plain ns/byte", "vs plain", "growth x4",
            "µs/record", "plain µs/item"]
    rows = []
    for kind, e in res.items():
        f = e["full"]
        rows.append(["%s: %s" % (kind, e["what"]), fmt_bytes(f["bytes"]), "%.2f" % (f["best_s"] * 1e3),
                     "%.2f" % f["ns_per_byte"], "%.2f" % f["plain_ns_per_byte"], "%.2fx" % f["vs_plain"],
                     "%.2f" % e["growth"],
                     "%.3f" % f["us_per_record"] if "us_per_record" in f else "",
                     "%.3f" % f["plain_us_per_item"] if "plain_us_per_item" in f else ""])
    load_avg = context.get("load_avg")
    lines = ["## Hostile inputs", "",
             "Inputs built to make a parse slow (`bench/hostile.py`, generated at run time, never committed;",
             "results in `bench/results/hostile.json`; measured %s, %s CPUs%s)." % (
                 context.get("date", "at an unrecorded date"), context.get("cpus", "?"),
                 ", load average %s at the end" % " / ".join("%.1f" % x for x in load_avg) if load_avg else ""),
             "Each is timed at its size and at a quarter of it, in turn with plain generated feeds of the same",
             "sizes, over %d rounds (%g s in all per input; the best run counts), with %s." % (
                 context.get("rounds", 1), context.get("min_seconds", 1),
                 "`GLIBC_TUNABLES=%s` so that large blocks come fresh from mmap at both sizes alike" %
                 context["glibc_tunables"] if context.get("glibc_tunables") else "glibc's default allocator"),
             "\"vs plain\" is the time per input byte divided by the plain feed's. \"growth x4\" is how the time",
             "per byte changes from a quarter of the input to all of it: about 1 for a linear parse, about 4",
             "for a quadratic one. For inputs made of many records (tracks or slugs) the time per record is",
             "given beside the plain feed's time per item: their documents grow with the records, not the bytes.", ""]
    lines += md_table(head, rows, ["---"] + ["---:"] * (len(head) - 1))
    timed = [kv for kv in res.items() if kv[1]["full"]["best_s"] >= HOSTILE_MIN_S]
    if timed:
        worst = max(timed, key=lambda kv: kv[1]["growth"])
        lines += ["", "Largest growth of the time per byte from a quarter of the input to all of it, among the "
                  "inputs that take %g ms or more: %.2f (%s)." % (HOSTILE_MIN_S * 1e3, worst[1]["growth"], worst[0])]
    return lines


def section_plot(results):
    if not os.path.exists(os.path.join(HERE, "throughput.png")):
        return None
    return ["## Plot", "",
            "`/usr/bin/python3 bench/plot.py` draws both throughput tables from the same result files.", "",
            "![Throughput per input for each parser](throughput.png)"]


def load_json(results, name):
    """The parsed result file results/name, or None when there is none."""
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def section_python_threads(results):
    data = load_json(results, "python_threads.json")
    if data is None:
        return None
    context, res = data["context"], data["results"]
    counts = sorted({int(n) for r in res.values() for n in r})
    names = {"c_call": "the C call alone (document freed, not copied)",
             "parse_feed_json": "`talvo.parse_feed_json` (str)", "parse_feed": "`talvo.parse_feed` (dict)",
             "podcastparser": "podcastparser"}
    head = ["workload"] + ["%d thread%s MB/s" % (n, "" if n == 1 else "s") for n in counts]
    head += ["%d vs 1" % n for n in counts[1:]]
    rows = []
    for name, r in res.items():
        cells = [names.get(name, name)] + [fmt_rate(r[str(n)]) for n in counts]
        cells += ["%.2fx" % (r[str(n)] / r[str(counts[0])]) for n in counts[1:]]
        rows.append(cells)
    lines = ["## Python package: threads", "",
             "Threads of one Python process parsing the same in-memory files (%s) in turn, for %g s per" % (
                 " and ".join("`%s`" % f for f in context.get("files", [])), context.get("min_seconds", 2)),
             "run, %s; MB/s of all threads together (`bench/python_threads.py`, run by `bench/python.sh`," % (
                 "median of %d runs" % context["repeats"] if context.get("repeats", 1) > 1 else "one run"),
             "results in `bench/results/python_threads.json`; measured %s, Python %s, %s CPUs, load average %s" % (
                 context.get("date", "?"), context.get("python", "?"), context.get("cpus", "?"),
                 " / ".join("%.1f" % x for x in context.get("load_avg", []))),
             "at the start). The library releases the GIL for the C call; copying the document into a `str`",
             "holds it, and so does `json.loads`, with which `parse_feed` builds the dict. Every thread that comes",
             "back from C must win the GIL again, so the more Python work per call, the fewer threads run at once.", ""]
    lines += md_table(head, rows)
    idle = data.get("idle_cpus", {})
    if idle:
        lines += ["", "Idle processors on the machine (of %s, average from `/proc/stat`) during the runs kept, with "
                  "%s threads:" % (context.get("cpus", "?"), ", ".join(str(n) for n in counts)) + " " + "; ".join(
                      "%s %s" % (names.get(w, w).split(" (")[0], ", ".join("%.1f" % v[str(n)] for n in counts))
                      for w, v in idle.items() if all(v.get(str(n)) is not None for n in counts)) + "."]
    return lines


def section_dask(results):
    data = load_json(results, "dask.json")
    if data is None:
        return None
    context, runs, per_feed, large = data["context"], data["runs"], data.get("per_feed_tasks"), data.get("large_tasks")
    fset = context.get("set", {})
    base = runs[0]
    head = ["workers", "tasks", "wall s", "MB/s", "feeds/s", "vs 1 worker", "per worker", "busy",
            "task s / GB", "CPU s / GB", "task / CPU", "CPUs used by others", "CPUs idle"]
    rows = []
    for r in runs + [v for v in (large, per_feed) if v]:
        gb = r["bytes_in"] / 1e9
        label = "%d" % r["workers"] + (" (one feed per task)" if r is per_feed else
                                       " (16 MB tasks)" if r is large else "")
        rows.append([label, fmt_count(r["tasks"]), "%.2f" % r["wall_s"], fmt_rate(r["mb_per_s"]),
                     fmt_count(r["feeds"] / r["wall_s"]), "%.2fx" % (r["mb_per_s"] / base["mb_per_s"]),
                     "%.0f %%" % (100 * r["mb_per_s"] / base["mb_per_s"] / r["workers"]),
                     "%.0f %%" % (100 * r["busy_fraction"]), "%.2f" % (r["task_s"] / gb), "%.2f" % (r["cpu_s"] / gb),
                     "%.2f" % (r["task_s"] / r["cpu_s"]) if r["cpu_s"] > 0 else "-",
                     "%.1f" % others_cpus(r) if others_cpus(r) is not None else "-",
                     "%.1f" % r["machine_idle_cpus"] if r.get("machine_idle_cpus") is not None else "-"])
    phase_rows = []
    for r in runs:
        gb = r["bytes_in"] / 1e9
        phase_rows.append(["%d" % r["workers"]] + ["%.2f" % (r[k] / gb) if k in r else "-" for k in
                                                   ("read_s", "parse_s", "decode_s", "encode_s", "write_s",
                                                    "task_s")])
    lines = ["## Dask: feeds on a local cluster", "",
             "`examples/dask/parse_feeds.py` on %s feeds (%s: %s made by `gen_feed.py` with 1 to 1,000 items," % (
                 fmt_count(fset.get("feeds", base["feeds"])), fmt_bytes(fset.get("bytes", base["bytes_in"])),
                 fmt_count(fset.get("generated", 0))),
             "%d copies of each corpus feed), %s tracks, read from the page cache, one JSON-lines file written" % (
                 fset.get("corpus_copies", 0), fmt_count(base["tracks"])),
             "per feed; a `LocalCluster` of N worker processes with one thread each, tasks of about 4 MB of",
             "input (`bench/dask_scaling.py`, run by `bench/python.sh`, results in `bench/results/dask.json`;",
             "measured %s, Python %s, Dask %s, %s CPUs; median of %d runs by wall time)." % (
                 context.get("date", "?"), context.get("python", "?"), context.get("dask", "?"),
                 context.get("cpus", "?"), len(base.get("walls_s", [1]))),
             "Wall time runs from the first task submitted to the last result, cluster start-up (about %.1f s)" % (
                 sum(r["startup_s"] for r in runs) / len(runs)),
             "not included. \"busy\" is the workers' time inside tasks over wall time x workers; \"task / CPU\"",
             "is the tasks' wall time over the CPU time their processes got; \"CPUs used by others\" and \"CPUs",
             "idle\" are the machine's processors during the run, on average (from `/proc/stat`), taken by",
             "anything but the workers' tasks (other jobs on the shared machine, the scheduler) and left idle.", ""]
    lines += md_table(head, rows)
    lines += ["", "Where the workers' time goes, in seconds per GB of input summed over all workers (read: the",
              "file into bytes; parse: `talvo.parse_feed_json`, the C call and the text; decode: `json.loads`;",
              "encode: one `json` line per track; write: the file write):", ""]
    lines += md_table(["workers", "read", "parse", "decode", "encode", "write", "whole task"], phase_rows)
    lines += [""] + dask_findings(runs, per_feed, large, context)
    return lines


def others_cpus(r):
    """Processors busy during a run with anything but its tasks, on average."""
    if r.get("machine_busy_cpus") is None or not r.get("wall_s"):
        return None
    return max(0.0, r["machine_busy_cpus"] - r["cpu_s"] / r["wall_s"])


def dask_findings(runs, per_feed, large, context):
    """Where the scaling stops and what the figures show about why."""
    base = runs[0]
    best = max(runs, key=lambda r: r["mb_per_s"])
    gb = lambda r: r["bytes_in"] / 1e9
    out = ["Throughput is highest with %d workers, %.2fx one worker (%s MB/s)." % (
        best["workers"], best["mb_per_s"] / base["mb_per_s"], fmt_rate(best["mb_per_s"]))]
    last = runs[-1]
    if last is not best:
        out.append("With %d it is %.2fx." % (last["workers"], last["mb_per_s"] / base["mb_per_s"]))
    task_growth = (last["task_s"] / gb(last)) / (base["task_s"] / gb(base))
    cpu_growth = (last["cpu_s"] / gb(last)) / (base["cpu_s"] / gb(base))
    out.append("From 1 to %d workers the tasks' wall time per GB grows %.2fx and their CPU time per GB %.2fx;" % (
        last["workers"], task_growth, cpu_growth))
    parse_growth = (last["parse_s"] / gb(last)) / (base["parse_s"] / gb(base))
    if task_growth > 1.25 and task_growth > 1.15 * cpu_growth:
        busy_note = ""
        if last.get("machine_idle_cpus") is not None:
            busy_note = (" During that run %.1f of the machine's %s CPUs were on average busy with other work "
                         "and %.1f idle." % (others_cpus(last), context.get("cpus", "?"), last["machine_idle_cpus"]))
        out.append("the work per byte stays the same, but the processes wait for a processor (task / CPU "
                   "%.2f against %.2f). Even the C parse, which does no I/O, takes %.2fx as long per GB.%s "
                   "The limit is the processors there were, not Dask." % (
                       last["task_s"] / last["cpu_s"], base["task_s"] / base["cpu_s"], parse_growth, busy_note))
    elif task_growth > 1.25:
        out.append("the work per byte itself grows: the workers contend for the processors' shared resources "
                   "(memory bandwidth, caches, hyper-threads).")
    else:
        out.append("each worker stays as fast as one alone.")
    def share(key):
        v = ["%.0f" % (100 * r.get(key, 0.0) / r["task_s"]) for r in runs]
        lo, hi = min(v, key=float), max(v, key=float)
        return "%s %%" % lo if lo == hi else "%s to %s %%" % (lo, hi)
    out.append("Reading and writing the files (from and into the page cache) take %s and %s of the task time "
               "over the worker counts: their share does not grow with more workers, so file I/O is not where "
               "the scaling stops. The C parse takes %s; the Python work on the document, decoding it and "
               "encoding the lines, %s and %s." % (
                   share("read_s"), share("write_s"), share("parse_s"), share("decode_s"), share("encode_s")))
    busy_drop = 1 - last["busy_fraction"]
    out.append("Outside the tasks (scheduling, the small results, the last tasks' tail) the workers spend %.0f %% "
               "of the wall time with %d workers and %.0f %% with one." % (
                   100 * busy_drop, last["workers"], 100 * (1 - base["busy_fraction"])))
    if last.get("task_input_bytes"):
        out.append("The tasks' arguments (file names) weigh %s in all, %s per task, and each result is a few "
                   "hundred bytes of figures: serialization is no cost here." % (
                       fmt_bytes(last["task_input_bytes"]), fmt_bytes(last["task_input_bytes"] / last["tasks"])))
    if per_feed:
        same = next((r for r in runs if r["workers"] == per_feed["workers"]), last)
        extra = (per_feed["wall_s"] - same["wall_s"]) / max(1, per_feed["tasks"] - same["tasks"])
        out.append("With one feed per task (%s tasks) the same %d workers take %.1f s instead of %.1f s and are "
                   "busy %.0f %% of the time: each task costs about %.1f ms of wall time, so the "
                   "cluster gets through some %s tasks per second, and tasks must carry megabytes of feeds, "
                   "not single feeds, to keep the workers fed." % (
                       fmt_count(per_feed["tasks"]), per_feed["workers"], per_feed["wall_s"], same["wall_s"],
                       100 * per_feed["busy_fraction"], 1e3 * extra, fmt_count(per_feed["tasks"] / per_feed["wall_s"])))
        if "gather_s" in per_feed:
            out.append("Of those %.1f s the client itself spends %.1f s handing the tasks over and %.1f s fetching "
                       "results (in batches of the tasks finished so far); the rest is the scheduler's and the "
                       "workers' handling of each task." % (
                           per_feed["wall_s"], per_feed["submit_s"], per_feed["gather_s"]))
        out.append("At that cost the %d tasks of the %d-worker run take about %.2f s of its %.2f s." % (
            same["tasks"], same["workers"], same["tasks"] * extra, same["wall_s"]))
    if large:
        same = next((r for r in runs if r["workers"] == large["workers"]), last)
        out.append("With tasks of 16 MB (%d tasks) the %d workers are busy %.0f %% of the time instead of %.0f %% "
                   "and reach %s MB/s instead of %s (%.2fx one worker)." % (
                       large["tasks"], large["workers"], 100 * large["busy_fraction"], 100 * same["busy_fraction"],
                       fmt_rate(large["mb_per_s"]), fmt_rate(same["mb_per_s"]),
                       large["mb_per_s"] / base["mb_per_s"]))
    return textwrap.wrap(" ".join(out), 100)


def section_instructions(results):
    """Instructions per input byte under callgrind (bench/instructions.sh), one
    result file per build variant, and the levers of the scan rewrite."""
    variants = [("instructions.json", "x86-64, AVX2 scan"), ("instructions-sse2.json", "x86-64, SSE2"),
                ("instructions-portable.json", "x86-64, portable loops"),
                ("instructions-arm64.json", "arm64 (NEON), under qemu")]
    table = []
    for fname, label in variants:
        path = os.path.join(results, fname)
        if not os.path.exists(path):
            continue
        with open(path) as f:
            data = json.load(f)
        for r in data["files"]:
            t, b = r["talvo"], r["bytes"]
            peer = r.get("pugixml")
            table.append([label, r["file"], fmt_bytes(b), fmt_count(t), "%.2f" % (t / b),
                          fmt_count(peer) if peer else "-", "%.2f" % (peer / b) if peer else "-",
                          "%.2fx" % (peer / t) if peer else "-"])
    if not table:
        return None
    lines = ["## Instructions per byte", "",
             "Instructions executed inside the parse loop (program start, file reading and exit left out),",
             "counted by callgrind (`bench/instructions.sh`, whose scan takes AVX2 on this processor; `--sse2`",
             "for the build without it, as on an x86-64 processor without AVX2; `--portable` for the build with",
             "the portable byte loops) and, for arm64, by qemu-user in single-step mode",
             "(`bench/instructions-arm64.sh`, which has",
             "no pugixml). talvo: the whole call, document built, written and freed; pugixml: its DOM parse plus",
             "the extraction of the same fields as in the throughput table. The x86-64 builds are Release (-O3),",
             "the arm64 one is the cross build of `scripts/cross-test.sh` (RelWithDebInfo, -O2).", ""]
    lines += md_table(["build", "file", "size", "talvo instr", "talvo / byte", "pugixml instr", "pugixml / byte",
                       "pugixml / talvo"], table)
    path = os.path.join(results, "instruction-levers.json")
    if os.path.exists(path):
        with open(path) as f:
            levers = json.load(f)
        lines += ["", "The levers of the scan rewrite, each measured on the giantbomb feed (x86-64; SSE2 until",
                  "the AVX2 classifier went in) when it went in, documents byte-identical at every step:", ""]
        lines += md_table(["lever", "instr / byte"], [[l["lever"], "%.2f" % l["instr_per_byte"]]
                                                     for l in levers["levers"]])
    return lines


def section_extended(results):
    data = load_json(results, "extended.json")
    if data is None:
        return None
    head = ["input", "bytes", "1.0 instructions", "flags 0 vs 1.0", "EXTENDED vs flags 0",
            "TEXTS vs flags 0", "both vs flags 0"]
    rows = []
    for f in data["files"]:
        i = f["instructions"]
        rows.append([f["file"], fmt_count(f["bytes"]), fmt_count(i["1.0"]),
                     "%.4f" % (i["ex0"] / i["1.0"]), "%.3f" % (i["ext"] / i["ex0"]),
                     "%.3f" % (i["texts"] / i["ex0"]), "%.3f" % (i["all"] / i["ex0"])])
    heap_head = ["input", "flags", "document", "peak heap", "peak / document"]
    heap_rows = []
    names = {"0": "0", "1": "EXTENDED", "2": "TEXTS", "3": "both"}
    for f in data["files"]:
        for fl in ("0", "1", "2", "3"):
            h = f["heap"][fl]
            heap_rows.append([f["file"], names[fl], fmt_bytes(h["output_bytes"]),
                              fmt_bytes(h["peak_heap_bytes"]),
                              "%.2f" % (h["peak_heap_bytes"] / h["output_bytes"])])
    lines = ["## Extended documents", "",
             "`talvo_parse_feed_json_ex` under callgrind (`bench/extended.sh`, results in",
             "`bench/results/extended.json`; instruction counts, which the machine's load does not change;",
             "%s, %d runs each, measured %s): the 1.0 library (built from %s) against" % (
                 data.get("compiler", "?"), data.get("runs", 1), data.get("date", "?"), data.get("base", "?")[:10]),
             "flags 0 of this one, and each flag against flags 0 in the same build. EXTENDED adds ten members to",
             "every track and six to the root, so its document is about 1.6 times the 1.0 one; most of the extra",
             "instructions build and write those members.", ""]
    lines += md_table(head, rows)
    lines += ["", "Peak heap of one parse (`bench/tools/heap_peak.c`, `TALVO_HEAP_FLAGS`), the returned document",
              "included:", ""]
    lines += md_table(heap_head, heap_rows)
    return lines


SECTIONS = [section_throughput, section_instructions, section_feedparsers, section_python_threads, section_dask,
            section_heap, section_extended, section_hashflood, section_hostile, section_plot]


def summary_lines(results):
    """A few sentences for README.md, every figure taken from the results."""
    lines = []
    path = os.path.join(results, "latest.json")
    if os.path.exists(path):
        _, table, _ = load(path)
        ours = table.get(("talvo", "giantbomb"))
        if ours:
            ratio = {p: ours["bps"] / table[(p, "giantbomb")]["bps"]
                     for p in PARSERS[1:] if (p, "giantbomb") in table}
            lines.append("On the real giantbomb feed (%s) `talvo_parse_feed_json` reads the feed and writes its "
                         "document at %s MB/s: %s the throughput of pugixml's DOM parse, %s that of expat and %s that "
                         "of libxml2, which only extract the fields, and %.2f of a `memchr` scan for `<`." % (
                             fmt_bytes(ours["bytes"]), fmt_rate(ours["bps"] / 1e6), fmt_ratio(ratio["pugixml"]),
                             fmt_ratio(ratio["expat"]), fmt_ratio(ratio["libxml2"]), ratio["memchr"]))
        per_item = per_item_us(table)
        if "gen1k" in per_item and "gen100k" in per_item:
            lines.append("Time per item grows %.2fx from 1,000 to 100,000 items." % (
                per_item["gen100k"] / per_item["gen1k"]))
    path = os.path.join(results, "feedparsers.json")
    if os.path.exists(path):
        _, res = load_feedparsers(path)
        ours = res.get("talvo", {}).get("giantbomb")
        peers = [(name.split(" (")[0], ours["mb_per_s"] / res[p]["giantbomb"]["mb_per_s"])
                 for p, name in FEED_PARSERS if p not in OWN_FEED_PARSERS and p in res and "giantbomb" in res[p]]
        if ours and peers:
            lines.append("It is %s faster than %s on that feed." % (
                ", ".join(fmt_ratio(r) for _, r in peers[:-1]) + " and " + fmt_ratio(peers[-1][1]),
                ", ".join(n for n, _ in peers[:-1]) + " and " + peers[-1][0]))
    path = os.path.join(results, "hashflood.json")
    _, flood = flood_figures(path)
    if flood:
        worst = max(c / p for c, p, _ in flood.values())
        text = ("Inputs crafted to collide under an unkeyed hash (up to %s stream URLs or folder names of one "
                "hash value) cost at most %.2fx the time per item of plain inputs of the same size" % (
                    fmt_count(max(n for _, n in FLOOD_SIZES)), worst))
        _, before = flood_figures(os.path.join(results, "hashflood-before.json"))
        if before:
            text += " (up to %s with the duplicate sets' former unkeyed hash)" % fmt_ratio(
                max(c / p for c, p, _ in before.values()))
        lines.append(text + ".")
    path = os.path.join(results, "heap.json")
    if os.path.exists(path):
        rows = load_heap(path)
        ratios = [r["peak_heap_bytes"] / r["output_bytes"] for r in rows.values() if r["output_bytes"] >= 10000]
        if ratios:
            lines.append("Its peak heap is %.1f to %.1f times the document it returns, however much text the "
                         "feed carries that no rule keeps." % (min(ratios), max(ratios)))
    path = os.path.join(results, "feedparsers.json")
    if os.path.exists(path):
        _, res = load_feedparsers(path)
        package = res.get("talvo-python", {}).get("giantbomb")
        podcast = res.get("podcastparser", {}).get("giantbomb")
        if package and podcast:
            lines.append("From Python, `talvo.parse_feed` (the dict included) reads the giantbomb feed at %s MB/s, %s "
                         "podcastparser's rate." % (fmt_rate(package["mb_per_s"]),
                                                    fmt_ratio(package["mb_per_s"] / podcast["mb_per_s"])))
    dask_data = load_json(results, "dask.json")
    if dask_data:
        runs = dask_data["runs"]
        best = max(runs, key=lambda r: r["mb_per_s"])
        lines.append("On a local Dask cluster %s feeds go through at %s MB/s with %d workers, %.2fx one worker." % (
            fmt_count(best["feeds"]), fmt_rate(best["mb_per_s"]), best["workers"],
            best["mb_per_s"] / runs[0]["mb_per_s"]))
    path = os.path.join(results, "hostile.json")
    if os.path.exists(path):
        _, res = load_hostile(path)
        if res:
            timed = [e for e in res.values() if e["full"]["best_s"] >= HOSTILE_MIN_S]
            per_byte = [e["full"]["vs_plain"] for e in res.values() if "records" not in e["full"]]
            per_record = [e["full"]["us_per_record"] / e["full"]["plain_us_per_item"]
                          for e in res.values() if "records" in e["full"]]
            text = "On %d hostile inputs built to make a parse slow" % len(res)
            if timed:
                text += (", no parse time grows with the square of the input: at four times the size the time "
                         "per byte is at most %.2fx what it was (4x would be quadratic), for every input that takes "
                         "%g ms or more" % (
                             max(e["growth"] for e in timed), HOSTILE_MIN_S * 1e3))
            if per_byte:
                text += "; per byte they cost up to %.1fx a plain feed" % max(per_byte)
            if per_record:
                text += ", and those made of many tracks or slugs at most %.2fx a plain feed's time per item" % (
                    max(per_record))
            lines.append(text + ".")
    if lines:
        lines = textwrap.wrap(" ".join(lines), 100) + ["",
                 "Full tables, conditions and peers: [`bench/RESULTS.md`](bench/RESULTS.md); how to reproduce "
                 "them: [`bench/README.md`](bench/README.md)."]
    return lines


def render(results, readme_text):
    """The text of RESULTS.md, and README.md's text with its summary block
    rewritten (None when there is no README or it has no markers)."""
    sections = [s for s in (f(results) for f in SECTIONS) if s]
    text = ["# Benchmark results", "",
            "Written by `python3 bench/report.py --write` from the result files in `bench/results/`; do not edit",
            "by hand. How to run the benchmarks that make them: [README.md](README.md).", ""]
    for s in sections:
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


def write(results, output, readme):
    old_readme = read_text(readme)
    results_md, new_readme = render(results, old_readme)
    with open(output, "w") as f:
        f.write(results_md)
    print("wrote " + output)
    if old_readme is not None and new_readme is None:
        sys.exit("%s: no figure markers; nothing rewritten there" % readme)
    if new_readme is not None and new_readme != old_readme:
        with open(readme, "w") as f:
            f.write(new_readme)
        print("wrote " + readme)


def verify(results, output, readme):
    """Exit status 1 when RESULTS.md or the README summary is not what the
    result files give (edited by hand, or results changed without --write)."""
    old_readme = read_text(readme)
    results_md, new_readme = render(results, old_readme)
    stale = []
    if read_text(output) != results_md:
        stale.append(output)
    if old_readme is not None and new_readme != old_readme:
        stale.append(readme + " (its performance summary)")
    for path in stale:
        print("not what bench/results/ gives: %s; run python3 bench/report.py --write" % path)
    if stale:
        sys.exit(1)
    print("bench/RESULTS.md and the README summary match bench/results/")


def main():
    argv = sys.argv[1:]
    if "--write" in argv or "--verify" in argv:
        def opt(name, default):
            return argv[argv.index(name) + 1] if name in argv else default
        (write if "--write" in argv else verify)(
            opt("--results", os.path.join(HERE, "results")), opt("--output", os.path.join(HERE, "RESULTS.md")),
            opt("--readme", os.path.join(ROOT, "README.md")))
        return
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    print_run(args[0], "--markdown" in argv, "--check" in argv)


if __name__ == "__main__":
    main()
