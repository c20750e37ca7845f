// podcast:liveItem: a live show written inside <channel> beside the items.
// Its elements belong to the live item: they never become the channel's
// title, artwork, explicit mark or description, nor a track, in any parse.
// Each case gives the channel's members and the tracks (title and artwork)
// expected with flags 0 and, for the members of the flags, with EXTENDED and
// TEXTS.

#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

// The extended expectations in LiveCase are written for both flags together; the parse with 0 is
// compared only on name, artwork, track titles and track artwork.
constexpr unsigned kAll = TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS;
// Part of the expected results: a channel without a title of its own is named after the path
// segment before the file, so this URL gives "show". Changing that segment breaks the case where
// the live item is all the channel has.
constexpr char kUrl[] = "https://h.example/u/show/feed.xml";

// Leaves rss and channel open. Each case appends the channel's children and then its own
// "</channel></rss>", so the order of the pieces in the concatenation is the document order under
// test.
const std::string kRss =
    "<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" " "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"><channel>";
// Every value here differs from what the channel and the item are expected to give, so a leak
// shows in the summary: "Live show" as a name or track title, live.png as artwork, true as the
// explicit mark, "Tonight live" or "Live desc" as a description. The enclosure is there because it
// could otherwise turn the live item into a track.
const std::string kLive =
    "<podcast:liveItem status=\"live\"><title>Live show</title>"
    "<itunes:explicit>true</itunes:explicit><itunes:image href=\"http://band/live.png\"/>"
    "<itunes:summary>Tonight live</itunes:summary><description>Live desc</description>"
    "<enclosure url=\"http://band/live.m3u8\"/></podcast:liveItem>";
// Carries no artwork, explicit mark or description, so what its track shows for artwork comes from
// the channel: art.png when the channel has set it, null when it has not. Giving it any of these
// would hide a leak from the live item.
const std::string kSong =
    "<item><title>Song</title><enclosure url=\"http://band/song.mp3\" type=\"audio/mpeg\"/></item>";

// Keeps JSON null apart from an absent key: null prints as "null", while a key that is not there
// prints as "<missing>". A value of another type, such as a number, also ends up as "<missing>",
// since yyjson_get_str gives a null pointer for anything but a string.
std::string Str(yyjson_val *v) {
    // yyjson_obj_get returns a null pointer for an absent key, and the yyjson type checks answer
    // false for it, so an absent key passes both tests and reaches the last line.
    if (yyjson_is_null(v)) return "null";
    if (yyjson_is_bool(v)) return yyjson_get_bool(v) ? "true" : "false";
    const char *s = yyjson_get_str(v);
    return s ? s : "<missing>";
}

// name|artwork|[title@artwork,...] of a document, and with `ext` also
// |explicit|description of the root and each track.
std::string Summary(const std::string &doc, bool ext) {
    // Str copies each value into a std::string, so the summary built below does not point into the
    // document held by j.
    Json j(doc);
    // No case expects this text, so output that does not parse fails the comparison with a
    // readable message and root is never read from a null document.
    if (!j.doc) return "<not JSON>";
    yyjson_val *root = j.root();
    std::string s =
        Str(yyjson_obj_get(root, "name")) + "|" + Str(yyjson_obj_get(root, "artworkURL"));
    // The two extra members are added only on request, so the flags-0 comparisons say nothing
    // about whether the document has them.
    if (ext)
        s += "|" + Str(yyjson_obj_get(root, "explicit")) + "|" +
             Str(yyjson_obj_get(root, "description"));
    s += "|[";
    yyjson_val *tracks = yyjson_obj_get(root, "tracks");
    // yyjson_arr_size is 0 for a null pointer or a value that is not an array, so a missing
    // "tracks" prints "[]", just like an empty one.
    for (size_t i = 0; i < yyjson_arr_size(tracks); i++) {
        yyjson_val *t = yyjson_arr_get(tracks, i);
        if (i) s += ",";
        s += Str(yyjson_obj_get(t, "title")) + "@" + Str(yyjson_obj_get(t, "artworkURL"));
        if (ext)
            s += "/" + Str(yyjson_obj_get(t, "explicit")) + "/" +
                 Str(yyjson_obj_get(t, "description"));
    }
    return s + "]";
}

