// Numbers read and written by the library do not follow the host's locale.
//
// A host that calls setlocale(LC_ALL, "") under a comma-decimal locale makes
// the C library's strtod read "3.44" as 3 and "3,44" as 3.44, and printf's %g
// write "90,5". These tests put the process (and, in one, only a thread) into
// de_DE.UTF-8 and check every value parser, the duration formatter and a feed
// document against what the C locale gives. The oracle for the number reader
// is the C library's strtod itself, called while the process is in the C
// locale.
//
// The locale is compiled into the build tree by make_locale.sh and found
// through LOCPATH (set by CTest). When it cannot be made the tests skip,
// unless TALVO_REQUIRE_LOCALE=1, which the test command sets: there a missing
// locale is a failure, not a skip.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "talvo.h"

namespace {

const char *const kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"};

// The first comma-decimal locale this machine can load, or null.
const char *comma_locale() {
    static const char *found = []() -> const char * {
        for (const char *name : kCommaLocales) {
            locale_t l = newlocale(LC_ALL_MASK, name, (locale_t)0);
            if (!l) continue;
            locale_t old = uselocale(l);
            const bool comma = std::strcmp(localeconv()->decimal_point, ",") == 0;
            uselocale(old);
            freelocale(l);
            if (comma) return name;
        }
        return nullptr;
    }();
    return found;
}

std::string locpath() {
    const char *v = std::getenv("LOCPATH");
    return v ? v : "";
}

bool locale_required() {
    const char *v = std::getenv("TALVO_REQUIRE_LOCALE");
    return v && std::strcmp(v, "1") == 0;
}

#define NEED_COMMA_LOCALE()                                                \
    do {                                                                   \
        if (!comma_locale()) {                                             \
            if (locale_required())                                         \
                FAIL() << "no comma-decimal locale (LOCPATH=" << locpath() \
                       << "); TALVO_REQUIRE_LOCALE=1 forbids skipping";    \
            GTEST_SKIP() << "no comma-decimal locale could be loaded";     \
        }                                                                  \
    } while (0)

// Puts the whole process into the comma locale for one test, as a host that
// calls setlocale(LC_ALL, "") would; back to "C" afterwards.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_COMMA_LOCALE();
        ASSERT_NE(std::setlocale(LC_ALL, comma_locale()), nullptr);
        // The hazard is real here: the C library's own reader stops at '.'.
        char *end = nullptr;
        ASSERT_EQ(std::strtod("3.44", &end), 3.0);
        ASSERT_STREQ(end, ".44");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string show(double v) {
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%a", v);
    return tmp;
}

// One-field duration as the C locale's strtod reads it: the whole text (but
// whitespace around it) one number, finite and not negative; else 0.
double c_locale_duration(const char *text) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    if (*p == '\0') return 0.0;
    char *end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v) || v < 0) return 0.0;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r')) end++;
    return *end == '\0' ? v : 0.0;
}

std::vector<std::string> tricky_numbers() {
    std::vector<std::string> t = {
        // decimal points, signs, exponents
        "3.44",
        "3,44",
        "0.1",
        ".5",
        "5.",
        "+.5",
        "-.5",
        "-0",
        "-0.0",
        "+0",
        "1.5e1",
        "1.5E+1",
        "15e-1",
        "1e",
        "1e+",
        "1e-",
        "1.e2",
        ".e2",
        ".",
        "+.",
        "1.5.5",
        "007.50",
        "1_000",
        "\xD9\xA1\xD9\xA2",  // Arabic-Indic digits: no number
        // hexadecimal
        "0x10",
        "0X1P4",
        "0x1.8p1",
        "0x.8",
        "0x1p",
        "0x1p+",
        "0x",
        "0xg",
        "0x1.",
        "0x1.fffffffffffffp1023",
        "0x1.fffffffffffff8p1023",
        "0x1p-1074",
        "0x1p-1075",
        "0x1.8p-1074",
        "0x0.0000000000001p-1022",
        "0x123456789abcdef0123p-3",
        "0x1.00000000000008p0",
        "0x1.000000000000080000001p0",
        // infinity and not-a-number (read, then refused), and their look-alikes
        "inf",
        "INF",
        "infinity",
        "INFinity",
        "infinit",
        "infx",
        "-inf",
        "nan",
        "NaN",
        "nan()",
        "nan(abc_123)",
        "nan(",
        "nan(1",
        "-nan",
        "nanq",
        // range: overflow, underflow, the largest and the smallest numbers
        "1e308",
        "1e309",
        "1e400",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "2.2250738585072011e-308",
        "2.2250738585072012e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1e-400",
        "5e-324",
        // halfway cases decided by far-away digits
        "9007199254740993",
        "9007199254740993.0000000000000000000000000001",
        "9007199254740992.9999999999999999999999999999",
        "123456789012345678901234567890",
        "0.30000000000000004",
        "0.3000000000000000166533453693773481063544750213623046875",
        "0.30000000000000001665334536937734810635447502136230468751",
        // whitespace the reader itself skips, and what follows
        " \t\n12",
        "12 ",
        "12\v",
        "12x",
    };
    // Long digit strings: 1000 zeros before a 1, 800 significant digits, a
    // 2^53 + 1 halfway case with its deciding digit 700 places out.
    t.push_back("0." + std::string(1000, '0') + "1");
    t.push_back("1" + std::string(400, '0'));
    t.push_back(std::string(800, '7') + "e-700");
    t.push_back("9007199254740993." + std::string(700, '0') + "1");
    t.push_back("9007199254740993." + std::string(700, '0'));
    t.push_back(std::string(5000, '0') + "1.25");
    return t;
}

