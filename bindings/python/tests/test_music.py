"""music=True (TALVO_FEED_MUSIC): the members a music player reads, on one
small feed with each element where it counts and where it does not (a
podroll, a live item, an item, a time split), with missing attributes,
letter case and numbers that are not numbers."""

import json

import pytest

import talvo

FEED = (
    b'<rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" '
    b'xmlns:podcast="https://podcastindex.org/namespace/1.0"><channel><title>Band</title>'
    b'<podcast:medium> </podcast:medium><podcast:medium>musicL</podcast:medium>'
    b'<podcast:medium>music</podcast:medium><itunes:block>Yes</itunes:block>'
    b'<podcast:remoteItem feedGuid="g1" itemGuid="i1" feedUrl="https://f.example/1.xml" medium="music"/>'
    b'<podcast:remoteItem FEEDGUID="g2"/><podcast:remoteItem itemGuid="i3"/>'
    b'<podcast:remoteItem feedUrl="https://f.example/4.xml"/>'
    b'<podcast:podroll><podcast:remoteItem feedGuid="in-podroll"/></podcast:podroll>'
    b'<podcast:funding url="https://fund.example/"> Support &amp; thanks </podcast:funding>'
    b'<podcast:funding url="https://fund.example/2"/><podcast:funding>no url</podcast:funding>'
    b'<podcast:person role="Guitar" group="Music" img="https://img.example/p.jpg" '
    b'href="https://p.example/">Ann</podcast:person><podcast:person>Bob</podcast:person>'
    b'<podcast:person role="guest"> </podcast:person>'
    b'<podcast:images srcset="https://img.example/a.jpg 640w, https://img.example/b.jpg 1500W,'
    b'https://img.example/c.jpg"/>'
    b'<podcast:value type="lightning" method="keysend" suggested="0.00000005000">'
    b'<podcast:valueRecipient name="Band" type="node" address="03ae" split="90" fee="false"/>'
    b'<podcast:valueRecipient name="App" split="5" fee="TRUE" customKey="696969" customValue="abc"/>'
    b'<podcast:valueRecipient name="Signed" split="-3"/>'
    b'<podcast:valueTimeSplit startTime="60s" duration="237.5" remotePercentage="95">'
    b'<podcast:remoteItem itemGuid="x" feedGuid="tg"/><podcast:valueRecipient name="in-split"/>'
    b'</podcast:valueTimeSplit>'
    b'<podcast:valueTimeSplit startTime="abc" duration="10"><podcast:remoteItem/></podcast:valueTimeSplit>'
    b'</podcast:value><podcast:value type="second"/>'
    b'<podcast:liveItem status="LIVE" start="2021-09-26T07:30:00.000-0600" end="nonsense">'
    b'<title>Live show</title><guid>live-1</guid>'
    b'<enclosure url="https://live.example/a.m3u8" type="application/x-mpegURL"/>'
    b'<enclosure url="https://live.example/b.mp3" type="audio/mpeg"/><enclosure url=""/>'
    b'<itunes:image href="https://live.example/art.png"/>'
    b'<podcast:person>Live Guest</podcast:person><podcast:remoteItem feedGuid="in-live"/>'
    b'<podcast:images srcset="https://live.example/i.jpg 100w"/>'
    b'<itunes:block>no</itunes:block></podcast:liveItem>'
    b'<podcast:liveItem status="pending"/>'
    b'<item><title>Song</title><podcast:remoteItem feedGuid="in-item"/>'
    b'<podcast:person role="Vocals">Cleo</podcast:person>'
    b'<podcast:images srcset="https://img.example/s.jpg 3000w"/>'
    b'<podcast:soundbite startTime="73.0" duration="60">Chorus</podcast:soundbite>'
    b'<podcast:soundbite startTime="1,5" duration="x"/>'
    b'<podcast:alternateEnclosure type="audio/opus" length="32400000" bitrate="128 kbps" height="" '
    b'lang="en" title="Opus" rel="hq" codecs="opus" default="Yes">'
    b'<podcast:source uri="https://cdn.example/s.opus"/><podcast:source url="https://cdn.example/m.opus"/>'
    b'<podcast:source uri=""/></podcast:alternateEnclosure><podcast:alternateEnclosure/>'
    b'<podcast:value type="lightning" method="keysend"><podcast:valueRecipient name="Only" split="100"/>'
    b'</podcast:value><itunes:block>no</itunes:block>'
    b'<podcast:transcript url="https://t.example/1.vtt" type="text/vtt" language="es" rel="captions"/>'
    b'<enclosure url="https://cdn.example/song.mp3" type="audio/mpeg"/></item>'
    b'<item><title>Two</title><podcast:transcript url="https://t.example/2.srt"/>'
    b'<enclosure url="https://cdn.example/two.mp3"/></item></channel></rss>')

