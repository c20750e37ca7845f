/*
 * talvo.h - public interface of libhalvren-cadencia-feed-rss-parser.so
 *
 * A podcast RSS feed goes in as text, one compact JSON playlist document comes
 * out. Around that: feed URL checks, per-user feed URLs, playlist slugs found in
 * a directory listing, durations, publication dates and title cleaning.
 *
 * General rules, true of every function below:
 *
 *  - The library performs no I/O, keeps no state between calls and takes no
 *    lock. Every function may be called on any thread at any time.
 *  - Inputs are read, never modified and never retained.
 *  - Every returned `char *` is a new NUL-terminated string owned by the caller,
 *    to be released with talvo_free(). The two `const char *` results
 *    (talvo_version, talvo_last_error) are never released.
 *  - Null arguments are accepted everywhere and handled as documented.
 *  - Each thread has its own "last error" text (see talvo_last_error). Only
 *    talvo_build_user_feed_url, talvo_discover_slugs_json,
 *    talvo_parse_feed_json and talvo_parse_feed_json_ex write it; a null
 *    result is the sign of failure, the text only says why.
 *
 * The thirteen functions of the 1.0 interface carry the symbol version
 * TALVO_1.0; talvo_parse_feed_json_ex, added in 1.1, carries TALVO_1.1;
 * talvo_info, added in 1.2, carries TALVO_1.2.
 * talvo_version() and talvo_abi_version() still return "1.0.0" and 1: the 1.0
 * contract holds unchanged. Test for the addition with
 * TALVO_HAS_PARSE_FEED_JSON_EX.
 */
#ifndef TALVO_H
#define TALVO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TALVO_API __attribute__((visibility("default")))
#else
#define TALVO_API
#endif

/* MARK: - Frame */

/** Library version: the constant text "1.0.0", the same pointer on every
 *  call. Never null; do not free. Does not touch the last error. */
TALVO_API const char *talvo_version(void);

/** ABI number: 1. Does not touch the last error. */
TALVO_API int talvo_abi_version(void);

/** The calling thread's last error: a NUL-terminated text of at most 255 bytes,
 *  the empty string until a message is stored on this thread. Never null; the
 *  pointer stays valid until the thread ends; do not write through it or free
 *  it. Messages: "invalid base_url", "invalid user_id", "invalid slug",
 *  "out of memory", "null html", "null xml", "invalid flags". */
TALVO_API const char *talvo_last_error(void);

/** Releases a string returned by this library. NULL is accepted and does
 *  nothing. Does not touch the last error. */
TALVO_API void talvo_free(void *ptr);

/* MARK: - Feed */

/** Turns RSS feed text into the playlist document, a compact JSON object:
 *  {"name":..,"feedURL":..,"artworkURL":..|null,"trackCount":N,
 *   "totalDuration":S,"tracks":[{"title":..,"artist":..,"duration":S,
 *   "streamURL":..,"artworkURL":..|null,"publishTimestamp":T,
 *   "byteLength":B},...]}
 *
 *  xml      feed text; NULL is refused (last error "null xml", result NULL).
 *  xml_len  bytes to read; 0 means xml is NUL-terminated. Exactly xml_len
 *           bytes are read; NUL bytes among them are ordinary.
 *  feed_url the URL the feed came from, may be NULL; copied into "feedURL"
 *           and used for the playlist name when the channel has no title.
 *
 *  The elements of a podcast:liveItem (a live show written beside the
 *  items) belong to it and are never read as the channel's or a track's: a
 *  live item opened inside <channel> while no <item> is open lasts until its
 *  closing tag or the next opening <item>, whichever comes first; a
 *  self-closing one has no content and changes nothing; opened inside an
 *  item it is no live item. Its name matches as every other (in
 *  full, ASCII case ignored, the prefix "podcast:" part of it).
 *
 *  Malformed markup is never an error. Returns a new string (free with
 *  talvo_free), or NULL when memory ran out at any point of the call, in
 *  which case the last error is empty: never a document that lacks part of
 *  the feed. Every call past the NULL check clears the last error. */
TALVO_API char *talvo_parse_feed_json(const char *xml, size_t xml_len, const char *feed_url);

/* Defined when talvo_parse_feed_json_ex and its flags are declared (1.1). */
#define TALVO_HAS_PARSE_FEED_JSON_EX 1

