// Feeds whose bytes or values the JSON writer could not take as they are:
// single-byte text (ISO-8859-1 / windows-1252), bytes that are not UTF-8,
// character references to surrogates, and durations that overflow. Each of
// these must still give the playlist, with the text repaired as follows:
//  - a feed declared ISO-8859-1 (latin1, l1, ISO_8859-1) or windows-1252
//    (cp1252) has its text members ("name", "title", "artist") read as
//    windows-1252 and written as UTF-8;
//  - any other sequence that is not UTF-8 becomes U+FFFD in a text member,
//    one U+FFFD per maximal ill-formed subpart (the Unicode "substitution of
//    maximal subparts" practice: ED A0 80 gives three, E2 82 gives one);
//  - in the URL members ("feedURL", "streamURL", both "artworkURL") each byte
//    of such a sequence is percent-encoded with upper-case hex ("%E9");
//  - valid UTF-8 passes through unchanged;
//  - a non-finite track duration is written as 0.0 and the total saturates at
//    the largest double instead of becoming infinite.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

#define FFFD "\xEF\xBF\xBD"

const char kLatin1Decl[] = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";

TEST(FeedEncoding, Latin1FeedBecomesUtf8) {
    const std::string feed = std::string(kLatin1Decl) +
                             "<rss><channel><title>Caf\xE9 \x80 \x93q\x94</title>"
                             "<itunes:image href=\"http://h.example/c\xE9.jpg\"/>"
                             "<item><title>\x85 \x9F \xFF</title><itunes:author>Jos\xE9</itunes:author>"
                             "<enclosure url=\"http://h.example/caf\xE9.mp3\"/>"
                             "<itunes:image href=\"http://h.example/\xE9.jpg\"/></item>"
                             "<item><enclosure url=\"http://h.example/b\xE9.mp3\"/></item>"
                             "</channel></rss>";
    // Text members: windows-1252 to UTF-8 (0x80 euro, 0x93/0x94 curly quotes,
    // 0x85 ellipsis, 0x9F Y diaeresis, 0xE9 e acute, 0xFF y diaeresis); the
    // second title comes from the file name and is a text member as well.
    // URL members keep their bytes, percent-encoded.
    EXPECT_EQ(Parse(feed), Doc("Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", "",
                               "http://h.example/c%E9.jpg", "0.0",
                               {
                                   {"\xE2\x80\xA6 \xC5\xB8 \xC3\xBF", "Jos\xC3\xA9", "0.0",
                                    "http://h.example/caf%E9.mp3",                                                       "http://h.example/%E9.jpg"},
                                   {"b\xC3\xA9",                      "",            "0.0", "http://h.example/b%E9.mp3",
                                    "http://h.example/c%E9.jpg"                                                                                    }
    }));
    // The feed URL is a URL member whatever the declaration says.
    EXPECT_EQ(Parse(std::string(kLatin1Decl) + "<channel><title>x</title></channel>",
                    "http://h.example/caf\xE9/feed.xml"),
              Doc("x", "http://h.example/caf%E9/feed.xml", nullptr, "0.0", {}));
}

TEST(FeedEncoding, EveryDeclaredSingleByteNameCounts) {
    const char *decls[] = {
        R"(<?xml version="1.0" encoding="ISO-8859-1"?>)",
        R"(<?xml version="1.0" encoding="latin1"?>)",
        R"(<?xml version="1.0" encoding="l1"?>)",
        R"(<?xml version="1.0" encoding="ISO_8859-1"?>)",
        R"(<?xml version="1.0" encoding="windows-1252"?>)",
        R"(<?xml version="1.0" encoding="cp1252"?>)",
        "<?xml version='1.0' encoding='ISO-8859-1'?>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\r\n",
    };
    for (const char *decl : decls) {
        EXPECT_EQ(Parse(std::string(decl) + "<channel><title>Caf\xE9 \x80</title></channel>"),
                  Named("Caf\xC3\xA9 \xE2\x82\xAC"))
            << decl;
    }
}

// Encoding names are compared without regard to letter case, as XML
// processors are expected to.
TEST(FeedEncoding, DeclaredNamesIgnoreLetterCase) {
    const char *decls[] = {
        R"(<?xml version="1.0" encoding="iso-8859-1"?>)",
        R"(<?xml version="1.0" encoding="Windows-1252"?>)",
        R"(<?xml version="1.0" encoding="LATIN1"?>)",
        R"(<?xml version="1.0" encoding="CP1252"?>)",
    };
    for (const char *decl : decls) {
        EXPECT_EQ(Parse(std::string(decl) + "<channel><title>Caf\xE9</title></channel>"),
                  Named("Caf\xC3\xA9"))
            << decl;
    }
}

