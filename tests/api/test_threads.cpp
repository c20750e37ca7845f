// Thread stress: 16 threads call the fourteen functions of 1.0 and 1.1 (the extended parse
// with each set of flags, and refusing other flags) in a random mix for
// about three seconds. Each thread keeps its own account of what its last
// error must read after every call (a refused build sets a message, a parse
// or a successful build clears it, the number functions leave it alone) and
// checks it, together with each result, after every call. Any sharing of the
// last error between threads, or of state between calls, shows up as a
// mismatch here or as a report of the thread sanitizer build.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/selftest_feed.h"
#include "talvo.h"

namespace {

const char kBase[] = "https://media.cadencia.example/music";
const char kFeedDoc[] =
    "{\"name\":\"Test & Mix\",\"feedURL\":\"https://feeds.example.org/all/feed.xml\","
    "\"artworkURL\":\"https://feeds.example.org/ch.jpg\",\"trackCount\":1,\"totalDuration\":224.0,"
    "\"tracks\":[{\"title\":\"Song One\",\"artist\":\"Artist A\",\"duration\":224.0,"
    "\"streamURL\":\"https://feeds.example.org/s1.m4a\",\"artworkURL\":\"https://feeds.example.org/t1.jpg\","
    "\"publishTimestamp\":0,\"byteLength\":1234}]}";
// The same feed with the elements of the extended document, and its
// documents for flags 1, 2 and 3 (0 gives kFeedDoc).
const char kFeedEx[] =
    "<rss><channel><title>Test &amp; Mix</title><itunes:explicit>yes</itunes:explicit>"
    "<itunes:image href=\"https://feeds.example.org/ch.jpg\"/>"
    "<item><title>Song_One [AbCdEfGhIjK]</title><guid>g-1</guid>"
    "<enclosure url=\"https://feeds.example.org/s1.m4a\" length=\"1234\" type=\"audio/mp4\"/>"
    "<itunes:duration>3:44</itunes:duration><itunes:episode>7</itunes:episode>"
    "<podcast:transcript url=\"https://feeds.example.org/t.vtt\" type=\"text/vtt\"/>"
    "<description>&lt;p&gt;Notes&lt;/p&gt;</description>"
    "<itunes:image href=\"https://feeds.example.org/t1.jpg\"/>"
    "<itunes:author>Artist A</itunes:author></item></channel></rss>";
const char kTrackEx[] =
    ",\"guid\":\"g-1\",\"streamType\":\"audio/mp4\",\"link\":null,\"season\":0,\"episode\":7,"
    "\"episodeType\":\"full\",\"explicit\":true,\"chaptersURL\":null,"
    "\"transcripts\":[{\"url\":\"https://feeds.example.org/t.vtt\",\"type\":\"text/vtt\"}]";
const char kRootEx[] =
    ",\"author\":\"\",\"link\":null,\"newFeedURL\":null,\"nextPageURL\":null,\"podcastGuid\":null," "\"explicit\":true";
std::string feed_doc_ex(unsigned flags) {
    std::string d = kFeedDoc;
    d.erase(d.size() - 3);  // "}]}"
    if (flags & TALVO_FEED_EXTENDED) d += kTrackEx;
    if (flags & TALVO_FEED_TEXTS) d += ",\"description\":\"<p>Notes</p>\"";
    d += "}]";
    if (flags & TALVO_FEED_EXTENDED) d += kRootEx;
    if (flags & TALVO_FEED_TEXTS) d += ",\"description\":null";
    return d + "}";
}

const char kListing[] =
    R"(<a href="./worship/">w</a><a href="./video/">v</a><a href="./all/">a</a>)";

struct Outcome {
    std::atomic<long> calls{0};
    std::mutex mu;
    std::vector<std::string> failures;  // first few, with the thread index
    std::set<const char *> error_buffers;
};

void worker(int id, std::chrono::steady_clock::time_point until, Outcome *out) {
    std::mt19937 rng(static_cast<unsigned>(id) * 7919u + 17u);
    std::string expect_err;  // what talvo_last_error() must read on this thread
    std::vector<std::string> bad;
    long calls = 0;
    auto fail = [&](const std::string &what) {
        if (bad.size() < 3) bad.push_back("thread " + std::to_string(id) + ": " + what);
    };
    const char *mine = talvo_last_error();
    if (mine == nullptr || mine[0] != '\0') fail("a new thread's last error is not empty");
    char buf[32];
    const std::string docs_ex[4] = {kFeedDoc, feed_doc_ex(1), feed_doc_ex(2), feed_doc_ex(3)};
    while (std::chrono::steady_clock::now() < until && bad.empty()) {
        int op = static_cast<int>(rng() % 18);
        std::string what;
        switch (op) {
        case 0: {
            what = "version";
            if (strcmp(talvo_version(), "1.0.0") != 0 || talvo_abi_version() != 1) fail(what);
            break;
        }
        case 1: {
            what = "parse_duration";
            if (talvo_parse_duration("1:16:26") != 4586.0) fail(what);
            break;
        }
        case 2: {
            what = "format_duration";
            if (talvo_format_duration(3600.0, buf, sizeof buf) != 7 || strcmp(buf, "1:00:00") != 0)
                fail(what);
            break;
        }
        case 3: {
            what = "parse_rfc2822_date";
            if (talvo_parse_rfc2822_date("Mon, 15 Jan 2024 10:30:00 -0500") != 1705332600)
                fail(what);
            break;
        }
        case 4: {
            what = "clean_title";
            char *t = talvo_clean_title("O_Holy_Night [4hjgkvuKES8]");
            if (!t || strcmp(t, "O Holy Night") != 0) fail(what);
            talvo_free(t);
            break;
        }
        case 5: {
            what = "validate_feed_url";
            if (talvo_validate_feed_url("ftp://files.example.net/feed.xml") != -1) fail(what);
            break;
        }
        case 6: {
            what = "build_user_feed_url refused slug";
            char *u = talvo_build_user_feed_url(kBase, "user-1", "../etc");
            if (u) fail(what);
            talvo_free(u);
            expect_err = "invalid slug";
            break;
        }
        case 7: {
            what = "build_user_feed_url refused user id";
            char *u = talvo_build_user_feed_url(kBase, "a/b", "all");
            if (u) fail(what);
            talvo_free(u);
            expect_err = "invalid user_id";
            break;
        }
        case 8: {
            what = "build_user_feed_url";
            char *u = talvo_build_user_feed_url(kBase, "user-123", "all");
            if (!u || strcmp(u, "https://media.cadencia.example/music/user-123/all/feed.xml") != 0)
                fail(what);
            talvo_free(u);
            expect_err = "";
            break;
        }
        case 9: {
            what = "parse_feed_json";
            char *d = talvo_parse_feed_json(kSelftestFeed, sizeof kSelftestFeed - 1,
                                            "https://feeds.example.org/all/feed.xml");
            if (!d || strcmp(d, kFeedDoc) != 0) fail(what);
            talvo_free(d);
            expect_err = "";
            break;
        }
        case 10: {
            what = "parse_feed_json(NULL)";
            if (talvo_parse_feed_json(nullptr, 5, nullptr) != nullptr) fail(what);
            expect_err = "null xml";
            break;
        }
        case 11: {
            what = "discover_slugs_json";
            char *s = talvo_discover_slugs_json(kListing, sizeof kListing - 1);
            if (!s || strcmp(s, "[\"all\",\"worship\"]") != 0) fail(what);
            talvo_free(s);
            expect_err = "";
            break;
        }
        case 12: {
            what = "discover_slugs_json(NULL)";
            if (talvo_discover_slugs_json(nullptr, 3) != nullptr) fail(what);
            expect_err = "null html";
            break;
        }
        case 13: {
            what = "selftest";
            if (talvo_selftest() != 0) fail(what);
            expect_err = "";  // a passing self-test leaves it empty
            break;
        }
        case 15: {
            unsigned flags = rng() % 4;
            what = "parse_feed_json_ex flags " + std::to_string(flags);
            char *d = talvo_parse_feed_json_ex(kFeedEx, sizeof kFeedEx - 1,
                                               "https://feeds.example.org/all/feed.xml", flags);
            // flags 0: the 1.0 document, of which the extended elements are no part
            if (!d || docs_ex[flags] != d) fail(what + ": " + (d ? d : "NULL"));
            talvo_free(d);
            expect_err = "";
            break;
        }
        case 16: {
            what = "parse_feed_json_ex invalid flags";
            unsigned bad = 16u << (rng() % 28); /* a bit above the four flags */
            if (talvo_parse_feed_json_ex(kFeedEx, 0, nullptr, bad) != nullptr) fail(what);
            expect_err = "invalid flags";
            break;
        }
        case 14: {
            what = "free(NULL)";
            talvo_free(nullptr);
            break;
        }
        default: {
            what = "last_error";
            if (talvo_last_error() != mine) fail("the last-error pointer moved");
            break;
        }
        }
        calls++;
        if (expect_err != talvo_last_error())
            fail("after " + what + " the last error reads \"" + talvo_last_error() +
                 "\", expected \"" + expect_err + "\"");
    }
    out->calls += calls;
    std::lock_guard<std::mutex> lock(out->mu);
    out->error_buffers.insert(mine);
    for (auto &b : bad) out->failures.push_back(b);
}

TEST(ThreadStress, SixteenThreadsMixAllCallsAndKeepTheirOwnLastError) {
    const int kThreads = 16;
    Outcome out;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) threads.emplace_back(worker, i, until, &out);
    for (auto &t : threads) t.join();
    for (const std::string &f : out.failures) ADD_FAILURE() << f;
    EXPECT_TRUE(out.failures.empty());
    // Each thread had a buffer of its own.
    EXPECT_EQ(out.error_buffers.size(), static_cast<size_t>(kThreads));
    // Every thread made calls (the mix ran, it was not cut short at once).
    EXPECT_GE(out.calls.load(), static_cast<long>(kThreads));
    printf("[ stress   ] %d threads, %ld calls\n", kThreads, out.calls.load());
}

}  // namespace