/** Flag of talvo_parse_feed_json_ex: identity and player members. */
#define TALVO_FEED_EXTENDED 1u
/** Flag of talvo_parse_feed_json_ex: the descriptions (large, so opt-in). */
#define TALVO_FEED_TEXTS 2u
/** Flag of talvo_parse_feed_json_ex (1.2): the members a music player reads
 *  from podcast-namespace feeds (medium, remote items, live items, value
 *  blocks, alternate enclosures, persons, images, soundbites). A library
 *  before 1.2 answers it with NULL and "invalid flags". */
#define TALVO_FEED_MUSIC 4u
/** Flag of talvo_parse_feed_json_ex (1.2): the root member "report", what
 *  the text was and why items gave no track. A library before 1.2 answers it
 *  with NULL and "invalid flags". */
#define TALVO_FEED_REPORT 8u

/** The playlist document of talvo_parse_feed_json, with more members on
 *  request (added in 1.1, symbol version TALVO_1.1). Same tracks, same
 *  arguments, same last-error rules as talvo_parse_feed_json; flags 0 gives
 *  its document byte for byte. Any flag bit other than the four below
 *  (every value from 16 on): NULL with the last error "invalid flags" (a
 *  NULL xml is refused first, with "null xml").
 *
 *  The 1.0 members come first, in their order; each member below follows
 *  them, in the order listed, and is always present when its flag is set.
 *  Element names match as those of the 1.0 rules (in full, ASCII case
 *  ignored, the prefix part of the name); values are decoded and trimmed;
 *  URLs are not resolved; an empty value counts as absent.
 *
 *  TALVO_FEED_EXTENDED, root (read inside <channel> while no <item> is open):
 *    "author"       string: first non-empty itunes:author, else ""
 *    "link"         string|null: first non-empty <link>
 *    "newFeedURL"   string|null: first itunes:new-feed-url that
 *                   talvo_validate_feed_url accepts
 *    "nextPageURL"  string|null: href of the first atom:link whose rel is
 *                   "next" (ASCII case ignored) that talvo_validate_feed_url
 *                   accepts
 *    "podcastGuid"  string|null: first non-empty podcast:guid
 *    "explicit"     bool: the last itunes:explicit that reads as a mark:
 *                   "true", "yes", "explicit" true; "false", "no", "clean"
 *                   false (ASCII case ignored); none: false
 *  TALVO_FEED_EXTENDED, each track (read inside its <item>):
 *    "guid"         string|null: first non-empty <guid>; never derived from
 *                   anything else
 *    "streamType"   string|null: the type attribute of the enclosure whose
 *                   url the track took (the last enclosure with a non-empty
 *                   url)
 *    "link"         string|null: first non-empty <link>
 *    "season"       unsigned: itunes:season when it gives a positive number,
 *                   else podcast:season; 0 when neither does. Of each name
 *                   the last element counts, even when it reads 0. A number
 *                   is the whole trimmed, decoded text in ASCII digits only
 *                   (leading zeros allowed) with a value of 1 to 2147483647;
 *                   any other text (0, a sign, inner space, a fraction,
 *                   empty, larger) reads 0.
 *    "episode"      unsigned: the same with itunes:episode, podcast:episode
 *    "episodeType"  string: the last itunes:episodeType: "full", "trailer" or
 *                   "bonus" (ASCII case ignored, written in lower case); any
 *                   other value, or none: "full"
 *    "explicit"     bool: the item's last itunes:explicit that reads as a
 *                   mark, else the channel's mark as known when the item
 *                   closes, else false
 *    "chaptersURL"  string|null: url of the first podcast:chapters with a
 *                   non-empty one
 *    "transcripts"  array of {"url":string,"type":string|null}: each
 *                   podcast:transcript with a non-empty url, in order
 *  TALVO_FEED_TEXTS, root then each track, after the members above:
 *    "description"  string|null. Root: first non-empty itunes:summary, else
 *                   first non-empty <description>. Track: first non-empty
 *                   content:encoded, else <description>, else itunes:summary.
 *                   The decoded text as the feed gives it (HTML stays
 *                   HTML); the contents of a CDATA section are taken as
 *                   written, their character references not decoded
 *                   ("<![CDATA[&lt;b&gt;]]>" gives "&lt;b&gt;"), while the
 *                   text around the section is decoded. Every other member,
 *                   the titles included, decodes CDATA contents as text.
 *  TALVO_FEED_MUSIC, root (read as the TALVO_FEED_EXTENDED root members,
 *  outside every item and live item), after the members above:
 *    "medium"       string|null: first non-empty podcast:medium, as written
 *                   ("musicL" keeps its case)
 *    "remoteItems"  array of RemoteItem: each podcast:remoteItem of the
 *                   channel inside none of its podcast:podroll,
 *                   podcast:value (time splits included), podcast:person
 *                   and podcast:funding elements, in order, except one with
 *                   neither feedGuid nor feedUrl
 *    "liveItems"    array of {"status":string,"start":int,"end":int,
 *                   "title":string,"guid":string|null,"streamURL":string,
 *                   "streamType":string|null,"artworkURL":string|null}: each
 *                   podcast:liveItem of the channel, in order (a self-
 *                   closing one with its attributes only). status: the
 *                   attribute in ASCII lower case, "" when absent; start,
 *                   end: the attributes as talvo_parse_rfc2822_date reads
 *                   them, 0 when absent or refused; title, guid: its first
 *                   non-empty <title> ("" none), <guid>; streamURL,
 *                   streamType: url and type of its last enclosure with a
 *                   non-empty url ("" and null none); artworkURL: href of
 *                   its first itunes:image with a non-empty one
 *    "value"        Value|null: the channel's first podcast:value
 *    "persons"      array of Person: the channel's podcast:person elements
 *    "images"       array of Image: the candidates of the srcset of each
 *                   podcast:images of the channel, in order
 *    "funding"      array of {"url":string,"title":string}: each
 *                   podcast:funding with a non-empty url, its text the title
 *                   ("" when empty)
 *    "blocked"      bool: the last itunes:block reads "yes" (ASCII case
 *                   ignored); none: false
 *  TALVO_FEED_MUSIC, each track (read inside its <item>), after the members
 *  above:
 *    "value"        Value|null: the item's first podcast:value; null when the
 *                   item has none, and then the channel's "value" applies to
 *                   the track
 *    "alternateEnclosures" array of {"type":string,"length":uint,
 *                   "bitrate":real,"height":uint,"lang":string|null,
 *                   "title":string|null,"rel":string|null,
 *                   "codecs":string|null,"default":bool,"sources":[string]}:
 *                   each podcast:alternateEnclosure, in order, from its
 *                   attributes (type "" when absent); "default" true for
 *                   "true" or "yes" (ASCII case ignored); sources: the uri of
 *                   each podcast:source directly inside it, else its url (a
 *                   common mistake of feeds), the non-empty ones in order
 *    "persons"      array of Person: the item's podcast:person elements
 *    "images"       array of Image: from the item's podcast:images
 *    "soundbites"   array of {"startTime":real,"duration":real,
 *                   "title":string}: each podcast:soundbite, its text the
 *                   title ("" when empty)
 *    "blocked"      bool: as the root's, of the item's itunes:block
 *  TALVO_FEED_MUSIC, the objects (attribute names matched in full, ASCII case
 *  ignored; a value "" or null when its attribute is absent or empty, as
 *  the member says):
 *    RemoteItem     {"feedGuid":string,"itemGuid":string|null,
 *                   "feedURL":string|null,"medium":string|null}: attributes
 *                   feedGuid, itemGuid, feedUrl, medium
 *    Value          {"type":string,"method":string,"suggested":string|null,
 *                   "recipients":[Recipient],"timeSplits":[TimeSplit]}:
 *                   attributes type, method, suggested (as written); each
 *                   podcast:valueRecipient and podcast:valueTimeSplit
 *                   directly inside the block, in order (a recipient inside a
 *                   time split is none of the block's)
 *    Recipient      {"name":string,"type":string,"address":string,
 *                   "split":real,"fee":bool,"customKey":string|null,
 *                   "customValue":string|null}; fee as "default" above
 *    TimeSplit      {"startTime":real,"duration":real,
 *                   "remotePercentage":real,"remoteItem":RemoteItem|null}:
 *                   remotePercentage 100 when absent or refused; remoteItem
 *                   its first podcast:remoteItem (kept even without a guid
 *                   or URL)
 *    Person         {"name":string,"role":string,"group":string,
 *                   "img":string|null,"href":string|null}: name the text (an
 *                   element with none is left out), role and group the
 *                   attributes in ASCII lower case, "host" and "cast" when
 *                   absent
 *    Image          {"url":string,"width":uint}: per candidate of the srcset,
 *                   read as HTML reads it, simplified: ASCII whitespace and
 *                   commas are passed over, the URL runs to the next ASCII
 *                   whitespace (commas that end it are dropped and end the
 *                   candidate), else the descriptors run to the next comma;
 *                   width from the first descriptor of ASCII digits then 'w'
 *                   or 'W' with a value of 1 to 2147483647, else 0
 *    A real is the trimmed, decoded text's ASCII decimal number (digits,
 *    digits '.' digits, either side of the point may be empty but not both;
 *    no sign, no exponent), optionally followed by ASCII whitespace and a
 *    unit of ASCII letters ("128 kbps", "60s"), and nothing else: any other
 *    text, or none, reads 0, as does a number too large for a double. A
 *    uint reads the same without a fraction, a value of up to 2^53 (larger:
 *    0). A real is written as a JSON number with a fraction part or an
 *    exponent ("60.0", "1e-7").
 *  TALVO_FEED_MUSIC with TALVO_FEED_EXTENDED: each transcript object also
 *  holds "language" and "rel" (string|null, its attributes of those names),
 *  after "type"; without TALVO_FEED_MUSIC the transcripts stay as above.
 *  TALVO_FEED_REPORT, root (tracks unchanged): "generator", read as the
 *  TALVO_FEED_EXTENDED root members are, then "report", the last member:
 *    "generator"    string|null: first non-empty <generator> (the program
 *                   that wrote the feed)
 *    "report"       {"root":R,"charset":C,"itemsSeen":N,"tracksKept":N,
 *                    "dropped":{"noEnclosure":N,"noStreamURL":N,
 *                    "duplicateStreamURL":N,"unclosed":N},
 *                    "repairedBytes":N}, the numbers unsigned:
 *      "root"       the first element: the first tag that is not a closing
 *                   tag (comments, CDATA sections, declarations and
 *                   processing instructions passed over), its name up to the
 *                   first ASCII whitespace, '/' or '>' matched as element
 *                   names are. "rss": rss or rdf:RDF; "atom": feed;
 *                   "html": html, head or body; "other": any other name, or
 *                   no element but character data, a CDATA section or a
 *                   closing tag (bytes of a gzip file, UTF-16 or UTF-32 text,
 *                   a stray '<' in plain text); "empty": no element and
 *                   nothing but ASCII whitespace, comments, declarations and
 *                   processing instructions (an empty text included).
 *      "charset"    how texts were read: "windows-1252" when the XML
 *                   declaration names ISO-8859-1 or windows-1252 (under
 *                   their usual labels), else "utf-8".
 *      "itemsSeen"  opening <item> tags (each starts an item). Every item
 *                   seen is a track or counts in exactly one of "dropped":
 *                   itemsSeen = tracksKept + the four drops.
 *      "tracksKept" "trackCount".
 *      "dropped"    items that gave no track, by reason: "noEnclosure"
 *                   closed without any enclosure tag; "noStreamURL" closed
 *                   with enclosure tags, none with a non-empty url;
 *                   "duplicateStreamURL" their stream URL (as written in the
 *                   document) is that of an earlier track; "unclosed" opened
 *                   again, or still open at the end of the text, before
 *                   their closing </item>.
 *      "repairedBytes" bytes of ill-formed UTF-8 that the document's string
 *                   values had replaced (the bytes of each maximal
 *                   ill-formed subpart: one U+FFFD in a text, %XX each in a
 *                   URL). Counted once per value the document holds, of the
 *                   kept tracks and the channel; the channel's artwork once,
 *                   however many tracks fall back to it; values of the
 *                   feed_url argument (and a name taken from it) not at all;
 *                   values of dropped items, texts read as windows-1252 and
 *                   texts cut at a NUL byte repair nothing. */
