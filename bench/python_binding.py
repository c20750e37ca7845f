#!/usr/bin/env python3
"""Times the Python package's parse_feed against another revision of the package.

Both copies of the package load the same shared object (TALVO_LIBRARY), so the
figures differ by the binding's own cost only: argument conversion, the call,
copying and releasing the result, json.loads. The two are timed interleaved,
REPEAT rounds of each feed in turn, and the median per call of each is kept.

Usage: bench/python_binding.py --library SO --against REV [FEED...]
  --library SO   the shared object both copies load
  --against REV  the git revision whose bindings/python/src/talvo is the
                 baseline (its own dependencies must be importable: cffi
                 before 1.2)
  FEED...        feed files (default: every file of tests/corpus)
  --repeat N     rounds (default 7); --calls N calls per timing (default 200)
Prints one line per feed and the ratio of the totals (this tree / REV).
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tarfile
import tempfile
import io

ROOT = pathlib.Path(__file__).resolve().parents[1]

# Runs in a child per copy of the package: reads the feeds, then times one
# batch of calls per line read from stdin and writes back the seconds.
CHILD = r"""
import sys, time, talvo
feeds = [open(p, "rb").read() for p in sys.argv[1:]]
parse = talvo.parse_feed
for line in sys.stdin:
    k, calls = map(int, line.split())
    data = feeds[k]
    t = time.perf_counter()
    for _ in range(calls):
        parse(data, "https://example.org/feed.xml")
    print(time.perf_counter() - t, flush=True)
"""


def unpack(rev, into):
    blob = subprocess.run(["git", "-C", str(ROOT), "archive", rev, "bindings/python/src/talvo"],
                          check=True, stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(blob)) as t:
        t.extractall(into)
    return os.path.join(into, "bindings", "python", "src")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--library", required=True)
    ap.add_argument("--against", required=True)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--calls", type=int, default=200)
    ap.add_argument("feeds", nargs="*")
    a = ap.parse_args()
    feeds = a.feeds or sorted(str(p) for p in (ROOT / "tests" / "corpus").iterdir()
                              if p.is_file() and p.name != "README.md")
    with tempfile.TemporaryDirectory() as tmp:
        paths = {"this tree": str(ROOT / "bindings" / "python" / "src"), a.against: unpack(a.against, tmp)}
        kids = {}
        for name, src in paths.items():
            env = dict(os.environ, PYTHONPATH=src, TALVO_LIBRARY=os.path.abspath(a.library))
            kids[name] = subprocess.Popen([sys.executable, "-c", CHILD] + feeds, env=env, text=True,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        times = {name: [[] for _ in feeds] for name in kids}
        for _ in range(a.repeat):
            for k in range(len(feeds)):
                for name, kid in kids.items():
                    kid.stdin.write("%d %d\n" % (k, a.calls))
                    kid.stdin.flush()
                    times[name][k].append(float(kid.stdout.readline()) / a.calls)
        for kid in kids.values():
            kid.stdin.close()
            kid.wait()
    names = list(kids)
    total = {n: 0.0 for n in names}
    print("%-50s %12s %12s %7s" % ("feed (median us per parse_feed)", names[0], names[1], "ratio"))
    for k, f in enumerate(feeds):
        m = {n: statistics.median(times[n][k]) for n in names}
        for n in names:
            total[n] += m[n]
        print("%-50s %12.2f %12.2f %7.3f" % (os.path.basename(f)[:50], m[names[0]] * 1e6,
                                              m[names[1]] * 1e6, m[names[0]] / m[names[1]]))
    print("total: %s %.1f us, %s %.1f us, ratio %.3f" % (names[0], total[names[0]] * 1e6, names[1],
                                                       total[names[1]] * 1e6, total[names[0]] / total[names[1]]))


if __name__ == "__main__":
    main()
