"""examples/dask/feed_tables.py: its two tables on a few feeds, read back with
dask.dataframe and held to the documents the package gives for the same files.

Run by scripts/python-test.sh (pytest; talvo, dask, distributed and pandas
importable)."""

import inspect
import json
import os
import shutil

import dask
import pytest

import talvo

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "corpus")
FEEDS = ["feed-rs__rss_2.0_anchorfm.xml", "feed-rs__rss_2.0_bbc.xml", "rss-parser__giantbomb-podcast.rss"]
HAS_REPORT = "report" in inspect.signature(talvo.parse_feed).parameters

import feed_tables  # noqa: E402  (beside this file)

_NS = (b'<rss xmlns:podcast="https://podcastindex.org/namespace/1.0"><channel><title>%s</title>'
       b'<podcast:medium>%s</podcast:medium>%s</channel></rss>')
_VALUE = (b'<podcast:value type="lightning" method="keysend">'
          b'<podcast:valueRecipient name="Band" type="node" address="03ae" split="100"/></podcast:value>')
# Music feeds: a value block on one item only, and one on the channel only.
MUSIC_FEEDS = {
    "single.xml": _NS % (b"Single", b"music", b'<item><title>A</title>' + _VALUE +
                         b'<enclosure url="https://m.example/a.mp3"/></item>'
                         b'<item><title>B</title><enclosure url="https://m.example/b.mp3"/></item>'),
    "album.xml": _NS % (b"Album", b"musicL", _VALUE + b'<item><title>C</title>'
                        b'<enclosure url="https://m.example/c.mp3"/></item>'),
}
# (medium, hasValue) of each music feed's tracks, in feed order.
MUSIC_ROWS = {"single.xml": [("music", True), ("music", False)], "album.xml": [("musicL", True)]}


@pytest.fixture
def inputs(tmp_path):
    """Feeds, an HTML page, an empty file, a missing path, and one feed named
    twice (the second time through another spelling of its path)."""
    d = tmp_path / "in"
    d.mkdir()
    paths = []
    for name in FEEDS:
        shutil.copy(os.path.join(CORPUS, name), d / name)
        paths.append(str(d / name))
    for name, feed in MUSIC_FEEDS.items():
        (d / name).write_bytes(feed)
        paths.append(str(d / name))
    (d / "error.html").write_text("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>")
    (d / "empty.xml").write_bytes(b"")
    paths += [str(d / "error.html"), str(d / "empty.xml"), str(d / "missing.xml"),
              str(d / "." / FEEDS[0])]
    return paths


def expected(paths):
    """(feed rows by source, tracks by feedKey) from the package directly."""
    feeds, tracks = {}, {}
    for key, p in enumerate(feed_tables.unique_paths(paths)):
        try:
            data = open(p, "rb").read()
        except OSError:
            feeds[p] = {"feedKey": key, "status": "unreadable", "trackCount": 0}
            tracks[key] = []
            continue
        doc = talvo.parse_feed(data, extended=True)
        feeds[p] = {"feedKey": key, "trackCount": doc["trackCount"], "name": doc["name"],
                    "author": doc["author"], "podcastGuid": doc["podcastGuid"]}
        tracks[key] = doc["tracks"]
    return feeds, tracks


def check_tables(out, paths, ext):
    want_feeds, want_tracks = expected(paths)
    feeds, tracks = (t.compute() for t in feed_tables.read_tables(out, ext))
    # One row per input path, the duplicate path read once.
    assert sorted(feeds["source"]) == sorted(want_feeds)
    assert len(os.listdir(os.path.join(out, "feeds"))) > 1  # partitioned
    for _, row in feeds.iterrows():
        want = want_feeds[row["source"]]
        for k, v in want.items():
            got = row[k]
            if ext == "csv":  # CSV does not tell null from the empty string
                v = None if v == "" else v
                got = None if got == "" else got
            assert got == v or (v is None and (got is None or got != got)), (row["source"], k, got, v)
        name = os.path.basename(row["source"])
        if name == "missing.xml":
            assert row["status"] == "unreadable"
        elif HAS_REPORT:
            assert row["status"] == {"error.html": "html", "empty.xml": "empty"}.get(name, "rss"), name
            assert row["tracksKept"] == row["trackCount"]
        else:
            assert row["status"] == "unknown"
    # Every track, in feed order, with every member, under its feed's key.
    assert len(tracks) == sum(len(t) for t in want_tracks.values())
    for key, want in want_tracks.items():
        got = tracks[tracks["feedKey"] == key]
        assert list(got["streamURL"]) == [t["streamURL"] for t in want]
        for col in feed_tables.TRACK_COLUMNS:
            assert col in got.columns
        source = feeds[feeds["feedKey"] == key]["source"].iloc[0]
        music = MUSIC_ROWS.get(os.path.basename(source), [(None, False)] * len(want))
        assert [(m if m != "" and m == m else None, bool(v))
                for m, v in zip(got["medium"], got["hasValue"])] == music, source
        if want:
            first = got.iloc[0]
            assert json.loads(first["transcripts"]) == want[0]["transcripts"]
            assert (first["guid"], first["season"], first["episodeType"]) == (
                want[0]["guid"], want[0]["season"], want[0]["episodeType"])


def test_two_workers_write_both_tables_as_json_lines(tmp_path, inputs):
    out = str(tmp_path / "out")
    assert feed_tables.main(["--workers", "2", "--partitions", "3", "--out", out] + inputs) == 0
    check_tables(out, inputs, "jsonl")


def test_csv_tables_read_back(tmp_path, inputs):
    out = str(tmp_path / "out")
    with dask.config.set(scheduler="synchronous"):
        feeds, tracks = feed_tables.tables(feed_tables.unique_paths(inputs), partitions=2)
        feed_tables.write(feeds, tracks, out, "csv")
    check_tables(out, inputs, "csv")
