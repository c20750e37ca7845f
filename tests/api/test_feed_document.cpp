// The playlist document that talvo_parse_feed_json writes: member order and
// types, the playlist name taken from the feed URL, the total duration, the
// form of reals, and the last-error convention of the call.
//
// Every expected document below is written out by hand, byte for byte.

#include <gtest/gtest.h>
#include <yyjson.h>

#include <set>
#include <string>
#include <vector>

#include "../support/failalloc.h"
#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

const char kFeedUrl[] = "https://feeds.example.org/all/feed.xml";

// The three-item channel: a full first item, an item with only an enclosure,
// and a third item that repeats the first one's enclosure URL.
const char kShowFeed[] =
    R"(<rss><channel><title>Show</title><itunes:image href="c.jpg"/>)"
    R"(<item><title>One</title><enclosure url="a.mp3" length="100"/>)"
    "<itunes:duration>3:44</itunes:duration><itunes:author>X</itunes:author></item>"
    R"(<item><enclosure url="b.mp3"/></item>)"
    R"(<item><title>Three</title><enclosure url="a.mp3"/></item>)"
    "</channel></rss>";

// Text that no capture rule reads, enough to make an input of more than
// 4 MiB: from that size on the document's strings are copied out of the
// input as the tracks are committed; smaller inputs keep views.
std::string LargePadding() {
    return "<description>" + std::string((size_t)4 << 20, 'x') + "</description>";
}

TEST(FeedDocument, ShowFeedIsWrittenByteForByte) {
    EXPECT_EQ(Parse(kShowFeed),
              "{\"name\":\"Show\",\"feedURL\":\"\",\"artworkURL\":\"c.jpg\",\"trackCount\":2,"
              "\"totalDuration\":224.0,\"tracks\":["
              "{\"title\":\"One\",\"artist\":\"X\",\"duration\":224.0,\"streamURL\":\"a.mp3\","
              "\"artworkURL\":\"c.jpg\",\"publishTimestamp\":0,\"byteLength\":100},"
              "{\"title\":\"b\",\"artist\":\"\",\"duration\":0.0,\"streamURL\":\"b.mp3\","
              "\"artworkURL\":\"c.jpg\",\"publishTimestamp\":0,\"byteLength\":0}]}");
    // The feed URL is copied, slashes unescaped; the channel title still names it.
    EXPECT_EQ(Parse(kShowFeed, kFeedUrl),
              "{\"name\":\"Show\",\"feedURL\":\"https://feeds.example.org/all/feed.xml\","
              "\"artworkURL\":\"c.jpg\",\"trackCount\":2,"
              "\"totalDuration\":224.0,\"tracks\":["
              "{\"title\":\"One\",\"artist\":\"X\",\"duration\":224.0,\"streamURL\":\"a.mp3\","
              "\"artworkURL\":\"c.jpg\",\"publishTimestamp\":0,\"byteLength\":100},"
              "{\"title\":\"b\",\"artist\":\"\",\"duration\":0.0,\"streamURL\":\"b.mp3\","
              "\"artworkURL\":\"c.jpg\",\"publishTimestamp\":0,\"byteLength\":0}]}");
}

TEST(FeedDocument, EmptyTextGivesTheEmptyPlaylist) {
    const std::string empty_null_url =
        "{\"name\":\"Playlist\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":0,\"totalDuration\":0.0,\"tracks\":[]}";
    const std::string empty_with_url =
        "{\"name\":\"all\",\"feedURL\":\"https://feeds.example.org/all/feed.xml\",\"artworkURL\":null,\"trackCount\":0,\"totalDuration\":0.0,\"tracks\":[]}";

    // Length 0 and an empty NUL-terminated text.
    char *out = talvo_parse_feed_json("", 0, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), empty_null_url);
    talvo_free(out);

    out = talvo_parse_feed_json("", 0, kFeedUrl);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), empty_with_url);
    talvo_free(out);

    // A text without any tag leaves the same empty capture.
    EXPECT_EQ(Parse("just some text & no markup"), empty_null_url);
    EXPECT_EQ(Parse("  \n\t  ", kFeedUrl), empty_with_url);
    // So does a feed whose items all lack an enclosure, apart from its title.
    EXPECT_EQ(Parse("<rss><channel><item><title>x</title></item></channel></rss>", kFeedUrl),
              empty_with_url);
}

