"""examples/dask/parse_feeds.py once, on a few feeds, with two local workers.

Run by scripts/python-test.sh (pytest, talvo importable)."""

import json
import os
import subprocess
import sys

import talvo

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(ROOT, "tests", "corpus")
FEEDS = ["rss-parser__giantbomb-podcast.rss", "feed-rs__rss_2.0_anchorfm.xml", "feed-rs__rss_2.0_bbc.xml",
         "feed-rs__rss_2.0_encoding_1.xml", "feed-rs__rss_2.0_example_1.xml"]


FEED_KEYS = ["feedName", "feedURL", "feedArtworkURL"]


def feed_lines(doc):
    """The lines parse_feeds.py writes for an extended document: each track
    with the feed's name, URL and artwork."""
    feed = {"feedName": doc["name"], "feedURL": doc["feedURL"], "feedArtworkURL": doc["artworkURL"]}
    return [dict(t, **feed) for t in doc["tracks"]]


def test_two_workers_write_every_feeds_tracks(tmp_path):
    feeds_dir = tmp_path / "in" / "sub"
    feeds_dir.mkdir(parents=True)
    for name in FEEDS[1:]:
        (feeds_dir / name).write_bytes(open(os.path.join(CORPUS, name), "rb").read())
    # Files that are not feeds, beside them: passed over.
    (feeds_dir / "index.json").write_text('{"feeds": 4}')
    (feeds_dir / "notes.txt").write_text("<rss><channel><item/></channel></rss>")
    giant = os.path.join(CORPUS, FEEDS[0])
    missing = str(tmp_path / "missing.xml")
    listing = tmp_path / "list.txt"
    listing.write_text("%s\n%s\n" % (giant, missing))
    out = tmp_path / "out"
    r = subprocess.run([sys.executable, os.path.join(HERE, "parse_feeds.py"), "--workers", "2", "--out", str(out),
                        "--batch-feeds", "2", "--url-base", "https://feeds.example.org/",
                        "--list", str(listing), str(tmp_path / "in"), giant],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=300)
    assert r.returncode == 1, r.stderr  # the missing feed
    summary = json.loads((out / "summary.json").read_text())

    # Every input the client saw: the directory's four, the giantbomb feed
    # twice (from the list and on the command line) and the missing one.
    expected = {"sub__" + n.rsplit(".", 1)[0]: os.path.join(str(feeds_dir), n) for n in FEEDS[1:]}
    expected["rss-parser__giantbomb-podcast"] = giant
    expected["rss-parser__giantbomb-podcast-2"] = giant
    assert summary["input_feeds"] == len(expected) + 1
    assert (summary["feeds"], summary["errors"], summary["workers"]) == (len(expected), 1, 2)
    assert summary["first_errors"] == [missing + ": No such file or directory"]
    assert summary["tasks"] == 4 and summary["mb_per_s"] > 0
    assert len(summary["libraries"]) == 1  # both workers loaded the same library

    tracks = 0
    for name, path in expected.items():
        with open(path, "rb") as f:
            data = f.read()
        doc = talvo.parse_feed(data, "https://feeds.example.org/" + name + ".xml", extended=True)
        lines = (out / (name + ".jsonl")).read_text(encoding="utf-8").splitlines()
        got = [json.loads(line) for line in lines]
        assert got == feed_lines(doc), name
        assert all(line["feedURL"] == "https://feeds.example.org/" + name + ".xml" for line in got)
        # the guid first, the feed's members, then the track's in the document's order
        for line, track in zip(got, doc["tracks"]):
            assert list(line) == ["guid"] + FEED_KEYS + [k for k in track if k != "guid"], name
        tracks += doc["trackCount"]
    assert sorted(p.name for p in out.iterdir()) == sorted([n + ".jsonl" for n in expected] + ["summary.json"])
    assert summary["tracks"] == tracks > 730
    assert summary["bytes_in"] == sum(os.path.getsize(p) for p in expected.values())


def test_against_a_running_scheduler(tmp_path):
    """The multi-machine route on one machine: a scheduler and a worker
    started as separate commands, the script given the scheduler's address."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    address = "tcp://127.0.0.1:%d" % port
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                               "--port", str(port), "--no-dashboard"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address,
                                       "--nworkers", "2", "--nthreads", "1", "--no-dashboard"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        out = tmp_path / "out"
        feeds = [os.path.join(CORPUS, n) for n in FEEDS]
        r = subprocess.run([sys.executable, os.path.join(HERE, "parse_feeds.py"), "--scheduler", address,
                            "--wait-workers", "2", "--batch-feeds", "1", "--out", str(out), *feeds],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=300)
        assert r.returncode == 0, r.stderr
    finally:
        for p in reversed(procs):
            p.terminate()
        for p in procs:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    summary = json.loads((out / "summary.json").read_text())
    assert (summary["feeds"], summary["errors"], summary["workers"], summary["tasks"]) == (5, 0, 2, 5)
    assert summary["scheduler"] == address and summary["threads_per_worker"] is None
    for path in feeds:
        name = os.path.basename(path).rsplit(".", 1)[0]
        lines = (out / (name + ".jsonl")).read_text(encoding="utf-8").splitlines()
        with open(path, "rb") as f:
            assert [json.loads(line) for line in lines] == feed_lines(talvo.parse_feed(f.read(), extended=True))


def test_glob_chooses_the_feeds_of_a_directory(tmp_path):
    """collect_feeds alone: the default patterns, a given one, and files named
    directly, which are taken whatever their names."""
    sys.path.insert(0, HERE)
    try:
        import parse_feeds
    finally:
        sys.path.remove(HERE)
    d = tmp_path / "feeds"
    (d / "deep").mkdir(parents=True)
    for rel in ("a.xml", "b.rss", "c.json", "README", "deep/d.xml", "deep/e.feed"):
        (d / rel).write_text("<rss/>")
    names = lambda feeds: [n for _, n in feeds]
    assert names(parse_feeds.collect_feeds([str(d)], [])) == ["a", "b", "deep__d"]
    assert names(parse_feeds.collect_feeds([str(d)], [], ["*.feed"])) == ["deep__e.feed"]
    assert names(parse_feeds.collect_feeds([str(d / "c.json")], [])) == ["c.json"]
