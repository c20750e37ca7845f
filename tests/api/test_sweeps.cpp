// Allocation-failure sweeps over every function that allocates.
//
// For each representative input, a normal run first counts the calls of the
// C allocator (the library's and yyjson's) and keeps its result. Then every
// one of them is failed alone in turn (failalloc_fail_nth: the way memory
// runs out on a busy device, where the next call succeeds again), and
// separately every call from the k-th on (failalloc_fail_from). Each run
// must give NULL or exactly the normal result, byte for byte, and follow the
// last-error rules: a failed allocation never shows as a smaller document
// reported as success. Leaks of the failing paths are reported by the
// sanitizer build.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "failalloc.h"
#include "selftest_feed.h"
#include "talvo.h"

namespace {

enum class Arm { kNth, kFrom };

void arm(Arm how, unsigned long k) {
    if (how == Arm::kNth) failalloc_fail_nth(k);
    else failalloc_fail_from(k);
}
const char *arm_name(Arm how) { return how == Arm::kNth ? "only call " : "every call from "; }

// Counts the allocator calls of one normal run of f.
template <class F>
unsigned long count_allocations(F f) {
    failalloc_count_only();
    f();
    unsigned long n = failalloc_count();
    failalloc_reset();
    return n;
}

// A feed that takes every allocating road: entities and CDATA in the text,
// attributes, a cp1252-free body with an ill-formed URL byte (repaired as
// %XX) and an ill-formed title byte (repaired as U+FFFD), an item without a
// title (the title comes from the file name), 40 items so that the track
// array grows past its first 32 records, and a duplicate.
std::string big_feed() {
    std::string f =
        R"(<?xml version="1.0"?><rss><channel><title>Test &amp; Mix</title><itunes:image href="https://feeds.example.org/ch.jpg"/>)";
    for (int i = 0; i < 40; i++) {
        std::string n = std::to_string(i);
        f += "<item><title><![CDATA[Song_" + n + " ]]>&lt;x&gt; [AbCdEfGhIjK]</title>"
             "<enclosure url=\"https://feeds.example.org/s" + n + ".m4a\" length=\"" + n + "\"/>"
             "<itunes:duration>" + n + ":30</itunes:duration>"
             "<pubDate>Mon, 15 Jan 2024 10:30:00 +0100</pubDate>"
             "<itunes:author>Artist " + n + "</itunes:author></item>";
    }
    f += R"(<item><enclosure url="https://feeds.example.org/O_Holy_Night_[4hjgkvuKES8].m4a"/>)"
         R"(<itunes:image href="https://feeds.example.org/t1.jpg"/></item>)"
         "<item><title>bad \xFF byte</title><enclosure url=\"https://feeds.example.org/\xE9.mp3\"/></item>"
         R"(<item><title>dup</title><enclosure url="https://feeds.example.org/s1.m4a"/></item>)"
         "</channel></rss>";
    return f;
}

std::string selftest_feed() { return kSelftestFeed; }

// A windows-1252 feed without channel title: the name comes from the feed URL.
std::string latin1_feed() {
    return R"(<?xml version="1.0" encoding="ISO-8859-1"?><rss><channel>)"
           "<item><title>Caf\xE9 \x80</title><enclosure url=\"http://h/a.mp3\"/>"
           "<author>J\xFCrgen</author></item></channel></rss>";
}

std::string corpus_file(const char *name) {
    std::ifstream in(std::string(TALVO_CORPUS_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FeedInput {
    const char *label;
    std::string text;
    const char *url;
};

// A feed that takes every allocating road of an extended parse: entities and
// CDATA in guids, links and descriptions, an accepted new feed URL and next
// page (the URL check copies them), ill-formed bytes in a guid and a link
// (repaired), and 40 transcripts in one item so that the list grows several
// times.
std::string extended_feed() {
    std::string f = "<rss><channel><title>X</title><itunes:author>A &amp; B</itunes:author>"
                    "<link>https://c.example/&#233;</link><podcast:guid>pg</podcast:guid>"
                    "<itunes:new-feed-url>https://n.example/f?a=1&amp;b=2</itunes:new-feed-url>"
                    "<atom:link rel=\"next\" href=\"https://p.example/2\"/>"
                    "<itunes:explicit>yes</itunes:explicit><itunes:summary>S &lt;b&gt;</itunes:summary>";
    for (int i = 0; i < 6; i++) {
        std::string n = std::to_string(i);
        f +=
            "<item><guid><![CDATA[g" + n + "&amp;]]>\xE9</guid><link>https://l.example/" + n +
            "\xFF</link><itunes:season>" + n + "</itunes:season><podcast:episode>" + n +
            "</podcast:episode><itunes:episodeType>bonus</itunes:episodeType>" "<podcast:chapters url=\"c" +
            n + ".json\"/>";
        for (int t = 0; t < (i == 2 ? 40 : 2); t++)
            f += "<podcast:transcript url=\"t" + std::to_string(t) + "&amp;\" type=\"text/vtt\"/>";
        f += "<content:encoded><![CDATA[<p>c &amp; " + n +
             "</p>]]></content:encoded>" "<enclosure url=\"https://m.example/" + n +
             ".mp3\" type=\"audio/mpeg\"/></item>";
    }
    return f + "</channel></rss>";
}

// A feed that takes every allocating road of a music parse: each list of
// the music members (remote items, live items, recipients, time splits,
// persons, srcset candidates, funding, alternate enclosures and their
// sources, soundbites) long enough to grow several times, entities and
// CDATA in their texts and attributes, ill-formed bytes in an attribute and
// a text (repaired), value blocks on the channel and on an item, transcripts
// with a language and rel, and a live item whose elements stay its own.
std::string music_feed() {
    std::string f = "<rss><channel><title>M</title><podcast:medium>music&amp;L</podcast:medium>";
    f += "<itunes:block>Yes</itunes:block>";
    f += "<podcast:value type=\"lightning\" method=\"keysend\" suggested=\"0.5\">";
    for (int i = 0; i < 40; i++) {
        std::string n = std::to_string(i);
        f += "<podcast:valueRecipient name=\"R&amp;" + n + "\" type=\"node\" address=\"a" + n;
        f += "\xE9\" split=\"" + n + " %\" fee=\"" + (i % 2 ? "true" : "no");
        f += "\" customKey=\"k" + n + "\" customValue=\"v\"/>";
    }
    for (int i = 0; i < 12; i++) {
        f += "<podcast:valueTimeSplit startTime=\"" + std::to_string(i * 60);
        f += "\" duration=\"60s\" remotePercentage=\"90\"><podcast:remoteItem feedGuid=\"t";
        f += std::to_string(i) + "\" itemGuid=\"i\"/></podcast:valueTimeSplit>";
    }
    f += "</podcast:value>";
    for (int i = 0; i < 40; i++) {
        std::string n = std::to_string(i);
        f += "<podcast:remoteItem feedGuid=\"g" + n + "\" feedUrl=\"https://r.example/" + n;
        f += "&amp;x\" medium=\"music\"/>";
        f += "<podcast:person role=\"Guest\" img=\"https://p/" + n + "\"><![CDATA[P" + n;
        f += "]]>&amp;</podcast:person>";
        f += "<podcast:funding url=\"https://f/" + n + "\">F\xFF" + n + "</podcast:funding>";
    }
    f += "<podcast:images srcset=\"";
    for (int i = 0; i < 40; i++)
        f += "https://i.example/" + std::to_string(i) + ".jpg " + std::to_string(100 + i) + "w, ";
    f += "\"/>";
    for (int i = 0; i < 3; i++) {
        std::string n = std::to_string(i);
        f += "<podcast:liveItem status=\"LIVE\" start=\"2027-01-02T20:00:00.000-06:00\">";
        f += "<title>L &amp; " + n + "</title><guid>l" + n + "</guid>";
        f += "<enclosure url=\"https://live.example/s.m3u8\" type=\"application/x-mpegURL\"/>";
        f += "<itunes:image href=\"https://live.example/l.png\"/>";
        f += "<podcast:person>Not the channel's</podcast:person></podcast:liveItem>";
    }
    for (int i = 0; i < 4; i++) {
        std::string n = std::to_string(i);
        f += "<item><title>S" + n + "</title><enclosure url=\"https://m.example/" + n + ".mp3\"/>";
        f += "<podcast:value type=\"lightning\" method=\"keysend\">";
        f += "<podcast:valueRecipient name=\"x\" split=\"1\"/></podcast:value>";
        for (int a = 0; a < (i == 1 ? 20 : 2); a++) {
            f += "<podcast:alternateEnclosure type=\"audio/opus\" length=\"32400\" ";
            f += "bitrate=\"128 kbps\" lang=\"en\" title=\"T&amp;\" default=\"true\">";
            for (int k = 0; k < (a == 0 ? 40 : 1); k++)
                f += "<podcast:source uri=\"https://s.example/" + std::to_string(k) +
                     "&amp;.opus\"/>";
            f += "</podcast:alternateEnclosure>";
        }
        for (int k = 0; k < (i == 2 ? 40 : 1); k++) {
            std::string m = std::to_string(k);
            f += "<podcast:person role=\"Host\" group=\"Cast\">H" + m + "</podcast:person>";
            f += "<podcast:soundbite startTime=\"" + m + ".5\" duration=\"30\">B &lt;" + m;
            f += "&gt;</podcast:soundbite>";
        }
        f += "<podcast:images srcset=\"https://i.example/t" + n + ".jpg 600w\"/>";
        f += "<itunes:block>no</itunes:block><podcast:transcript url=\"https://t.example/" + n;
        f += ".vtt\" type=\"text/vtt\" language=\"en&amp;\" rel=\"captions\"/></item>";
    }
    return f + "</channel></rss>";
}

// Twins, some of them written percent-encoded: a failure of the duplicate
// set must never let one through nor drop a track.
std::string duplicates_feed() {
    return "<rss><channel>"
           "<item><enclosure url=\"https://h/\xE9.mp3\"/></item>"
           R"(<item><enclosure url="https://h/a.mp3"/></item>)"
           "<item><enclosure url=\"https://h/\xE9.mp3\"/></item>"
           R"(<item><enclosure url="https://h/%E9.mp3"/></item>)"
           R"(<item><enclosure url="https://h/a.mp3"/></item>)"
           "</channel></rss>";
}

// A second enclosure "length" (102 bytes once trimmed: "7", spaces, "x")
// decoded in the scratch buffer, which must grow for it.
std::string length_feed() {
    return "<item><enclosure url='a' length='5'/><enclosure length='" + std::string(200, ' ') +
           "7" + std::string(100, ' ') + "x'/></item>";
}

// Text in pieces around comments and CDATA sections, joined in a buffer,
// long enough to grow it; a title that cleaning copies.
std::string pieces_feed() {
    std::string t(300, 'x');
    return "<rss><channel><title>A<!-- c -->B<![CDATA[" + t + "]]>C</title><item><title>a__b" + t +
           "</title><author>P<![CDATA[&amp;]]>Q</author><enclosure url=\"http://a/1.mp3\"/>" "</item></channel></rss>";
}

// The example of a partial document: a channel title and one track.
std::string small_feed() {
    return "<rss><channel><title>T</title><item><title>A</title>" "<enclosure url=\"http://a/1.mp3\"/></item></channel></rss>";
}

std::vector<FeedInput> feed_inputs() {
    const char *url = "https://feeds.example.org/shows/feed.xml";
    std::vector<FeedInput> v;
    v.push_back({"selftest", selftest_feed(), "https://feeds.example.org/all/feed.xml"});
    v.push_back({"small", small_feed(), nullptr});
    v.push_back({"big", big_feed(), "https://feeds.example.org/\xE9/feed.xml"});
    v.push_back({"latin1", latin1_feed(), url});
    v.push_back({"empty", "", nullptr});
    v.push_back({"extended", extended_feed(), url});
    v.push_back({"music", music_feed(), url});
    v.push_back({"duplicates", duplicates_feed(), nullptr});
    v.push_back({"length", length_feed(), nullptr});
    v.push_back({"pieces", pieces_feed(), nullptr});
    v.push_back({"heraldsun", corpus_file("rss-parser__heraldsun.rss"), url});
    v.push_back({"anchorfm", corpus_file("feed-rs__rss_2.0_anchorfm.xml"), nullptr});
    v.push_back({"nightvale", corpus_file("feed-rs__rss_2.0_nightvale.xml"), nullptr});
    v.push_back({"giantbomb", corpus_file("rss-parser__giantbomb-podcast.rss"), nullptr});
    return v;
}

// The entry points of a feed: talvo_parse_feed_json, and the extended one
// under each set of flags.
struct Entry {
    const char *label;
    bool ex;
    unsigned flags;
};

void PrintTo(const Entry &e, std::ostream *os) { *os << e.label; }

char *parse(const Entry &e, const FeedInput &in) {
    return e.ex ? talvo_parse_feed_json_ex(in.text.data(), in.text.size(), in.url, e.flags)
                : talvo_parse_feed_json(in.text.data(), in.text.size(), in.url);
}

// Every flag at once.
constexpr unsigned kEveryFlag =
    TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS | TALVO_FEED_MUSIC | TALVO_FEED_REPORT;

const Entry kEntries[] = {
    {"json", false, 0                                                         },
    {"ex0",  true,  0                                                         },
    {"ex1",  true,  TALVO_FEED_EXTENDED                                       },
    {"ex2",  true,  TALVO_FEED_TEXTS                                          },
    {"ex3",  true,  TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS                    },
    {"ex8",  true,  TALVO_FEED_REPORT                                         },
    {"ex11", true,  TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS | TALVO_FEED_REPORT},
    {"ex4",  true,  TALVO_FEED_MUSIC                                          },
    {"ex5",  true,  TALVO_FEED_EXTENDED | TALVO_FEED_MUSIC                    },
    {"ex14", true,  TALVO_FEED_TEXTS | TALVO_FEED_MUSIC | TALVO_FEED_REPORT   },
    {"ex15", true,  kEveryFlag                                                },
};

class SweepParseFeed : public ::testing::TestWithParam<Entry> {};

TEST_P(SweepParseFeed, EveryFailureGivesNullOrTheWholeDocument) {
    const Entry &e = GetParam();
    unsigned long points = 0;
    int nulls = 0;
    for (const FeedInput &in : feed_inputs()) {
        SCOPED_TRACE(in.label);
        ASSERT_TRUE(!in.text.empty() || std::string(in.label) == "empty") << "sample not found";
        const unsigned long n = count_allocations([&]() { talvo_free(parse(e, in)); });
        ASSERT_GT(n, 0u);
        points += n;
        char *whole_out = parse(e, in);
        ASSERT_NE(whole_out, nullptr);
        const std::string whole = whole_out;
        talvo_free(whole_out);
        for (Arm how : {Arm::kNth, Arm::kFrom}) {
            for (unsigned long k = 1; k <= n; k++) {
                talvo_build_user_feed_url(nullptr, nullptr, nullptr);  // leaves "invalid base_url"
                arm(how, k);
                char *out = parse(e, in);
                failalloc_reset();
                SCOPED_TRACE(std::string(arm_name(how)) + std::to_string(k) + " of " +
                             std::to_string(n));
                EXPECT_STREQ(talvo_last_error(), "");
                if (out) EXPECT_EQ(std::string(out), whole);
                else nulls++;
                talvo_free(out);
            }
        }
    }
    EXPECT_GT(nulls, 0) << "no failure reached the parse";
    printf("[ sweep    ] parse %s: %lu allocation points\n", e.label, points);
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepParseFeed, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry> &i) {
                             return std::string(i.param.label);
                         });

// With every allocation failing, parse still clears the last error and
// returns null (the writer cannot even allocate its output).
TEST(SweepParseFeedAll, NoMemoryAtAllGivesNullAndClearsTheError) {
    std::string f = selftest_feed();
    talvo_build_user_feed_url(nullptr, nullptr, nullptr);
    failalloc_fail_from(1);
    char *out = talvo_parse_feed_json(f.data(), f.size(), "https://feeds.example.org/all/feed.xml");
    failalloc_reset();
    EXPECT_EQ(out, nullptr);
    EXPECT_STREQ(talvo_last_error(), "");
    talvo_free(out);
}

TEST(SweepDiscoverSlugs, EveryFailureGivesNullOrTheWholeList) {
    // 12 distinct slugs so that the list grows past its first 8 entries and
    // the set takes its table, "all" late in the list (moved to the front),
    // "video" and a duplicate.
    std::string html;
    const char *names[] = {"worship", "video", "s1", "s2",  "s3",      "s4",  "s5",         "s6",
                           "s7",      "s8",    "s9", "s10", "worship", "All", "caf\xC3\xA9"};
    for (const char *n : names) html += std::string("<a href=\"./") + n + "/\">x</a>\n";
    const std::string whole =
        "[\"All\",\"worship\",\"s1\",\"s2\",\"s3\",\"s4\",\"s5\",\"s6\",\"s7\",\"s8\",\"s9\",\"s10\"," "\"caf\xC3\xA9\"]";
    auto run = [&]() { talvo_free(talvo_discover_slugs_json(html.data(), html.size())); };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    printf("[ sweep    ] discover_slugs_json: %lu allocation points\n", n);
    RecordProperty("allocations", static_cast<int>(n));
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        for (unsigned long k = 1; k <= n; k++) {
            talvo_build_user_feed_url(nullptr, nullptr, nullptr);
            arm(how, k);
            char *out = talvo_discover_slugs_json(html.data(), html.size());
            failalloc_reset();
            SCOPED_TRACE(std::string(arm_name(how)) + std::to_string(k) + " of " +
                         std::to_string(n));
            EXPECT_STREQ(talvo_last_error(), "");
            if (out) EXPECT_EQ(std::string(out), whole);
            talvo_free(out);
        }
    }
    // A normal run afterwards is whole again.
    char *out = talvo_discover_slugs_json(html.data(), html.size());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), whole);
    talvo_free(out);
}