// Copies the returned text before releasing it with talvo_free, so callers get a string of their
// own and have nothing to free. The length is passed explicitly from the string.
std::string ParseFlags(const std::string &xml, unsigned flags) {
    char *out = talvo_parse_feed_json_ex(xml.data(), xml.size(), kUrl, flags);
    // Building a std::string from a null pointer is undefined, so a failed parse has to leave
    // here, before the copy.
    if (!out) return kNull;
    std::string s(out);
    talvo_free(out);
    return s;
}

// The cases fill this by position. The last three fields share a type, so reordering them would
// still compile while comparing the wrong texts.
struct LiveCase {
    const char *what;
    std::string xml;
    // Checked twice, against Parse and against ParseFlags with 0, so both ways in must give the
    // same result.
    std::string plain;     // Summary(.., false) of the flags-0 document
    std::string extended;  // Summary(.., true) with EXTENDED | TEXTS
};

// Each case places the live item differently among the channel's elements and the items, then
// compares whole summaries. Whole strings also catch an extra or lost track, a wrong order and a
// null that became a value.
TEST(FeedLiveItem, ItsElementsFeedNeitherTheChannelNorATrack) {
    // Has no description, so the extended root shows null there unless a case adds one, as those
    // with "Chan" do. False is also what a channel without a mark gives, so a leaked mark shows up
    // as true.
    const std::string chan =
        "<title>Band</title><itunes:explicit>false</itunes:explicit>" "<itunes:image href=\"http://band/art.png\"/>";
    // Position matters for artwork. In the self-closing case late.png stands before the item and
    // art.png after it: the root ends with art.png, while the track keeps late.png, the channel's
    // artwork when the item was read. In the case with an item inside the live item, the item ends
    // it, so live.png is dropped, Song takes art.png and the later closing tag has no effect.
    const std::vector<LiveCase> cases = {
        {"the reproducer: the live item between the channel's elements and the item",
         kRss + chan + kLive + kSong + "</channel></rss>",
         "Band|http://band/art.png|[Song@http://band/art.png]",                                                                                                                                                                                                                                                                                        "Band|http://band/art.png|false|null|[Song@http://band/art.png/false/null]"  },
        {"before the channel's elements: those after it still count",
         kRss + kLive + chan + "<description>Chan</description>" + kSong + "</channel></rss>",
         "Band|http://band/art.png|[Song@http://band/art.png]",                                                                                                                                                                                                                                                                                        "Band|http://band/art.png|false|Chan|[Song@http://band/art.png/false/null]"  },
        {"the channel has nothing but the live item: the name from the feed URL",
         kRss + kLive + kSong + "</channel></rss>",                                                                                                                                                                                                                     "show|null|[Song@null]",
         "show|null|false|null|[Song@null/false/null]"                                                                                                                                                                                                                                                                                                                                                                              },
        {"after the items: the channel's artwork stays",
         kRss + chan + kSong + kLive + "</channel></rss>",
         "Band|http://band/art.png|[Song@http://band/art.png]",                                                                                                                                                                                                                                                                                        "Band|http://band/art.png|false|null|[Song@http://band/art.png/false/null]"  },
        {"its name in another letter case",
         kRss + chan +
             "<PODCAST:LIVEITEM><itunes:image href=\"http://band/live.png\"/>" "<itunes:explicit>yes</itunes:explicit></Podcast:LiveItem>" +
             kSong + "</channel></rss>",
         "Band|http://band/art.png|[Song@http://band/art.png]",                                                                                                                                                                                                                                                                                        "Band|http://band/art.png|false|null|[Song@http://band/art.png/false/null]"  },
        {"another prefix is another element, read as channel content",
         kRss + chan +
             "<live:liveItem><itunes:image href=\"http://band/live.png\"/></live:liveItem>" +
             kSong + "</channel></rss>",
         "Band|http://band/live.png|[Song@http://band/live.png]",                                                                                                                                                                                                                                                                                      "Band|http://band/live.png|false|null|[Song@http://band/live.png/false/null]"},
        {"an item inside it closes it and is a track; its elements before the item count for " "nothing",
         kRss + chan + "<podcast:liveItem><itunes:image href=\"http://band/live.png\"/>" + kSong +
             "</podcast:liveItem></channel></rss>",                                                                                                                                                                                                                     "Band|http://band/art.png|[Song@http://band/art.png]",
         "Band|http://band/art.png|false|null|[Song@http://band/art.png/false/null]"                                                                                                                                                                                                                                                                                                                                                },
        {"left unclosed before the items: the items are still tracks",
         kRss + chan +
             "<podcast:liveItem><title>Live</title><itunes:image href=\"http://band/live.png\"/>" +
             kSong + "<item><title>Two</title><enclosure url=\"http://band/two.mp3\"/></item>" +
             "</channel></rss>",                                                                                                                                                                                                                                        "Band|http://band/art.png|[Song@http://band/art.png,Two@http://band/art.png]",
         "Band|http://band/art.png|false|null|[Song@http://band/art.png/false/null," "Two@http://band/art.png/false/null]"                                                                                                                                                                                                                                                                                                          },
        {"left unclosed after the items: the rest of the channel belongs to it",
         kRss + "<title>Band</title>" + kSong +
             "<podcast:liveItem><itunes:image href=\"http://band/live.png\"/></channel></rss>",                                                                                                                                                                         "Band|null|[Song@null]",                                                       "Band|null|false|null|[Song@null/false/null]"                                },
        {"self-closing: it has no content, the channel's elements after it stay the channel's",
         kRss +
             "<title>Band</title><podcast:liveItem status=\"ended\"/>" "<itunes:image href=\"http://band/late.png\"/>" +
             kSong + "<itunes:image href=\"http://band/art.png\"/></channel></rss>",
         "Band|http://band/art.png|[Song@http://band/late.png]",                                                                                                                                                                                                                                                                                       "Band|http://band/art.png|false|null|[Song@http://band/late.png/false/null]" },
        {"inside an item it is no live item: the item's own elements count",
         kRss + chan +
             "<item><title>Song</title><podcast:liveItem></podcast:liveItem>" "<itunes:image href=\"http://band/own.png\"/><itunes:explicit>yes</itunes:explicit>" "<description>Own</description><enclosure url=\"http://band/song.mp3\"/></item>" "</channel></rss>",
         "Band|http://band/art.png|[Song@http://band/own.png]",                                                                                                                                                                                                                                                                                        "Band|http://band/art.png|false|null|[Song@http://band/own.png/true/Own]"    },
        {"a stray closing tag outside a live item changes nothing",
         kRss + chan + "</podcast:liveItem><description>Chan</description>" + kSong +
             "</channel></rss>",                                                                                                                                                                                                                                        "Band|http://band/art.png|[Song@http://band/art.png]",
         "Band|http://band/art.png|false|Chan|[Song@http://band/art.png/false/null]"                                                                                                                                                                                                                                                                                                                                                },
        {"two live items, the channel's elements between them count",
         kRss + kLive + "<title>Band</title>" + kLive + kSong + "</channel></rss>",
         "Band|null|[Song@null]",                                                                                                                                                                                                                                                                                                                      "Band|null|false|null|[Song@null/false/null]"                                },
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing case; c.what tells them
    // apart.
    for (const LiveCase &c : cases) {
        // Only this check prints the input, as the next two use the same c.xml.
        EXPECT_EQ(Summary(Parse(c.xml, kUrl), false), c.plain) << c.what << "\n  input: " << c.xml;
        EXPECT_EQ(Summary(ParseFlags(c.xml, 0), false), c.plain) << c.what;
        // Needs ext set to match the extended text, which has the explicit mark and description
        // for the root and for each track.
        EXPECT_EQ(Summary(ParseFlags(c.xml, kAll), true), c.extended) << c.what;
    }
}

}  // namespace