// Values that come to nothing once their pieces are joined and trimmed (white
// space around a comment, a declaration or an empty CDATA section) are empty
// values, never a failed copy: the document is written.
TEST(FeedDocument, ValuesEmptyAfterJoiningPiecesGiveADocument) {
    const char *const bodies[] = {"\n<!>\n", " <!-- c --> ", "<![CDATA[]]>\t", " <?pi?> "};
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        const std::string feed =
            std::string("<rss><channel><title>") + body + "</title><item><title>" + body +
            R"(</title><enclosure url="http://a/1.mp3"/></item></channel></rss>)";
        EXPECT_EQ(Parse(feed),
                  "{\"name\":\"Playlist\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":1,"
                  "\"totalDuration\":0.0,\"tracks\":[{\"title\":\"1\",\"artist\":\"\",\"duration\":0.0,"
                  "\"streamURL\":\"http://a/1.mp3\",\"artworkURL\":null,\"publishTimestamp\":0,"
                  "\"byteLength\":0}]}");
        // the fuzzers' shortest form: an item, a declaration, a closing title
        EXPECT_NE(Parse(std::string("<item>") + body + "</title>"), kNull);
    }
}

TEST(FeedDocument, NullTextIsTheOnlyArgumentError) {
    for (size_t len : {size_t{0}, size_t{1}, size_t{4096}}) {
        EXPECT_EQ(talvo_parse_feed_json(nullptr, len, kFeedUrl), nullptr) << len;
        EXPECT_STREQ(talvo_last_error(), "null xml") << len;
    }
    EXPECT_EQ(talvo_parse_feed_json(nullptr, 0, nullptr), nullptr);
    EXPECT_STREQ(talvo_last_error(), "null xml");
}

TEST(FeedDocument, EveryOtherCallClearsTheLastError) {
    ASSERT_EQ(talvo_parse_feed_json(nullptr, 0, nullptr), nullptr);
    ASSERT_STREQ(talvo_last_error(), "null xml");
    EXPECT_NE(Parse(kShowFeed), kNull);
    EXPECT_STREQ(talvo_last_error(), "");

    ASSERT_EQ(talvo_parse_feed_json(nullptr, 0, nullptr), nullptr);
    EXPECT_NE(Parse(""), kNull);
    EXPECT_STREQ(talvo_last_error(), "");

    ASSERT_EQ(talvo_parse_feed_json(nullptr, 0, nullptr), nullptr);
    EXPECT_NE(Parse("<item><enclosure url=\"a.mp3"), kNull);  // cut in a quote
    EXPECT_STREQ(talvo_last_error(), "");
}

TEST(FeedDocument, ZeroLengthReadsUpToTheTerminatingNul) {
    const std::string first = R"(<item><enclosure url="a.mp3"/></item>)";
    const std::string two = first + '\0' + R"(<item><enclosure url="b.mp3"/></item>)";
    ASSERT_EQ(two[first.size()], '\0');
    char *out = talvo_parse_feed_json(two.data(), 0, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), Doc("Playlist", "", nullptr, "0.0",
                                    {
                                        {"a", "", "0.0", "a.mp3", nullptr, 0, 0}
    }));
    talvo_free(out);
    // With the explicit length the NUL is an ordinary byte of character data.
    EXPECT_EQ(Parse(two), Doc("Playlist", "", nullptr, "0.0",
                              {
                                  {"a", "", "0.0", "a.mp3", nullptr, 0, 0},
                                  {"b", "", "0.0", "b.mp3", nullptr, 0, 0}
    }));
}

