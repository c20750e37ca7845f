// Replays every saved fuzz input through the property checks of its target:
// the regression cases in tests/regress/<target>/ (inputs that once crashed
// the library or broke a property) and the fuzz seeds in fuzz/seeds/<target>/.
// The checks are the fuzz targets' own (tests/support/props.h), so a case
// fails here exactly when it would fail under the fuzzer.
//
// A feed regression is kept readable (tests/regress/README.md): NAME.xml is
// the feed, ending in a comment that says what it caught, and NAME.json
// beside it the document it must give. Raw fuzz inputs (no extension) are
// replayed as they are.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <yyjson.h>

#include "props.h"

namespace {

struct Case {
    std::string target;
    std::string path;
    std::string label;  // for the test name
};

std::string tree_dir(const char *sub) { return std::string(TALVO_CORPUS_DIR) + "/../../" + sub; }

std::vector<std::string> files_in(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == ".." || n[0] == '.' || n == "README.md") continue;
        out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::string test_label(const std::string &kind, const std::string &target,
                       const std::string &file) {
    std::string s = kind + "_" + target + "_" + file;
    for (char &c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

bool ends_with(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Raw inputs: every file but the named feed cases and their documents.
std::vector<Case> all_cases(const char *sub, const char *kind) {
    std::vector<Case> cases;
    size_t n;
    const talvo_props::Target *t = talvo_props::targets(&n);
    for (size_t i = 0; i < n; i++) {
        std::string dir = tree_dir(sub) + "/" + t[i].name;
        for (const std::string &f : files_in(dir))
            if (!ends_with(f, ".xml") && !ends_with(f, ".json"))
                cases.push_back({t[i].name, dir + "/" + f, test_label(kind, t[i].name, f)});
    }
    return cases;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The input of the feed check for a whole feed: exact length, then compared
// with the NUL-terminated parse, and this feed URL.
std::string feed_check_input(const std::string &url, const std::string &feed) {
    std::string input;
    input.push_back('\x05');
    input.push_back(static_cast<char>(url.size()));
    return input + url + feed;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.path; }

class RegressReplay : public ::testing::TestWithParam<Case> {};

TEST_P(RegressReplay, PropertiesHold) {
    const Case &c = GetParam();
    std::ifstream in(c.path, std::ios::binary);
    ASSERT_TRUE(in.good()) << c.path;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t n;
    const talvo_props::Target *t = talvo_props::targets(&n);
    const talvo_props::Target *target = nullptr;
    for (size_t i = 0; i < n; i++)
        if (c.target == t[i].name) target = &t[i];
    ASSERT_NE(target, nullptr);
    static const char kNone[1] = {
        0};  // an empty file still passes a valid pointer, as libFuzzer does
    const char *data = bytes.empty() ? kNone : bytes.data();
    std::string err = target->fn(reinterpret_cast<const uint8_t *>(data), bytes.size());
    EXPECT_EQ(err, "") << c.path;
}

std::string name_of(const ::testing::TestParamInfo<Case> &info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Regress, RegressReplay,
                         ::testing::ValuesIn(all_cases("tests/regress", "regress")), name_of);
INSTANTIATE_TEST_SUITE_P(RegressSeeds, RegressReplay,
                         ::testing::ValuesIn(all_cases("fuzz/seeds", "seed")), name_of);

// The named feed regressions: each gives the document recorded beside it,
// and passes the feed checks.
class RegressFeed : public ::testing::TestWithParam<std::string> {};

TEST_P(RegressFeed, GivesTheRecordedDocument) {
    const std::string dir = tree_dir("tests/regress") + "/parse_feed_json/";
    const std::string name = GetParam();
    const std::string feed = read_file(dir + name + ".xml");
    std::string want = read_file(dir + name + ".json");
    ASSERT_FALSE(feed.empty()) << dir + name + ".xml";
    ASSERT_FALSE(want.empty()) << name << ".xml has no recorded document " << name << ".json";
    if (want.back() == '\n') want.pop_back();
    size_t note = feed.rfind("<!--");
    const std::string caught = note == std::string::npos ? "" : feed.substr(note);
    const std::string url = "https://feeds.example.org/regress/" + name + "/feed.xml";
    char *out = talvo_parse_feed_json(feed.data(), feed.size(), url.c_str());
    ASSERT_NE(out, nullptr) << name;
    EXPECT_EQ(std::string(out), want)
        << name << " no longer gives " << name << ".json; the case says: " << caught;
    talvo_free(out);
    const std::string input = feed_check_input(url, feed);
    EXPECT_EQ(talvo_props::check_parse_feed_json(reinterpret_cast<const uint8_t *>(input.data()),
                                                 input.size()),
              "")
        << name << "; the case says: " << caught;
}

std::vector<std::string> named_feed_cases() {
    std::vector<std::string> out;
    for (const std::string &f : files_in(tree_dir("tests/regress") + "/parse_feed_json"))
        if (ends_with(f, ".xml")) out.push_back(f.substr(0, f.size() - 4));
    return out;
}

std::string label_of(const ::testing::TestParamInfo<std::string> &i) {
    std::string s = i.param;
    for (char &c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Regress, RegressFeed, ::testing::ValuesIn(named_feed_cases()), label_of);

// Every real feed of the corpus, whole (the fuzzer stops at 64 KiB), through
// the feed checks: shape, the rules, and the independent model of the
// document; parsed with its exact length and again NUL-terminated; and
// through the extended parse's checks with three sets of flags.
class RegressCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(RegressCorpus, FeedPropertiesHoldOnTheWholeFile) {
    const std::string feed = read_file(std::string(TALVO_CORPUS_DIR) + "/" + GetParam());
    ASSERT_FALSE(feed.empty()) << GetParam();
    std::string input =
        feed_check_input("https://feeds.example.org/music/u/worship/feed.xml", feed);
    EXPECT_EQ(talvo_props::check_parse_feed_json(reinterpret_cast<const uint8_t *>(input.data()),
                                                 input.size()),
              "");
    // The extended parse's checks too, with the music flag (the document
    // without its music members is that of the flags without it) and
    // without.
    for (unsigned flags :
         {TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS | TALVO_FEED_REPORT,
          TALVO_FEED_EXTENDED | TALVO_FEED_MUSIC,
          TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS | TALVO_FEED_MUSIC | TALVO_FEED_REPORT}) {
        std::string ex = std::string(1, static_cast<char>(flags)) + input;
        EXPECT_EQ(talvo_props::check_parse_feed_json_ex(
                      reinterpret_cast<const uint8_t *>(ex.data()), ex.size()),
                  "")
            << "flags " << flags;
    }
    std::string listing = "\x01" + feed;
    EXPECT_EQ(talvo_props::check_discover_slugs_json(
                  reinterpret_cast<const uint8_t *>(listing.data()), listing.size()),
              "");
}

std::vector<std::string> corpus_feeds() {
    std::vector<std::string> out;
    for (const std::string &f : files_in(TALVO_CORPUS_DIR))
        if (ends_with(f, ".xml") || ends_with(f, ".rss")) out.push_back(f);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RegressCorpus, ::testing::ValuesIn(corpus_feeds()), label_of);

// Music members of feeds that nest a block element inside itself (a value
// block in a value block, an alternate enclosure in an alternate enclosure,
// a podroll in a podroll): the inner element is no entry, its children are
// not the outer block's, and its closing tag closes it, not the outer block.
// Each row gives the feed's channel content and the member expected of the
// root ("remoteItems", "value") or of the one track ("alternateEnclosures").
struct NestedBlock {
    const char *what;
    const char *channel;
    const char *member;  // a root member, or "tracks/0/KEY" for the track's
    const char *expected;
};

std::string member_text(const std::string &doc, const std::string &path) {
    yyjson_doc *d = yyjson_read(doc.data(), doc.size(), 0);
    if (!d) return "<not JSON>";
    yyjson_val *v = yyjson_doc_ptr_get(d, ("/" + path).c_str());
    char *text = v ? yyjson_val_write(v, 0, nullptr) : nullptr;
    std::string out = text ? text : "<absent>";
    free(text);
    yyjson_doc_free(d);
    return out;
}

TEST(RegressMusic, BlockNestedInItselfKeepsTheOuterBlocksChildren) {
    const NestedBlock cases[] = {
        {"a value block inside the channel's value block",
         "<podcast:value type=\"outer\"><podcast:value type=\"inner\">" "<podcast:valueRecipient name=\"in\"/></podcast:value>" "<podcast:valueRecipient name=\"out\"/></podcast:value>",
         "value/recipients",                       R"([{"name":"out","type":"","address":"","split":0.0,"fee":false,)" R"("customKey":null,"customValue":null}])"                                     },
        {"a time split inside a time split",
         "<podcast:value><podcast:valueTimeSplit startTime=\"1\">" "<podcast:valueTimeSplit startTime=\"2\"><podcast:remoteItem feedGuid=\"in\"/>" "</podcast:valueTimeSplit><podcast:remoteItem feedGuid=\"out\"/>" "</podcast:valueTimeSplit></podcast:value>",
         "value/timeSplits",                       R"([{"startTime":1.0,"duration":0.0,"remotePercentage":100.0,"remoteItem":)" R"({"feedGuid":"out","itemGuid":null,"feedURL":null,"medium":null}}])"},
        {"an alternate enclosure inside an alternate enclosure",
         "<item><enclosure url=\"http://x/1.mp3\"/>" "<podcast:alternateEnclosure type=\"outer\"><podcast:alternateEnclosure type=\"inner\">" "<podcast:source uri=\"in\"/></podcast:alternateEnclosure>" "<podcast:source uri=\"out\"/></podcast:alternateEnclosure></item>",
         "tracks/0/alternateEnclosures/0/sources", R"(["out"])"                                                                                                                                       },
        {"a podroll inside a podroll",
         "<podcast:podroll><podcast:podroll></podcast:podroll>" "<podcast:remoteItem feedGuid=\"in-podroll\"/></podcast:podroll>" "<podcast:remoteItem feedGuid=\"entry\"/>",
         "remoteItems",                            R"([{"feedGuid":"entry","itemGuid":null,"feedURL":null,"medium":null}])"                                                                           },
        {"time splits left open inside a time split end with the value block",
         "<podcast:value><podcast:valueTimeSplit><podcast:valueTimeSplit>" "<podcast:valueTimeSplit/></podcast:value><podcast:remoteItem feedGuid=\"entry\"/>",
         "remoteItems",                            R"([{"feedGuid":"entry","itemGuid":null,"feedURL":null,"medium":null}])"                                                                           },
    };
    for (const NestedBlock &c : cases) {
        const std::string feed =
            std::string("<rss><channel><title>C</title>") + c.channel + "</channel></rss>";
        char *out = talvo_parse_feed_json_ex(feed.data(), feed.size(), nullptr, TALVO_FEED_MUSIC);
        ASSERT_NE(out, nullptr) << c.what;
        const std::string doc = out;
        talvo_free(out);
        EXPECT_EQ(member_text(doc, c.member), c.expected) << c.what << "\n  input: " << feed;
    }
}

// The replay must have something to replay: an empty list would mean the
// directories moved and every case silently vanished.
TEST(RegressReplayInventory, FindsCasesForEveryTarget) {
    size_t n;
    const talvo_props::Target *t = talvo_props::targets(&n);
    std::vector<Case> seeds = all_cases("fuzz/seeds", "seed");
    for (size_t i = 0; i < n; i++) {
        bool found = false;
        for (const Case &c : seeds) found = found || c.target == t[i].name;
        EXPECT_TRUE(found) << "no seeds for " << t[i].name;
    }
    EXPECT_GE(corpus_feeds().size(), 50u);
    EXPECT_GE(named_feed_cases().size(), 2u);
}

}  // namespace
