#!/usr/bin/env python3
"""Podcast feeds to two Dask DataFrames, written partitioned.

Parses feed files on a Dask cluster with the talvo package (the extended
document, and the feed report where the library has it) and writes two
tables under OUT:

  feeds/   one row per input path: feedKey (the path's number in the input,
           from 0), source (the path as given), status (what the document
           was: "rss", "atom", "html", "other" or "empty", from the feed
           report's "root"; "unreadable" when the file could not be read;
           "unknown" when the library has no feed report), itemsSeen and
           tracksKept (from the report, else null), then the channel's
           members of the extended document: name, feedURL, artworkURL,
           trackCount, totalDuration, author, link, newFeedURL, nextPageURL,
           podcastGuid, explicit (and description with --texts)
  tracks/  one row per track: feedKey, then every member of the extended
           track in the document's order (transcripts as JSON text), then
           medium (the channel's podcast:medium, as written: "music",
           "musicL", ...; null when it has none) and hasValue (whether a
           value block applies to the track: its own podcast:value or,
           when it has none, the channel's), from the music members where
           the package has them (else null and false)

as JSON lines (part-N.jsonl, the default), CSV (part-N.csv) or Parquet
(--format parquet, where pyarrow is installed), one file per partition.
Each input path is read once, however often it is named (the same file
under another spelling, a symbolic link, is still another path); a file
that is no feed is a row with its status and no tracks.

Load them back with dask.dataframe (README.md):

    import dask.dataframe as dd
    feeds = dd.read_json("OUT/feeds/*.jsonl", lines=True)
    tracks = dd.read_json("OUT/tracks/*.jsonl", lines=True)
"""

import argparse
import inspect
import json
import os
import sys

import dask
import dask.bag as db
import dask.dataframe as dd
import pandas as pd

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from parse_feeds import DEFAULT_GLOBS, collect_feeds  # noqa: E402

FEED_COLUMNS = {
    "feedKey": "int64", "source": "object", "status": "object", "itemsSeen": "Int64",
    "tracksKept": "Int64", "name": "object", "feedURL": "object", "artworkURL": "object",
    "trackCount": "int64", "totalDuration": "float64", "author": "object", "link": "object",
    "newFeedURL": "object", "nextPageURL": "object", "podcastGuid": "object", "explicit": "bool",
}
TRACK_COLUMNS = {
    "feedKey": "int64", "title": "object", "artist": "object", "duration": "float64",
    "streamURL": "object", "artworkURL": "object", "publishTimestamp": "int64",
    "byteLength": "int64", "guid": "object", "streamType": "object", "link": "object",
    "season": "int64", "episode": "int64", "episodeType": "object", "explicit": "bool",
    "chaptersURL": "object", "transcripts": "object", "medium": "object", "hasValue": "bool",
}
# The document of a file that could not be read: no channel, no tracks.
EMPTY_CHANNEL = {"name": None, "feedURL": None, "artworkURL": None, "trackCount": 0,
                 "totalDuration": 0.0, "author": None, "link": None, "newFeedURL": None,
                 "nextPageURL": None, "podcastGuid": None, "explicit": False}


def parse_document(talvo, data, texts):
    """(document, report or None): with the feed report and the music
    members where the package offers them (parse_feed's report and music
    keywords)."""
    offers = inspect.signature(talvo.parse_feed).parameters
    extra = {k: True for k in ("music", "report") if k in offers}
    doc = talvo.parse_feed(data, None, extended=True, texts=texts, **extra)
    return doc, doc.pop("report", None)


def parse_one(item, texts):
    """(feed row, [track rows]) of one input: (feedKey, path)."""
    import talvo  # once per worker process

    key, path = item
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return dict({"feedKey": key, "source": path, "status": "unreadable", "itemsSeen": None,
                     "tracksKept": None}, **EMPTY_CHANNEL, **({"description": None} if texts else {})), []
    doc, report = parse_document(talvo, data, texts)
    tracks = doc.pop("tracks")
    row = {"feedKey": key, "source": path,
           "status": report["root"] if report else "unknown",
           "itemsSeen": report["itemsSeen"] if report else None,
           "tracksKept": report["tracksKept"] if report else None}
    row.update(doc)
    # A track's own value block applies to it; without one, the channel's.
    medium, channel_value = doc.get("medium"), doc.get("value") is not None
    rows = []
    for t in tracks:
        t["transcripts"] = json.dumps(t["transcripts"], ensure_ascii=False, separators=(",", ":"))
        rows.append(dict({"feedKey": key}, **t, medium=medium,
                         hasValue=t.get("value") is not None or channel_value))
    return row, rows


def unique_paths(paths):
    """Each path once, in the order first given."""
    seen, out = set(), []
    for p in paths:
        norm = os.path.normpath(os.path.abspath(p))
        if norm not in seen:
            seen.add(norm)
            out.append(p)
    return out


