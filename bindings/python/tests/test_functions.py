"""Each function of the package: results, errors, None cases, argument types."""

import array
import json
import math
import mmap
import subprocess
import sys
import threading

import pytest

import talvo

FEED = (b'<?xml version="1.0" encoding="UTF-8"?><rss><channel><title>Show &amp; Tell</title>'
        b'<itunes:image href="https://a.example/show.jpg"/>'
        b'<item><title>Ep_One [AbCdEfGhIjK]</title><itunes:author>Jo</itunes:author>'
        b'<itunes:image href="https://a.example/ep1.jpg"/>'
        b'<itunes:duration>3:20</itunes:duration><pubDate>Mon, 15 Jan 2024 10:30:00 +0000</pubDate>'
        b'<enclosure url="https://m.example/1.mp3" length="1234"/></item>'
        b'<item><title>Caf\xc3\xa9</title><itunes:duration>30.5</itunes:duration>'
        b'<enclosure url="https://m.example/2.mp3"/></item>'
        b'</channel></rss>')

FEED_DOC = {
    "name": "Show & Tell", "feedURL": "https://f.example/u/show/feed.xml",
    "artworkURL": "https://a.example/show.jpg", "trackCount": 2, "totalDuration": 230.5,
    "tracks": [
        {"title": "Ep One", "artist": "Jo", "duration": 200.0, "streamURL": "https://m.example/1.mp3",
         "artworkURL": "https://a.example/ep1.jpg", "publishTimestamp": 1705314600, "byteLength": 1234},
        {"title": "Caf\u00e9", "artist": "", "duration": 30.5, "streamURL": "https://m.example/2.mp3",
         "artworkURL": "https://a.example/show.jpg", "publishTimestamp": 0, "byteLength": 0},
    ],
}


# --- parse_feed / parse_feed_json --------------------------------------------


def test_parse_feed_document():
    doc = talvo.parse_feed(FEED, "https://f.example/u/show/feed.xml")
    assert doc == FEED_DOC
    assert list(doc) == ["name", "feedURL", "artworkURL", "trackCount", "totalDuration", "tracks"]
    assert list(doc["tracks"][0]) == ["title", "artist", "duration", "streamURL", "artworkURL",
                                      "publishTimestamp", "byteLength"]


def test_parse_feed_json_is_compact_text_of_the_same_document():
    text = talvo.parse_feed_json(FEED, "https://f.example/u/show/feed.xml")
    assert isinstance(text, str)
    assert json.loads(text) == FEED_DOC
    assert text.startswith('{"name":"Show & Tell","feedURL":"https://f.example/u/show/feed.xml",')
    assert not text.endswith("\n") and '"duration":200.0,' in text


EXT_FEED = (b'<rss><channel><title>Show</title><itunes:author>Ann</itunes:author>'
            b'<link>https://show.example/</link><itunes:explicit>yes</itunes:explicit>'
            b'<atom:link rel="next" href="https://f.example/feed.xml?page=2"/>'
            b'<itunes:summary>About the show</itunes:summary>'
            b'<item><title>One</title><guid isPermaLink="false"> ep-1 </guid>'
            b'<itunes:season>2</itunes:season><itunes:episode>07</itunes:episode>'
            b'<itunes:episodeType>Trailer</itunes:episodeType><itunes:explicit>clean</itunes:explicit>'
            b'<podcast:transcript url="https://t.example/1.vtt" type="text/vtt"/>'
            b'<podcast:transcript url="https://t.example/1.srt"/>'
            b'<content:encoded><![CDATA[<p>Notes &amp; links</p>]]></content:encoded>'
            b'<enclosure url="https://m.example/1.mp3" type="audio/mpeg" length="9"/></item>'
            b'<item><enclosure url="https://m.example/2.mp3"/></item></channel></rss>')

TRACK_KEYS = ["title", "artist", "duration", "streamURL", "artworkURL", "publishTimestamp",
              "byteLength"]
TRACK_EXT_KEYS = ["guid", "streamType", "link", "season", "episode", "episodeType", "explicit",
                  "chaptersURL", "transcripts"]
ROOT_KEYS = ["name", "feedURL", "artworkURL", "trackCount", "totalDuration", "tracks"]
ROOT_EXT_KEYS = ["author", "link", "newFeedURL", "nextPageURL", "podcastGuid", "explicit"]


@pytest.mark.parametrize("extended,texts", [(False, False), (True, False), (False, True),
                                            (True, True)])
