// TALVO_FEED_REPORT: the root member "report" (what the text was, the
// character set read, the items seen and why those that gave no track were
// dropped, the repaired bytes), its place as the last member, and the
// documents of the other flags left as they are.

#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

// The bit under test. Each check either passes it alone, adds it to other flags, or compares a
// call that has it with one that has not.
constexpr unsigned kRep = TALVO_FEED_REPORT;

// Copies the returned text and frees the library's buffer at once, so no test has to release it. A
// null result becomes kNull, which lets a refused call be compared as text. The length comes from
// xml.size(), so inputs with zero bytes, such as the gzip and UTF-16 ones below, are passed whole.
std::string ParseFlags(const std::string &xml, unsigned flags, const char *url = nullptr) {
    char *out = talvo_parse_feed_json_ex(xml.data(), xml.size(), url, flags);
    if (!out) return kNull;
    std::string s(out);
    talvo_free(out);
    return s;
}

// The report as "root charset seen kept noEnclosure/noStreamURL/duplicate/unclosed
// repaired", read back with yyjson.
std::string Report(const std::string &xml, unsigned flags = kRep, const char *url = nullptr) {
    // The yyjson values read below live inside the document that j refers to, so everything is
    // turned into std::string before the function returns.
    Json j(ParseFlags(xml, flags, url));
    // Failures come back as marker texts because gtest's ASSERT macros need a function returning
    // void. The marker then shows up as the actual value in the caller's EXPECT_EQ.
    if (!j.doc) return "<not JSON>";
    yyjson_val *r = yyjson_obj_get(j.root(), "report");
    if (!yyjson_is_obj(r)) return "<no report>";
    yyjson_val *d = yyjson_obj_get(r, "dropped");
    // A member that is missing or is not an unsigned integer gives "?", so it can't pass for a
    // count of 0. The yyjson getters accept a null value, so a report without "dropped" reads
    // "?/?/?/?" and does not crash.
    auto n = [](yyjson_val *o, const char *k) {
        yyjson_val *v = yyjson_obj_get(o, k);
        return yyjson_is_uint(v) ? std::to_string(yyjson_get_uint(v)) : std::string("?");
    };
    // yyjson_get_str gives null for a missing member or one that is no string, and std::string
    // must not be built from null, hence the test.
    auto s = [](yyjson_val *o, const char *k) {
        const char *v = yyjson_get_str(yyjson_obj_get(o, k));
        return v ? std::string(v) : std::string("?");
    };
    // The order here is the format of every expected text below. For 104 items with one URL it
    // gives "rss utf-8 104 1 0/0/103/0 0": 104 seen, 1 kept, 103 duplicates, nothing repaired.
    return s(r, "root") + " " + s(r, "charset") + " " + n(r, "itemsSeen") + " " +
           n(r, "tracksKept") + " " + n(d, "noEnclosure") + "/" + n(d, "noStreamURL") + "/" +
           n(d, "duplicateStreamURL") + "/" + n(d, "unclosed") + " " + n(r, "repairedBytes");
}

struct ReportCase {
    const char *what;
    std::string xml;
    std::string expected;  // as Report() writes it
};

// EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the printed
// description and input tell which row failed.
void RunReports(const std::vector<ReportCase> &cases) {
    for (const ReportCase &c : cases)
        EXPECT_EQ(Report(c.xml), c.expected) << c.what << "\n  input: " << c.xml;
}

// The argument goes straight inside the channel, so it may hold channel elements such as a title
// or artwork as well as items.
std::string Rss(const std::string &items) { return "<rss><channel>" + items + "</channel></rss>"; }
// An item with an enclosure and no title, so the track's title has to come from the URL. The URL
// is inserted unescaped, so a quote in it would end the attribute early.
std::string Enc(const std::string &url) { return "<item><enclosure url=\"" + url + "\"/></item>"; }

