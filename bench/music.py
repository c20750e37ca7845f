#!/usr/bin/env python3
"""The measurements of bench/music.sh, and the note it writes.

    music.py run --build DIR --base-build DIR --base REV [--part flags|linear|all]
                 [--runs N] [--rounds R] [--seconds S] [--items N] [--sizes 1,2,...]
                 [--kinds K,...] [--jobs J] [--json FILE] [--md FILE]
    music.py render [--json FILE] [--md FILE]
    music.py smoke --build DIR

"run" measures and then renders; "render" writes the note from the JSON
again; "smoke" (bench/smoke.sh) parses a small namespace-heavy feed with
every flag set and one short list of each kind, and fails unless the
documents carry every music member the inputs are meant to exercise, so that
the figures measure what they say. bench/music.sh builds both trees and calls "run"; see there for what
is measured. Python 3 standard library only.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import gen_feed  # noqa: E402
import gen_lists  # noqa: E402

GIANTBOMB = os.path.join(ROOT, "tests", "corpus", "rss-parser__giantbomb-podcast.rss")
URL = "https://feeds.example.org/bench/feed.xml"

EXTENDED, TEXTS, MUSIC, REPORT = 1, 2, 4, 8
# (label, flags) of the side-by-side table; "all" is every document flag.
# REPORT alone adds two root members and no track member: it is the cost of
# the parse with flags itself (its own walk and capture), beside which the
# other sets show what their members add.
FLAG_SETS = [("0", 0), ("EXTENDED", EXTENDED), ("TEXTS", TEXTS), ("MUSIC", MUSIC),
             ("EXTENDED|MUSIC", EXTENDED | MUSIC), ("all", EXTENDED | TEXTS | MUSIC), ("REPORT", REPORT)]

# The targets of the flags part, on giantbomb.
FLAGS0_TOLERANCE = 0.01  # flags 0 against the old main, in instructions
MUSIC_MAX = 1.10         # MUSIC alone over flags 0, in instructions
# Instructions per byte of the largest list over the smallest at or below
# this counts as flat (a path quadratic in the list gives about the size ratio).
FLAT_MAX = 1.10


# ---------------------------------------------------------------- measuring

def callgrind(binary, parser, path, runs):
    """Instructions per parse of PARSER on PATH (instr_count under callgrind,
    counted inside run_parses only)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        p = subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=run_parses",
                            "--callgrind-out-file=" + out, binary, parser, path, str(runs)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if p.returncode != 0:
            raise RuntimeError("%s %s %s: %s" % (binary, parser, path, p.stderr.decode()[-2000:]))
        total = None
        with open(out) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    total = int(line.split()[1])
    return total // runs


