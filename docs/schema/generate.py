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
MUSIC = 4
REPORT = 8
# The flag sets the library accepts; tests/schema/check_documents.py asks the
# library which those are and fails when this list says otherwise.
FLAG_SETS = tuple(range(16))
FLAG_NAMES = {EXTENDED: "TALVO_FEED_EXTENDED", TEXTS: "TALVO_FEED_TEXTS", MUSIC: "TALVO_FEED_MUSIC",
              REPORT: "TALVO_FEED_REPORT"}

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
# The music members' numbers: reals read from the text's leading decimal
# number (never negative), unsigned integers up to 2^53, and Unix seconds.
REAL = {"type": "number", "minimum": 0}
UINT53 = {"type": "integer", "minimum": 0, "maximum": 2**53}
NONEMPTY = {"type": "string", "minLength": 1}
# Values the library writes in ASCII lower case (other bytes as written).
LOWER = {"type": "string", "pattern": "^[^A-Z]*$"}
LOWER_NONEMPTY = {"type": "string", "minLength": 1, "pattern": "^[^A-Z]*$"}


def list_of(name):
    """An array of the objects of $defs/name."""
    return {"type": "array", "items": {"$ref": "#/$defs/" + name}}


def object_or_null(name):
    """The object of $defs/name, or null."""
    return {"anyOf": [{"$ref": "#/$defs/" + name}, {"type": "null"}]}