TALVO_API char *talvo_parse_feed_json_ex(const char *xml, size_t xml_len, const char *feed_url,
                                         unsigned int flags);

/* MARK: - Titles */

/** Cleans a raw title: trims ASCII whitespace, removes one trailing bracketed
 *  11-character identifier ("Song_One [AbCdEfGhIjK]") of letters, digits, '-'
 *  and '_' that holds a digit, '-' or '_' or mixes upper- and lower-case
 *  letters after its first (an eleven-letter word such as "[Rebroadcast]"
 *  stays), turns underscores into spaces and collapses runs of spaces, tabs,
 *  CR and LF into one space.
 *  NULL gives the empty string. Returns a new string (free with talvo_free),
 *  or NULL only when memory is exhausted. Does not touch the last error. */
TALVO_API char *talvo_clean_title(const char *raw);

/* MARK: - Durations */

/** Parses "SS", "MM:SS" or "HH:MM:SS" (fields may be fractional) into seconds.
 *  Returns 0.0 for NULL, blank or unparseable text and for negative or
 *  non-finite fields; may return +infinity when finite fields overflow when
 *  weighted. Does not touch the last error. */
TALVO_API double talvo_parse_duration(const char *str);

/** Writes whole seconds as "M:SS" (under an hour) or "H:MM:SS" into buf,
 *  NUL-terminated, at most buf_len bytes. Non-finite or non-positive values
 *  write "0:00"; values of 2^63 seconds or more are written saturated at
 *  INT64_MAX seconds. Returns the number of characters written without the
 *  NUL, or -1 when buf is NULL, buf_len is 0 or the text did not fit (buf then
 *  holds a NUL-terminated prefix). Does not touch the last error. */
