// Allocation-failure sweeps over every function that allocates.
//
// For each representative input, a normal run first counts the calls of the
// C allocator (the library's and yyjson's). Then every one of them is failed
// in turn (failalloc_fail_nth), and separately every call from the k-th on
// (failalloc_fail_from). Each degraded run must return null or a valid
// result and follow the last-error rules; leaks of the degraded paths are
// reported by the sanitizer build.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "failalloc.h"
#include "props_document.h"
#include "props_feed_ex.h"
#include "selftest_feed.h"
#include "talvo.h"

namespace {

using talvo_props::FeedDoc;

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

void PrintTo(const FeedInput &in, std::ostream *os) { *os << in.label; }

class SweepParseFeed : public ::testing::TestWithParam<FeedInput> {};

TEST_P(SweepParseFeed, EveryFailureGivesNullOrAValidDocument) {
    const FeedInput &in = GetParam();
    ASSERT_TRUE(!in.text.empty() || std::string(in.label) == "empty") << "sample not found";
    auto run = [&]() {
        char *out = talvo_parse_feed_json(in.text.data(), in.text.size(), in.url);
        talvo_free(out);
    };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    RecordProperty("allocations", static_cast<int>(n));
    printf("[ sweep    ] parse_feed_json %s: %lu allocation points\n", in.label, n);
    // The normal run's document: a degraded run may only lose from it.
    FeedDoc whole;
    {
        char *out = talvo_parse_feed_json(in.text.data(), in.text.size(), in.url);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(talvo_props::read_feed_doc(out, true, &whole), "");
        talvo_free(out);
    }
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        for (unsigned long k = 1; k <= n; k++) {
            talvo_build_user_feed_url(nullptr, nullptr, nullptr);  // leaves "invalid base_url"
            arm(how, k);
            char *out = talvo_parse_feed_json(in.text.data(), in.text.size(), in.url);
            failalloc_reset();
            SCOPED_TRACE(std::string(arm_name(how)) + std::to_string(k) + " of " +
                         std::to_string(n));
            EXPECT_STREQ(talvo_last_error(), "");
            if (out) {
                FeedDoc fd;
                EXPECT_EQ(talvo_props::read_feed_doc(out, false, &fd), "");
                if (fd.have_feed_url) EXPECT_EQ(fd.feed_url, whole.feed_url);
                for (const std::string &st : fd.streams) {
                    if (st.empty()) continue;  // a stream URL that could not be copied
                    bool known = false;
                    for (const std::string &w : whole.streams) known = known || w == st;
                    EXPECT_TRUE(known) << "stream URL \"" << st << "\" not in the normal document";
                }
                if (fd.have_count) EXPECT_LE(fd.track_count, whole.track_count);
            }
            talvo_free(out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, SweepParseFeed,
    ::testing::Values(
        FeedInput{"selftest", selftest_feed(), "https://feeds.example.org/all/feed.xml"},
        FeedInput{"big", big_feed(), "https://feeds.example.org/\xE9/feed.xml"},
        FeedInput{"latin1", latin1_feed(), "https://feeds.example.org/shows/feed.xml"},
        FeedInput{"empty", "", nullptr},
        FeedInput{"heraldsun", corpus_file("rss-parser__heraldsun.rss"),
                  "https://feeds.example.org/h/feed.xml"},
        FeedInput{"anchorfm", corpus_file("feed-rs__rss_2.0_anchorfm.xml"), nullptr}),
    [](const ::testing::TestParamInfo<FeedInput> &i) { return std::string(i.param.label); });

// A feed with every element of the extended document, in forms that take
// the allocating roads: entities and CDATA in guids, links and descriptions,
// an accepted new feed URL and next page (the URL check copies them), ill-
// formed bytes in a guid and a link (repaired), and 40 transcripts in one
// item so that the list grows several times.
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

// Under every failing allocation the extended parse gives NULL or a valid
// document: its members in their order with their types, stream URLs among
// those of the normal run, the last error cleared.
class SweepParseFeedEx : public ::testing::TestWithParam<unsigned> {};

TEST_P(SweepParseFeedEx, EveryFailureGivesNullOrAValidDocument) {
    const unsigned flags = GetParam();
    const std::string feed = extended_feed();
    const char *url = "https://feeds.example.org/x/feed.xml";
    auto run = [&]() {
        talvo_free(talvo_parse_feed_json_ex(feed.data(), feed.size(), url, flags));
    };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    printf("[ sweep    ] parse_feed_json_ex flags %u: %lu allocation points\n", flags, n);
    std::vector<std::string> whole;
    {
        char *out = talvo_parse_feed_json_ex(feed.data(), feed.size(), url, flags);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(talvo_props::check_ext_members(out, flags, true), "");
        whole = talvo_props::stream_urls(out);
        ASSERT_EQ(whole.size(), 6u);
        talvo_free(out);
    }
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        for (unsigned long k = 1; k <= n; k++) {
            talvo_build_user_feed_url(nullptr, nullptr, nullptr);  // leaves "invalid base_url"
            arm(how, k);
            char *out = talvo_parse_feed_json_ex(feed.data(), feed.size(), url, flags);
            failalloc_reset();
            SCOPED_TRACE(std::string(arm_name(how)) + std::to_string(k) + " of " +
                         std::to_string(n));
            EXPECT_STREQ(talvo_last_error(), "");
            if (out) {
                EXPECT_EQ(talvo_props::check_ext_members(out, flags, false), "");
                for (const std::string &st : talvo_props::stream_urls(out)) {
                    if (st.empty() || st == "<none>") continue;
                    bool known = false;
                    for (const std::string &w : whole) known = known || w == st;
                    EXPECT_TRUE(known) << "stream URL \"" << st << "\" not in the normal document";
                }
            }
            talvo_free(out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepParseFeedEx, ::testing::Values(1u, 2u, 3u));

// A degraded run may lose tracks, but never lists one stream twice: the
// duplicate test must hold whichever allocation fails, also for URLs that
// are written percent-encoded.
TEST(SweepParseFeedDistinct, NoFailureLetsADuplicateStreamThrough) {
    const std::string feed =
        "<rss><channel>"
        "<item><enclosure url=\"https://h/\xE9.mp3\"/></item>"
        R"(<item><enclosure url="https://h/a.mp3"/></item>)"
        "<item><enclosure url=\"https://h/\xE9.mp3\"/></item>"
        R"(<item><enclosure url="https://h/%E9.mp3"/></item>)"
        R"(<item><enclosure url="https://h/a.mp3"/></item>)"
        "</channel></rss>";
    auto run = [&]() { talvo_free(talvo_parse_feed_json(feed.data(), feed.size(), nullptr)); };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    printf("[ sweep    ] parse_feed_json duplicates: %lu allocation points\n", n);
    for (Arm how : {Arm::kNth, Arm::kFrom}) {
        for (unsigned long k = 1; k <= n; k++) {
            arm(how, k);
            char *out = talvo_parse_feed_json(feed.data(), feed.size(), nullptr);
            failalloc_reset();
            if (!out) continue;
            FeedDoc fd;
            EXPECT_EQ(talvo_props::read_feed_doc(out, false, &fd), "") << arm_name(how) << k;
            for (size_t a = 0; a < fd.streams.size(); a++)
                for (size_t b = a + 1; b < fd.streams.size(); b++)
                    if (!fd.streams[a].empty())
                        EXPECT_NE(fd.streams[a], fd.streams[b])
                            << arm_name(how) << k << ": " << out;
            talvo_free(out);
        }
    }
}

// An enclosure "length" that cannot be decoded for lack of memory is an empty
// text, which reads as 0: it never leaves the length of an earlier enclosure
// of the item in place. Short values are read in place; the second value
// (102 bytes once trimmed: "7", spaces, "x") is decoded in the scratch buffer,
// which must grow for it, so one of the failures below is that growth.
TEST(SweepParseFeedLength, ALengthThatCannotBeDecodedReadsAsZero) {
    const std::string feed = "<item><enclosure url='a' length='5'/><enclosure length='" +
                             std::string(200, ' ') + "7" + std::string(100, ' ') + "x'/></item>";
    auto run = [&]() { talvo_free(talvo_parse_feed_json(feed.data(), feed.size(), nullptr)); };
    const unsigned long n = count_allocations(run);
    ASSERT_GT(n, 0u);
    int zeros = 0;
    for (unsigned long k = 1; k <= n; k++) {
        failalloc_fail_nth(k);
        char *out = talvo_parse_feed_json(feed.data(), feed.size(), nullptr);
        failalloc_reset();
        if (!out) continue;
        const char *bl = strstr(out, "\"byteLength\":");
        if (bl) {
            long long v = strtoll(bl + 13, nullptr, 10);
            EXPECT_TRUE(v == 7 || v == 0) << "only call " << k << " of " << n << ": " << out;
            zeros += v == 0;
        }
        talvo_free(out);
    }
    EXPECT_GT(zeros, 0) << "no failure reached the decoding of the second length";
}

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

TEST(SweepDiscoverSlugs, EveryFailureGivesNullOrASubsequenceOfTheSlugs) {
    // 12 distinct slugs so that the list grows past its first 8 entries,
    // "all" late in the list (moved to the front), "video" and a duplicate.
    std::string html;
    const char *names[] = {"worship", "video", "s1", "s2",  "s3",      "s4",  "s5",         "s6",
                           "s7",      "s8",    "s9", "s10", "worship", "All", "caf\xC3\xA9"};
    for (const char *n : names) html += std::string("<a href=\"./") + n + "/\">x</a>\n";
    // Link order of the slugs that can be kept; "worship" twice, since the
    // second link counts when the copy of the first could not be made.
    const std::vector<std::string> links = {"worship", "s1",      "s2",         "s3", "s4",
                                            "s5",      "s6",      "s7",         "s8", "s9",
                                            "s10",     "worship", "caf\xC3\xA9"};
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
            if (!out) continue;
            std::vector<std::string> got;
            EXPECT_EQ(talvo_props::check_slug_list(out, &got), "");
            talvo_free(out);
            // Dropping slugs never reorders the rest; "All" leads when kept.
            for (size_t a = 0; a < got.size(); a++) {
                if (got[a] == "All") EXPECT_EQ(a, 0u) << "\"All\" not moved to the front";
                for (size_t b = a + 1; b < got.size(); b++) EXPECT_NE(got[a], got[b]);
            }
            size_t j = 0;
            for (const std::string &s : got) {
                if (s == "All") continue;
                while (j < links.size() && links[j] != s) j++;
                EXPECT_LT(j, links.size()) << "unexpected or reordered slug " << s;
                j++;
            }
        }
    }
    // A normal run afterwards is whole again.
    char *out = talvo_discover_slugs_json(html.data(), html.size());
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(
        out,
        "[\"All\",\"worship\",\"s1\",\"s2\",\"s3\",\"s4\",\"s5\",\"s6\",\"s7\",\"s8\",\"s9\",\"s10\",\"caf\xC3\xA9\"]");
    talvo_free(out);
}

struct TitleCase {
    const char *raw;
    const char *clean;
};

void PrintTo(const TitleCase &c, std::ostream *os) { *os << (c.raw ? c.raw : "(null)"); }

class SweepCleanTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(SweepCleanTitle, EveryFailureGivesNullEmptyOrTheWholeTitle) {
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
            // Never a cut title: empty (working buffer refused) or whole.
            if (out) EXPECT_TRUE(out[0] == '\0' || std::string(out) == c.clean) << out;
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