TEST(FeedEncoding, OtherDeclarationsLeaveBytesAsTheyAre) {
    const char *prefixes[] = {
        "",  // no declaration
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<?xml version="1.0" encoding="ISO-8859-15"?>)",  // not among the names
        R"(<?xml version="1.0"?>)",
        R"(<rss><?xml version="1.0" encoding="ISO-8859-1"?>)",  // not at the start
    };
    for (const char *p : prefixes) {
        EXPECT_EQ(Parse(std::string(p) + "<channel><title>Caf\xE9</title></channel>"),
                  Named("Caf" FFFD))
            << p;
        // Valid UTF-8 is never touched.
        EXPECT_EQ(
            Parse(std::string(p) + "<channel><title>Caf\xC3\xA9 \xE2\x82\xAC</title></channel>"),
            Named("Caf\xC3\xA9 \xE2\x82\xAC"))
            << p;
    }
}

// Character references name Unicode code points whatever the declared
// encoding: in a windows-1252 feed, &#xE9; is still e acute and &#x80; is
// U+0080, not the euro sign.
TEST(FeedEncoding, ReferencesInALatin1FeedNameCodePoints) {
    EXPECT_EQ(Parse(std::string(kLatin1Decl) +
                    "<channel><title>Caf\xE9 &#xE9; &#x20AC; &#x80; &#233;</title></channel>"),
              Named("Caf\xC3\xA9 \xC3\xA9 \xE2\x82\xAC \xC2\x80 \xC3\xA9"));
    // Literal '&' beside single-byte letters, in runs and before references.
    EXPECT_EQ(Parse(std::string(kLatin1Decl) +
                    "<channel><title>\xE9&&\x80&&amp;\xE9&x\xE9&</title></channel>"),
              Named("\xC3\xA9&&\xE2\x82\xAC&&\xC3\xA9&x\xC3\xA9&"));
}

// The five bytes that windows-1252 leaves undefined are read as the C1
// controls of the same value, as browsers do.
TEST(FeedEncoding, UndefinedWindows1252BytesBecomeC1Controls) {
    EXPECT_EQ(Parse(std::string(kLatin1Decl) +
                    "<channel><title>a\x81" "b\x8D" "c\x8F" "d\x90" "e\x9D" "f</title></channel>"),
              Named("a\xC2\x81" "b\xC2\x8D" "c\xC2\x8F" "d\xC2\x90" "e\xC2\x9D" "f"));
}

TEST(FeedEncoding, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        const char *raw;       // title bytes in the feed
        const char *expected;  // title bytes in the document
    };
    const Case cases[] = {
        {"a\xE9z",                       "a" FFFD "z"                      },
        {"a\x80z",                       "a" FFFD "z"                      }, // lone continuation byte
        {"a\xFFz",                       "a" FFFD "z"                      },
        {"a\xC3z",                       "a" FFFD "z"                      }, // lead byte without its continuation
        {"a\xE2\x82z",                   "a" FFFD "z"                      }, // truncated three-byte sequence: one subpart
        {"a\xF0\x9F\x98z",               "a" FFFD "z"                      }, // truncated four-byte sequence: one subpart
        {"a\xED\xA0\x80z",               "a" FFFD FFFD FFFD "z"            }, // encoded surrogate
        {"a\xC0\xAFz",                   "a" FFFD FFFD "z"                 }, // overlong
        {"a\xE0\x80\x80z",               "a" FFFD FFFD FFFD "z"            }, // overlong three-byte form
        {"a\xF4\x90\x80\x80z",           "a" FFFD FFFD FFFD FFFD "z"       }, // beyond U+10FFFF
        {"a\xE9\xE9z",                   "a" FFFD FFFD "z"                 },
        {"\xC3\xA9\xE9\xF0\x9F\x98\x80", "\xC3\xA9" FFFD "\xF0\x9F\x98\x80"}, // valid parts stay
        {"a\xEF\xBF\xBDz",               "a" FFFD "z"                      }, // a real U+FFFD is valid UTF-8
        {"x &#xD800; y",                 "x " FFFD FFFD FFFD " y"          }, // reference decoded to ED A0 80
        {"x &#xDFFF; y",                 "x " FFFD FFFD FFFD " y"          },
        {"x &#55296; y",                 "x " FFFD FFFD FFFD " y"          },
        {"a\xE9&amp;z",                  "a" FFFD "&z"                     }, // a reference beside a raw byte
        {"a&amp;\xC3",                   "a&" FFFD                         },
    };
    for (const Case &c : cases) {
        TRACE_ROW(c.raw);
        const std::string feed =
            std::string("<item><title>") + c.raw + R"(</title><enclosure url="a.mp3"/></item>)";
        EXPECT_EQ(Parse(feed), Doc("Playlist", "", nullptr, "0.0",
                                   {
                                       {c.expected, "", "0.0", "a.mp3", nullptr}
        }))
            << "title bytes: " << c.raw;
    }
    // The same holds for the artist and for the playlist name.
    EXPECT_EQ(
        Parse(
            "<channel><title>Ch\xE9</title><item><author>Au\xE9&#xD800;</author><enclosure url=\"a.mp3\"/></item></channel>"),
        Doc("Ch" FFFD, "", nullptr, "0.0",
            {
                {"a", "Au" FFFD FFFD FFFD FFFD, "0.0", "a.mp3", nullptr}
    }));
}