// In each row the items seen equal the tracks kept plus the four drop counts. Keep that sum when
// adding a row: every item seen ends up in exactly one of the five numbers.
TEST(FeedReport, CountsTheItemsAndWhyTheyWereDropped) {
    std::string shared;
    // The first of the 104 items is kept and the other 103 count as duplicates.
    for (int i = 0; i < 104; i++) shared += Enc("https://m.example/same.mp3");
    // An item that never reaches its own closing tag counts as unclosed even when it has a usable
    // enclosure: in the reopened case a.mp3 is lost, b.mp3 is kept, and the result is 2 seen, 1
    // kept, 1 unclosed. In the raw byte case the 2 repaired bytes are one in the kept URL and one
    // in the title made from it; the dropped duplicate adds none.
    RunReports({
        {"no item",                                                                             Rss(""),                                      "rss utf-8 0 0 0/0/0/0 0"    },
        {"every item a track",                                                                  Rss(Enc("a.mp3") + Enc("b.mp3")),             "rss utf-8 2 2 0/0/0/0 0"    },
        {"104 items of one stream URL",                                                         Rss(shared),                                  "rss utf-8 104 1 0/0/103/0 0"},
        {"no enclosure at all",                                                                 Rss("<item><title>T</title></item>"),         "rss utf-8 1 0 1/0/0/0 0"    },
        {"an enclosure without url, one with an empty url, one of blanks",
         Rss("<item><enclosure/></item><item><enclosure url=\"\"/></item>" "<item><enclosure url=\"  \"/></item>"),
         "rss utf-8 3 0 0/3/0/0 0"                                                                                                                                         },
        {"the last url counts: a later enclosure without one does not drop the item",
         Rss("<item><enclosure url=\"a.mp3\"/><enclosure type=\"audio/mpeg\"/></item>"),
         "rss utf-8 1 1 0/0/0/0 0"                                                                                                                                         },
        {"an item opened again before its closing tag",
         Rss("<item><enclosure url=\"a.mp3\"/><item><enclosure url=\"b.mp3\"/></item>"),
         "rss utf-8 2 1 0/0/0/1 0"                                                                                                                                         },
        {"an item still open at the end",                                                       Rss("") + "<item><enclosure url=\"a.mp3\"/>",
         "rss utf-8 1 0 0/0/0/1 0"                                                                                                                                         },
        {"a self-closing item opens an item",                                                   Rss("<item/>" + Enc("a.mp3")),
         "rss utf-8 2 1 0/0/0/1 0"                                                                                                                                         },
        {"a duplicate differing in case is no duplicate",                                       Rss(Enc("A.mp3") + Enc("a.mp3")),
         "rss utf-8 2 2 0/0/0/0 0"                                                                                                                                         },
        {"the raw byte and its %XX are one stream URL (the kept one's URL and title repaired)",
         Rss(Enc("\xE9.mp3") + Enc("%E9.mp3")),                                                                                               "rss utf-8 2 1 0/0/1/0 2"    },
        {"items outside any channel count",                                                     Enc("a.mp3"),                                 "other utf-8 1 1 0/0/0/0 0"  },
        {"an item closing a live item counts",
         Rss("<podcast:liveItem><enclosure url=\"live.m3u8\"/>" + Enc("a.mp3")),
         "rss utf-8 1 1 0/0/0/0 0"                                                                                                                                         },
        {"a live item's enclosure is no item",
         Rss("<podcast:liveItem><enclosure url=\"l\"/></podcast:liveItem>"),
         "rss utf-8 0 0 0/0/0/0 0"                                                                                                                                         },
        {"windows-1252 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Rss("<title>Caf\xE9</title>"),
         "rss windows-1252 0 0 0/0/0/0 0"                                                                                                                                  },
    });
}