struct TitleCase {
    const char *raw;
    const char *clean;
};

void PrintTo(const TitleCase &c, std::ostream *os) { *os << (c.raw ? c.raw : "(null)"); }

class SweepCleanTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(SweepCleanTitle, EveryFailureGivesNullOrTheWholeTitle) {
    const TitleCase &c = GetParam();
    auto run = [&]() { talvo_free(talvo_clean_title(c.raw)); };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    printf("[ sweep    ] clean_title \"%.20s\": %lu allocation points\n", c.raw ? c.raw : "(null)",
           n);
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        for (unsigned long k = 1; k <= n; k++) {
            talvo_build_user_feed_url(nullptr, nullptr, nullptr);
            arm(how, k);
            char *out = talvo_clean_title(c.raw);
            failalloc_reset();
            SCOPED_TRACE(std::string(arm_name(how)) + std::to_string(k));
            // Never a cut or empty title in place of the whole one.
            if (out) EXPECT_EQ(std::string(out), c.clean);
            EXPECT_STREQ(talvo_last_error(), "invalid base_url");  // never touched
            talvo_free(out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepCleanTitle,
                         ::testing::Values(TitleCase{"O_Holy_Night [4hjgkvuKES8]", "O Holy Night"},
                                           TitleCase{"  __Hello \t World__  ", "Hello World"},
                                           TitleCase{nullptr, ""}));

TEST(SweepBuildUserFeedUrl, TheOneAllocationFailingGivesOutOfMemory) {
    const char *base = "https://media.cadencia.example/music//";
    auto run = [&]() { talvo_free(talvo_build_user_feed_url(base, "user-123", "all")); };
    const unsigned long n = count_allocations(run);
    printf("[ sweep    ] build_user_feed_url: %lu allocation points\n", n);
    ASSERT_EQ(n, 1u);
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        arm(how, 1);
        char *out = talvo_build_user_feed_url(base, "user-123", "all");
        failalloc_reset();
        EXPECT_EQ(out, nullptr);
        EXPECT_STREQ(talvo_last_error(), "out of memory");
        talvo_free(out);
    }
    // Refusals come before the allocation: no memory is needed to refuse.
    failalloc_fail_from(1);
    char *out = talvo_build_user_feed_url(base, "user-123", "../etc");
    failalloc_reset();
    EXPECT_EQ(out, nullptr);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    out = talvo_build_user_feed_url(base, "user-123", "all");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "https://media.cadencia.example/music/user-123/all/feed.xml");
    EXPECT_STREQ(talvo_last_error(), "");
    talvo_free(out);
}

