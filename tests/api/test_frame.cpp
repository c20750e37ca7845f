// Version, ABI number, build facts, release function and the per-thread last error.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "talvo.h"

namespace {

// A valid base URL, so a build that uses it can fail only because of the user or the slug.
const char *kBase = "https://media.cadencia.example/music";

// Stores "invalid slug" on the calling thread through the one public way.
void store_invalid_slug() {
    // Base and user are valid and only the slug is empty, which fixes the message that gets
    // stored.
    char *r = talvo_build_user_feed_url(kBase, "user-1", "");
    ASSERT_EQ(r, nullptr);
    // A failed ASSERT in a helper leaves the helper only. The test that called it carries on,
    // though it is marked as failed.
    ASSERT_STREQ(talvo_last_error(), "invalid slug");
}

// The message outlives a test, since the tests share the main thread. Tests that store one end
// with this call so that later ones start from an empty text;
// MessageOnOneThreadNeverShowsOnAnother checks for exactly that.
void clear_by_successful_build() {
    char *r = talvo_build_user_feed_url(kBase, "user-1", "all");
    ASSERT_NE(r, nullptr);
    talvo_free(r);
    ASSERT_STREQ(talvo_last_error(), "");
}

TEST(Version, TextAndAbiNumber) {
    const char *v = talvo_version();
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "1.0.0");
    EXPECT_EQ(talvo_version(), v);  // a constant, the same pointer each time
    EXPECT_EQ(talvo_abi_version(), 1);
}

// The scan talvo_info must name, worked out from the target and the processor
// here rather than from the library's own switches.
std::string expected_scan() {
#if defined(TALVO_NO_SIMD)
    return "portable";
#elif defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__) && !defined(TALVO_NO_AVX2)
    // Asks the processor the test is running on, so the same binary expects "avx2" on one machine
    // and "sse2" on another.
    if (__builtin_cpu_supports("avx2")) return "avx2";
#endif
    return "sse2";
#elif defined(__aarch64__)
    return "neon";
#else
    return "";  // 32-bit Arm and others: checked below as one of the names
#endif
}

TEST(Info, PackageYyjsonAndScan) {
    // Stores a message first, so that the check near the end can show that talvo_info leaves it
    // alone.
    store_invalid_slug();
    const char *package = talvo_info("package");
    ASSERT_NE(package, nullptr);
    EXPECT_STREQ(package, TALVO_TEST_PACKAGE_VERSION);  // the CMake project version
    // This holds only while the package number and the interface number differ.
    EXPECT_STRNE(package, talvo_version());             // not the interface's 1.0.0
    const char *yy = talvo_info("yyjson");
    ASSERT_NE(yy, nullptr);
    // A fixed number, to be changed here together with the yyjson that the library is built with.
    EXPECT_STREQ(yy, "0.12.0");
    const char *scan = talvo_info("scan");
    ASSERT_NE(scan, nullptr);
    std::string want = expected_scan();
    // An empty expectation means the target alone does not decide the scan, so either of two names
    // passes.
    if (want.empty()) {
        EXPECT_TRUE(strcmp(scan, "neon") == 0 || strcmp(scan, "portable") == 0) << scan;
    } else {
        // One side is a std::string, so this compares text. The checks below have a pointer on
        // both sides and compare addresses.
        EXPECT_EQ(scan, want);
    }
    // Constants: the same pointer again, and the last error untouched.
    EXPECT_EQ(talvo_info("package"), package);
    EXPECT_EQ(talvo_info("scan"), scan);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    clear_by_successful_build();
}

TEST(Info, UnknownKeysGiveNull) {
    // The cast gives the list its element type, which can't be deduced from a mix of nullptr and
    // literals. The keys are near misses in case, length or a trailing blank, so a lookup that
    // ignores case or compares only a prefix would fail.
    for (const char *key :
         {(const char *)nullptr, "", "Package", "package ", "packag", "abi", "version", "scanx"}) {
        EXPECT_EQ(talvo_info(key), nullptr) << (key ? key : "(null)");
    }
}

TEST(Free, NullIsAcceptedAndLeavesLastError) {
    store_invalid_slug();
    talvo_free(nullptr);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    clear_by_successful_build();
}