def test_parse_feed_extended_members_follow_the_flags(extended, texts):
    doc = talvo.parse_feed(EXT_FEED, "https://f.example/feed.xml", extended=extended, texts=texts)
    plain = talvo.parse_feed(EXT_FEED, "https://f.example/feed.xml")
    want_root = ROOT_KEYS + (ROOT_EXT_KEYS if extended else []) + (["description"] if texts else [])
    want_track = TRACK_KEYS + (TRACK_EXT_KEYS if extended else []) + (["description"] if texts else [])
    assert list(doc) == want_root
    assert [list(t) for t in doc["tracks"]] == [want_track, want_track]
    # the 1.0 members are those of the 1.0 document
    assert {k: doc[k] for k in ROOT_KEYS[:5]} == {k: plain[k] for k in ROOT_KEYS[:5]}
    assert [{k: t[k] for k in TRACK_KEYS} for t in doc["tracks"]] == plain["tracks"]
    text = talvo.parse_feed_json(EXT_FEED, "https://f.example/feed.xml", extended=extended,
                                 texts=texts)
    assert json.loads(text) == doc


def test_parse_feed_extended_values():
    doc = talvo.parse_feed(EXT_FEED, extended=True, texts=True)
    assert (doc["author"], doc["link"], doc["newFeedURL"], doc["nextPageURL"],
            doc["podcastGuid"], doc["explicit"], doc["description"]) == (
        "Ann", "https://show.example/", None, "https://f.example/feed.xml?page=2", None, True,
        "About the show")
    one, two = doc["tracks"]
    assert (one["guid"], one["streamType"], one["link"], one["season"], one["episode"],
            one["episodeType"], one["explicit"], one["chaptersURL"]) == (
        "ep-1", "audio/mpeg", None, 2, 7, "trailer", False, None)
    assert one["transcripts"] == [{"url": "https://t.example/1.vtt", "type": "text/vtt"},
                                  {"url": "https://t.example/1.srt", "type": None}]
    assert one["description"] == "<p>Notes &amp; links</p>"
    # nothing of the first item reaches the second; its explicit comes from the channel
    assert (two["guid"], two["streamType"], two["season"], two["episodeType"], two["explicit"],
            two["transcripts"], two["description"]) == (None, None, 0, "full", True, [], None)


def test_parse_feed_extended_arguments_are_keywords_only():
    with pytest.raises(TypeError):
        talvo.parse_feed(EXT_FEED, None, True)


@pytest.mark.parametrize("extended,texts", [(False, False), (True, False), (False, True), (True, True)])
def test_parse_feed_report_is_the_last_member_of_each_document(extended, texts):
    feed = (b'<rss><channel><item><enclosure url="a.mp3"/></item><item><enclosure url="a.mp3"/>'
            b'</item><item><title>no enclosure</title></item><item><enclosure/></item>'
            b'<item><enclosure url="b.mp3"/></channel></rss>')
    doc = talvo.parse_feed(feed, extended=extended, texts=texts, report=True)
    plain = talvo.parse_feed(feed, extended=extended, texts=texts)
    assert list(doc) == list(plain) + ["generator", "report"]
    assert doc["generator"] is None
    assert {k: v for k, v in doc.items() if k not in ("generator", "report")} == plain
    assert doc["report"] == {
        "root": "rss", "charset": "utf-8", "itemsSeen": 5, "tracksKept": 1,
        "dropped": {"noEnclosure": 1, "noStreamURL": 1, "duplicateStreamURL": 1, "unclosed": 1},
        "repairedBytes": 0}
    text = talvo.parse_feed_json(feed, extended=extended, texts=texts, report=True)
    assert json.loads(text) == doc


@pytest.mark.parametrize("data,root", [
    (b"", "empty"), (b"<!DOCTYPE html><html><body>404</body></html>", "html"),
    (b'<feed xmlns="http://www.w3.org/2005/Atom"/>', "atom"), (b"\x1f\x8b\x08\x00garbage", "other"),
    ("<rss/>".encode("utf-16"), "other"), (b'<?xml version="1.0"?><rss/>', "rss")])
def test_parse_feed_report_root(data, root):
    assert talvo.parse_feed(data, report=True)["report"]["root"] == root