TEST(FeedDocument, MembersComeInFixedOrderWhateverTheFeedOrder) {
    // Item children in reverse order of the output members; the channel's
    // image and title after its items.
    const char feed[] =
        "<channel><item>"
        "<pubDate>Mon, 15 Jan 2024 10:30:00 +0000</pubDate>"
        "<itunes:author>A</itunes:author>"
        "<itunes:duration>45</itunes:duration>"
        R"(<itunes:image href="i.jpg"/>)"
        R"(<enclosure length="7" url="s.mp3"/>)"
        "<title>T</title>"
        R"(</item><itunes:image href="c.jpg"/><title>Late</title></channel>)";
    EXPECT_EQ(Parse(feed), "{\"name\":\"Late\",\"feedURL\":\"\",\"artworkURL\":\"c.jpg\","
                           "\"trackCount\":1,\"totalDuration\":45.0,\"tracks\":["
                           "{\"title\":\"T\",\"artist\":\"A\",\"duration\":45.0,"
                           "\"streamURL\":\"s.mp3\",\"artworkURL\":\"i.jpg\","
                           "\"publishTimestamp\":1705314600,\"byteLength\":7}]}");
}

TEST(FeedDocument, ArtworkIsNullOrAString) {
    // No image anywhere: both artwork members are null, never "".
    EXPECT_EQ(Parse(R"(<channel><item><enclosure url="a.mp3"/></item></channel>)"),
              Doc("Playlist", "", nullptr, "0.0",
                  {
                      {"a", "", "0.0", "a.mp3", nullptr, 0, 0}
    }));
    // An empty href counts as absent.
    EXPECT_EQ(
        Parse(
            R"(<channel><itunes:image href=""/><item><itunes:image href=" "/><enclosure url="a.mp3"/></item></channel>)"),
        Doc("Playlist", "", nullptr, "0.0",
            {
                {"a", "", "0.0", "a.mp3", nullptr, 0, 0}
    }));
    // A channel image only: the channel member and the track member carry it.
    EXPECT_EQ(
        Parse(
            R"(<channel><itunes:image href="c.jpg"/><item><enclosure url="a.mp3"/></item></channel>)"),
        Doc("Playlist", "", "c.jpg", "0.0",
            {
                {"a", "", "0.0", "a.mp3", "c.jpg", 0, 0}
    }));
}

TEST(FeedDocument, TotalDurationAddsThePositiveDurations) {
    const char feed[] =
        R"(<item><enclosure url="1.mp3"/><itunes:duration>200</itunes:duration></item>)" R"(<item><enclosure url="2.mp3"/></item>)" R"(<item><enclosure url="3.mp3"/><itunes:duration>30.5</itunes:duration></item>)";
    EXPECT_EQ(Parse(feed), Doc("Playlist", "", nullptr, "230.5",
                               {
                                   {"1", "", "200.0", "1.mp3", nullptr, 0, 0},
                                   {"2", "", "0.0",   "2.mp3", nullptr, 0, 0},
                                   {"3", "", "30.5",  "3.mp3", nullptr, 0, 0}
    }));

    // Plain double additions in track order: 0.1 + 0.2 is not 0.3.
    const char sum[] =
        R"(<item><enclosure url="1.mp3"/><itunes:duration>0.1</itunes:duration></item><item><enclosure url="2.mp3"/><itunes:duration>0.2</itunes:duration></item>)";
    EXPECT_EQ(Parse(sum), Doc("Playlist", "", nullptr, "0.30000000000000004",
                              {
                                  {"1", "", "0.1", "1.mp3", nullptr, 0, 0},
                                  {"2", "", "0.2", "2.mp3", nullptr, 0, 0}
    }));
}

// Reals keep a fractional zero when integral and are otherwise written in the
// shortest form that reads back to the same double.
TEST(FeedDocument, DurationsAreWrittenAsReals) {
    struct Case {
        const char *text;      // itunes:duration content
        const char *duration;  // "duration" member
        const char *total;     // "totalDuration" member
    };
    const Case cases[] = {
        {"224",     "224.0",  "224.0" },
        {"3:44",    "224.0",  "224.0" },
        {"1:00:00", "3600.0", "3600.0"},
        {"1e2",     "100.0",  "100.0" },
        {"0x10",    "16.0",   "16.0"  },
        {"1:75",    "135.0",  "135.0" },
        {"1.5:0:0", "5400.0", "5400.0"},
        {"0.5",     "0.5",    "0.5"   },
        {"3.44",    "3.44",   "3.44"  },
        {"0",       "0.0",    "0.0"   },
        {"-0",      "-0.0",   "0.0"   }, // negative zero is accepted and written as such
        {"-5",      "0.0",    "0.0"   }, // refused
        {"abc",     "0.0",    "0.0"   }, // refused
        {"",        "0.0",    "0.0"   },
    };
    for (const Case &c : cases) {
        TRACE_ROW(c.text);
        const std::string feed = std::string(R"(<item><enclosure url="t.mp3"/><itunes:duration>)") +
                                 c.text + "</itunes:duration></item>";
        EXPECT_EQ(Parse(feed), Doc("Playlist", "", nullptr, c.total,
                                   {
                                       {"t", "", c.duration, "t.mp3", nullptr, 0, 0}
        }))
            << "duration text: " << c.text;
    }
}

