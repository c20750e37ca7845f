#!/usr/bin/env python3
"""Writes the JSON Schemas of the playlist document, one per flag set.

Every member of the document is one row of MEMBERS below (where it stands,
the flag that brings it, its key and its type, as include/talvo.h states
them). From the rows, playlist-flags-N.schema.json holds the document of
talvo_parse_feed_json_ex with flags N (flags 0: also the document of
talvo_parse_feed_json): every member of the flags N asks for, each required,
nothing else allowed.

  docs/schema/generate.py           rewrite the schema files
  docs/schema/generate.py --check   exit 1 when a file differs from what the
                                    rows give (the test command runs this)
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

EXTENDED = 1
TEXTS = 2
REPORT = 8
# The flag sets the library accepts; tests/schema/check_documents.py asks the
# library which those are and fails when this list says otherwise.
FLAG_SETS = (0, 1, 2, 3, 8, 9, 10, 11)
FLAG_NAMES = {EXTENDED: "TALVO_FEED_EXTENDED", TEXTS: "TALVO_FEED_TEXTS", REPORT: "TALVO_FEED_REPORT"}

INT64 = {"type": "integer", "minimum": -(2**63), "maximum": 2**63 - 1}
UINT64 = {"type": "integer", "minimum": 0, "maximum": 2**64 - 1}
NUMBER31 = {"type": "integer", "minimum": 0, "maximum": 2147483647}
SECONDS = {"type": "number", "minimum": 0}
STRING = {"type": "string"}
STRING_OR_NULL = {"type": ["string", "null"]}
# The extended and text members count an empty value as absent.
NONEMPTY_OR_NULL = {"type": ["string", "null"], "minLength": 1}
# What talvo_validate_feed_url accepts, less its limit on the host's length.
FEED_URL_OR_NULL = {"type": ["string", "null"], "pattern": "^[Hh][Tt][Tt][Pp][Ss]?://[^\\x00-\\x20\\x7F]+$"}
BOOL = {"type": "boolean"}
TRANSCRIPTS = {"type": "array", "items": {"$ref": "#/$defs/transcript"}}

# (object, flag, key, type, description), each object's members in the order
# the library writes them. Objects: "root", and those of OBJECTS: "track"
# (each element of the root's "tracks"), "transcript" (each element of a
# track's "transcripts"). A new flag: its rows, its name in FLAG_NAMES, its
# sets in FLAG_SETS.
MEMBERS = (
    ("root", 0, "name", STRING, "The channel's title, else a name taken from the feed URL, else \"Playlist\"."),
    ("root", 0, "feedURL", STRING, "The feed URL given to the parse, byte for byte (\"\" for none)."),
    ("root", 0, "artworkURL", STRING_OR_NULL, "The channel's image URL, or null."),
    ("root", 0, "trackCount", UINT64, "The number of tracks."),
    ("root", 0, "totalDuration", SECONDS, "The sum of the tracks' positive durations, in seconds."),
    ("root", 0, "tracks", {"type": "array", "items": {"$ref": "#/$defs/track"}}, "The tracks, in feed order."),
    ("root", EXTENDED, "author", STRING, "The first non-empty itunes:author, else \"\"."),
    ("root", EXTENDED, "link", NONEMPTY_OR_NULL, "The first non-empty <link>, or null."),
    ("root", EXTENDED, "newFeedURL", FEED_URL_OR_NULL,
     "The first itunes:new-feed-url that talvo_validate_feed_url accepts, or null."),
    ("root", EXTENDED, "nextPageURL", FEED_URL_OR_NULL,
     "The href of the first atom:link rel=\"next\" that talvo_validate_feed_url accepts, or null."),
    ("root", EXTENDED, "podcastGuid", NONEMPTY_OR_NULL, "The first non-empty podcast:guid, or null."),
    ("root", EXTENDED, "explicit", BOOL, "The last itunes:explicit that reads as a mark; false when none does."),
    ("root", TEXTS, "description", NONEMPTY_OR_NULL,
     "The first non-empty itunes:summary, else <description>, or null; HTML stays HTML."),
    ("root", REPORT, "generator", NONEMPTY_OR_NULL,
     "The first non-empty <generator> of the channel (the program that wrote the feed), or null."),
    ("root", REPORT, "report", {"$ref": "#/$defs/report"},
     "What the text was and why items gave no track; the last member."),
    ("report", REPORT, "root", {"type": "string", "enum": ["rss", "atom", "html", "other", "empty"]},
     "The kind of the first element: rss (rss, rdf:RDF), atom (feed), html (html, head, body), other; "
     "empty when the text holds no element and nothing but whitespace, comments, declarations and "
     "processing instructions."),
    ("report", REPORT, "charset", {"type": "string", "enum": ["utf-8", "windows-1252"]},
     "How texts were read: windows-1252 when the XML declaration names ISO-8859-1 or windows-1252."),
    ("report", REPORT, "itemsSeen", UINT64, "Opening <item> tags: tracksKept plus every drop."),
    ("report", REPORT, "tracksKept", UINT64, "The number of tracks (trackCount)."),
    ("report", REPORT, "dropped", {"$ref": "#/$defs/dropped"}, "The items that gave no track, by reason."),
    ("report", REPORT, "repairedBytes", UINT64,
     "Bytes of ill-formed UTF-8 that the document's values had replaced (U+FFFD in texts, %XX in URLs)."),
    ("dropped", REPORT, "noEnclosure", UINT64, "Items closed without an enclosure tag."),
    ("dropped", REPORT, "noStreamURL", UINT64, "Items with enclosure tags, none with a non-empty url."),
    ("dropped", REPORT, "duplicateStreamURL", UINT64, "Items whose stream URL is that of an earlier track."),
    ("dropped", REPORT, "unclosed", UINT64,
     "Items opened again, or still open at the end, before their closing tag."),
    ("track", 0, "title", STRING, "The cleaned title (from the item, else from the stream URL's file name)."),
    ("track", 0, "artist", STRING, "The item's author or artist, else \"\"."),
    ("track", 0, "duration", SECONDS, "Seconds; 0 when the feed gives no usable duration."),
    ("track", 0, "streamURL", STRING, "The enclosure URL the track plays from."),
    ("track", 0, "artworkURL", STRING_OR_NULL, "The item's own image URL, or null."),
    ("track", 0, "publishTimestamp", INT64, "Publication time in Unix seconds; 0 when unknown."),
    ("track", 0, "byteLength", INT64, "The enclosure's length in bytes; 0 when unknown."),
    ("track", EXTENDED, "guid", NONEMPTY_OR_NULL, "The first non-empty <guid>, or null; never derived."),
    ("track", EXTENDED, "streamType", NONEMPTY_OR_NULL,
     "The type attribute of the enclosure whose url the track took, or null."),
    ("track", EXTENDED, "link", NONEMPTY_OR_NULL, "The first non-empty <link>, or null."),
    ("track", EXTENDED, "season", NUMBER31, "itunes:season, else podcast:season; 0 when neither gives a number."),
    ("track", EXTENDED, "episode", NUMBER31,
     "itunes:episode, else podcast:episode; 0 when neither gives a number."),
    ("track", EXTENDED, "episodeType", {"type": "string", "enum": ["full", "trailer", "bonus"]},
     "The last itunes:episodeType, in lower case; \"full\" for any other value or none."),
    ("track", EXTENDED, "explicit", BOOL, "The item's last itunes:explicit mark, else the channel's, else false."),
    ("track", EXTENDED, "chaptersURL", NONEMPTY_OR_NULL,
     "The url of the first podcast:chapters with a non-empty one, or null."),
    ("track", EXTENDED, "transcripts", TRANSCRIPTS, "Each podcast:transcript with a non-empty url, in order."),
    ("track", TEXTS, "description", NONEMPTY_OR_NULL,
     "The first non-empty content:encoded, else <description>, else itunes:summary, or null; HTML stays HTML."),
    ("transcript", EXTENDED, "url", {"type": "string", "minLength": 1}, "The transcript's url."),
    ("transcript", EXTENDED, "type", NONEMPTY_OR_NULL, "Its type attribute (a MIME type), or null."),
)

# The objects below the root, with their descriptions.
OBJECTS = {"track": "One track: an item with a usable enclosure, the first of its stream URL.",
           "transcript": "One podcast:transcript of a track.",
           "report": "The feed report (TALVO_FEED_REPORT).",
           "dropped": "The items of the feed that gave no track, by reason."}


def flag_text(flags):
    names = [FLAG_NAMES[f] for f in sorted(FLAG_NAMES) if flags & f]
    return " | ".join(names) if names else "0"


def object_schema(scope, flags, description):
    rows = [r for r in MEMBERS if r[0] == scope and (r[1] & flags) == r[1]]
    props = {}
    for _, _, key, typ, desc in rows:
        props[key] = dict(typ, description=desc)
    return {"description": description, "type": "object", "properties": props,
            "required": [r[2] for r in rows], "additionalProperties": False}


def schema(flags):
    out = {"$schema": "https://json-schema.org/draft/2020-12/schema",
           "$id": "urn:talvo:playlist-flags-%d" % flags,
           "title": "talvo playlist document, flags %s" % flag_text(flags)}
    root = object_schema("root", flags,
                         "The document of talvo_parse_feed_json_ex with flags %s%s. Every member is always "
                         "present, in the order listed." % (
                             flag_text(flags), " (and of talvo_parse_feed_json)" if flags == 0 else ""))
    out.update(root)
    # Each object below the root that the flags give members to, by name;
    # members refer to it as {"$ref": "#/$defs/NAME"}.
    out["$defs"] = {scope: object_schema(scope, flags, text) for scope, text in OBJECTS.items()
                    if any(r[0] == scope and (r[1] & flags) == r[1] for r in MEMBERS)}
    return out


def files():
    return {"playlist-flags-%d.schema.json" % f: json.dumps(schema(f), indent=2) + "\n" for f in FLAG_SETS}


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: generate.py [--check]")
    wanted = files()
    stale = []
    for name, text in wanted.items():
        path = os.path.join(HERE, name)
        old = None
        if os.path.exists(path):
            with open(path) as f:
                old = f.read()
        if old == text:
            continue
        if check:
            stale.append(name)
        else:
            with open(path, "w") as f:
                f.write(text)
            print("generate.py: wrote " + name)
    extra = sorted(n for n in os.listdir(HERE) if n.endswith(".schema.json") and n not in wanted)
    if check and (stale or extra):
        for n in stale:
            print("generate.py: %s is not what the member rows give (run docs/schema/generate.py)" % n)
        for n in extra:
            print("generate.py: %s is no flag set of FLAG_SETS" % n)
        sys.exit(1)
    if not check:
        for n in extra:
            os.remove(os.path.join(HERE, n))
            print("generate.py: removed " + n)


if __name__ == "__main__":
    main()