// The gzip sample is built with an explicit length of 17 because it holds zero bytes; built from
// the literal alone, the string would stop after its first three bytes.
TEST(FeedReport, RootKindFromTheFirstElement) {
    // gzip of a feed (fixed bytes: header, then deflate data with a '<')
    const std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xB3\x29\x2A\x2E\xB6\x3C\x9B",
                           17);
    // A little-endian byte order mark, then each ASCII character followed by a zero byte. The '<'
    // is there, but the bytes after it do not spell "rss", so the expected kind is "other".
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("<rss><channel></channel></rss>"))
        utf16 += std::string(1, ch) + '\0';
    std::string random;
    // A linear congruential generator with a fixed seed, so the 512 bytes are the same on every
    // run and a failure can be repeated. Unsigned overflow wraps by definition, which the
    // generator relies on.
    for (unsigned x = 12345, i = 0; i < 512; i++) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        random += static_cast<char>(x >> 24);
    }
    // "empty" covers texts with nothing but blanks, declarations and comments; plain text, CDATA
    // or a lone '<' is already "other". Names match whole and without regard to case: "<RSS>" is
    // "rss" but "<rss2>" is not. A feed's closing tag does not settle the kind when a real opening
    // tag follows, as "</rss><rss>" shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"",                                                                                     "empty"},
        {" \n\t ",                                                                               "empty"},
        {"<?xml version=\"1.0\"?><!-- nothing --><!DOCTYPE x>",                                  "empty"},
        {"<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel/></rss>",                       "rss"  },
        {"<!-- a comment --><RSS>",                                                              "rss"  },
        {"< rss>",                                                                               "rss"  },
        {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><item/></rdf:RDF>",
         "rss"                                                                                          },
        {"<rss2><channel/></rss2>",                                                              "other"},
        {"\xEF\xBB\xBF<rss/>",                                                                   "rss"  },
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry/></feed>",                          "atom" },
        {"<!DOCTYPE html>\n<html lang=\"en\"><head><title>404</title></head></html>",            "html" },
        {"<HEAD><title>x</title>",                                                               "html" },
        {"<body>Not found</body>",                                                               "html" },
        {"</rss><rss>",                                                                          "rss"  },
        {"</channel>",                                                                           "other"},
        {"just text",                                                                            "other"},
        {"<![CDATA[<rss>]]>",                                                                    "other"},
        {"<",                                                                                    "other"},
        {gzip,                                                                                   "other"},
        {utf16,                                                                                  "other"},
        {random,                                                                                 "other"},
    };
    for (const auto &c : cases) {
        std::string r = Report(c.first);
        // Only the text before the first blank, the root kind, is compared. If Report() returns
        // one of its marker texts, the part cut out matches no expected kind and the case still
        // fails.
        EXPECT_EQ(r.substr(0, r.find(' ')), c.second) << "input: " << c.first;
    }
}

// The number counts bad input bytes, not replacement characters: the truncated pair E2 82 adds 2.
// Each stored value counts separately, so two bad bytes in a URL that also supplies the title add
// 2 + 2 = 4. Values of a dropped item add nothing, and under windows-1252 the byte E9 is a valid
// letter.
TEST(FeedReport, RepairedBytesOfTheDocumentsValues) {
    RunReports({
        {"none",                                                           Rss("<title>Caf\xC3\xA9</title>" + Enc("a.mp3")), "rss utf-8 1 1 0/0/0/0 0"},
        {"a lone byte in a title",
         Rss("<item><title>Caf\xE9</title><enclosure url=\"a.mp3\"/></item>"),
         "rss utf-8 1 1 0/0/0/0 1"                                                                                                                    },
        {"a truncated sequence (two bytes, one subpart)",
         Rss("<item><title>\xE2\x82</title><enclosure url=\"a.mp3\"/></item>"),
         "rss utf-8 1 1 0/0/0/0 2"                                                                                                                    },
        {"a stream URL and the title taken from it",                       Rss(Enc("https://m.example/\xE9\xE9.mp3")),
         "rss utf-8 1 1 0/0/0/0 4"                                                                                                                    },
        {"the channel's artwork once, whatever number of tracks takes it",
         Rss("<itunes:image href=\"https://i.example/\xE9.png\"/>" + Enc("a.mp3") + Enc("b.mp3")),
         "rss utf-8 2 2 0/0/0/0 1"                                                                                                                    },
        {"a dropped item repairs nothing",
         Rss(Enc("a.mp3") + "<item><title>\xE9</title><enclosure url=\"a.mp3\"/></item>"),
         "rss utf-8 2 1 0/0/1/0 0"                                                                                                                    },
        {"texts read as windows-1252 are no repair",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" +
             Rss("<item><title>Caf\xE9</title><enclosure url=\"a.mp3\"/></item>"),
         "rss windows-1252 1 1 0/0/0/0 0"                                                                                                             },
    });
    // the caller's feed URL, and a name taken from it, are not the feed's
    EXPECT_EQ(Report(Rss(Enc("a.mp3")), kRep, "https://h.example/caf\xE9/feed.xml"),
              "rss utf-8 1 1 0/0/0/0 0");
    // members of the other flags count too: a guid with a lone byte
    EXPECT_EQ(Report(Rss("<item><guid>g\xE9</guid><enclosure url=\"a.mp3\"/></item>"),
                     kRep | TALVO_FEED_EXTENDED),
              "rss utf-8 1 1 0/0/0/0 1");
}