TEST(FeedEncoding, InvalidBytesInUrlsArePercentEncoded) {
    // The feed URL: percent-encoded in "feedURL"; the name derived from it is
    // a text member and gets U+FFFD.
    EXPECT_EQ(Parse("", "http://h.example/caf\xE9/feed.xml"),
              Doc("caf" FFFD, "http://h.example/caf%E9/feed.xml", nullptr, "0.0", {}));
    // Valid UTF-8 and existing escapes pass through; invalid bytes are escaped
    // one by one, upper-case hex.
    EXPECT_EQ(Parse("", "http://h.example/a%20\xC3\xA9\xFE\xED\xA0\x80/feed.xml"),
              Doc("a%20\xC3\xA9" FFFD FFFD FFFD FFFD,
                  "http://h.example/a%20\xC3\xA9%FE%ED%A0%80/feed.xml", nullptr, "0.0", {}));

    const std::string feed =
        "<channel><itunes:image href=\"http://h.example/c\xE9.jpg\"/>"
        "<item><enclosure url=\"http://h.example/s\xE9.mp3\"/>"
        "<itunes:image href=\"http://h.example/i\xAB.jpg\"/></item>"
        R"(<item><enclosure url="http://h.example/r&#xD800;.mp3"/></item>)"
        "<item><enclosure url=\"http://h.example/v\xC3\xA9.mp3\"/></item>"
        "</channel>";
    EXPECT_EQ(
        Parse(feed),
        Doc("Playlist", "", "http://h.example/c%E9.jpg", "0.0",
            {
                {"s" FFFD,           "", "0.0", "http://h.example/s%E9.mp3",       "http://h.example/i%AB.jpg"},
                {"r" FFFD FFFD FFFD, "", "0.0", "http://h.example/r%ED%A0%80.mp3",
                 "http://h.example/c%E9.jpg"                                                                  },
                {"v\xC3\xA9",        "", "0.0", "http://h.example/v\xC3\xA9.mp3",
                 "http://h.example/c%E9.jpg"                                                                  }
    }));
}

// A URL with references and raw bytes from 0x80 on: the decoded text is
// still checked, whether or not a reference made a byte from 0x80 on.
TEST(FeedEncoding, DecodedUrlsAreCheckedForUtf8) {
    EXPECT_EQ(
        Parse(
            "<item><title>t</title><enclosure url=\"http://h.example/s\xE9&amp;x.mp3\"/></item>" R"(<item><title>u</title><enclosure url="http://h.example/&#233;&amp;"/></item>)"),
        Doc("Playlist", "", nullptr, "0.0",
            {
                {"t", "", "0.0", "http://h.example/s%E9&x.mp3", nullptr},
                {"u", "", "0.0", "http://h.example/\xC3\xA9&",  nullptr}
    }));
}

TEST(FeedEncoding, OverflowingDurationIsInfiniteOnItsOwn) {
    const double d = talvo_parse_duration("1e305:0:0");
    EXPECT_TRUE(std::isinf(d));
    EXPECT_GT(d, 0.0);
}

TEST(FeedEncoding, DurationsNeverMakeTheDocumentInfinite) {
    struct Case {
        const char *what;
        std::vector<const char *> durations;  // itunes:duration of each item
        std::vector<const char *> written;    // "duration" of each track
        const char *total;
    };
    const Case cases[] = {
        {"an infinite duration counts as 0.0",              {"1e305:0:0", "10"}, {"0.0", "10.0"}, "10.0"},
        {"two-field overflow too",                          {"1e308:0"},         {"0.0"},         "0.0" },
        {"a sum that overflows saturates",
         {"1.7e308", "1.7e308"},
         {"1.7e308", "1.7e308"},
         "1.7976931348623157e308"                                                                       },
        {"and stays saturated",
         {"1.7e308", "1.7e308", "5", "1e305:0:0"},
         {"1.7e308", "1.7e308", "5.0", "0.0"},
         "1.7976931348623157e308"                                                                       },
        {"the largest finite duration is written as it is",
         {"1.7976931348623157e308"},
         {"1.7976931348623157e308"},
         "1.7976931348623157e308"                                                                       },
        {"a large finite duration next to an infinite one",
         {"1.7e308", "1e305:0:0"},
         {"1.7e308", "0.0"},
         "1.7e308"                                                                                      },
    };
    for (const Case &c : cases) {
        TRACE_ROW(c.what);
        std::string feed;
        std::vector<Trk> tracks;
        for (size_t i = 0; i < c.durations.size(); ++i) {
            const std::string n = std::to_string(i);
            feed += "<item><enclosure url=\"t" + n + ".mp3\"/><itunes:duration>" + c.durations[i] +
                    "</itunes:duration></item>";
            tracks.push_back({"t" + n, "", c.written[i], "t" + n + ".mp3", nullptr});
        }
        EXPECT_EQ(Parse(feed), Doc("Playlist", "", nullptr, c.total, tracks)) << c.what;
        EXPECT_STREQ(talvo_last_error(), "") << c.what;
    }
}

}  // namespace
