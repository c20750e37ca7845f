#!/usr/bin/env python3
"""Parses a directory (or a list) of podcast feed files on a Dask cluster.

    parse_feeds.py [--workers N | --scheduler ADDRESS] --out DIR [options] PATH...

Each PATH is a feed file or a directory, walked recursively for the files whose
names match --glob (default *.xml and *.rss; other files beside the feeds are
left alone); --list FILE adds the paths named in FILE, one per line. For every
feed the output directory gets one JSON-lines file, <name>.jsonl, with one line
per track: the track object of the library's extended playlist document, in
feed order, with its "guid" first (the key a crawler stores played state and
downloads under, null when the item has none), then the feed's own "feedName",
"feedURL" and "feedArtworkURL" (the document's "name", "feedURL" and
"artworkURL"), then the track's other members (with --texts the descriptions
last). summary.json holds the
totals: feeds, tracks, errors, input bytes, wall time, MB/s, and the time the
workers spent reading, parsing, decoding, encoding the lines and writing.

The cluster is either a local one started here (--workers N processes, one
thread each by default) or an existing one (--scheduler tcp://host:8786). The
feeds go to the workers in batches of about --batch-mb of input each, as Dask
futures; a worker loads the library once (a worker plugin imports `talvo` and
runs its self-test when the worker starts) and reads, parses and writes its
feeds itself, so only file names and small per-batch figures travel through
the scheduler. Paths must therefore be readable, and the output directory
writable, under the same names on every worker (one machine, or a shared file
system).

Exit status: 0 when every feed was parsed and written, 1 when some failed
(they are counted in "errors" and the first ones are listed), 2 bad usage.
"""

import argparse
import fnmatch
import json
import os
import pickle
import sys
import time

from distributed.diagnostics.plugin import WorkerPlugin

# --- work done on the workers ---------------------------------------------


def track_line(track, feed):
    """A track of the extended document as the line's object: "guid" first,
    then the feed's members, then the track's others."""
    line = {"guid": track.pop("guid")}
    line.update(feed)
    line.update(track)
    return line


def parse_batch(batch, out_dir, url_base, texts=False):
    """Parses the feeds of one batch: [(path, output name), ...].

    Returns the batch's figures; a feed that cannot be read or written counts
    as an error and the others go on."""
    import talvo  # loaded once per worker process (the plugin did it already)

    t_start = time.perf_counter()
    c_start = time.process_time()
    stats = {"feeds": 0, "tracks": 0, "errors": 0, "bytes_in": 0, "bytes_out": 0,
             "read_s": 0.0, "parse_s": 0.0, "decode_s": 0.0, "encode_s": 0.0, "write_s": 0.0,
             "error_list": [], "worker_pid": os.getpid()}
    dumps = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
    for path, name in batch:
        t0 = time.perf_counter()
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            stats["errors"] += 1
            stats["error_list"].append("%s: %s" % (path, e.strerror or e))
            stats["read_s"] += time.perf_counter() - t0
            continue
        t1 = time.perf_counter()
        url = url_base + name + ".xml" if url_base else None
        try:
            text = talvo.parse_feed_json(data, url, extended=True, texts=texts)
        except MemoryError:
            stats["errors"] += 1
            stats["error_list"].append("%s: out of memory" % path)
            continue
        t2 = time.perf_counter()
        doc = json.loads(text)
        t3 = time.perf_counter()
        feed = {"feedName": doc["name"], "feedURL": doc["feedURL"], "feedArtworkURL": doc["artworkURL"]}
        lines = "".join(dumps(track_line(t, feed)) + "\n" for t in doc["tracks"]).encode("utf-8")
        t4 = time.perf_counter()
        try:
            with open(os.path.join(out_dir, name + ".jsonl"), "wb") as f:
                f.write(lines)
        except OSError as e:
            stats["errors"] += 1
            stats["error_list"].append("%s: %s" % (os.path.join(out_dir, name + ".jsonl"), e.strerror or e))
            continue
        t5 = time.perf_counter()
        stats["feeds"] += 1
        stats["tracks"] += len(doc["tracks"])
        stats["bytes_in"] += len(data)
        stats["bytes_out"] += len(lines)
        stats["read_s"] += t1 - t0
        stats["parse_s"] += t2 - t1
        stats["decode_s"] += t3 - t2
        stats["encode_s"] += t4 - t3
        stats["write_s"] += t5 - t4
    stats["task_s"] = time.perf_counter() - t_start
    # CPU time of the whole worker process while the task ran: with one thread
    # per worker, the task's own (and a little of the worker's housekeeping).
    stats["cpu_s"] = time.process_time() - c_start
    del stats["error_list"][20:]
    return stats


