"""examples/dask/parse_feeds.py on a local cluster of 1, 2, 4 and 8 workers.

    dask_scaling.py --dir DIR --results OUT.json [--feeds N] [--workers 1,2,4,8]
                                   (Debian's /usr/bin/python3, talvo importable)

Generates, once, a set of N feeds (default 10,000) under DIR/feeds: about 95 %
made by gen_feed.py with sizes drawn from 1 to 1,000 items (seed = the feed's
number, so the same N gives the same bytes), the rest copies of every corpus
feed. It then reads every file once (so that all runs find them in the page
cache) and runs the example --repeat times (default 3) per worker count, each
into a fresh output directory, keeping the run of median wall time; then with the largest count
again with tasks of 16 MB instead of 4 MB (as often), and once with one feed
per task, which shows what a task costs the scheduler. Writes OUT.json with the kept runs' summaries (and every
run's wall time) and prints the table.
"""

import argparse
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(os.path.dirname(HERE))
ROOT = os.path.dirname(BENCH)
sys.path.insert(0, BENCH)
import gen_feed  # noqa: E402

SET_VERSION = 1
# (items, weight): most feeds are small, a few are long-running shows.
SIZES = [(1, 20), (5, 20), (20, 25), (50, 20), (200, 12), (1000, 3)]
CORPUS_SHARE = 0.05


def corpus_feeds():
    d = os.path.join(ROOT, "tests", "corpus")
    return sorted(os.path.join(d, f) for f in os.listdir(d) if f != "README.md")


def items_for(k):
    rng = gen_feed.SplitMix64(k * 7919 + 1)
    r = rng.below(sum(w for _, w in SIZES))
    for items, w in SIZES:
        if r < w:
            return items
        r -= w
    return SIZES[-1][0]


