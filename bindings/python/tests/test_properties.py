"""Properties over generated inputs (hypothesis; bounded example counts, no database)."""

import json

from hypothesis import HealthCheck, given, settings, strategies as st

import talvo

# Bounded and repeatable in time: no deadline, no example database, and no
# health check that judges generation speed (a loaded CI machine is slow).
PROFILE = settings(max_examples=400, deadline=None, database=None,
                   suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])

# Feed-like material: fragments that open and close the elements the library
# reads, mixed with arbitrary bytes, so that tracks do come out.
FRAGMENTS = [
    b"<rss>", b"<channel>", b"</channel>", b"<item>", b"</item>", b"<title>", b"</title>",
    b"<enclosure url='https://m.example/a.mp3' length='12'/>", b'<enclosure url="https://m.example/b.mp3"/>',
    b"<enclosure url=\"\xff\xfe\"/>", b"<itunes:duration>", b"</itunes:duration>", b"1:02:03", b"99999",
    b"<pubDate>", b"</pubDate>", b"Mon, 15 Jan 2024 10:30:00 +0000", b"<itunes:image href='x'/>",
    b"<author>", b"</author>", b"<![CDATA[", b"]]>", b"<!--", b"-->", b"&amp;", b"&#x1F3A7;", b"&#0;",
    b"<?xml version='1.0' encoding='windows-1252'?>", b"\xe9\xff", b"\0", b"<", b">", b"'", b'"',
]
junk = st.lists(st.one_of(st.sampled_from(FRAGMENTS), st.binary(max_size=12)), max_size=30).map(b"".join)
ENCLOSURES = [b"<enclosure url='https://m.example/a.mp3' length='12'/>",
              b'<enclosure url="https://m.example/%d.mp3"/>', b"<enclosure url=\"\xff\xfe\"/>"]
item = st.tuples(junk, st.sampled_from(ENCLOSURES), st.integers(0, 999), junk).map(
    lambda t: b"<item>" + t[0] + (t[1] % t[2] if b"%d" in t[1] else t[1]) + t[3] + b"</item>")
feedish = st.tuples(junk, st.lists(st.tuples(item, junk), max_size=8), junk).map(
    lambda t: b"<rss><channel>" + t[0] + b"".join(a + b for a, b in t[1]) + t[2])
# Cut anywhere: a feed may end in the middle of anything.
cut = feedish.flatmap(lambda b: st.integers(0, len(b)).map(lambda k: b[:k]))
any_bytes = st.one_of(st.binary(max_size=2000), junk, feedish, feedish, cut)
urls = st.one_of(st.none(), st.text(st.characters(blacklist_characters="\0", blacklist_categories=("Cs",)),
                                    max_size=40))


@PROFILE
@given(any_bytes, urls)
def test_parse_feed_never_raises_and_counts_its_tracks(data, url):
    doc = talvo.parse_feed(data, url)
    assert doc["trackCount"] == len(doc["tracks"])
    assert doc["feedURL"] == ("" if url is None else url)
    assert json.loads(talvo.parse_feed_json(bytearray(data), url)) == doc


EXT_FRAGMENTS = [
    b"<guid>", b"</guid>", b"<link>", b"</link>", b"<itunes:season>", b"</itunes:season>",
    b"<podcast:episode>", b"</podcast:episode>", b"<itunes:episodeType>", b"</itunes:episodeType>",
    b"<itunes:explicit>", b"</itunes:explicit>", b"yes", b"clean", b"trailer", b"-3", b"0042",
    b"<podcast:transcript url='https://t.example/a.vtt' type='text/vtt'/>",
    b"<podcast:chapters url='c.json'/>", b"<description>", b"</description>",
    b"<content:encoded>", b"</content:encoded>", b"<itunes:summary>", b"</itunes:summary>",
    b"<atom:link rel='next' href='https://p.example/2'/>",
]
ext_junk = st.lists(st.sampled_from(EXT_FRAGMENTS + FRAGMENTS), max_size=30).map(b"".join)
ext_feed = st.tuples(any_bytes, st.lists(st.tuples(ext_junk, item), max_size=6)).map(
    lambda t: t[0] + b"".join(a + b for a, b in t[1]))


@PROFILE
@given(ext_feed, urls, st.booleans(), st.booleans())
def test_extended_documents_keep_the_tracks_and_members_of_the_plain_one(data, url, ext, texts):
    plain = talvo.parse_feed(data, url)
    doc = talvo.parse_feed(data, url, extended=ext, texts=texts)
    assert list(doc)[:6] == list(plain)
    assert [t["streamURL"] for t in doc["tracks"]] == [t["streamURL"] for t in plain["tracks"]]
    assert [{k: t[k] for k in list(p)} for t, p in zip(doc["tracks"], plain["tracks"])] == \
        plain["tracks"]
    for t in doc["tracks"]:
        if ext:
            assert t["episodeType"] in ("full", "trailer", "bonus")
            assert 0 <= t["season"] <= 2147483647 and 0 <= t["episode"] <= 2147483647
            assert isinstance(t["explicit"], bool)
            assert all(tr["url"] for tr in t["transcripts"])
        if texts:
            assert t["description"] is None or t["description"] != ""


@PROFILE
@given(st.text(st.characters(blacklist_characters="\0", blacklist_categories=("Cs",)), max_size=80))
def test_clean_title_of_any_text_is_text_without_underscores(raw):
    out = talvo.clean_title(raw)
    assert isinstance(out, str) and "_" not in out


@PROFILE
@given(st.integers(min_value=1, max_value=10 ** 9))
def test_formatted_whole_seconds_read_back(seconds):
    assert talvo.parse_duration(talvo.format_duration(seconds)) == seconds