class LoadTalvo(WorkerPlugin):
    """Worker plugin: imports the package once per worker process, checks it."""

    name = "talvo-loader"

    def setup(self, worker):
        import talvo
        failed = talvo.selftest()
        if failed:
            raise RuntimeError("talvo self-test failed at check %d on %s" % (failed, worker.address))
        worker.talvo_library = talvo.library_path


def worker_library(dask_worker):
    return getattr(dask_worker, "talvo_library", None)


# --- the client --------------------------------------------------------------


def cpu_times():
    """(busy, idle) seconds of all the machine's CPUs so far, from /proc/stat
    (Linux); None elsewhere. The difference over the run tells whether there
    were idle processors left for more workers."""
    try:
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
    except (OSError, ValueError):
        return None
    tick = os.sysconf("SC_CLK_TCK")
    idle = fields[3] + (fields[4] if len(fields) > 4 else 0)  # idle + iowait
    busy = sum(fields[:8]) - idle  # user nice system idle iowait irq softirq steal
    return busy / tick, idle / tick



DEFAULT_GLOBS = ("*.xml", "*.rss")


def collect_feeds(paths, list_files, globs=DEFAULT_GLOBS):
    """[(path, output name)] in a stable order; names are unique. In a
    directory only the files whose names match one of globs are feeds; files
    named directly are taken as they are."""
    found = []
    for lf in list_files:
        with open(lf) as f:
            paths = paths + [line.strip() for line in f if line.strip()]
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, files in os.walk(p):
                dirs.sort()
                for fn in sorted(files):
                    if not any(fnmatch.fnmatchcase(fn, g) for g in globs):
                        continue
                    full = os.path.join(root, fn)
                    found.append((full, os.path.relpath(full, p)))
        else:
            found.append((p, os.path.basename(p)))
    feeds, used = [], set()
    for full, rel in found:
        stem = rel[:-4] if rel.endswith((".xml", ".rss")) else rel
        name = stem.replace(os.sep, "__")
        k = 1
        while name in used:
            k += 1
            name = "%s-%d" % (stem.replace(os.sep, "__"), k)
        used.add(name)
        feeds.append((full, name))
    return feeds