ROOT_MUSIC_KEYS = ["medium", "remoteItems", "liveItems", "value", "persons", "images", "funding",
                   "blocked"]
TRACK_MUSIC_KEYS = ["value", "alternateEnclosures", "persons", "images", "soundbites", "blocked"]


@pytest.fixture(scope="module")
def doc():
    return talvo.parse_feed(FEED, music=True)


@pytest.mark.parametrize("extended,texts,report", [(e, t, r) for e in (False, True)
                                                    for t in (False, True) for r in (False, True)])
def test_music_members_follow_the_other_flags_and_change_nothing_else(extended, texts, report):
    plain = talvo.parse_feed(FEED, extended=extended, texts=texts, report=report)
    got = talvo.parse_feed(FEED, extended=extended, texts=texts, music=True, report=report)
    tail = ["generator", "report"] if report else []
    assert list(got) == [k for k in plain if k not in tail] + ROOT_MUSIC_KEYS + tail
    for t, p in zip(got["tracks"], plain["tracks"]):
        assert list(t) == list(p) + TRACK_MUSIC_KEYS
        for x, y in zip(t.get("transcripts", []), p.get("transcripts", [])):
            assert list(x) == ["url", "type", "language", "rel"] and {"url": x["url"], "type": x["type"]} == y
        assert {k: v for k, v in t.items() if k not in TRACK_MUSIC_KEYS and k != "transcripts"} == \
            {k: v for k, v in p.items() if k != "transcripts"}
    assert {k: v for k, v in got.items() if k not in ROOT_MUSIC_KEYS + ["tracks"]} == \
        {k: v for k, v in plain.items() if k != "tracks"}
    assert json.loads(talvo.parse_feed_json(FEED, extended=extended, texts=texts, music=True,
                                            report=report)) == got


def test_medium_and_blocked(doc):
    assert doc["medium"] == "musicL"  # the first non-empty one, case kept
    assert doc["blocked"] is True
    assert [t["blocked"] for t in doc["tracks"]] == [False, False]


def test_persons_images_funding(doc):
    assert doc["persons"] == [
        {"name": "Ann", "role": "guitar", "group": "music", "img": "https://img.example/p.jpg",
         "href": "https://p.example/"},
        {"name": "Bob", "role": "host", "group": "cast", "img": None, "href": None}]
    assert doc["images"] == [{"url": "https://img.example/a.jpg", "width": 640},
                             {"url": "https://img.example/b.jpg", "width": 1500},
                             {"url": "https://img.example/c.jpg", "width": 0}]
    assert doc["funding"] == [{"url": "https://fund.example/", "title": "Support & thanks"},
                              {"url": "https://fund.example/2", "title": ""}]
    one, two = doc["tracks"]
    assert one["persons"] == [{"name": "Cleo", "role": "vocals", "group": "cast", "img": None,
                               "href": None}]
    assert one["images"] == [{"url": "https://img.example/s.jpg", "width": 3000}]
    assert (two["persons"], two["images"]) == ([], [])


