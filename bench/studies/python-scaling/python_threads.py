"""Feeds parsed from Python threads: does the work spread over cores?

    python_threads.py OUT.json FILE...      (run with Debian's /usr/bin/python3,
                                             talvo importable)

The files are read into memory once. For 1, 2, 4 and 8 threads, each thread
parses every file in turn, again and again, for about MIN_SECONDS (the
environment variable PYTHON_THREADS_MIN_SECONDS, default 2); the aggregate MB/s
is the bytes parsed by all threads over the wall time. Each figure is the
median of three such runs, the thread counts taking turns, so that a burst of
other work on the machine moves one run, not one thread count. Three
workloads:

  C call alone            talvo_parse_feed_json and talvo_free through the
                          package's cffi handle, nothing copied: what the GIL's
                          release during the call allows
  talvo.parse_feed_json   the C call and the copy of its text into a str
  talvo.parse_feed        the same plus json.loads of the document, which holds
                          the GIL
  podcastparser           a pure-Python parser, for contrast

Writes OUT.json and prints the table.
"""

import io
import json
import os
import sys
import threading
import time

import talvo

THREADS = [1, 2, 4, 8]
REPEATS = 3


def c_call_only(data):
    """The library call alone through the package's cffi handle: the document
    is released at once, never copied into a Python object."""
    ptr = talvo._lib.talvo_parse_feed_json(data, len(data), b"https://feeds.example.org/b/feed.xml")
    talvo._lib.talvo_free(ptr)


def workloads():
    out = [("c_call", c_call_only),
           ("parse_feed_json", lambda d: talvo.parse_feed_json(d, "https://feeds.example.org/b/feed.xml")),
           ("parse_feed", lambda d: talvo.parse_feed(d, "https://feeds.example.org/b/feed.xml"))]
    try:
        import podcastparser
        out.append(("podcastparser",
                    lambda d: podcastparser.parse("https://feeds.example.org/b/feed.xml", io.BytesIO(d))))
    except ImportError:
        print("podcastparser not installed: left out", file=sys.stderr)
    return out


def idle_cpu_seconds():
    """Idle (and I/O wait) seconds of all CPUs so far, from /proc/stat; None
    where there is no such file."""
    try:
        with open("/proc/stat") as f:
            fields = [int(x) for x in f.readline().split()[1:]]
    except (OSError, ValueError):
        return None
    return (fields[3] + fields[4]) / os.sysconf("SC_CLK_TCK")


def run(fn, datas, n_threads, min_seconds):
    """(aggregate MB/s, average number of idle CPUs on the machine meanwhile)."""
    done = [0] * n_threads
    stop = threading.Event()
    start_gate = threading.Barrier(n_threads + 1)

    def work(k):
        start_gate.wait()
        i = k  # threads start on different files
        while not stop.is_set():
            d = datas[i % len(datas)]
            fn(d)
            done[k] += len(d)
            i += 1

    threads = [threading.Thread(target=work, args=(k,)) for k in range(n_threads)]
    for t in threads:
        t.start()
    start_gate.wait()
    t0 = time.perf_counter()
    idle0 = idle_cpu_seconds()
    time.sleep(min_seconds)
    stop.set()
    for t in threads:
        t.join()
    wall = time.perf_counter() - t0  # includes finishing the last parse of each thread
    idle1 = idle_cpu_seconds()
    idle = (idle1 - idle0) / wall if idle0 is not None and idle1 is not None else None
    return sum(done) / wall / 1e6, idle


def main():
    out_path, files = sys.argv[1], sys.argv[2:]
    min_seconds = float(os.environ.get("PYTHON_THREADS_MIN_SECONDS", "2"))
    load_at_start = list(os.getloadavg())
    datas = []
    for p in files:
        with open(p, "rb") as f:
            datas.append(f.read())
    results = {}
    idle_cpus = {}
    for name, fn in workloads():
        fn(datas[0])  # warm up
        runs = {n: [] for n in THREADS}
        for _ in range(REPEATS):
            for n in THREADS:
                runs[n].append(run(fn, datas, n, min_seconds))
        kept = {n: sorted(r)[len(r) // 2] for n, r in runs.items()}
        results[name] = {str(n): kept[n][0] for n in THREADS}
        idle_cpus[name] = {str(n): kept[n][1] for n in THREADS}
        for n in THREADS:
            print("%-16s %d thread(s): %8.1f MB/s (runs: %s)" % (
                name, n, results[name][str(n)], ", ".join("%.1f" % x for x, _ in runs[n])), file=sys.stderr)
    context = {"date": time.strftime("%Y-%m-%dT%H:%M:%S%z"), "cpus": os.cpu_count(),
               "load_avg": load_at_start, "min_seconds": min_seconds, "repeats": REPEATS,
               "files": [os.path.basename(p) for p in files], "bytes": [len(d) for d in datas],
               "python": sys.version.split()[0], "library": talvo.library_path}
    with open(out_path, "w") as f:
        json.dump({"context": context, "results": results, "idle_cpus": idle_cpus}, f, indent=1)
    print("%-16s %s" % ("workload", "".join("%12s" % ("%d thr MB/s" % n) for n in THREADS)))
    for name, r in results.items():
        print("%-16s %s" % (name, "".join("%12.1f" % r[str(n)] for n in THREADS)))
    print("%-16s %s" % ("ratio to 1", ""))
    for name, r in results.items():
        print("%-16s %s" % (name, "".join("%11.2fx" % (r[str(n)] / r["1"]) for n in THREADS)))


if __name__ == "__main__":
    main()