def self_costs(binary, parser, path):
    """{function: instructions in it alone} of one parse (callgrind_annotate),
    template arguments and clone suffixes dropped so that the parse without
    flags and the one with them name a function alike."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=run_parses",
                        "--callgrind-out-file=" + out, binary, parser, path, "1"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        text = subprocess.run(["callgrind_annotate", "--threshold=100", out], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout.decode()
    costs = {}
    body = text.split("file:function", 1)[-1]
    for line in body.splitlines():
        m = re.match(r"^\s*([0-9,]+) \([^)]*\)\s+(.*)$", line)
        if not m:
            continue
        name = m.group(2)
        name = re.sub(r" \[/.*\]$", "", name)
        name = re.sub(r" \[clone [^]]*\]", "", name)
        name = name.split(":", 1)[-1].replace("(anonymous namespace)::", "")
        name = re.sub(r"<(true|false)>", "", re.sub(r"\(.*$", "", name))
        name = name.split(" ")[-1]  # the return type dropped
        costs[name] = costs.get(name, 0) + int(m.group(1).replace(",", ""))
    return costs


def document(time_parse, path, flags):
    """The document of one parse with flags (bytes), or None when refused."""
    p = subprocess.run([time_parse, "--dump", path, URL, str(flags)], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return p.stdout if p.returncode == 0 else None


def peak_heap(heap_peak, path, flags):
    """Peak heap bytes of one parse with flags (bench/tools/heap_peak.c)."""
    out = subprocess.run([heap_peak, path], stdout=subprocess.PIPE, check=True,
                         env=dict(os.environ, TALVO_HEAP_FLAGS=str(flags))).stdout.decode()
    line = [x for x in out.splitlines() if not x.startswith("#")][0]
    return int(line.split()[3])


# The allocator settings each time is measured under: glibc's defaults (its
# heap trimmed after a parse frees its document, so that a parse whose heap
# ends above the trim threshold takes fresh pages from the kernel each time,
# as a caller's loop does), and a heap kept (thresholds of 256 MiB: no fresh
# pages), which leaves the library's own time.
HEAPS = [("glibc", None),
         ("kept", "glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=268435456")]


def timed(cmd, path, seconds, tunables=None):
    """(best, median) seconds of one time_parse run on path."""
    env = dict(os.environ)
    env.pop("GLIBC_TUNABLES", None)
    if tunables:
        env["GLIBC_TUNABLES"] = tunables
    out = subprocess.run(cmd + ["--min-seconds", str(seconds), path], stdout=subprocess.PIPE,
                         check=True, env=env).stdout.decode().split()
    return float(out[3]), float(out[4])


def median(xs):
    xs = sorted(xs)
    n = len(xs)
    return xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2


def rev(path="HEAD"):
    return subprocess.run(["git", "-C", ROOT, "rev-parse", "--short=10", path], stdout=subprocess.PIPE,
                          check=True).stdout.decode().strip()


def compiler(build):
    cxx = "c++"
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_CXX_COMPILER:"):
                cxx = line.split("=", 1)[1].strip()
    return subprocess.run([cxx, "--version"], stdout=subprocess.PIPE).stdout.decode().split("\n")[0]


def part_flags(a, work, pool):
    cur_ic, cur_tp = os.path.join(a.build, "bench", "instr_count"), os.path.join(a.build, "bench", "time_parse")
    base_ic, base_tp = (os.path.join(a.base_build, "bench", "instr_count"),
                        os.path.join(a.base_build, "bench", "time_parse"))
    heavy = os.path.join(work, "music-%d.xml" % a.items)
    out = []
    gen_feed.generate(a.items, 20240115, out, music=True)
    gen_feed.write_output("".join(out).encode("utf-8"), heavy)
    files = [("giantbomb", GIANTBOMB), ("music%d" % a.items, heavy)]

    accepted = [(label, fl) for label, fl in FLAG_SETS if document(cur_tp, GIANTBOMB, fl) is not None]
    refused = [label for label, fl in FLAG_SETS if (label, fl) not in accepted]
    # What is counted and timed: (key, instr_count binary and parser, time_parse command).
    runs = [("old main, flags 0", base_ic, "talvo-ex0", None),
            ("old main, EXTENDED", base_ic, "talvo-ex%d" % EXTENDED, None),
            ("old main, TEXTS", base_ic, "talvo-ex%d" % TEXTS, None),
            ("old main, REPORT", base_ic, "talvo-ex%d" % REPORT, None),
            ("old main, 1.0 entry", base_ic, "talvo", [base_tp]),
            ("1.0 entry", cur_ic, "talvo", [cur_tp])]
    runs += [(label, cur_ic, "talvo-ex%d" % fl, [cur_tp, "--flags", str(fl)]) for label, fl in accepted]

    rows = []
    for name, path in files:
        futs = {key: pool.submit(callgrind, ic, parser, path, a.runs) for key, ic, parser, _ in runs}
        docs = {label: document(cur_tp, path, fl) for label, fl in accepted}
        tracks = len(json.loads(docs["0"])["tracks"]) if "0" in docs else None
        docs = {label: len(d) for label, d in docs.items()}
        heap = {label: peak_heap(os.path.join(a.build, "bench", "heap_peak"), path, fl) for label, fl in accepted}
        rows.append({"input": name, "file": os.path.basename(path), "bytes": os.path.getsize(path),
                     "futures": futs, "document_bytes": docs, "peak_heap_bytes": heap, "tracks": tracks})
    # Where MUSIC alone spends more than flags 0 on giantbomb, by function.
    where = None
    if ("MUSIC", MUSIC) in accepted:
        c0, c4 = (pool.submit(self_costs, cur_ic, "talvo-ex%d" % fl, GIANTBOMB) for fl in (0, MUSIC))
        c0, c4 = c0.result(), c4.result()
        where = sorted(([k, c0.get(k, 0), c4.get(k, 0)] for k in set(c0) | set(c4)),
                       key=lambda r: -abs(r[2] - r[1]))[:8]
    for r in rows:
        r["instructions"] = {key: f.result() for key, f in r.pop("futures").items()}
    # Time, once the counts are done: every (input, set) once per round, in an
    # order that turns by one each round.
    timed_runs = [(r, key, cmd, heap) for r in rows for key, _, _, cmd in runs if cmd for heap in HEAPS]
    samples = {}
    for k in range(a.rounds):
        order = timed_runs[k % len(timed_runs):] + timed_runs[:k % len(timed_runs)]
        for r, key, cmd, (heap, tunables) in order:
            path = os.path.join(work, r["file"]) if r["input"] != "giantbomb" else GIANTBOMB
            samples.setdefault((r["input"], key, heap), []).append(timed(cmd, path, a.seconds, tunables))
    for r in rows:
        r["time_s"] = {heap: {key: {"best": min(s[0] for s in samples[(r["input"], key, heap)]),
                                    "median": median([s[1] for s in samples[(r["input"], key, heap)]])}
                              for key, _, _, cmd in runs if cmd} for heap, _ in HEAPS}
    return {"command": a.command, "library": rev(), "base": a.base, "compiler": compiler(a.build),
            "date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()), "runs": a.runs, "rounds": a.rounds,
            "seconds": a.seconds, "items": a.items, "refused": refused, "files": rows,
            "music_over_flags0_by_function": where}


# kind: (flags that read it, where its entries are in the document)
LIST_PATHS = {
    "recipients": (MUSIC, lambda d: d["value"]["recipients"]),
    "persons": (MUSIC, lambda d: d["tracks"][0]["persons"]),
    "sources": (MUSIC, lambda d: d["tracks"][0]["alternateEnclosures"][0]["sources"]),
    "srcset": (MUSIC, lambda d: d["tracks"][0]["images"]),
    "remoteItems": (MUSIC, lambda d: d["remoteItems"]),
    "timeSplits": (MUSIC, lambda d: d["value"]["timeSplits"]),
    "alternateEnclosures": (MUSIC, lambda d: d["tracks"][0]["alternateEnclosures"]),
    "soundbites": (MUSIC, lambda d: d["tracks"][0]["soundbites"]),
    "liveItems": (MUSIC, lambda d: d["liveItems"]),
    "funding": (MUSIC, lambda d: d["funding"]),
    "channelPersons": (MUSIC, lambda d: d["persons"]),
    "transcripts": (EXTENDED | MUSIC, lambda d: [t for t in d["tracks"][0]["transcripts"] if t.get("language")]),
}
# srcset's feed ends with one more candidate after the counted ones.
LIST_EXTRA = {"srcset": 1}


def list_entries(time_parse, path, flags, kind):
    """Entries of the kind's list in the document, or None when the document
    lacks the member (not built yet) or the flags are refused."""
    doc = document(time_parse, path, flags)
    if doc is None:
        return None
    try:
        return len(LIST_PATHS[kind][1](json.loads(doc)))
    except (KeyError, IndexError, TypeError):
        return None


def part_linear(a, work, pool):
    ic, tp = os.path.join(a.build, "bench", "instr_count"), os.path.join(a.build, "bench", "time_parse")
    kinds = a.kinds or list(LIST_PATHS)
    accepted = {fl: document(tp, GIANTBOMB, fl) is not None for fl in {LIST_PATHS[k][0] for k in kinds}}
    rows = []
    for kind in kinds:
        flags = LIST_PATHS[kind][0]
        sizes = []
        for mb in a.sizes:
            path = os.path.join(work, "list-%s-%gmb.xml" % (kind, mb))
            out = []
            n = gen_lists.generate(kind, out, target_bytes=int(mb * 1048576))
            gen_feed.write_output("".join(out).encode("ascii"), path)
            sizes.append({"mb": mb, "bytes": os.path.getsize(path), "entries": n, "path": path,
                          "f": pool.submit(callgrind, ic, "talvo-ex%d" % flags, path, 1) if accepted[flags] else None,
                          "f0": pool.submit(callgrind, ic, "talvo-ex0", path, 1)})
        small = sizes[0]
        seen = list_entries(tp, small["path"], flags, kind)
        rows.append({"kind": kind, "flags": flags, "sizes": sizes,
                     "document_entries": None if seen is None else seen - LIST_EXTRA.get(kind, 0)})
    for r in rows:
        for s in r["sizes"]:
            f = s.pop("f")
            s["instructions"] = f.result() if f else None
            s["instructions_flags0"] = s.pop("f0").result()
            del s["path"]
    return {"command": a.command, "library": rev(), "compiler": compiler(a.build),
            "date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()), "kinds": rows}


def smoke(build):
    tp = os.path.join(build, "bench", "time_parse")
    work = os.path.join(build, "bench", "music-smoke")
    os.makedirs(work, exist_ok=True)
    faults = []
    heavy = os.path.join(work, "music-20.xml")
    out = []
    gen_feed.generate(20, 20240115, out, music=True)
    gen_feed.write_output("".join(out).encode("utf-8"), heavy)
    docs = {}
    for label, fl in FLAG_SETS:
        d = document(tp, heavy, fl)
        if d is None:
            faults.append("flags %s refused" % label)
        else:
            docs[label] = json.loads(d)
    d = docs.get("all")
    if d is not None:
        # What gen_feed.py --music writes into the channel: 3 remote items (and 2 of a
        # podroll), 2 live items, 4 recipients and 2 time splits, 3 persons, 2 funding.
        want = [("medium", d.get("medium") == "music"), ("remoteItems", len(d.get("remoteItems", [])) == 3),
                ("liveItems", len(d.get("liveItems", [])) == 2),
                ("value", bool(d.get("value")) and len(d["value"]["recipients"]) == 4
                 and len(d["value"]["timeSplits"]) == 2),
                ("persons", len(d.get("persons", [])) == 3), ("images", len(d.get("images", [])) >= 2),
                ("funding", len(d.get("funding", [])) == 2), ("blocked", d.get("blocked") is False)]
        faults += ["channel: %s" % m for m, ok in want if not ok]
        for k, t in enumerate(d["tracks"]):
            v = t.get("value") or {}
            want = [("value", len(v.get("recipients", [])) >= 2 and len(v.get("timeSplits", [])) >= 1
                     and all(ts.get("remoteItem") for ts in v.get("timeSplits", []))),
                    ("alternateEnclosures", len(t.get("alternateEnclosures", [])) >= 2
                     and all(len(e["sources"]) >= 2 for e in t["alternateEnclosures"])),
                    ("persons", len(t.get("persons", [])) >= 2), ("images", len(t.get("images", [])) >= 2),
                    ("soundbites", len(t.get("soundbites", [])) >= 1), ("blocked", "blocked" in t),
                    ("transcripts", len([x for x in t.get("transcripts", []) if x.get("language")]) == 2)]
            faults += ["track %d: %s" % (k, m) for m, ok in want if not ok]
    for kind in LIST_PATHS:
        path = os.path.join(work, "list-%s.xml" % kind)
        out = []
        n = gen_lists.generate(kind, out, count=200)
        gen_feed.write_output("".join(out).encode("ascii"), path)
        seen = list_entries(tp, path, LIST_PATHS[kind][0], kind)
        if seen is None or seen - LIST_EXTRA.get(kind, 0) != n:
            faults.append("list %s: %s entries in the document of %d written" % (kind, seen, n))
    for f in faults:
        print("music smoke: " + f, file=sys.stderr)
    return 1 if faults else 0


# ---------------------------------------------------------------- the note

def fmt_count(n):
    return "{:,}".format(int(round(n)))


def md_table(head, rows):
    return (["| " + " | ".join(head) + " |", "|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|"] +
            ["| " + " | ".join(r) + " |" for r in rows])


def checks(flags):
    """[(target, measured text, met)] on giantbomb."""
    g = next((f for f in flags["files"] if f["input"] == "giantbomb"), None)
    if not g:
        return []
    i = g["instructions"]
    out = []
    if "0" in i:
        r = i["0"] / i["old main, flags 0"]
        out.append(("flags 0 within 1%% of the old main (%s) in instructions" % flags["base"][:7],
                    "%s against %s: %.4f" % (fmt_count(i["0"]), fmt_count(i["old main, flags 0"]), r),
                    abs(r - 1) <= FLAGS0_TOLERANCE))
    if "MUSIC" in i and "0" in i:
        r = i["MUSIC"] / i["0"]
        out.append(("MUSIC alone at most %.2fx flags 0 in instructions" % MUSIC_MAX,
                    "%s against %s: %.4fx" % (fmt_count(i["MUSIC"]), fmt_count(i["0"]), r), r <= MUSIC_MAX))
    else:
        out.append(("MUSIC alone at most %.2fx flags 0 in instructions" % MUSIC_MAX, "the flag is refused", False))
    return out


def render_flags(flags):
    lines = ["### Flag sets side by side", "",
             "Library %s, %s, %s; instructions per parse (callgrind, `instr_count`, %d runs), time per parse "
             "(`time_parse --flags F`, %d interleaved rounds of %g s each, the median of the rounds' medians) "
             "with glibc's default heap, which is trimmed after each parse so that a parse whose heap ends above "
             "the trim threshold takes fresh pages from the kernel every time, and with the heap kept "
             "(`GLIBC_TUNABLES` trim and mmap thresholds of 256 MiB), the library's own time. `music%d`: "
             "`gen_feed.py --items %d --music`. The old main is %s, built in the same run."
             % (flags["library"], flags["compiler"], flags["date"], flags["runs"], flags["rounds"],
                flags["seconds"], flags["items"], flags["items"], flags["base"][:10]), ""]
    if flags["refused"]:
        lines += ["Refused by this library (\"invalid flags\"): %s." % ", ".join(flags["refused"]), ""]
    head = ["input", "parse", "document", "peak heap", "instructions", "/ byte", "vs flags 0", "ms",
            "time vs flags 0", "ms, heap kept", "time vs flags 0, heap kept"]
    rows = []
    for f in flags["files"]:
        i = f["instructions"]
        for key in i:
            times = []
            for heap, _ in HEAPS:
                t = f["time_s"][heap]
                ti = t.get(key)
                times += ["%.3f" % (ti["median"] * 1e3) if ti else "",
                          "%.3f" % (ti["median"] / t["0"]["median"]) if ti and "0" in t else ""]
            rows.append([
                "%s (%s)" % (f["input"], fmt_count(f["bytes"])), key.replace("|", "\\|"),
                fmt_count(f["document_bytes"][key]) if key in f["document_bytes"] else "",
                fmt_count(f["peak_heap_bytes"][key]) if key in f.get("peak_heap_bytes", {}) else "",
                fmt_count(i[key]), "%.2f" % (i[key] / f["bytes"]),
                "%.4f" % (i[key] / i["0"]) if "0" in i else ""] + times)
    lines += md_table(head, rows)
    where = flags.get("music_over_flags0_by_function")
    if where:
        g = next(f for f in flags["files"] if f["input"] == "giantbomb")
        base = g["instructions"]["0"]
        lines += ["", "Where MUSIC alone spends more than flags 0 on giantbomb (instructions in each function "
                  "itself, one parse, `callgrind_annotate`; the eight largest differences):", ""]
        lines += md_table(["function", "flags 0", "MUSIC", "difference", "of flags 0"],
                          [[w[0].replace("|", "\\|"), fmt_count(w[1]), fmt_count(w[2]), "{:+,}".format(w[2] - w[1]),
                            "%+.1f%%" % (100.0 * (w[2] - w[1]) / base)] for w in where])
    lines += ["", "Targets on giantbomb:", ""]
    lines += ["- %s: %s, **%s**." % (what, got, "met" if ok else "missed") for what, got, ok in checks(flags)]
    lines += ["", "The other flag sets against the old main, in instructions (no target):", ""]
    for f in flags["files"]:
        i = f["instructions"]
        pairs = [(label, "old main, " + ("flags 0" if label == "0" else label))
                 for label in ("0", "EXTENDED", "TEXTS", "REPORT")]
        lines += ["- %s: %s." % (f["input"], ", ".join(
            "%s %.4f" % ("flags 0" if label == "0" else label, i[label] / i[old]) for label, old in pairs
            if label in i and old in i))]
    g = next((f for f in flags["files"] if f["input"] == "giantbomb"), None)
    i = g["instructions"] if g else {}
    if all(k in i for k in ("0", "REPORT", "old main, flags 0", "old main, REPORT")):
        lines += ["", "The parse with flags itself: REPORT alone (two root members, no track member) is %.4fx "
                  "flags 0 on giantbomb, %.4fx on the old main." % (
                      i["REPORT"] / i["0"], i["old main, REPORT"] / i["old main, flags 0"])]
        if "MUSIC" in i and "MUSIC" in g["document_bytes"]:
            tracks = g.get("tracks")
            grown = g["document_bytes"]["MUSIC"] - g["document_bytes"]["0"]
            lines[-1] += (" MUSIC alone adds %s instructions (%.1f%% of flags 0) to REPORT's, for a document "
                          "%s bytes longer (%.1f%%)%s." % (
                              fmt_count(i["MUSIC"] - i["REPORT"]), 100.0 * (i["MUSIC"] - i["REPORT"]) / i["0"],
                              fmt_count(grown), 100.0 * grown / g["document_bytes"]["0"],
                              ": %.0f bytes of members on each of its %d tracks" % (grown / tracks, tracks)
                              if tracks else ""))
    return lines


def linear_ratio(sizes, key):
    per = [s[key] / s["bytes"] for s in sizes]
    return per, per[-1] / per[0]


def render_linear(lin):
    sizes = lin["kinds"][0]["sizes"] if lin["kinds"] else []
    lines = ["### One long list, 1 to 16 MiB", "",
             "Library %s, %s, %s; `gen_lists.py --list KIND --mb M` (one list grows, every entry distinct), "
             "instructions per byte of one parse (callgrind) with the flags that read the list, and with flags 0 "
             "as a control. \"largest / smallest\": instructions per byte at the largest size over the smallest "
             "(1 is flat; a path quadratic in the list gives about the ratio of the sizes); flat when at most "
             "%.2f. \"in the document\": entries of the list in the smallest feed's document against those "
             "written (\"-\": the member is not in the document)."
             % (lin["library"], lin["compiler"], lin["date"], FLAT_MAX), ""]
    head = (["list", "flags", "entries"] + ["%g MiB" % s["mb"] for s in sizes] +
            ["largest / smallest", "flags 0 largest / smallest", "in the document", "flat"])
    rows = []
    for k in lin["kinds"]:
        _, ratio0 = linear_ratio(k["sizes"], "instructions_flags0")
        if k["sizes"][0]["instructions"] is None:
            rows.append([k["kind"], "refused", ""] + [""] * len(k["sizes"]) + ["", "%.3f" % ratio0, "-", "-"])
            continue
        per, ratio = linear_ratio(k["sizes"], "instructions")
        de = k["document_entries"]
        rows.append([k["kind"], {4: "MUSIC", 5: "EXTENDED\\|MUSIC"}.get(k["flags"], str(k["flags"])),
                     "%s - %s" % (fmt_count(k["sizes"][0]["entries"]), fmt_count(k["sizes"][-1]["entries"]))] +
                    ["%.2f" % p for p in per] +
                    ["%.3f" % ratio, "%.3f" % ratio0,
                     "-" if de is None else "%s of %s" % (fmt_count(de), fmt_count(k["sizes"][0]["entries"])),
                     "yes" if ratio <= FLAT_MAX and de == k["sizes"][0]["entries"] else
                     ("member missing" if de is None else ("no" if ratio > FLAT_MAX else "entries differ"))])
    return lines + md_table(head, rows)


def render(data):
    lines = ["## Music documents (TALVO_FEED_MUSIC)", "",
             "`bench/music.sh` -> `results/music.json` and this note (`bench/music.py render` writes it again "
             "from the JSON). The commands of the figures below:", ""]
    lines += ["    " + data[p]["command"] for p in ("flags", "linear") if data.get(p)] + [""]
    if data.get("flags"):
        lines += render_flags(data["flags"]) + [""]
    if data.get("linear"):
        lines += render_linear(data["linear"]) + [""]
    return "\n".join(lines).rstrip("\n") + "\n"


# ---------------------------------------------------------------- command line

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("what", choices=["run", "render", "smoke"])
    ap.add_argument("--build")
    ap.add_argument("--base-build")
    ap.add_argument("--base", default="")
    ap.add_argument("--part", choices=["flags", "linear", "all"], default="all")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--seconds", type=float, default=0.3)
    ap.add_argument("--items", type=int, default=300)
    ap.add_argument("--sizes", default="1,2,4,8,16")
    ap.add_argument("--kinds", default="")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--work", default=None)
    ap.add_argument("--command", default="bench/music.py run", help="the command line the note names")
    ap.add_argument("--json", default=os.path.join(HERE, "results", "music.json"))
    ap.add_argument("--md", default=os.path.join(HERE, "results", "music.md"))
    a = ap.parse_args()
    a.sizes = [float(x) for x in a.sizes.split(",") if x]
    a.kinds = [k for k in a.kinds.split(",") if k]
    for k in a.kinds:
        if k not in LIST_PATHS:
            ap.error("unknown list kind %s (known: %s)" % (k, ", ".join(LIST_PATHS)))
    if a.what == "smoke":
        if not a.build:
            ap.error("smoke needs --build")
        return smoke(a.build)
    data = {}
    if os.path.exists(a.json):
        with open(a.json) as f:
            data = json.load(f)
    if a.what == "run":
        if not a.build or (a.part != "linear" and not a.base_build):
            ap.error("run needs --build and --base-build")
        work = a.work or os.path.join(a.build, "bench", "music")
        os.makedirs(work, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            if a.part in ("flags", "all"):
                data["flags"] = part_flags(a, work, pool)
            if a.part in ("linear", "all"):
                data["linear"] = part_linear(a, work, pool)
        os.makedirs(os.path.dirname(a.json), exist_ok=True)
        with open(a.json, "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
    text = render(data)
    with open(a.md, "w") as f:
        f.write(text)
    print(text)
    flags_checks = checks(data["flags"]) if data.get("flags") else []
    return 0 if all(ok for _, _, ok in flags_checks) else 3


if __name__ == "__main__":
    sys.exit(main())