def tables(paths, texts=False, partitions=None):
    """The two Dask DataFrames (feeds, tracks) of the paths, not computed."""
    feed_meta = dict(FEED_COLUMNS, **({"description": "object"} if texts else {}))
    track_meta = dict(TRACK_COLUMNS, **({"description": "object"} if texts else {}))
    items = list(enumerate(paths))
    n = partitions or max(1, min(len(items), 64))
    parsed = db.from_sequence(items, npartitions=n).map(parse_one, texts)

    def frame(bag, dtypes):
        # Each partition typed as the table says, whatever its own values
        # (a column of nulls only would otherwise come out as floats).
        parts = [dask.delayed(typed)(p, dtypes) for p in bag.to_delayed()]
        return dd.from_delayed(parts, meta=typed([], dtypes))

    return frame(parsed.pluck(0), feed_meta), frame(parsed.pluck(1).flatten(), track_meta)


def typed(records, dtypes):
    df = pd.DataFrame.from_records(list(records), columns=list(dtypes))
    return df.astype(dtypes)


def read_tables(out, fmt="jsonl", texts=False):
    """The two tables written under out, as Dask DataFrames, one partition
    per file, with the columns' types (dask.dataframe.read_json and read_csv
    infer them per file, and take a file of nulls only, or an empty one, for
    other columns)."""
    import glob
    got = []
    for name, cols in (("feeds", FEED_COLUMNS), ("tracks", TRACK_COLUMNS)):
        dtypes = dict(cols, **({"description": "object"} if texts else {}))
        d = os.path.join(out, name)
        if fmt == "parquet":
            got.append(dd.read_parquet(d))
            continue
        files = sorted(glob.glob(os.path.join(d, "*." + fmt)))
        parts = [dask.delayed(read_part)(f, fmt, dtypes) for f in files]
        got.append(dd.from_delayed(parts, meta=typed([], dtypes)))
    return tuple(got)


def read_part(path, fmt, dtypes):
    if os.path.getsize(path) == 0:
        return typed([], dtypes)
    if fmt == "jsonl":
        df = pd.read_json(path, lines=True, dtype=False, convert_dates=False)
    else:
        df = pd.read_csv(path, dtype={c: t for c, t in dtypes.items() if t == "object"},
                         keep_default_na=False, na_values=[""])
    df = df.astype(object).where(df.notna(), None)
    return typed(df.to_dict("records"), dtypes)


def write(feeds, tracks, out, fmt):
    """Writes both tables in one computation (each feed parsed once)."""
    jobs = []
    for name, df in (("feeds", feeds), ("tracks", tracks)):
        d = os.path.join(out, name)
        os.makedirs(d, exist_ok=True)
        if fmt == "jsonl":
            jobs.append(df.to_json(os.path.join(d, "part-*.jsonl"), orient="records", lines=True,
                                   force_ascii=False, compute=False))
        elif fmt == "csv":
            jobs.append(df.to_csv(os.path.join(d, "part-*.csv"), index=False, compute=False))
        else:
            jobs.append(df.to_parquet(d, write_index=False, compute=False))
    dask.compute(*jobs)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("paths", nargs="*", metavar="PATH", help="feed files or directories")
    ap.add_argument("--list", action="append", default=[], metavar="FILE", help="file naming feed files, one per line")
    ap.add_argument("--glob", action="append", metavar="PATTERN",
                    help="file names taken from directories (default %s)" % " ".join(DEFAULT_GLOBS))
    ap.add_argument("--out", required=True, metavar="DIR")
    ap.add_argument("--format", choices=("jsonl", "csv", "parquet"), default="jsonl")
    ap.add_argument("--texts", action="store_true", help="also the descriptions")
    ap.add_argument("--partitions", type=int, help="partitions of each table (default: up to 64)")
    where = ap.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, default=2, help="local cluster: worker processes (default 2)")
    where.add_argument("--scheduler", metavar="ADDRESS", help="use the running cluster at ADDRESS")
    args = ap.parse_args(argv)
    if args.format == "parquet":
        try:
            import pyarrow  # noqa: F401
        except ImportError:
            ap.error("--format parquet needs pyarrow (python3-pyarrow); use jsonl or csv")
    feeds_in = collect_feeds(args.paths, args.list, tuple(args.glob) if args.glob else DEFAULT_GLOBS)
    paths = unique_paths([p for p, _ in feeds_in])
    if not paths:
        ap.error("no feed files given")

    from distributed import Client, LocalCluster
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    try:
        feeds, tracks = tables(paths, args.texts, args.partitions)
        write(feeds, tracks, args.out, args.format)
    finally:
        client.close()
    print("%d feeds -> %s/feeds, %s/tracks (%s)" % (len(paths), args.out, args.out, args.format))
    return 0


if __name__ == "__main__":
    sys.exit(main())
