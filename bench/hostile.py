#!/usr/bin/env python3
"""Hostile inputs: feeds and listings built to make a parse slow, timed
against a plain feed of the same size in the same run.

    hostile.py --time-parse PATH [--scale S] [--min-seconds T] [--rounds R]
               [--work DIR] [--out FILE] [--only KIND,...]
    hostile.py --generate KIND [--scale S] -o FILE
    hostile.py --list

Every kind is generated here (deterministically, nothing is committed) at
its full size times S (default 1: 40 MB texts, 800,000 items, 1,000,000
slugs) and at a quarter of that, and timed with bench/tools/time_parse. The
plain reference is the generated podcast feed of bench/gen_feed.py with as
many items as make the same number of bytes. The two sizes of the input and
the plain feeds of both sizes are timed in turn for R rounds (default 3) of
T/R seconds each (T default 1; at least three runs each time), and the best
run of each counts, so that all four figures come from the same minute of a
possibly shared machine.

For each kind and size the output has the time per input byte, its ratio to
the plain feed's (the figure that must stay a small constant), and, across
the two sizes, how the time per byte grows when the input is four times as
large (about 1 for a linear parse, about 4 for a quadratic one).

With --out the figures are written as JSON (bench/report.py turns
bench/results/hostile.json into a table of bench/RESULTS.md). A kind whose
generator comes from another script (bench/gen_feed.py --kind crafted,
bench/gen_listing.py) is left out with a note while that script lacks it.
Python 3 standard library only.
"""

import argparse
import json
import os
import platform
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1000 * 1000

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" '
        'xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>Hostile</title>\n')
TAIL = "</channel></rss>\n"
ENCL = '<enclosure url="https://media.example.net/h/a.mp3" length="5"/>'


def item(body):
    return "<item>" + body + "</item>\n"