def test_parse_file_reads_the_file_and_a_str_is_no_feed(tmp_path):
    path = tmp_path / "feed.xml"
    path.write_bytes(FEED)
    assert talvo.parse_file(path, "https://f.example/u/show/feed.xml") == FEED_DOC
    assert talvo.parse_file(str(path), "https://f.example/u/show/feed.xml") == FEED_DOC
    assert talvo.parse_file(str(path).encode(), report=True)["report"]["tracksKept"] == 2
    with pytest.raises(OSError):
        talvo.parse_file(tmp_path / "missing.xml")
    # a path, or feed text, given as str: refused, the message naming the way out
    for fn in (talvo.parse_feed, talvo.parse_feed_json):
        for arg in (str(path), FEED.decode("utf-8")):
            with pytest.raises(TypeError, match="parse_file"):
                fn(arg)
        with pytest.raises(TypeError, match="parse_file"):
            fn(str(path), extended=True)


def _buffers(data):
    """The same bytes in every accepted form of a feed text (a str is none)."""
    ba = bytearray(data)
    arr = array.array("B", data)
    padded = b"xx" + data + b"yy"
    return {
        "bytes": data,
        "bytearray": ba,
        "memoryview": memoryview(data),
        "memoryview-slice": memoryview(padded)[2:-2],
        "memoryview-noncontiguous": memoryview(bytes(x for b in data for x in (b, 0)))[::2],
        "array": arr,
    }


@pytest.mark.parametrize("kind", list(_buffers(b"")))
def test_parse_feed_accepts_every_buffer_kind(kind):
    data = _buffers(FEED)[kind]
    assert talvo.parse_feed(data, "https://f.example/u/show/feed.xml") == FEED_DOC


@pytest.mark.parametrize("kind", list(_buffers(b"")))
def test_empty_input_of_every_kind_is_an_empty_playlist(kind):
    # Length 0 means "up to the NUL" in C: an empty buffer must not be read past.
    doc = talvo.parse_feed(_buffers(b"")[kind])
    assert doc == {"name": "Playlist", "feedURL": "", "artworkURL": None, "trackCount": 0,
                   "totalDuration": 0.0, "tracks": []}