def test_soundbites(doc):
    one, two = doc["tracks"]
    assert one["soundbites"] == [{"startTime": 73.0, "duration": 60.0, "title": "Chorus"},
                                 {"startTime": 0.0, "duration": 0.0, "title": ""}]
    assert all(isinstance(v, float) for s in one["soundbites"] for v in (s["startTime"], s["duration"]))
    assert two["soundbites"] == []


def test_remote_items_are_the_channels_own(doc):
    assert doc["remoteItems"] == [
        {"feedGuid": "g1", "itemGuid": "i1", "feedURL": "https://f.example/1.xml", "medium": "music"},
        {"feedGuid": "g2", "itemGuid": None, "feedURL": None, "medium": None},
        {"feedGuid": "", "itemGuid": None, "feedURL": "https://f.example/4.xml", "medium": None}]


def test_live_items(doc):
    assert doc["liveItems"] == [
        {"status": "live", "start": 1632663000, "end": 0, "title": "Live show", "guid": "live-1",
         "streamURL": "https://live.example/b.mp3", "streamType": "audio/mpeg",
         "artworkURL": "https://live.example/art.png"},
        {"status": "pending", "start": 0, "end": 0, "title": "", "guid": None, "streamURL": "",
         "streamType": None, "artworkURL": None}]
    # Its elements are its own: not the channel's artwork, persons or images.
    assert doc["artworkURL"] is None


def test_transcript_language_and_rel():
    one, two = talvo.parse_feed(FEED, extended=True, music=True)["tracks"]
    assert one["transcripts"] == [{"url": "https://t.example/1.vtt", "type": "text/vtt", "language": "es",
                                   "rel": "captions"}]
    assert two["transcripts"] == [{"url": "https://t.example/2.srt", "type": None, "language": None,
                                   "rel": None}]


def test_value_blocks(doc):
    assert doc["value"] == {
        "type": "lightning", "method": "keysend", "suggested": "0.00000005000",
        "recipients": [
            {"name": "Band", "type": "node", "address": "03ae", "split": 90.0, "fee": False,
             "customKey": None, "customValue": None},
            {"name": "App", "type": "", "address": "", "split": 5.0, "fee": True, "customKey": "696969",
             "customValue": "abc"},
            {"name": "Signed", "type": "", "address": "", "split": 0.0, "fee": False, "customKey": None,
             "customValue": None}],
        "timeSplits": [
            {"startTime": 60.0, "duration": 237.5, "remotePercentage": 95.0,
             "remoteItem": {"feedGuid": "tg", "itemGuid": "x", "feedURL": None, "medium": None}},
            {"startTime": 0.0, "duration": 10.0, "remotePercentage": 100.0,
             "remoteItem": {"feedGuid": "", "itemGuid": None, "feedURL": None, "medium": None}}]}
    one, two = doc["tracks"]
    assert one["value"] == {"type": "lightning", "method": "keysend", "suggested": None,
                            "recipients": [{"name": "Only", "type": "", "address": "", "split": 100.0,
                                            "fee": False, "customKey": None, "customValue": None}],
                            "timeSplits": []}
    assert two["value"] is None  # none of its own: the channel's applies


def test_alternate_enclosures(doc):
    one, two = doc["tracks"]
    assert one["alternateEnclosures"] == [
        {"type": "audio/opus", "length": 32400000, "bitrate": 128.0, "height": 0, "lang": "en",
         "title": "Opus", "rel": "hq", "codecs": "opus", "default": True,
         "sources": ["https://cdn.example/s.opus", "https://cdn.example/m.opus"]},
        {"type": "", "length": 0, "bitrate": 0.0, "height": 0, "lang": None, "title": None, "rel": None,
         "codecs": None, "default": False, "sources": []}]
    assert two["alternateEnclosures"] == []


def test_parse_file_takes_music(tmp_path):
    path = tmp_path / "band.xml"
    path.write_bytes(FEED)
    assert talvo.parse_file(path, music=True) == talvo.parse_feed(FEED, music=True)