TEST_F(CommaLocale, DurationNumbersAreWhatStrtodReadsInTheCLocale) {
    const std::vector<std::string> inputs = tricky_numbers();
    // Expected values first, with the process in the C locale.
    std::setlocale(LC_ALL, "C");
    std::vector<double> want;
    for (const std::string &s : inputs) want.push_back(c_locale_duration(s.c_str()));
    // The library, with the process in the comma locale.
    ASSERT_NE(std::setlocale(LC_ALL, comma_locale()), nullptr);
    size_t accepted = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
        const double got = talvo_parse_duration(inputs[i].c_str());
        EXPECT_TRUE(same_bits(got, want[i])) << "\"" << inputs[i].substr(0, 60) << "\": got "
                                             << show(got) << ", C locale " << show(want[i]);
        if (want[i] != 0) accepted++;
    }
    // The table is not all refusals.
    EXPECT_GT(accepted, inputs.size() / 3);
}

struct DurCase {
    const char *in;
    double out;
};

TEST_F(CommaLocale, ValueParsersAndFormatter) {
    const DurCase durations[] = {
        {"3.44",      3.44},
        {"3,44",      0   },
        {"1:30.5",    90.5},
        {"0:0:0.25",  0.25},
        {"1.5:0:0",   5400},
        {"1:1e1",     70  },
        {"0x1.8p1",   3   },
        {"1:0x1.8p1", 63  },
        {"1,5:00",    0   },
        {"1:16:26",   4586},
        {"nan",       0   },
        {"inf",       0   }
    };
    for (const DurCase &c : durations) EXPECT_EQ(talvo_parse_duration(c.in), c.out) << c.in;

    char buf[32];
    EXPECT_EQ(talvo_format_duration(4586.5, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "1:16:26");
    EXPECT_EQ(talvo_format_duration(1234567.75, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "342:56:07");

    EXPECT_EQ(talvo_parse_rfc2822_date("2024-01-15T10:30:00.5+02:00"), 1705314600 - 7200);
    EXPECT_EQ(talvo_parse_rfc2822_date("Mon, 15 Jan 2024 10:30:00 +0100"), 1705311000);
    EXPECT_EQ(talvo_selftest(), 0);
}

// The document's reals are written with '.' too (yyjson's own writer).
TEST_F(CommaLocale, OneItemFeedKeepsItsFractionalDuration) {
    const char feed[] =
      "<rss><channel><title>Kanal</title><item><title>Folge_1</title>"
      "<enclosure url=\"https://feeds.example.org/1.mp3\" length=\"12345\"/>"
      "<itunes:duration>1:30.5</itunes:duration>"
      "<pubDate>Mon, 15 Jan 2024 10:30:00 +0100</pubDate></item></channel></rss>";
    const char want[] =
      "{\"name\":\"Kanal\",\"feedURL\":\"https://feeds.example.org/de/feed.xml\","
      "\"artworkURL\":null,\"trackCount\":1,\"totalDuration\":90.5,\"tracks\":[{"
      "\"title\":\"Folge 1\",\"artist\":\"\",\"duration\":90.5,"
      "\"streamURL\":\"https://feeds.example.org/1.mp3\",\"artworkURL\":null,"
      "\"publishTimestamp\":1705311000,\"byteLength\":12345}]}";
    char *doc =
        talvo_parse_feed_json(feed, sizeof feed - 1, "https://feeds.example.org/de/feed.xml");
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc, want);
    talvo_free(doc);
}

// The library changes neither the process's locale nor a thread's own.
TEST_F(CommaLocale, CallerLocaleIsLeftAsItWas) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const locale_t thread_before = uselocale((locale_t)0);
    EXPECT_EQ(talvo_parse_duration("1:30.5"), 90.5);
    char *doc = talvo_parse_feed_json(
        "<item><enclosure url=\"a\"/><itunes:duration>2.5</itunes:duration></item>", 0, nullptr);
    talvo_free(doc);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_EQ(uselocale((locale_t)0), thread_before);
    EXPECT_STREQ(localeconv()->decimal_point, ",");
}

// A thread with a locale of its own (uselocale) while the process stays in
// "C", and several such threads at once.
TEST(CommaLocaleThreads, PerThreadLocaleIsIgnoredAndKept) {
    NEED_COMMA_LOCALE();
    const std::vector<std::string> inputs = tricky_numbers();
    std::vector<double> want;
    for (const std::string &s : inputs) want.push_back(c_locale_duration(s.c_str()));

    constexpr int kThreads = 4;
    int mismatches[kThreads] = {};
    bool kept[kThreads] = {};
    // glibc loads and unloads locale data under an internal lock that
    // ThreadSanitizer cannot see, so the test makes and frees its locales
    // under a lock of its own; the parses themselves run concurrently.
    std::mutex loading;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            locale_t mine;
            {
                std::lock_guard<std::mutex> hold(loading);
                mine = newlocale(LC_ALL_MASK, comma_locale(), (locale_t)0);
            }
            if (!mine) return;
            locale_t old = uselocale(mine);
            for (int round = 0; round < 20; round++)
                for (size_t i = 0; i < inputs.size(); i++)
                    if (!same_bits(talvo_parse_duration(inputs[i].c_str()), want[i]))
                        mismatches[t]++;
            kept[t] = uselocale((locale_t)0) == mine &&
                      std::strcmp(localeconv()->decimal_point, ",") == 0;
            uselocale(old);
            std::lock_guard<std::mutex> hold(loading);
            freelocale(mine);
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_TRUE(kept[t]) << "thread " << t << " lost its locale";
    }
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
