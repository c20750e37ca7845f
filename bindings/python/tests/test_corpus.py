"""Every corpus feed through the package equals the C tool's output, byte for byte."""

import json
import mmap
import subprocess
import sys

import pytest

import talvo
from conftest import REPO, corpus_feeds, tool_path

FEEDS = corpus_feeds() + [REPO / "examples" / "sample-feed.xml"]


def feed_url(path):
    return "https://feeds.example.org/%s/feed.xml" % path.name


def run_tool(*args):
    r = subprocess.run([tool_path(), *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return r.stdout


@pytest.fixture(scope="module")
def generated_feed(tmp_path_factory):
    """A generated 300-item feed (bench/gen_feed.py), beside the real ones."""
    path = tmp_path_factory.mktemp("gen") / "gen-300.xml"
    subprocess.run([sys.executable, str(REPO / "bench" / "gen_feed.py"), "--items", "300",
                    "-o", str(path)], check=True)
    return path


def check_feed(path):
    data = path.read_bytes()
    url = feed_url(path)
    with_url = run_tool("parse", str(path), "--url", url)
    without_url = run_tool("parse", str(path))
    # The tool prints the document and a newline.
    assert (talvo.parse_feed_json(data, url) + "\n").encode("utf-8") == with_url
    assert (talvo.parse_feed_json(data) + "\n").encode("utf-8") == without_url
    doc = talvo.parse_feed(data, url)
    assert doc == json.loads(with_url)
    assert doc["trackCount"] == len(doc["tracks"])
    # The other kinds of input give the same text.
    assert talvo.parse_feed_json(bytearray(data), url) + "\n" == with_url.decode("utf-8")
    assert talvo.parse_feed_json(memoryview(b"\0" + data)[1:], url) + "\n" == with_url.decode("utf-8")
    if data:
        with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
            assert talvo.parse_feed_json(m, url) + "\n" == with_url.decode("utf-8")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = None  # a feed in another character set has no str form that keeps its bytes
    if text is not None:  # a str is refused: it is more often a path than a feed
        with pytest.raises(TypeError, match="parse_file"):
            talvo.parse_feed_json(text, url)
    # Slug discovery on the same bytes agrees with the tool too.
    assert talvo.discover_slugs(data) == json.loads(run_tool("slugs", str(path)))


@pytest.mark.parametrize("path", FEEDS, ids=[p.name for p in FEEDS])
def test_corpus_feed_matches_the_tool(path):
    check_feed(path)


def test_generated_feed_matches_the_tool(generated_feed):
    check_feed(generated_feed)
    assert talvo.parse_feed(generated_feed.read_bytes())["trackCount"] > 250


def test_corpus_is_there():
    # A corpus directory that went missing would make the cases above vanish.
    assert len(FEEDS) > 50
    # The giantbomb feed alone has 730 tracks.
    assert sum(talvo.parse_feed(p.read_bytes())["trackCount"] for p in FEEDS) > 730