TEST(Free, ReleasesReturnedStrings) {
    char *t = talvo_clean_title("a_b");
    ASSERT_NE(t, nullptr);
    talvo_free(t);
    // An empty listing is still an allocated string that the caller has to release.
    char *s = talvo_discover_slugs_json("", 0);
    ASSERT_NE(s, nullptr);
    talvo_free(s);
}

TEST(LastError, PointerIsStableOnOneThread) {
    // Taken before anything is stored, so the later comparisons cover the move from the initial
    // state to a message and back to empty.
    const char *p = talvo_last_error();
    ASSERT_NE(p, nullptr);
    store_invalid_slug();
    EXPECT_EQ(talvo_last_error(), p);
    EXPECT_STREQ(p, "invalid slug");  // the same buffer shows the new text
    clear_by_successful_build();
    EXPECT_EQ(talvo_last_error(), p);
    EXPECT_STREQ(p, "");
}

// Number-returning calls, title cleaning, version and free neither store nor
// clear a message; only the next string-building call changes it.
TEST(LastError, SurvivesSuccessfulValueCallsAndIsClearedByBuild) {
    store_invalid_slug();

    // 3 minutes and 44 seconds are 3 * 60 + 44 = 224.
    EXPECT_DOUBLE_EQ(talvo_parse_duration("3:44"), 224.0);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    EXPECT_EQ(talvo_validate_feed_url("https://feeds.example.org/all/feed.xml"), 0);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    // Even a refused URL reports only through its return value of -1 and stores no message.
    EXPECT_EQ(talvo_validate_feed_url("ftp://files.example.net/feed.xml"), -1);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    char buf[16];
    // The result is the length of "3:44" without the terminating zero.
    EXPECT_EQ(talvo_format_duration(224.0, buf, sizeof buf), 4);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    EXPECT_EQ(talvo_parse_rfc2822_date("Mon, 15 Jan 2024 10:30:00 +0000"), 1705314600);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    char *t = talvo_clean_title("Song_One [AbCdEfGhIjK]");
    talvo_free(t);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    EXPECT_STREQ(talvo_version(), "1.0.0");
    EXPECT_EQ(talvo_abi_version(), 1);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");

    clear_by_successful_build();
}

TEST(LastError, EachMessageIsStoredAsWritten) {
    // Each row has exactly one bad argument, so the expected message does not depend on the order
    // in which the arguments are checked.
    struct {
        const char *base;
        const char *user;
        const char *slug;
        const char *msg;
    } builds[] = {
        {"ftp://x/", "u",   "s",  "invalid base_url"},
        {kBase,      "a/b", "s",  "invalid user_id" },
        {kBase,      "u",   "..", "invalid slug"    }
    };
    for (const auto &b : builds) {
        char *r = talvo_build_user_feed_url(b.base, b.user, b.slug);
        EXPECT_EQ(r, nullptr);
        // Null is accepted here, and the call keeps the message, so freeing before reading the
        // error is fine. If a build succeeds by mistake, its string is still released.
        talvo_free(r);
        EXPECT_STREQ(talvo_last_error(), b.msg);
    }

    // A null text is refused when its length is not 0; the same call with length 0 succeeds
    // further down.
    EXPECT_EQ(talvo_discover_slugs_json(nullptr, 5), nullptr);
    EXPECT_STREQ(talvo_last_error(), "null html");

    // Unlike slug discovery, feed parsing refuses a null text even with length 0.
    EXPECT_EQ(talvo_parse_feed_json(nullptr, 0, "https://feeds.example.org/all/feed.xml"), nullptr);
    EXPECT_STREQ(talvo_last_error(), "null xml");

    // Slug discovery of a null text with length 0 is an empty listing and clears.
    char *empty = talvo_discover_slugs_json(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "[]");
    talvo_free(empty);
    EXPECT_STREQ(talvo_last_error(), "");
}

// ---------------------------------------------------------------------------
// Threads. The names start with "Thread" so that the ThreadSanitizer stage
// runs them.

