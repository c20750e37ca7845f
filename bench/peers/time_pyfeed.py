"""Times a Python feed parser on whole files (run with Debian's /usr/bin/python3).

    time_pyfeed.py podcastparser|feedparser|talvo|talvo-json MIN_SECONDS FILE...

talvo is this library's Python package, end to end: talvo.parse_feed, bytes
in, the document as a dict out; talvo-json is talvo.parse_feed_json, the
document's JSON text as a str (the package must be importable, for example
with PYTHONPATH=<build>/bindings/python/stage).

Prints, per file: FILE BYTES RUNS BEST_SECONDS MEDIAN_SECONDS items=N.
The file is read into memory once; each run parses those bytes.
"""
import io
import sys
import time


def make_parse(name):
    if name == "podcastparser":
        import podcastparser

        def parse(data):
            feed = podcastparser.parse("https://feeds.example.org/bench/feed.xml", io.BytesIO(data))
            return len(feed.get("episodes", []))
        return parse
    if name == "feedparser":
        import feedparser

        def parse(data):
            return len(feedparser.parse(data).entries)
        return parse
    if name in ("talvo", "talvo-json"):
        import talvo
        print("talvo package: library %s" % talvo.library_path, file=sys.stderr)
        if name == "talvo":
            def parse(data):
                return len(talvo.parse_feed(data, "https://feeds.example.org/bench/feed.xml")["tracks"])
        else:
            def parse(data):
                return talvo.parse_feed_json(data, "https://feeds.example.org/bench/feed.xml").count('"streamURL"')
        return parse
    sys.exit("unknown parser " + name)


def main():
    name, min_seconds, files = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    parse = make_parse(name)
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        times = []
        start = time.perf_counter()
        items = 0
        while len(times) < 3 or time.perf_counter() - start < min_seconds:
            t0 = time.perf_counter()
            items = parse(data)
            times.append(time.perf_counter() - t0)
        times.sort()
        print("%s %d %d %.9f %.9f items=%d" % (path, len(data), len(times), times[0], times[len(times) // 2], items))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