def test_parse_feed_from_mmap(tmp_path):
    p = tmp_path / "feed.xml"
    p.write_bytes(FEED)
    with open(p, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        assert talvo.parse_feed(m, "https://f.example/u/show/feed.xml") == FEED_DOC


def test_nul_bytes_inside_the_text_are_ordinary():
    # Everything after the NUL is still read: the second item is there.
    data = FEED.replace(b"<item><title>Caf", b"\0<item><title>Caf")
    assert talvo.parse_feed(data)["trackCount"] == 2


@pytest.mark.parametrize("url, name, feed_url", [
    (None, "Playlist", ""),
    ("https://h.example/music/u/worship/feed.xml", "worship", "https://h.example/music/u/worship/feed.xml"),
    ("https://h.example/u/worship/", "u", "https://h.example/u/worship/"),
    ("https://h.example", "Playlist", "https://h.example"),
    ("https://h.example/\u00e9t\u00e9/feed.xml", "\u00e9t\u00e9", "https://h.example/\u00e9t\u00e9/feed.xml"),
])
def test_url_gives_feed_url_and_fallback_name(url, name, feed_url):
    doc = talvo.parse_feed(b"<rss><channel><title></title></channel></rss>", url)
    assert (doc["name"], doc["feedURL"]) == (name, feed_url)


@pytest.mark.parametrize("data, url, error", [
    (None, None, TypeError),
    (42, None, TypeError),
    (FEED, 42, TypeError),
    (FEED, "https://h.example/\0/feed.xml", ValueError),
    (FEED, b"https://h.example/\0", ValueError),
    ("\ud800", None, TypeError),
    ("<rss/>", None, TypeError),
])
def test_parse_feed_refuses_bad_arguments(data, url, error):
    with pytest.raises(error):
        talvo.parse_feed(data, url)
    with pytest.raises(error):
        talvo.parse_feed_json(data, url)


# Run in a child whose address space is capped just above what it uses once the
# input is built, so that the library's own allocations are the ones that fail;
# the frame that raised tells them apart from a MemoryError of Python's.
_EXHAUSTED = r"""
import ctypes, resource, sys, traceback, talvo
kind = sys.argv[1]
data = b"<rss><channel>" + b"".join(
    b'<item><title>Episode %d</title><enclosure url="https://m.example/%d.mp3"/></item>' % (k, k)
    for k in range(100000)) + b"</channel></rss>"
view = memoryview(data)
title = b"Episode_" * 1000000
listing = bytearray(b"".join(b'<a href="./slug-number-%d/">' % k for k in range(300000)))
calls = {
    "parse_feed": lambda: talvo.parse_feed_json(data),
    "parse_feed_extended": lambda: talvo.parse_feed_json(view, extended=True),
    "clean_title": lambda: talvo.clean_title(title),
    "discover_slugs": lambda: talvo.discover_slugs(listing),
}
call = calls[kind]
ctypes.CDLL(None).malloc_trim(0)  # what building the input freed is not there to reuse
with open("/proc/self/statm") as f:
    pages = int(f.read().split()[0])
limit = pages * resource.getpagesize() + (1 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
try:
    call()
    print("no error")
except MemoryError as e:
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    print(type(e).__name__, traceback.extract_tb(e.__traceback__)[-1].name, repr(talvo._last_error()))
"""


@pytest.mark.parametrize("kind", ["parse_feed", "parse_feed_extended", "clean_title", "discover_slugs"])
def test_exhausted_memory_raises_memory_error(kind):
    r = subprocess.run([sys.executable, "-c", _EXHAUSTED, kind], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert r.returncode == 0, r.stderr
    # None of these says "out of memory" in the last error (the feed and slug
    # functions clear it, clean_title does not touch it).
    assert r.stdout.strip() == "MemoryError _take ''"


# --- durations ---------------------------------------------------------------


@pytest.mark.parametrize("text, seconds", [
    ("224", 224.0), ("3:44", 224.0), ("1:02:03", 3723.0), ("1.5", 1.5), ("0:30.5", 30.5),
    ("", 0.0), ("   ", 0.0), ("abc", 0.0), ("-5", 0.0), ("1:-5", 0.0),
    (b"1:00", 60.0), (b"\xff", 0.0),
])
def test_parse_duration(text, seconds):
    assert talvo.parse_duration(text) == seconds


def test_parse_duration_may_overflow_to_infinity():
    assert math.isinf(talvo.parse_duration("1" + "0" * 306 + ":00:00"))


@pytest.mark.parametrize("seconds, text", [
    (0, "0:00"), (59.9, "0:59"), (60, "1:00"), (224, "3:44"), (3599.99, "59:59"), (3600, "1:00:00"),
    (360000, "100:00:00"), (-1, "0:00"), (float("nan"), "0:00"), (float("inf"), "0:00"),
    (float("-inf"), "0:00"), (2.0 ** 63, "2562047788015215:30:07"), (1e300, "2562047788015215:30:07"),
])
def test_format_duration(seconds, text):
    assert talvo.format_duration(seconds) == text


@pytest.mark.parametrize("bad", [None, "12", b"12"])
def test_format_duration_wants_a_number(bad):
    with pytest.raises(TypeError):
        talvo.format_duration(bad)


# --- dates -------------------------------------------------------------------


@pytest.mark.parametrize("text, ts", [
    ("Mon, 15 Jan 2024 10:30:00 +0000", 1705314600),
    ("Mon, 15 Jan 2024 10:30:00 EST", 1705332600),
    ("15 Jan 2024 10:30 GMT", 1705314600),
    ("2024-01-15T10:30:00+02:00", 1705307400),
    ("1969-12-31T23:59:59Z", -1),
    (b"Mon, 15 Jan 2024 10:30:00 +0000", 1705314600),
    # None wherever the C function gives 0, the epoch itself included.
    ("1970-01-01T00:00:00Z", None),
    ("", None), ("yesterday", None), ("Mon, 32 Jan 2024 10:30:00 +0000", None),
])
def test_parse_date(text, ts):
    assert talvo.parse_date(text) == ts


# --- titles ------------------------------------------------------------------


@pytest.mark.parametrize("raw, clean", [
    ("Song_One [AbCdEfGhIjK]", "Song One"),
    ("  a \t\n b  ", "a b"),
    ("_a__b_", "a b"),
    ("Caf\u00e9_No [abc]", "Caf\u00e9 No [abc]"),
    ("a [AbCdEfGhIjK] [AbCdEfGhIjK]", "a [AbCdEfGhIjK]"),
    ("", ""),
    (b"a_\xff", b"a \xff"),
    (b"  x_y  ", b"x y"),
])
def test_clean_title(raw, clean):
    out = talvo.clean_title(raw)
    assert out == clean and type(out) is type(raw)


@pytest.mark.parametrize("bad, error", [(None, TypeError), (3, TypeError), ("a\0b", ValueError)])
def test_clean_title_refuses(bad, error):
    with pytest.raises(error):
        talvo.clean_title(bad)


# --- locations ---------------------------------------------------------------


@pytest.mark.parametrize("url, ok", [
    ("http://h", True), ("HTTPS://h.example/feed.xml", True), (b"https://h.example/\xc3\xa9", True),
    ("ftp://h.example/", False), ("http://", False), ("https://h.example/a b", False),
    (b"https://h.example/\x7f", False), ("https://" + "h" * 256, False), ("", False),
])
def test_is_valid_feed_url(url, ok):
    assert talvo.is_valid_feed_url(url) is ok


def test_build_user_feed_url():
    assert talvo.build_user_feed_url("https://h.example/base///", "u1", "rock") == \
        "https://h.example/base/u1/rock/feed.xml"
    assert talvo.build_user_feed_url(b"https://h.example", b"u\xc3\xa9", b"all") == \
        b"https://h.example/u\xc3\xa9/all/feed.xml"


@pytest.mark.parametrize("args, message", [
    (("ftp://h.example", "u", "s"), "invalid base_url"),
    (("ftp://h.example", "..", "a/b"), "invalid base_url"),
    (("https://h.example", "", "s"), "invalid user_id"),
    (("https://h.example", "..", "s"), "invalid user_id"),
    (("https://h.example", "u#1", "s"), "invalid user_id"),
    (("https://h.example", "u", "."), "invalid slug"),
    (("https://h.example", "u", "a/b"), "invalid slug"),
    (("https://h.example", "u", "a%20b"), "invalid slug"),
])
def test_build_user_feed_url_errors(args, message):
    with pytest.raises(ValueError) as e:
        talvo.build_user_feed_url(*args)
    assert str(e.value) == message
    # The next success is not disturbed by the stored message.
    assert talvo.build_user_feed_url("https://h.example", "u", "s") == "https://h.example/u/s/feed.xml"


@pytest.mark.parametrize("args, error", [
    (("https://h.example", b"u", "s"), TypeError),
    ((None, "u", "s"), TypeError),
    (("https://h.example", "u", "s\0"), ValueError),
])
def test_build_user_feed_url_refuses_arguments(args, error):
    with pytest.raises(error):
        talvo.build_user_feed_url(*args)


LISTING = (b'<a href="./rock/"> <a href="./Video/"> <a HREF=\'./All/\'> <a href="./jazz/">'
           b' <a href="./rock/"> <a href="./caf\xe9/"> <a href="./../"> <a href="./d\xc3\xbcb/">')


@pytest.mark.parametrize("html", [LISTING, bytearray(LISTING), memoryview(b"??" + LISTING)[2:]])
def test_discover_slugs(html):
    assert talvo.discover_slugs(html) == ["All", "rock", "jazz", "d\u00fcb"]


@pytest.mark.parametrize("html", ["", b"", bytearray(), "<html>no links</html>"])
def test_discover_slugs_empty(html):
    assert talvo.discover_slugs(html) == []


def test_discover_slugs_refuses_none():
    with pytest.raises(TypeError):
        talvo.discover_slugs(None)


# --- frame -------------------------------------------------------------------


def test_frame():
    assert talvo.version() == "1.0.0"
    assert talvo.abi_version() == 1 == talvo.ABI_VERSION
    assert talvo.selftest() == 0


# --- threads -----------------------------------------------------------------


def test_threads_parse_concurrently_with_their_own_errors():
    """Each thread sees its own error text, and parses match the single-threaded result."""
    expected = talvo.parse_feed_json(FEED, "https://f.example/u/show/feed.xml")
    bad = [("ftp://x", "u", "s", "invalid base_url"), ("https://x", "..", "s", "invalid user_id"),
           ("https://x", "u", "..", "invalid slug")]
    failures = []

    def work(k):
        base, user, slug, message = bad[k % 3]
        for _ in range(300):
            try:
                talvo.build_user_feed_url(base, user, slug)
                failures.append("no error in thread %d" % k)
            except ValueError as e:
                if str(e) != message:
                    failures.append("thread %d: %r, expected %r" % (k, str(e), message))
            if talvo.parse_feed_json(FEED, "https://f.example/u/show/feed.xml") != expected:
                failures.append("thread %d: different document" % k)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