// The playlist name when the channel has no title: the path component before
// the last one of the feed URL, taken as plain bytes.
TEST(FeedDocument, FallbackNameComesFromTheFeedUrl) {
    struct Case {
        const char *url;
        const char *name;
    };
    const Case cases[] = {
        {"https://media.cadencia.example/music/u/worship/feed.xml", "worship"               },
        {"https://feeds.example.org/u/worship/",                    "u"                     },
        {"https://feeds.example.org/u/worship///",                  "u"                     }, // every trailing slash dropped
        {"https://feeds.example.org/feed.xml",                      "feeds.example.org"     },
        {"https://feeds.example.org:8080/feed.xml",                 "feeds.example.org:8080"},
        {"https://feeds.example.org",                               "Playlist"              },
        {"https://feeds.example.org/",                              "Playlist"              },
        {"ftp://files.example.net/feed.xml",                        "files.example.net"     },
        {"a/feed.xml",                                              "a"                     },
        {"x/y/z",                                                   "y"                     },
        {"feed.xml",                                                "Playlist"              },
        {"/feed.xml",                                               "Playlist"              },
        {"a//feed.xml",                                             "Playlist"              },
        {"///",                                                     "Playlist"              },
        {"",                                                        "Playlist"              },
        // No query, escape or entity handling: a slash in the query counts.
        {"https://h.example/a%20b/feed.xml",                        "a%20b"                 },
        {"https://h.example/feed.xml?u=/x/y",                       "x"                     },
        {"https://h.example/a&amp;b/feed.xml",                      "a&amp;b"               },
    };
    for (const Case &c : cases) {
        TRACE_ROW(c.url);
        EXPECT_EQ(Parse("", c.url), Doc(c.name, c.url, nullptr, "0.0", {})) << "url: " << c.url;
        // A channel title that is empty after decoding counts as absent.
        EXPECT_EQ(Parse("<channel><title> &#32; </title></channel>", c.url),
                  Doc(c.name, c.url, nullptr, "0.0", {}))
            << "url: " << c.url;
    }
    EXPECT_EQ(Parse("", nullptr), Doc("Playlist", "", nullptr, "0.0", {}));
    // A channel title, once present, wins over the URL.
    EXPECT_EQ(Parse("<channel><title>Mine</title></channel>", cases[0].url),
              Doc("Mine", cases[0].url, nullptr, "0.0", {}));
}

TEST(FeedDocument, StringsAreEscapedOnlyAsJsonRequires) {
    // Quotes and backslashes escaped; '/', '&', '<', '>' and non-ASCII UTF-8
    // written as they are; a control character other than the short escapes
    // as \u00XX.
    const char feed[] =
        "<channel><title>say &quot;hi&quot; \\ &lt;b&gt; &amp; caf\xC3\xA9</title>"
        "<item><title>A/B</title><itunes:author>a&#9;b&#1;c</itunes:author>"
        R"(<enclosure url="http://h.example/x?a=1&amp;b=2"/></item></channel>)";
    EXPECT_EQ(Parse(feed),
              "{\"name\":\"say \\\"hi\\\" \\\\ <b> & caf\xC3\xA9\",\"feedURL\":\"\","
              "\"artworkURL\":null,\"trackCount\":1,\"totalDuration\":0.0,\"tracks\":["
              "{\"title\":\"A/B\",\"artist\":\"a\\tb\\u0001c\",\"duration\":0.0,"
              "\"streamURL\":\"http://h.example/x?a=1&b=2\",\"artworkURL\":null,"
              "\"publishTimestamp\":0,\"byteLength\":0}]}");
}