def write_generated(args):
    k, path = args
    out = []
    gen_feed.generate(items_for(k), k, out)
    data = "".join(out).encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def make_set(top, n):
    """The feed set under top/feeds; regenerated when its description changed."""
    feeds_dir = os.path.join(top, "feeds")
    manifest_path = os.path.join(top, "manifest.json")
    corpus = corpus_feeds()
    copies = max(1, round(n * CORPUS_SHARE / len(corpus)))
    n_gen = n - copies * len(corpus)
    want = {"version": SET_VERSION, "feeds": n, "generated": n_gen, "corpus_copies": copies, "sizes": SIZES}
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            have = json.load(f)
        if {k: have.get(k) for k in want} == json.loads(json.dumps(want)):
            return have
    print("generating %d feeds in %s" % (n, feeds_dir), file=sys.stderr)
    shutil.rmtree(feeds_dir, ignore_errors=True)
    jobs = []
    for k in range(n_gen):
        sub = os.path.join(feeds_dir, "gen", "%03d" % (k // 1000))
        os.makedirs(sub, exist_ok=True)
        jobs.append((k, os.path.join(sub, "feed-%05d.xml" % k)))
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        gen_bytes = sum(pool.map(write_generated, jobs, chunksize=64))
    corpus_bytes = 0
    for c in range(copies):
        sub = os.path.join(feeds_dir, "corpus", "%02d" % c)
        os.makedirs(sub)
        for p in corpus:
            shutil.copyfile(p, os.path.join(sub, os.path.basename(p)))
            corpus_bytes += os.path.getsize(p)
    have = dict(want, bytes=gen_bytes + corpus_bytes, generated_bytes=gen_bytes, corpus_bytes=corpus_bytes)
    with open(manifest_path, "w") as f:
        json.dump(have, f, indent=1)
    return have


def read_all(feeds_dir):
    t0 = time.perf_counter()
    total = 0
    for root, _, files in os.walk(feeds_dir):
        for fn in files:
            with open(os.path.join(root, fn), "rb") as f:
                total += len(f.read())
    return total, time.perf_counter() - t0


def run_example(feeds_dir, out_dir, workers, extra=()):
    shutil.rmtree(out_dir, ignore_errors=True)
    summary_path = out_dir + ".summary.json"
    load = os.getloadavg()
    cmd = [sys.executable, os.path.join(ROOT, "examples", "dask", "parse_feeds.py"), "--workers", str(workers),
           "--out", out_dir, "--summary", summary_path, "--quiet", *extra, feeds_dir]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    sys.stderr.write(r.stdout)
    if r.returncode != 0:
        sys.stderr.write(r.stderr[-4000:])
        sys.exit("parse_feeds.py failed with %d worker(s)" % workers)
    with open(summary_path) as f:
        s = json.load(f)
    s["load_avg_before"] = list(load)
    shutil.rmtree(out_dir, ignore_errors=True)  # 10,000 output files per run are not kept
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", required=True, help="where the feed set and the outputs go")
    ap.add_argument("--results", required=True, help="JSON file to write")
    ap.add_argument("--feeds", type=int, default=10000)
    ap.add_argument("--workers", default="1,2,4,8")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    counts = [int(w) for w in args.workers.split(",")]

    manifest = make_set(args.dir, args.feeds)
    feeds_dir = os.path.join(args.dir, "feeds")
    total, read_s = read_all(feeds_dir)
    print("%d feeds, %.1f MB; read once in %.1f s" % (manifest["feeds"], total / 1e6, read_s), file=sys.stderr)

    def median_run(w, extra=()):
        reps = [run_example(feeds_dir, os.path.join(args.dir, "out-%d" % w), w, extra) for _ in range(args.repeat)]
        reps.sort(key=lambda s: s["wall_s"])
        kept = reps[len(reps) // 2]
        kept["walls_s"] = [s["wall_s"] for s in reps]
        return kept

    runs = [median_run(w) for w in counts]
    # Fewer, larger tasks with the most workers: what the time outside the
    # tasks owes to their number.
    large = median_run(counts[-1], ["--batch-mb", "16"])
    per_task = run_example(feeds_dir, os.path.join(args.dir, "out-%d-per-feed" % counts[-1]), counts[-1],
                           ["--batch-feeds", "1"])

    import dask
    import distributed
    import talvo
    context = {"date": time.strftime("%Y-%m-%dT%H:%M:%S%z"), "cpus": os.cpu_count(),
               "python": sys.version.split()[0], "dask": dask.__version__, "distributed": distributed.__version__,
               "talvo": talvo.__version__, "library": talvo.library_path, "set": manifest,
               "read_once_s": read_s}
    with open(args.results, "w") as f:
        json.dump({"context": context, "runs": runs, "large_tasks": large, "per_feed_tasks": per_task}, f, indent=1)

    print_table(runs, [large, per_task])


def print_table(runs, variants):
    base = runs[0]["mb_per_s"]
    print("%8s %6s %8s %8s %9s %7s %6s %10s %10s" % ("workers", "tasks", "wall s", "MB/s", "ratio", "eff.", "busy",
                                                    "task s/GB", "cpu s/GB"))
    for s in runs + variants:
        gb = s["bytes_in"] / 1e9
        print("%8d %6d %8.2f %8.1f %8.2fx %6.0f%% %5.0f%% %10.1f %10.1f" % (
            s["workers"], s["tasks"], s["wall_s"], s["mb_per_s"], s["mb_per_s"] / base,
            100 * s["mb_per_s"] / base / s["workers"], 100 * s["busy_fraction"], s["task_s"] / gb, s["cpu_s"] / gb))
    print("\nseconds per GB of input, summed over the workers:")
    print("%8s %6s %8s %8s %8s %8s %8s" % ("workers", "tasks", "read", "parse", "decode", "encode", "write"))
    for s in runs + variants:
        gb = s["bytes_in"] / 1e9
        print("%8d %6d %8.2f %8.2f %8.2f %8.2f %8.2f" % (s["workers"], s["tasks"], s["read_s"] / gb,
                                                       s["parse_s"] / gb, s["decode_s"] / gb, s["encode_s"] / gb,
                                                       s["write_s"] / gb))


if __name__ == "__main__":
    main()