TALVO_API int talvo_format_duration(double seconds, char *buf, size_t buf_len);

/* MARK: - Dates */

/** Parses an RFC 2822 date ("Mon, 15 Jan 2024 10:30:00 +0000", seconds
 *  optional, numeric zones and the named US/UT/GMT zones honoured) or an
 *  ISO-8601 time ("2024-01-15T10:30:00+02:00") into Unix seconds. Returns 0
 *  for NULL, blank or unparseable text (and for 1970-01-01T00:00:00Z itself).
 *  Does not touch the last error. */
TALVO_API int64_t talvo_parse_rfc2822_date(const char *str);

/* MARK: - URLs and slugs */

/** Checks a feed URL: "http://" or "https://" (any letter case), a host part
 *  of 1 to 255 bytes, and no byte <= 0x20 or 0x7F anywhere. Returns 0 when
 *  accepted, -1 otherwise (NULL included). Does not touch the last error. */
TALVO_API int talvo_validate_feed_url(const char *url);

/** Builds "<base_url without trailing slashes>/<user_id>/<slug>/feed.xml".
 *  base_url must pass talvo_validate_feed_url; user_id and slug must be
 *  non-empty, not "." or "..", and free of control bytes, space, '#', '%',
 *  '/', '?', '\\' and DEL. Returns a new string (free with talvo_free) and
 *  clears the last error, or NULL with the last error set to the first
 *  failing check: "invalid base_url", "invalid user_id", "invalid slug",
 *  "out of memory". */