// A byte that JSON must escape ('"', '\\', a control byte) or that is no
// ASCII, at every place of a title, an author, an item artwork URL and of the
// file name a title is taken from, in values of 1 to 40 bytes that stay views
// into the input: the document is JSON and gives each value back as it stood
// (an ill-formed lone byte as U+FFFD in text, as %XX in a URL).
TEST(FeedDocument, EveryByteToEscapeIsEscapedWhereverItStands) {
    const char bytes[] = {'"', '\\', '\x01', '\x1F', '\x7F', '\xFF'};
    for (size_t len = 1; len <= 40; len++)
        for (size_t at = 0; at < len; at++)
            for (char b : bytes) {
                std::string v(len, 'a');
                v[at] = b;
                const bool high = (unsigned char)b >= 0x80;
                const std::string text = high ? std::string(v).replace(at, 1, "\xEF\xBF\xBD") : v;
                const std::string url = high ? std::string(v).replace(at, 1, "%FF") : v;
                // the attributes in single quotes, so that a '"' may stand in them
                const std::string feed = "<item><title>" + v + "</title><itunes:author>" + v +
                                         "</itunes:author><itunes:image href='" + v +
                                         "'/><enclosure url='x'/></item><item><enclosure url='h/" +
                                         v + ".mp3'/></item>";
                const std::string out = Parse(feed);
                Json j(out);
                ASSERT_NE(j.doc, nullptr) << "len " << len << " at " << at << ": " << out;
                yyjson_val *tracks = yyjson_obj_get(j.root(), "tracks");
                ASSERT_EQ(yyjson_arr_size(tracks), 2u) << out;
                yyjson_val *t0 = yyjson_arr_get(tracks, 0), *t1 = yyjson_arr_get(tracks, 1);
                auto str = [](yyjson_val *o, const char *k) {
                    yyjson_val *m = yyjson_obj_get(o, k);
                    return std::string(yyjson_get_str(m) ? yyjson_get_str(m) : "<none>",
                                       yyjson_get_len(m));
                };
                EXPECT_EQ(str(t0, "title"), text) << out;
                EXPECT_EQ(str(t0, "artist"), text) << out;
                EXPECT_EQ(str(t0, "artworkURL"), url) << out;
                EXPECT_EQ(str(t1, "title"), text) << out;
                EXPECT_EQ(str(t1, "streamURL"), "h/" + url + ".mp3") << out;
            }
}

// Whether the document's strings are views into the input (smaller inputs)
// or copies out of it (inputs from 4 MiB on), the same items give the same
// document byte for byte: plain and decoded values, a title cleaned or taken
// from the file name, ill-formed UTF-8 repaired in text and in URLs, the
// item's artwork and the channel's, shared by the other tracks.
TEST(FeedDocument, LargeInputGivesTheDocumentOfTheSmallOne) {
    const std::string head =
        R"(<rss><channel><title>Big &amp; Small</title><itunes:image href="https://h/ch.jpg"/>)";
    const std::string items =
        "<item><title>Caf\xC3\xA9 One</title><itunes:author>X</itunes:author>"
        R"(<enclosure url="https://h/a.mp3?x=1&amp;y=2" length="7"/>)"
        R"(<itunes:image href="https://h/a.jpg"/><itunes:duration>1:02</itunes:duration></item>)"
        R"(<item><enclosure url="https://h/O_Holy_Night_[4hjgkvuKES8].m4a"/></item>)"
        "<item><title>bad \xFF byte</title><author>Y &lt;z&gt;</author>"
        "<enclosure url=\"https://h/\xE9.mp3\"/></item>"
        R"(<item><title>  Spaced   out  </title><enclosure url="https://h/b.mp3"/></item>)";
    const std::string tail = "</channel></rss>";
    const std::string small = Parse(head + items + tail, kFeedUrl);
    ASSERT_NE(small.find("\"trackCount\":4,"), std::string::npos) << small;
    ASSERT_NE(small.find("\"title\":\"O Holy Night\""), std::string::npos) << small;
    ASSERT_NE(small.find("\"streamURL\":\"https://h/%E9.mp3\""), std::string::npos) << small;
    EXPECT_EQ(Parse(head + LargePadding() + items + tail, kFeedUrl), small);
    EXPECT_EQ(Parse(head + items + LargePadding() + tail, kFeedUrl), small);
}