def fill(unit, nbytes):
    """unit repeated to about nbytes bytes (at least once)."""
    return unit * max(1, nbytes // len(unit))


# ---------------------------------------------------------------- kinds
#
# Each generator takes the scale and returns the input's bytes. Text runs are
# 40 MB at scale 1; counts are as the issue that asked for them names them.

def k_amp_title(s):
    return HEAD + item("<title>" + fill("&", int(40 * MB * s)) + "</title>" + ENCL) + TAIL


def k_text_title(s):
    # Not hostile: the cost of a kept text of that size, for comparison.
    return HEAD + item("<title>" + fill("Plain words ", int(40 * MB * s)) + "</title>" + ENCL) + TAIL


def k_amp_url(s):
    # The stream URL itself, so also its title (from the file name) and the
    # document's streamURL member.
    return HEAD + item('<enclosure url="' + fill("&", int(40 * MB * s)) + '"/>') + TAIL


def k_numref_huge(s):
    return HEAD + item("<title>&#" + fill("9", int(40 * MB * s)) + ";</title>" + ENCL) + TAIL


def k_numref_many(s):
    refs = "&#1114111;&#x10FFFF;&#4294967296;&#xFFFFFFFFFF;&#0;&#x;"
    return HEAD + item("<title>" + fill(refs, int(40 * MB * s)) + "</title>" + ENCL) + TAIL


def k_attributes(s):
    # The url and length are looked up past every other attribute.
    attrs = fill('a="1" ', int(40 * MB * s))
    return HEAD + item("<enclosure " + attrs + 'url="https://media.example.net/h/a.mp3" length="5"/>') + TAIL


def k_bare_words(s):
    words = fill("w ", int(40 * MB * s))
    return HEAD + item("<enclosure " + words + 'url="https://media.example.net/h/a.mp3" length="5"/>') + TAIL


def k_decl_attributes(s):
    # The XML declaration is read for its encoding.
    attrs = fill('a="1" ', int(40 * MB * s))
    return ('<?xml version="1.0" ' + attrs + 'encoding="windows-1252"?>\n<rss><channel><title>Hostile</title>'
            + item(ENCL) + TAIL)


def k_quote_pairs(s):
    # One tag whose end is searched past millions of quoted runs.
    return HEAD + item("<x " + fill("\"'\" '\"' ", int(40 * MB * s)) + ">" + ENCL) + TAIL


def k_tags(s):
    return HEAD + item(ENCL + fill("<b></b>", int(40 * MB * s))) + TAIL


def k_titles(s):
    return HEAD + item(ENCL + fill("<title>Tx</title>", int(40 * MB * s))) + TAIL


def k_comment_open(s):
    # "--" without its '>' again and again: every dash is a candidate end.
    return HEAD + item(ENCL) + "<!--" + fill("--x", int(40 * MB * s))


def k_cdata_open(s):
    return HEAD + item(ENCL) + "<item><title><![CDATA[" + fill("]]x", int(40 * MB * s))


def k_quote_open(s):
    return HEAD + item(ENCL) + '<item><enclosure url="' + fill("x", int(40 * MB * s))


def k_pi_open(s):
    return HEAD + item(ENCL) + "<?pi " + fill("?x", int(40 * MB * s))


def k_decl_open(s):
    return HEAD + item(ENCL) + "<!DOCTYPE " + fill("x", int(40 * MB * s))


def k_duration_digits(s):
    return HEAD + item(ENCL + "<itunes:duration>" + fill("1", int(40 * MB * s)) + "</itunes:duration>") + TAIL


def k_duration_fraction(s):
    return HEAD + item(ENCL + "<itunes:duration>1:0." + fill("3", int(40 * MB * s)) + "</itunes:duration>") + TAIL


def k_duration_zeros(s):
    # A tiny number with a nonzero digit at the very end.
    return (HEAD + item(ENCL + "<itunes:duration>0." + fill("0", int(40 * MB * s)) + "1</itunes:duration>")
            + TAIL)


def k_date_rfc(s):
    return HEAD + item(ENCL + "<pubDate>Mon, 15 Jan " + fill("2", int(40 * MB * s)) + " 10:30:00 GMT</pubDate>") + TAIL


def k_date_iso(s):
    return HEAD + item(ENCL + "<pubDate>2024-01-" + fill("1", int(40 * MB * s)) + "T10:30:00Z</pubDate>") + TAIL


def k_date_commaless(s):
    # No comma: the search for one runs to the end of the text.
    return HEAD + item(ENCL + "<pubDate>" + fill("1 ", int(40 * MB * s)) + "</pubDate>") + TAIL


def k_items(s):
    n = max(1, int(800000 * s))
    parts = [HEAD]
    for k in range(n):
        parts.append('<item><title>Episode %d</title><enclosure url="https://media.example.net/e/%d.mp3" '
                     'length="%d"/><itunes:duration>1:%02d</itunes:duration></item>\n' % (k, k, 1000 + k, k % 60))
    parts.append(TAIL)
    return "".join(parts)


def k_slugs(s):
    n = max(1, int(1000000 * s))
    parts = ["<html><body><table>\n"]
    for k in range(n):
        parts.append('<tr><td><a href="./playlist-%d/">playlist-%d/</a></td></tr>\n' % (k, k))
    parts.append("</table></body></html>\n")
    return "".join(parts)


def external(script, args):
    """A generator of another script of bench/, or None while that script
    lacks it (no "crafted" input kind in its --help)."""
    path = os.path.join(HERE, script)
    if not os.path.exists(path):
        return None
    r = subprocess.run([sys.executable, path, "--help"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if r.returncode != 0 or b"crafted" not in r.stdout:
        return None

    def run(s):
        r = subprocess.run([sys.executable, path] + args(s), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            raise RuntimeError("%s %s: %s" % (script, " ".join(args(s)), r.stderr.decode(errors="replace").strip()))
        return r.stdout
    return run


# Kinds whose cost follows a count of records (tracks or slugs) rather than
# bytes: the count at scale 1, for a time per record beside the time per byte.
RECORDS = {"items": 800000, "slugs": 1000000, "crafted-urls": 100000, "crafted-slugs": 100000}

# name: (generator, "feed" or "slugs", what it is)
KINDS = {
    "text-title": (k_text_title, "feed", "title of 40 MB of plain words (a kept text, for comparison)"),
    "amp-title": (k_amp_title, "feed", "title of 40 MB of '&'"),
    "amp-url": (k_amp_url, "feed", "enclosure URL of 40 MB of '&'"),
    "numref-huge": (k_numref_huge, "feed", "one numeric reference of 40 MB of digits"),
    "numref-many": (k_numref_many, "feed", "40 MB of out-of-range and empty numeric references"),
    "attributes": (k_attributes, "feed", "enclosure with 6.7 M attributes before url and length"),
    "bare-words": (k_bare_words, "feed", "enclosure with 20 M bare words before url and length"),
    "decl-attributes": (k_decl_attributes, "feed", "XML declaration with 6.7 M attributes before encoding"),
    "quote-pairs": (k_quote_pairs, "feed", "one tag with 10 M quoted runs"),
    "tags": (k_tags, "feed", "5.7 M empty elements in one item"),
    "titles": (k_titles, "feed", "2.4 M titles in one item"),
    "comment-open": (k_comment_open, "feed", "unterminated comment of 40 MB of \"--x\""),
    "cdata-open": (k_cdata_open, "feed", "unterminated CDATA section of 40 MB of \"]]x\""),
    "quote-open": (k_quote_open, "feed", "unterminated attribute quote, 40 MB"),
    "pi-open": (k_pi_open, "feed", "unterminated processing instruction of 40 MB of \"?x\""),
    "decl-open": (k_decl_open, "feed", "unterminated declaration, 40 MB"),
    "duration-digits": (k_duration_digits, "feed", "duration of 40 MB of digits"),
    "duration-fraction": (k_duration_fraction, "feed", "duration 1:0.333... with 40 MB of digits"),
    "duration-zeros": (k_duration_zeros, "feed", "duration 0.000...01 with 40 MB of zeros"),
    "date-rfc": (k_date_rfc, "feed", "RFC 2822 date with a 40 MB year"),
    "date-iso": (k_date_iso, "feed", "ISO date with a 40 MB day"),
    "date-commaless": (k_date_commaless, "feed", "date of 40 MB of digits and blanks, no comma"),
    "items": (k_items, "feed", "800,000 small items"),
    "slugs": (k_slugs, "slugs", "listing of 1,000,000 folders"),
    # Stream URLs and folder names that collide under an unkeyed hash.
    "crafted-urls": (external("gen_feed.py", lambda s: ["--kind", "crafted", "--items", str(max(1, int(100000 * s)))]),
                     "feed", "100,000 items whose stream URLs collide under an unkeyed hash"),
    "crafted-slugs": (external("gen_listing.py", lambda s: ["--kind", "crafted", "--slugs", str(max(1, int(100000 * s)))]),
                      "slugs", "listing of 100,000 folder names that collide under an unkeyed hash"),
}


def generate(kind, scale):
    gen = KINDS[kind][0]
    data = gen(scale)
    return data.encode("utf-8") if isinstance(data, str) else data


def plain_feed(nbytes, path):
    """The generated podcast feed with about nbytes bytes (1.94 KB an item)."""
    items = max(1, int(round(nbytes / 1940.0)))
    subprocess.run([sys.executable, os.path.join(HERE, "gen_feed.py"), "--items", str(items), "-o", path], check=True)
    return os.path.getsize(path)


# glibc serves blocks above a threshold with fresh pages from mmap; by default
# that threshold moves (up to 32 MB) with what the program freed before, so a
# 10 MB text would reuse warm heap while a 40 MB one pays the kernel for every
# page. One fixed threshold for all runs makes both sizes, and the plain feeds,
# pay alike, so that the time per byte compares across sizes.
TUNABLES = "glibc.malloc.mmap_threshold=1048576"


def time_file(time_parse, path, call, min_seconds):
    cmd = [time_parse] + (["--slugs"] if call == "slugs" else []) + ["--min-seconds", str(min_seconds), path]
    env = dict(os.environ)
    env.setdefault("GLIBC_TUNABLES", TUNABLES)
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True, env=env).stdout.decode().split()
    # FILE BYTES RUNS BEST MEDIAN
    return {"bytes": int(out[1]), "runs": int(out[2]), "best_s": float(out[3]), "median_s": float(out[4])}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--time-parse", help="bench/tools/time_parse built in Release")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--min-seconds", type=float, default=1.0, help="timing per input and size, over all rounds")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--work", help="folder for the inputs while they are timed (default: beside time_parse)")
    ap.add_argument("--out", help="write the figures as JSON")
    ap.add_argument("--only", help="comma-separated kinds")
    ap.add_argument("--generate", metavar="KIND")
    ap.add_argument("-o", "--output")
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()

    if args.list:
        for name, (gen, call, what) in KINDS.items():
            print("%-18s %-5s %s%s" % (name, call, what, "" if gen else "  (generator not there yet)"))
        return
    if args.generate:
        if args.generate not in KINDS or not KINDS[args.generate][0]:
            ap.error("no generator for kind %r" % args.generate)
        data = generate(args.generate, args.scale)
        with open(args.output or "/dev/stdout", "wb") as f:
            f.write(data)
        return
    if not args.time_parse:
        ap.error("--time-parse is needed")

    kinds = args.only.split(",") if args.only else list(KINDS)
    for k in kinds:
        if k not in KINDS:
            ap.error("unknown kind %r (see --list)" % k)
    work = args.work or os.path.join(os.path.dirname(os.path.abspath(args.time_parse)), "hostile")
    os.makedirs(work, exist_ok=True)

    sizes = [("quarter", args.scale / 4), ("full", args.scale)]
    plain = {}  # bytes -> path of a plain feed of about that size, made once
    results = {}
    started = time.strftime("%Y-%m-%dT%H:%M:%S%z")
    for kind in kinds:
        gen, call, what = KINDS[kind]
        if not gen:
            print("hostile: %s skipped: its generator is not there yet" % kind, file=sys.stderr)
            continue
        # Both sizes of the input and a plain feed of each size, timed in turn
        # for a few rounds; the best of each counts. A busy machine slows
        # them alike, so the ratios hold where the times alone would not.
        files = {}
        for label, scale in sizes:
            data = generate(kind, scale)
            path = os.path.join(work, "%s-%s.in" % (kind, label))
            with open(path, "wb") as f:
                f.write(data)
            n = len(data)
            del data
            key = next((k for k in plain if abs(k - n) <= 0.1 * n), None)
            if key is None:
                key = n
                plain[key] = os.path.join(work, "plain-%d.xml" % n)
                plain_feed(n, plain[key])
            files[label] = (path, call)
            files["plain-" + label] = (plain[key], "feed")
        best = {}
        for _ in range(args.rounds):
            for label, (path, c) in files.items():
                t = time_file(args.time_parse, path, c, args.min_seconds / args.rounds)
                if label not in best or t["best_s"] < best[label]["best_s"]:
                    best[label] = t
        for label, _ in sizes:
            os.remove(files[label][0])
        entry = {"what": what, "call": call}
        for label, scale in sizes:
            t, p = best[label], best["plain-" + label]
            t["plain"] = p
            t["ns_per_byte"] = 1e9 * t["best_s"] / t["bytes"]
            t["plain_ns_per_byte"] = 1e9 * p["best_s"] / p["bytes"]
            t["vs_plain"] = t["ns_per_byte"] / t["plain_ns_per_byte"]
            if kind in RECORDS:
                # The plain feed's records are its items (1.94 KB each).
                t["records"] = max(1, int(RECORDS[kind] * scale))
                plain_items = max(1, int(round(p["bytes"] / 1940.0)))
                t["us_per_record"] = 1e6 * t["best_s"] / t["records"]
                t["plain_us_per_item"] = 1e6 * p["best_s"] / plain_items
            entry[label] = t
        entry["growth"] = entry["full"]["ns_per_byte"] / entry["quarter"]["ns_per_byte"]
        results[kind] = entry
        f = entry["full"]
        extra = ""
        if "records" in f:
            extra = "  %.3f us/record, plain %.3f us/item" % (f["us_per_record"], f["plain_us_per_item"])
        print("%-18s %9.2f MB %9.3f ms %7.2f ns/B  plain %5.2f ns/B  vs plain %6.2fx  growth x4: %5.2f%s" % (
            kind, f["bytes"] / MB, f["best_s"] * 1e3, f["ns_per_byte"], f["plain_ns_per_byte"], f["vs_plain"],
            entry["growth"], extra), flush=True)
    for path in plain.values():
        os.remove(path)

    if args.out:
        context = {"date": started, "scale": args.scale, "min_seconds": args.min_seconds, "rounds": args.rounds,
                   "glibc_tunables": os.environ.get("GLIBC_TUNABLES", TUNABLES),
                   "machine": platform.machine(), "cpus": os.cpu_count()}
        try:
            context["load_avg"] = list(os.getloadavg())
        except OSError:
            pass
        with open(args.out, "w") as f:
            json.dump({"context": context, "results": results}, f, indent=1)
            f.write("\n")
        print("wrote " + args.out)


if __name__ == "__main__":
    main()