TALVO_API char *talvo_build_user_feed_url(const char *base_url, const char *user_id,
                                          const char *slug);

/** Finds the playlist slugs of a directory listing: every href="./NAME/" (or
 *  with single quotes, any letter case) whose NAME is a safe path segment,
 *  except "video" in any letter case, each once, in order of first
 *  appearance, with the first "all" (any case) after the first entry moved to
 *  the front. Names that are not valid UTF-8 are left out. Returns a compact
 *  JSON array of strings (free with talvo_free), never one that lacks a slug
 *  for want of memory.
 *  html_len 0 means html is NUL-terminated; NULL with length 0 is an empty
 *  listing ("[]"). NULL with a non-zero length gives NULL and the last error
 *  "null html". Every other call clears the last error, also when it returns
 *  NULL because memory ran out. */
TALVO_API char *talvo_discover_slugs_json(const char *html, size_t html_len);

/* MARK: - Self-test */

/** Runs ten fixed samples through the library. Returns 0 when all pass, else
 *  the number (1 to 10) of the first failing check. Touches the last error
 *  only through the functions it calls; a passing run leaves it empty. */
TALVO_API int talvo_selftest(void);

/* Defined when talvo_info is declared (1.2). */
#define TALVO_HAS_INFO 1

/** Facts of this build of the library, by key (added in 1.2, symbol version
 *  TALVO_1.2):
 *    "package"  the package version, e.g. "1.2.0": the release of this
 *               library's sources, which moves with every release, where
 *               talvo_version() stays "1.0.0", the interface's version;
 *    "yyjson"   the version of yyjson the library was compiled with,
 *               e.g. "0.12.0";
 *    "scan"     the byte scan the feed parse takes on this processor:
 *               "avx2", "sse2", "neon" or "portable".
 *  Returns a constant text (do not free; the same for a key on every call
 *  in a process), or NULL for NULL or an unknown key. Does not touch the
 *  last error. */
TALVO_API const char *talvo_info(const char *key);

#ifdef __cplusplus
}
#endif

#endif /* TALVO_H */