TEST(FeedDocument, PublicationTimesAndLengthsAreSignedIntegers) {
    struct Case {
        const char *pub;
        long long ts;
    };
    const Case cases[] = {
        {"Mon, 15 Jan 2024 10:30:00 +0000", 1705314600},
        {"Mon, 15 Jan 2024 10:30:00 +0100", 1705311000},
        {"2024-01-15T10:30:00Z",            1705314600},
        {"1969-12-31T23:59:59",             -1        },
        {"Tue, 01 Oct 2019 14:30:00 PST",   1569969000},
        {"not a date",                      0         },
    };
    for (const Case &c : cases) {
        TRACE_ROW(c.pub);
        const std::string feed =
            std::string(R"(<item><enclosure url="d.mp3" length="9223372036854775807"/><pubDate>)") +
            c.pub + "</pubDate></item>";
        EXPECT_EQ(Parse(feed),
                  Doc("Playlist", "", nullptr, "0.0",
                      {
                          {"d", "", "0.0", "d.mp3", nullptr, c.ts, 9223372036854775807LL}
        }))
            << c.pub;
    }
}

// What a parse may still produce when memory runs out: a document with some
// members, track objects or tracks left out and some fields degraded to their
// empty values, but never anything that the feed did not say.
struct Allowed {
    std::set<std::string> names;
    const char *feed_url;
    size_t max_tracks;
    double max_total;
    // The items that may become tracks, in document order, by stream URL:
    // the titles, artists, artwork URLs ("" standing for null), durations,
    // times and lengths each may carry. An item that repeats an earlier
    // item's URL is listed too: it becomes a track when the earlier one was
    // dropped for lack of memory.
    struct TrackAllowed {
        std::set<std::string> titles, artists, arts;
        std::set<double> durations;
        std::set<long long> ts, lens;
    };
    std::vector<std::pair<std::string, TrackAllowed>> tracks;  // document order
};