def make_batches(feeds, batch_bytes, max_feeds):
    batches, cur, cur_bytes = [], [], 0
    for path, name in feeds:
        try:
            size = os.path.getsize(path)
        except OSError:
            size = 0  # the worker reports the error
        cur.append((path, name))
        cur_bytes += size
        if cur_bytes >= batch_bytes or len(cur) >= max_feeds:
            batches.append(cur)
            cur, cur_bytes = [], 0
    if cur:
        batches.append(cur)
    return batches


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1].strip(),
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("paths", nargs="*", metavar="PATH", help="feed files or directories")
    ap.add_argument("--list", action="append", default=[], metavar="FILE", help="file naming feed files, one per line")
    ap.add_argument("--out", required=True, metavar="DIR", help="output directory")
    ap.add_argument("--glob", action="append", metavar="PATTERN",
                    help="in directories, the file names that are feeds (repeatable; default *.xml and *.rss)")
    where = ap.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, default=2, help="local cluster: worker processes (default 2)")
    where.add_argument("--scheduler", metavar="ADDRESS", help="use the running cluster at ADDRESS")
    ap.add_argument("--wait-workers", type=int, default=1, metavar="N",
                    help="with --scheduler: wait until N workers are there (default 1)")
    ap.add_argument("--threads-per-worker", type=int, default=1, help="local cluster: threads per worker (default 1)")
    ap.add_argument("--batch-mb", type=float, default=4.0, help="input per task, in MB (default 4)")
    ap.add_argument("--batch-feeds", type=int, default=1000, help="feeds per task at most (default 1000)")
    ap.add_argument("--url-base", default="", help="feed URL = URL_BASE + name + '.xml' (default: none)")
    ap.add_argument("--texts", action="store_true", help="also write the tracks' descriptions")
    ap.add_argument("--summary", metavar="FILE", help="also write the summary here")
    ap.add_argument("--quiet", action="store_true", help="print only the summary line")
    args = ap.parse_args(argv)
    if not args.paths and not args.list:
        ap.error("no feeds given")
    if args.workers < 1 or args.threads_per_worker < 1:
        ap.error("--workers and --threads-per-worker must be at least 1")

    from distributed import Client, LocalCluster, as_completed

    feeds = collect_feeds(args.paths, args.list, args.glob or DEFAULT_GLOBS)
    batches = make_batches(feeds, int(args.batch_mb * 1e6), args.batch_feeds)
    # What the tasks' arguments weigh when they travel (results are smaller still).
    task_input_bytes = sum(len(pickle.dumps(b)) for b in batches)
    out_dir = os.path.abspath(args.out)
    os.makedirs(out_dir, exist_ok=True)

    t_start = time.perf_counter()
    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
        client.wait_for_workers(args.wait_workers, timeout=120)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=args.threads_per_worker,
                               processes=True, dashboard_address=None)
        client = Client(cluster)
    try:
        client.register_worker_plugin(LoadTalvo(), name=LoadTalvo.name)
        libraries = client.run(worker_library)
        n_workers = len(libraries)
        t_ready = time.perf_counter()

        totals = {"feeds": 0, "tracks": 0, "errors": 0, "bytes_in": 0, "bytes_out": 0,
                  "read_s": 0.0, "parse_s": 0.0, "decode_s": 0.0, "encode_s": 0.0, "write_s": 0.0, "task_s": 0.0,
                  "cpu_s": 0.0}
        errors = []
        cpu_before = cpu_times()
        futures = client.map(parse_batch, batches, out_dir=out_dir, url_base=args.url_base,
                             texts=args.texts, pure=False)
        t_submitted = time.perf_counter()
        gather_s = 0.0
        # Results are fetched in batches of whatever has finished: one request
        # per batch, not one per task (that costs milliseconds per task).
        for done in as_completed(futures).batches():
            t0 = time.perf_counter()
            results = client.gather(done)
            gather_s += time.perf_counter() - t0
            for s in results:
                for k in totals:
                    totals[k] += s[k]
                errors += s["error_list"]
        t_done = time.perf_counter()
        cpu_after = cpu_times()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    wall = t_done - t_ready
    summary = dict(totals)
    summary.update({
        "input_feeds": len(feeds), "tasks": len(batches), "task_input_bytes": task_input_bytes,
        "workers": n_workers,
        "threads_per_worker": args.threads_per_worker if cluster is not None else None,
        "scheduler": args.scheduler or "local",
        "startup_s": t_ready - t_start, "wall_s": wall,
        # The client's own share: handing the tasks over, fetching results.
        "submit_s": t_submitted - t_ready, "gather_s": gather_s,
        "mb_per_s": totals["bytes_in"] / wall / 1e6 if wall > 0 else 0.0,
        # Time the workers spent in the tasks, against the time they had.
        "busy_fraction": totals["task_s"] / (wall * n_workers) if wall > 0 and n_workers else 0.0,
        "libraries": sorted(set(libraries.values()), key=str),
        # This machine's processors during the run, on average (None when
        # unknown): busy with anything (these workers included), and idle.
        "machine_cpus": os.cpu_count(),
        "machine_busy_cpus": (cpu_after[0] - cpu_before[0]) / wall if cpu_before and cpu_after and wall > 0 else None,
        "machine_idle_cpus": (cpu_after[1] - cpu_before[1]) / wall if cpu_before and cpu_after and wall > 0 else None,
        "first_errors": errors[:20],
    })
    text = json.dumps(summary, indent=1)
    with open(os.path.join(out_dir, "summary.json"), "w") as f:
        f.write(text + "\n")
    if args.summary:
        with open(args.summary, "w") as f:
            f.write(text + "\n")
    if not args.quiet:
        for e in errors[:20]:
            print("error: " + e, file=sys.stderr)
    print("%d feeds, %d tracks, %d errors, %.1f MB in %.2f s: %.1f MB/s with %d worker(s) "
          "(busy %.0f %%; start-up %.1f s)" % (
              totals["feeds"], totals["tracks"], totals["errors"], totals["bytes_in"] / 1e6, wall,
              summary["mb_per_s"], n_workers, 100 * summary["busy_fraction"], summary["startup_s"]))
    return 1 if totals["errors"] else 0


if __name__ == "__main__":
    sys.exit(main())