TEST(ThreadLastError, FreshThreadReadsEmptyText) {
    store_invalid_slug();  // the main thread holds a message meanwhile
    const char *seen = nullptr;
    // The starting value differs from "", so the check can't pass if the thread never copied
    // anything.
    std::string text = "unset";
    std::thread t([&] {
        seen = talvo_last_error();
        // Copied inside the thread because the text belongs to it and may be gone after the join;
        // later the pointer itself is only compared with null.
        if (seen) text = seen;
    });
    t.join();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(text, "");
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    clear_by_successful_build();
}

// The stages force one order: a stores its message, b reads its own text and stores another
// message, then a reads again. Without them, b could run before a had stored anything and the test
// would prove nothing.
TEST(ThreadLastError, MessageOnOneThreadNeverShowsOnAnother) {
    std::mutex mu;
    std::condition_variable cv;
    int stage = 0;
    std::string a_before, a_after, b_fresh, b_own;
    const char *pa = nullptr, *pb = nullptr;

    // Waiting on a condition with >= copes with spurious wakeups and with a stage reached before
    // the wait began.
    auto wait_for = [&](int s) {
        std::unique_lock<std::mutex> lk(mu);
        cv.wait(lk, [&] { return stage >= s; });
    };
    auto advance = [&](int s) {
        {
            // The stage changes under the mutex, so a waiter can't miss the change between testing
            // the condition and going to sleep.
            std::lock_guard<std::mutex> lk(mu);
            stage = s;
        }
        cv.notify_all();
    };

    std::thread a([&] {
        char *r = talvo_build_user_feed_url(kBase, "u", "a b");  // "invalid slug"
        talvo_free(r);
        pa = talvo_last_error();
        a_before = pa;
        advance(1);
        // Keeps thread a alive until b has read its pointer. Had a ended earlier, its storage
        // could be reused for b and the two addresses might be equal.
        wait_for(2);
        a_after = talvo_last_error();
    });
    std::thread b([&] {
        wait_for(1);
        pb = talvo_last_error();
        b_fresh = pb;
        char *r = talvo_build_user_feed_url("http://", "u", "s");  // "invalid base_url"
        talvo_free(r);
        b_own = talvo_last_error();
        advance(2);
    });
    // Both joins come before the checks, because the strings and pointers written by the threads
    // have no other protection for these reads.
    a.join();
    b.join();

    EXPECT_EQ(a_before, "invalid slug");
    EXPECT_EQ(b_fresh, "");
    EXPECT_EQ(b_own, "invalid base_url");
    EXPECT_EQ(a_after, "invalid slug");
    EXPECT_NE(pa, pb);
    EXPECT_STREQ(talvo_last_error(), "");  // the main thread stored nothing here
}

TEST(ThreadLastError, ManyThreadsSeeOnlyTheirOwnMessages) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    // The threads count mismatches in an atomic and the main thread makes the single check, so one
    // fault does not print thousands of failures.
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; t++) {
        // The thread number is captured by value, since the loop variable changes while the
        // threads run.
        pool.emplace_back([t, &wrong] {
            if (talvo_last_error()[0] != '\0') wrong++;
            for (int i = 0; i < kRounds; i++) {
                // The offset by t puts neighbouring threads on different calls in the same round:
                // in round 0, threads 0 to 3 take kinds 0 to 3. Over 300 rounds each thread makes
                // each call 75 times.
                const int kind = (t + i) % 4;
                const char *expect = "";
                char *r = nullptr;
                switch (kind) {
                case 0:
                    r = talvo_build_user_feed_url("bad", "u", "s");
                    expect = "invalid base_url";
                    break;
                case 1:
                    r = talvo_build_user_feed_url(kBase, "", "s");
                    expect = "invalid user_id";
                    break;
                case 2:
                    r = talvo_discover_slugs_json(nullptr, 1);
                    expect = "null html";
                    break;
                default:
                    // The one successful kind, which has to clear the message left by the round
                    // before.
                    r = talvo_build_user_feed_url(kBase, "u", "s");
                    expect = "";
                    break;
                }
                talvo_free(r);
                // A value call in between must not disturb the thread's own text.
                if (talvo_parse_duration("1:00") != 60.0) wrong++;
                if (strcmp(talvo_last_error(), expect) != 0) wrong++;
            }
        });
    }
    // Destroying a std::thread that has not been joined ends the program, and the joins also make
    // every increment visible to the final check.
    for (auto &th : pool) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