// Returns "" when `out` is a well-formed, possibly degraded, document.
std::string DegradedProblem(const char *out, const Allowed &allow) {
    const Json j(out);
    if (j.doc == nullptr) return "not JSON";
    std::string problem;
    auto fail = [&](const std::string &p) {
        if (problem.empty()) problem = p;
    };
    yyjson_val *root = j.root();
    // Members present must appear in the fixed order.
    auto in_order = [&](yyjson_val *obj, const char *const *keys, size_t nkeys) {
        size_t k = 0;
        yyjson_obj_iter it;
        yyjson_obj_iter_init(obj, &it);
        for (yyjson_val *key; (key = yyjson_obj_iter_next(&it)) != nullptr;) {
            while (k < nkeys && !yyjson_equals_str(key, keys[k])) ++k;
            if (k == nkeys) return false;
            ++k;
        }
        return true;
    };
    if (!yyjson_is_obj(root) || !in_order(root, kRootMembers, 6)) {
        fail("root members");
    } else {
        yyjson_val *v;
        if ((v = yyjson_obj_get(root, "name")) &&
            !allow.names.count(yyjson_get_str(v) ? yyjson_get_str(v) : "?"))
            fail(std::string("name ") + (yyjson_get_str(v) ? yyjson_get_str(v) : "not a string"));
        if ((v = yyjson_obj_get(root, "feedURL")) && !yyjson_equals_str(v, allow.feed_url))
            fail("feedURL");
        if ((v = yyjson_obj_get(root, "trackCount")) && yyjson_get_uint(v) > allow.max_tracks)
            fail("trackCount");
        if ((v = yyjson_obj_get(root, "totalDuration")) &&
            !(yyjson_is_real(v) && yyjson_get_real(v) >= 0 &&
              yyjson_get_real(v) <= allow.max_total))
            fail("totalDuration");
        yyjson_val *tracks = yyjson_obj_get(root, "tracks");
        if (tracks != nullptr) {
            if (!yyjson_is_arr(tracks)) fail("tracks not an array");
            if ((v = yyjson_obj_get(root, "trackCount")) &&
                yyjson_arr_size(tracks) > yyjson_get_uint(v))
                fail("more track objects than trackCount");
            size_t next = 0;                // tracks keep document order
            std::set<std::string> streams;  // and never repeat a stream URL
            size_t idx, max;
            yyjson_val *t;
            yyjson_arr_foreach(tracks, idx, max, t) {
                if (!yyjson_is_obj(t) || !in_order(t, kTrackMembers, 7)) {
                    fail("track members");
                    continue;
                }
                yyjson_val *s = yyjson_obj_get(t, "streamURL");
                if (s == nullptr || yyjson_get_len(s) == 0)
                    continue;  // a missing stream URL: nothing to match
                if (!streams.insert(yyjson_get_str(s)).second)
                    fail(std::string("repeated streamURL ") + yyjson_get_str(s));
                size_t at = next;
                while (at < allow.tracks.size() &&
                       !yyjson_equals_str(s, allow.tracks[at].first.c_str()))
                    ++at;
                if (at == allow.tracks.size()) {
                    fail(std::string("unknown or reordered streamURL ") + yyjson_get_str(s));
                    continue;
                }
                next = at + 1;
                const Allowed::TrackAllowed &ta = allow.tracks[at].second;
                auto str_in = [&](const char *key, const std::set<std::string> &set) {
                    yyjson_val *x = yyjson_obj_get(t, key);
                    if (x == nullptr) return;
                    const std::string got =
                        yyjson_is_null(x) ? "" : (yyjson_get_str(x) ? yyjson_get_str(x) : "?");
                    if (!set.count(got)) fail(std::string(key) + " " + got);
                };
                str_in("title", ta.titles);
                str_in("artist", ta.artists);
                str_in("artworkURL", ta.arts);
                if ((v = yyjson_obj_get(t, "duration")) && !ta.durations.count(yyjson_get_real(v)))
                    fail("duration");
                if ((v = yyjson_obj_get(t, "publishTimestamp")) && !ta.ts.count(I64(v)))
                    fail("publishTimestamp");
                if ((v = yyjson_obj_get(t, "byteLength")) && !ta.lens.count(I64(v)))
                    fail("byteLength");
            }
        }
    }
    return problem;
}

// Fails each allocation of a parse in turn, then every allocation from the
// k-th on. Each call must return null or the whole document (which lies
// within `allow`), leave the last error empty, and (under LeakSanitizer) leak
// nothing.
void ExerciseAllocationFailures(const std::string &xml, const char *feed_url,
                                const Allowed &allow) {
    failalloc_count_only();
    char *out = talvo_parse_feed_json(xml.data(), xml.size(), feed_url);
    const unsigned long calls = failalloc_count();
    failalloc_reset();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(DegradedProblem(out, allow), "") << out;
    talvo_free(out);
    ASSERT_GT(calls, 4u);  // a sweep over several allocations

    for (int from = 0; from <= 1; ++from) {
        for (unsigned long k = 1; k <= calls + 1; ++k) {
            ASSERT_EQ(talvo_parse_feed_json(nullptr, 0, nullptr), nullptr);  // leaves "null xml"
            if (from) {
                failalloc_fail_from(k);
            } else {
                failalloc_fail_nth(k);
            }
            char *r = talvo_parse_feed_json(xml.data(), xml.size(), feed_url);
            failalloc_reset();
            const std::string err = talvo_last_error();
            SCOPED_TRACE((from ? "failing from call " : "failing only call ") + std::to_string(k) +
                         " of " + std::to_string(calls));
            EXPECT_EQ(err, "");
            if (from && k == 1)
                EXPECT_EQ(r, nullptr) << "no allocation succeeded, yet a document came back";
            if (r != nullptr) {
                EXPECT_EQ(DegradedProblem(r, allow), "") << r;
                EXPECT_EQ(std::string(r), Parse(xml, feed_url));
                talvo_free(r);
            } else if (k == calls + 1) {
                ADD_FAILURE() << "null result although no allocation failed";
            }
        }
    }
}