TEST(FeedReport, IsTheLastMemberAndLeavesTheRestOfTheDocument) {
    // The feeds cover an empty text, a channel whose second item is a duplicate and whose last is
    // left open, a page that is no feed, and values needing repair. So the comparison also runs
    // where the report has something to count.
    const std::vector<std::string> feeds = {
        "",
        Rss("<title>C</title><itunes:image href=\"i.png\"/><item><title>T</title><guid>g</guid>" "<description>d</description><enclosure url=\"a.mp3\"/></item>" +
            Enc("a.mp3") + "<item/>"),
        "<html><body>x</body></html>",
        Rss("<item><title>\xE9</title><enclosure url=\"\xE9.mp3\"/></item>"),
    };
    // Values 0 to 3 are all combinations of the two lowest flag bits. With four feeds that makes
    // 16 pairs of documents.
    for (unsigned flags = 0; flags < 4; flags++) {
        for (const std::string &f : feeds) {
            std::string without = ParseFlags(f, flags, "https://h.example/u/s/feed.xml");
            // Text and URL are the same as in the call above, so any difference between the two
            // documents comes from the report bit.
            std::string with = ParseFlags(f, flags | kRep, "https://h.example/u/s/feed.xml");
            // Without this, two refused calls would both give kNull and the comparison would be
            // about the marker text.
            ASSERT_NE(without, kNull);
            // the same document, with ,"generator":null,"report":{...} before its
            // closing brace (these texts have no <generator>)
            ASSERT_GT(with.size(), without.size());
            // Leaving out the last character removes the closing brace, the one place where the
            // documents must part. For a plain document {"a":1} of 7 characters, the first 6 are
            // compared.
            EXPECT_EQ(with.substr(0, without.size() - 1), without.substr(0, without.size() - 1))
                << "flags " << flags << ": " << f;
            // 28 is the length of the literal, so both numbers and text must change together. The
            // comparison starts where the plain document has its closing brace; the size check
            // above guarantees that this position exists in the longer text.
            EXPECT_EQ(with.compare(without.size() - 1, 28, ",\"generator\":null,\"report\":{"), 0)
                << with;
            // The prefix checks say nothing about the end of the text, so the whole document is
            // parsed to show that it is still valid JSON.
            Json j(with);
            ASSERT_NE(j.doc, nullptr);
            // Six members: root, charset, itemsSeen, tracksKept, dropped and repairedBytes.
            // Checking the size makes an added member fail here, which Report() alone would not
            // notice.
            EXPECT_EQ(yyjson_obj_size(yyjson_obj_get(j.root(), "report")), 6u);
            EXPECT_EQ(
                yyjson_obj_size(yyjson_obj_get(yyjson_obj_get(j.root(), "report"), "dropped")), 4u);
        }
    }
    // the bits above the four flags stay refused, with the report bit or without
    for (unsigned flags : {16u, 16u | kRep, 32u | kRep | 4u, 0x80000000u | kRep}) {
        // The feed itself is well formed, so the flags are the only reason for the refusal.
        EXPECT_EQ(ParseFlags(Rss(""), flags), kNull) << flags;
        // On a null result ParseFlags makes no further library call, so the message read here is
        // the one the refused parse left.
        EXPECT_STREQ(talvo_last_error(), "invalid flags");
    }
}

}  // namespace
