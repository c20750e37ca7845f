"""Checked by mypy (scripts/python-test.sh), not run: the types a caller sees."""

from typing import List, Literal, Optional, Union, assert_type

import talvo

doc = talvo.parse_feed(b"<rss/>", url="https://feeds.example.org/a/feed.xml")
assert_type(doc, talvo.Document)
assert_type(doc["trackCount"], int)
assert_type(doc["artworkURL"], Optional[str])
track = doc["tracks"][0]
assert_type(track, talvo.Track)
assert_type(track["duration"], float)
assert_type(track["artworkURL"], Optional[str])
assert_type(track["publishTimestamp"], int)
assert_type(talvo.parse_feed_json(memoryview(b"<rss/>")), str)
assert_type(talvo.parse_feed(bytearray(b"<rss/>"))["name"], str)
assert_type(talvo.clean_title("a_b"), str)
assert_type(talvo.clean_title(b"a_b"), bytes)
assert_type(talvo.build_user_feed_url("https://h", "u", "s"), str)
assert_type(talvo.build_user_feed_url(b"https://h", b"u", b"s"), bytes)
assert_type(talvo.parse_date("Mon, 15 Jan 2024 10:30:00 +0000"), Optional[int])
assert_type(talvo.parse_duration("3:44"), float)
assert_type(talvo.format_duration(224), str)
assert_type(talvo.is_valid_feed_url("https://h"), bool)
assert_type(talvo.discover_slugs(b""), List[str])
assert_type(talvo.selftest(), int)
assert_type(talvo.version(), str)
assert_type(talvo.abi_version(), int)

# The extended documents: the type follows extended= and texts=.
ext = talvo.parse_feed(b"<rss/>", extended=True)
assert_type(ext, talvo.ExtendedDocument)
assert_type(ext["author"], str)
assert_type(ext["nextPageURL"], Optional[str])
assert_type(ext["tracks"][0], talvo.ExtendedTrack)
assert_type(ext["tracks"][0]["guid"], Optional[str])
assert_type(ext["tracks"][0]["season"], int)
assert_type(ext["tracks"][0]["transcripts"][0], talvo.Transcript)
assert_type(ext["tracks"][0]["transcripts"][0]["type"], Optional[str])
assert_type(talvo.parse_feed(b"<rss/>", texts=True), talvo.TextsDocument)
assert_type(talvo.parse_feed(b"<rss/>", texts=True)["tracks"][0]["description"], Optional[str])
full = talvo.parse_feed(b"<rss/>", "https://h/f", extended=True, texts=True)
assert_type(full, talvo.FullDocument)
assert_type(full["tracks"][0]["explicit"], bool)
assert_type(full["description"], Optional[str])
assert_type(talvo.parse_feed(b"<rss/>", extended=False), talvo.Document)
flag: bool = bool(len("x"))
assert_type(talvo.parse_feed(b"<rss/>", extended=flag),
            Union[talvo.Document, talvo.ExtendedDocument, talvo.TextsDocument,
                  talvo.FullDocument, talvo.MusicDocument, talvo.ExtendedMusicDocument,
                  talvo.TextsMusicDocument, talvo.FullMusicDocument])
assert_type(talvo.parse_feed_json(b"<rss/>", extended=True, texts=True), str)

# The report: report=True adds it to each of the documents above.
rep = talvo.parse_feed(b"<rss/>", report=True)
assert_type(rep, talvo.ReportDocument)
assert_type(rep["report"]["root"], Literal["rss", "atom", "html", "other", "empty"])
assert_type(rep["report"]["dropped"]["duplicateStreamURL"], int)
assert_type(rep["generator"], Optional[str])
assert_type(talvo.parse_feed(b"<rss/>", extended=True, texts=True, report=True),
            talvo.FullReportDocument)
assert_type(talvo.parse_feed(b"<rss/>", extended=True, report=True)["tracks"][0],
            talvo.ExtendedTrack)
assert_type(talvo.parse_file("feed.xml", report=True), talvo.AnyDocument)

# The music members: music=True with each of the others.
mus = talvo.parse_feed(b"<rss/>", music=True)
assert_type(mus, talvo.MusicDocument)
assert_type(mus["medium"], Optional[str])
assert_type(mus["remoteItems"][0], talvo.RemoteItem)
assert_type(mus["remoteItems"][0]["itemGuid"], Optional[str])
assert_type(mus["liveItems"][0]["start"], int)
assert_type(mus["value"], Optional[talvo.Value])
value = mus["value"]
if value is not None:
    assert_type(value["recipients"][0]["split"], float)
    assert_type(value["recipients"][0]["fee"], bool)
    assert_type(value["timeSplits"][0]["remoteItem"], Optional[talvo.RemoteItem])
assert_type(mus["persons"][0]["role"], str)
assert_type(mus["images"][0]["width"], int)
assert_type(mus["funding"][0]["title"], str)
assert_type(mus["blocked"], bool)
assert_type(mus["tracks"][0], talvo.MusicTrack)
assert_type(mus["tracks"][0]["value"], Optional[talvo.Value])
assert_type(mus["tracks"][0]["alternateEnclosures"][0]["sources"], List[str])
assert_type(mus["tracks"][0]["alternateEnclosures"][0]["length"], int)
assert_type(mus["tracks"][0]["soundbites"][0]["duration"], float)
em = talvo.parse_feed(b"<rss/>", extended=True, music=True)
assert_type(em, talvo.ExtendedMusicDocument)
assert_type(em["tracks"][0]["transcripts"][0], talvo.MusicTranscript)
assert_type(em["tracks"][0]["transcripts"][0]["language"], Optional[str])
assert_type(em["tracks"][0]["guid"], Optional[str])
assert_type(talvo.parse_feed(b"<rss/>", texts=True, music=True)["tracks"][0], talvo.TextsMusicTrack)
assert_type(talvo.parse_feed(b"<rss/>", extended=True, texts=True, music=True)["tracks"][0],
            talvo.FullMusicTrack)
assert_type(talvo.parse_feed(b"<rss/>", music=True, report=True), talvo.MusicReportDocument)
assert_type(talvo.parse_feed(b"<rss/>", extended=True, texts=True, music=True, report=True),
            talvo.FullMusicReportDocument)
assert_type(talvo.parse_feed(b"<rss/>", extended=True, texts=True, music=True, report=True)["report"]
            ["tracksKept"], int)
assert_type(talvo.parse_feed_json(b"<rss/>", music=True), str)
assert_type(talvo.parse_file("feed.xml", music=True), talvo.AnyDocument)