TEST(SweepSelftest, EveryFailureGivesACheckNumberAndNoCrash) {
    auto run = [&]() { EXPECT_EQ(talvo_selftest(), 0); };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    printf("[ sweep    ] selftest: %lu allocation points\n", n);
    int failed_runs = 0;
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        for (unsigned long k = 1; k <= n; k++) {
            talvo_build_user_feed_url(nullptr, nullptr, nullptr);  // leaves "invalid base_url"
            arm(how, k);
            int r = talvo_selftest();
            failalloc_reset();
            SCOPED_TRACE(std::string(arm_name(how)) + std::to_string(k));
            // Only the checks that allocate can fail for lack of memory, and
            // the last error is what the last string call before the stop
            // left: checks 1 to 6 leave it alone, check 7 stores
            // "invalid user_id", check 8 "out of memory" when its one
            // allocation fails, checks 9 and 10 clear it.
            switch (r) {
            case 4: EXPECT_STREQ(talvo_last_error(), "invalid base_url"); break;
            case 8: EXPECT_STREQ(talvo_last_error(), "out of memory"); break;
            case 0:
            case 9:
            case 10: EXPECT_STREQ(talvo_last_error(), ""); break;
            default: ADD_FAILURE() << "self-test failed check " << r << ", which needs no memory";
            }
            if (r != 0) failed_runs++;
        }
    }
    // Some allocation is needed by some check: the sweep must make it fail.
    EXPECT_GT(failed_runs, 0);
    // Nothing of the degraded runs lingers.
    EXPECT_EQ(talvo_selftest(), 0);
    EXPECT_STREQ(talvo_last_error(), "");
}

// Functions that allocate nothing work with no memory at all.
TEST(SweepNoAllocation, NumbersAndUrlChecksNeedNoMemory) {
    char buf[32];
    failalloc_fail_from(1);
    double d = talvo_parse_duration("1:16:26");
    int f = talvo_format_duration(4586.0, buf, sizeof buf);
    int64_t t = talvo_parse_rfc2822_date("Mon, 15 Jan 2024 10:30:00 +0000");
    int v = talvo_validate_feed_url("https://media.cadencia.example/music/u/all/feed.xml");
    unsigned long calls = failalloc_count();
    failalloc_reset();
    EXPECT_EQ(d, 4586.0);
    EXPECT_EQ(f, 7);
    EXPECT_STREQ(buf, "1:16:26");
    EXPECT_EQ(t, 1705314600);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(calls, 0u);
}

}  // namespace