// The small feed of the sweep below, its items after `padding`.
void SmallFeedDegradesWithin(const std::string &padding) {
    const std::string feed =
        R"(<?xml version="1.0"?><rss><channel><title>Night &amp; Day</title>)"
        R"(<itunes:image href="https://feeds.example.org/art.jpg"/>)" + padding +
        "<item><title>Episode_1 [AbCdEfGhIjK]</title><itunes:author>Host</itunes:author>"
        R"(<itunes:image href="https://feeds.example.org/ep1.jpg"/>)"
        R"(<enclosure url="https://feeds.example.org/ep1.mp3" length="1234"/>)"
        "<itunes:duration>3:44</itunes:duration><pubDate>Mon, 15 Jan 2024 10:30:00 +0000</pubDate></item>"
        R"(<item><enclosure url="https://feeds.example.org/ep2.mp3"/>)"
        R"(<itunes:image href="https://feeds.example.org/ep2.jpg"/><itunes:duration>30.5</itunes:duration></item>)"
        R"(<item><title>Again</title><enclosure url="https://feeds.example.org/ep1.mp3"/></item>)"
        "</channel></rss>";
    Allowed allow;
    allow.names = {"Night & Day", "all"};
    allow.feed_url = kFeedUrl;
    allow.max_tracks = 2;
    allow.max_total = 254.5;
    Allowed::TrackAllowed one;
    one.titles = {"Episode 1", "ep1", ""};
    one.artists = {"Host", ""};
    one.arts = {"https://feeds.example.org/ep1.jpg", "https://feeds.example.org/art.jpg", ""};
    one.durations = {224.0, 0.0};
    one.ts = {1705314600, 0};
    one.lens = {1234, 0};
    Allowed::TrackAllowed two;
    two.titles = {"ep2", ""};
    two.artists = {""};
    two.arts = {"https://feeds.example.org/ep2.jpg", "https://feeds.example.org/art.jpg", ""};
    two.durations = {30.5, 0.0};
    two.ts = {0};
    two.lens = {0};
    Allowed::TrackAllowed again;  // the third item, should the first one be dropped
    again.titles = {"Again", "ep1", ""};
    again.artists = {""};
    again.arts = {"https://feeds.example.org/art.jpg", ""};
    again.durations = {0.0};
    again.ts = {0};
    again.lens = {0};
    allow.tracks = {
        {"https://feeds.example.org/ep1.mp3", one  },
        {"https://feeds.example.org/ep2.mp3", two  },
        {"https://feeds.example.org/ep1.mp3", again}
    };
    ExerciseAllocationFailures(feed, kFeedUrl, allow);
}

TEST(FeedDocumentDegradation, SmallFeed) { SmallFeedDegradesWithin(""); }

// The same items in a large input, whose strings are copied as the tracks
// are committed: a copy that cannot be made leaves the view, nothing less.
TEST(FeedDocumentDegradation, SmallFeedInALargeInput) { SmallFeedDegradesWithin(LargePadding()); }

// Forty items, each with its own author and image: forty track objects,
// with a whole pending item at stake when an allocation fails.
TEST(FeedDocumentDegradation, FeedThatGrowsTheTrackArray) {
    std::string feed = "<rss><channel><title>Many</title>";
    Allowed allow;
    allow.names = {"Many", "all"};
    allow.feed_url = kFeedUrl;
    allow.max_tracks = 40;
    allow.max_total = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        feed += "<item><title>T" + n + "</title><author>A" + n + "</author><itunes:image href=\"i" +
                n + ".jpg\"/><enclosure url=\"u" + n + ".mp3\" length=\"" + n + "\"/></item>";
        Allowed::TrackAllowed t;
        t.titles = {"T" + n, "u" + n, ""};
        t.artists = {"A" + n, ""};
        t.arts = {"i" + n + ".jpg", ""};
        t.durations = {0.0};
        t.ts = {0};
        t.lens = {i};
        allow.tracks.push_back({"u" + n + ".mp3", t});
    }
    feed += "</channel></rss>";
    ExerciseAllocationFailures(feed, kFeedUrl, allow);
}

}  // namespace