# (object, flag, key, type, description), each object's members in the order
# the library writes them. Objects: "root", and those of OBJECTS: "track"
# (each element of the root's "tracks"), "transcript" (each element of a
# track's "transcripts"), and the objects of the other flags. A row whose
# flag has several bits belongs to the sets that have all of them. A new flag:
# its rows, its name in FLAG_NAMES, its sets in FLAG_SETS.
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
    ("root", MUSIC, "medium", NONEMPTY_OR_NULL,
     "The first non-empty podcast:medium of the channel, as written (case kept: \"musicL\"), or null."),
    ("root", MUSIC, "remoteItems", list_of("remoteItem"),
     "Each podcast:remoteItem that is a child of the channel itself, in order; one with neither "
     "feedGuid nor feedUrl is left out."),
    ("root", MUSIC, "liveItems", list_of("liveItem"), "Each podcast:liveItem of the channel, in order."),
    ("root", MUSIC, "value", object_or_null("value"), "The channel's first podcast:value, or null."),
    ("root", MUSIC, "persons", list_of("person"), "The channel's podcast:person elements, in order."),
    ("root", MUSIC, "images", list_of("image"),
     "The srcset candidates of every podcast:images of the channel, in order."),
    ("root", MUSIC, "funding", list_of("funding"), "Each podcast:funding with a url, in order."),
    ("root", MUSIC, "blocked", BOOL, "The channel's last itunes:block is \"yes\" (any case)."),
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
    ("track", MUSIC, "value", object_or_null("value"),
     "The item's own first podcast:value, or null (the channel's value block applies then)."),
    ("track", MUSIC, "alternateEnclosures", list_of("alternateEnclosure"),
     "Each podcast:alternateEnclosure of the item, in order."),
    ("track", MUSIC, "persons", list_of("person"), "The item's podcast:person elements, in order."),
    ("track", MUSIC, "images", list_of("image"),
     "The srcset candidates of every podcast:images of the item, in order."),
    ("track", MUSIC, "soundbites", list_of("soundbite"), "Each podcast:soundbite of the item, in order."),
    ("track", MUSIC, "blocked", BOOL, "The item's last itunes:block is \"yes\" (any case)."),
    ("transcript", EXTENDED, "url", {"type": "string", "minLength": 1}, "The transcript's url."),
    ("transcript", EXTENDED, "type", NONEMPTY_OR_NULL, "Its type attribute (a MIME type), or null."),
    ("transcript", EXTENDED | MUSIC, "language", NONEMPTY_OR_NULL, "Its language attribute, or null."),
    ("transcript", EXTENDED | MUSIC, "rel", NONEMPTY_OR_NULL,
     "Its rel attribute (\"captions\" for one), or null."),
    ("remoteItem", MUSIC, "feedGuid", STRING, "Its feedGuid attribute, \"\" when absent."),
    ("remoteItem", MUSIC, "itemGuid", NONEMPTY_OR_NULL, "Its itemGuid attribute, or null."),
    ("remoteItem", MUSIC, "feedURL", NONEMPTY_OR_NULL, "Its feedUrl attribute, as written, or null."),
    ("remoteItem", MUSIC, "medium", NONEMPTY_OR_NULL, "Its medium attribute, as written, or null."),
    ("liveItem", MUSIC, "status", LOWER,
     "Its status attribute in ASCII lower case (\"pending\", \"live\", \"ended\"), \"\" when absent."),
    ("liveItem", MUSIC, "start", INT64,
     "Its start attribute in Unix seconds (talvo_parse_rfc2822_date); 0 when absent or refused."),
    ("liveItem", MUSIC, "end", INT64,
     "Its end attribute in Unix seconds (talvo_parse_rfc2822_date); 0 when absent or refused."),
    ("liveItem", MUSIC, "title", STRING, "Its first non-empty <title>, else \"\"."),
    ("liveItem", MUSIC, "guid", NONEMPTY_OR_NULL, "Its first non-empty <guid>, or null."),
    ("liveItem", MUSIC, "streamURL", STRING,
     "The url of its last enclosure with a non-empty one, as written, else \"\"."),
    ("liveItem", MUSIC, "streamType", NONEMPTY_OR_NULL, "The type attribute of that enclosure, or null."),
    ("liveItem", MUSIC, "artworkURL", NONEMPTY_OR_NULL,
     "The href of its first itunes:image with a non-empty one, or null."),
    ("value", MUSIC, "type", STRING, "Its type attribute (\"lightning\" for one), \"\" when absent."),
    ("value", MUSIC, "method", STRING, "Its method attribute (\"keysend\" for one), \"\" when absent."),
    ("value", MUSIC, "suggested", NONEMPTY_OR_NULL, "Its suggested attribute, as written, or null."),
    ("value", MUSIC, "recipients", list_of("recipient"),
     "Each podcast:valueRecipient that is a child of the block, in order."),
    ("value", MUSIC, "timeSplits", list_of("timeSplit"),
     "Each podcast:valueTimeSplit that is a child of the block, in order."),
    ("recipient", MUSIC, "name", STRING, "Its name attribute, \"\" when absent."),
    ("recipient", MUSIC, "type", STRING, "Its type attribute (\"node\" for one), \"\" when absent."),
    ("recipient", MUSIC, "address", STRING, "Its address attribute, \"\" when absent."),
    ("recipient", MUSIC, "split", REAL,
     "Its split attribute's leading decimal number; 0 when it has none."),
    ("recipient", MUSIC, "fee", BOOL, "Its fee attribute is \"true\" or \"yes\" (any case)."),
    ("recipient", MUSIC, "customKey", NONEMPTY_OR_NULL, "Its customKey attribute, or null."),
    ("recipient", MUSIC, "customValue", NONEMPTY_OR_NULL, "Its customValue attribute, or null."),
    ("timeSplit", MUSIC, "startTime", REAL,
     "Its startTime attribute's leading decimal number, in seconds; 0 when it has none."),
    ("timeSplit", MUSIC, "duration", REAL,
     "Its duration attribute's leading decimal number, in seconds; 0 when it has none."),
    ("timeSplit", MUSIC, "remotePercentage", REAL,
     "Its remotePercentage attribute's leading decimal number; 100 when absent or refused."),
    ("timeSplit", MUSIC, "remoteItem", object_or_null("remoteItem"),
     "Its first podcast:remoteItem child (even one with neither guid nor URL), or null."),
    ("person", MUSIC, "name", NONEMPTY, "The element's text; an element with empty text gives no person."),
    ("person", MUSIC, "role", LOWER_NONEMPTY, "Its role attribute in ASCII lower case, \"host\" when absent."),
    ("person", MUSIC, "group", LOWER_NONEMPTY, "Its group attribute in ASCII lower case, \"cast\" when absent."),
    ("person", MUSIC, "img", NONEMPTY_OR_NULL, "Its img attribute, as written, or null."),
    ("person", MUSIC, "href", NONEMPTY_OR_NULL, "Its href attribute, as written, or null."),
    ("image", MUSIC, "url", {"type": "string", "pattern": "^[^\\t\\n\\f\\r ,][^\\t\\n\\f\\r ]*$"},
     "The candidate's URL, as written."),
    ("image", MUSIC, "width", NUMBER31, "The width of its \"NNNw\" descriptor; 0 when it has none."),
    ("funding", MUSIC, "url", NONEMPTY, "Its url attribute, as written."),
    ("funding", MUSIC, "title", STRING, "The element's text, \"\" when empty."),
    ("soundbite", MUSIC, "startTime", REAL,
     "Its startTime attribute's leading decimal number, in seconds; 0 when it has none."),
    ("soundbite", MUSIC, "duration", REAL,
     "Its duration attribute's leading decimal number, in seconds; 0 when it has none."),
    ("soundbite", MUSIC, "title", STRING, "The element's text, \"\" when empty."),
    ("alternateEnclosure", MUSIC, "type", STRING, "Its type attribute (a MIME type), \"\" when absent."),
    ("alternateEnclosure", MUSIC, "length", UINT53, "Its length attribute in bytes; 0 when absent or refused."),
    ("alternateEnclosure", MUSIC, "bitrate", REAL,
     "Its bitrate attribute's leading decimal number; 0 when it has none."),
    ("alternateEnclosure", MUSIC, "height", UINT53, "Its height attribute in pixels; 0 when absent or refused."),
    ("alternateEnclosure", MUSIC, "lang", NONEMPTY_OR_NULL, "Its lang attribute, or null."),
    ("alternateEnclosure", MUSIC, "title", NONEMPTY_OR_NULL, "Its title attribute, or null."),
    ("alternateEnclosure", MUSIC, "rel", NONEMPTY_OR_NULL, "Its rel attribute, or null."),
    ("alternateEnclosure", MUSIC, "codecs", NONEMPTY_OR_NULL, "Its codecs attribute, or null."),
    ("alternateEnclosure", MUSIC, "default", BOOL, "Its default attribute is \"true\" or \"yes\" (any case)."),
    ("alternateEnclosure", MUSIC, "sources", {"type": "array", "items": NONEMPTY},
     "The uri (else url) attribute of each podcast:source child with a non-empty one, in order."),
)

# The objects below the root, with their descriptions.
OBJECTS = {"track": "One track: an item with a usable enclosure, the first of its stream URL.",
           "transcript": "One podcast:transcript of a track.",
           "report": "The feed report (TALVO_FEED_REPORT).",
           "dropped": "The items of the feed that gave no track, by reason.",
           "remoteItem": "One podcast:remoteItem: another feed, or an item of one.",
           "liveItem": "One podcast:liveItem of the channel: a scheduled or running live show.",
           "value": "One podcast:value block (Value-for-Value payments).",
           "recipient": "One podcast:valueRecipient of a value block.",
           "timeSplit": "One podcast:valueTimeSplit of a value block.",
           "person": "One podcast:person with a name (credits).",
           "image": "One candidate of a podcast:images srcset.",
           "funding": "One podcast:funding link.",
           "soundbite": "One podcast:soundbite (a preview) of a track.",
           "alternateEnclosure": "One podcast:alternateEnclosure of a track (another bitrate, format or "
                                 "stream)."}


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
