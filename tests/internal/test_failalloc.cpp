// The allocation-failure injector itself: that it counts and fails exactly
// the calls it was armed for, only on the arming thread, that it reaches
// allocations made inside libyyjson.so and inside the library's shared
// object, and, on the library's text buffer, that a failed growth leaves the
// buffer intact.
#include "talvo.cpp"
#include "lib_extras.h"

#include <gtest/gtest.h>

#include "row_trace.h"

#include <dlfcn.h>
#include <errno.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "failalloc.h"

namespace {

// Calls through volatile pointers, so that the compiler cannot pair up or
// remove allocations whose results are not otherwise used.
void *(*volatile p_malloc)(size_t) = std::malloc;
void *(*volatile p_calloc)(size_t, size_t) = std::calloc;
void *(*volatile p_realloc)(void *, size_t) = std::realloc;
void (*volatile p_free)(void *) = std::free;

struct FailAllocTest : ::testing::Test {
    void TearDown() override { failalloc_reset(); }
};

// ---------------------------------------------------------------------------
// Counting and arming.
// ---------------------------------------------------------------------------

TEST_F(FailAllocTest, CountsMallocCallocAndReallocButNotFree) {
    failalloc_count_only();
    void *a = p_malloc(16);
    void *b = p_calloc(4, 8);
    void *c = p_realloc(nullptr, 8);
    void *d = p_realloc(c, 64);
    p_free(a);
    p_free(b);
    p_free(d);
    unsigned long n = failalloc_count();
    failalloc_reset();
    EXPECT_EQ(n, 4u);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(d, nullptr);
}

TEST_F(FailAllocTest, ResetDisarmsAndZeroesTheCount) {
    failalloc_fail_from(1);
    void *p = p_malloc(8);
    EXPECT_EQ(p, nullptr);
    failalloc_reset();
    EXPECT_EQ(failalloc_count(), 0u);
    void *q = p_malloc(8);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(failalloc_count(), 0u);  // disarmed: not even counted
    p_free(q);
}

// Six calls (malloc, calloc, malloc, calloc, realloc of NULL, malloc) under
// each arming: which of them fail ('x': NULL with errno ENOMEM), and all six
// counted.
TEST_F(FailAllocTest, ArmingFailsExactlyTheCallsItNames) {
    struct Case {
        const char *what;
        void (*arm)(unsigned long);
        unsigned long n;
        const char *fails;  // per call: 'x' fails, '.' succeeds
    };
    // clang-format off
    const Case cases[] = {
        {"fail_nth 1",  failalloc_fail_nth,  1, "x....."},
        {"fail_nth 2",  failalloc_fail_nth,  2, ".x...."},
        {"fail_nth 5",  failalloc_fail_nth,  5, "....x."},
        {"fail_from 3", failalloc_fail_from, 3, "..xxxx"},
    };
    // clang-format on
    for (const Case &c : cases) {
        TRACE_ROW(c.what);
        void *got[6] = {};
        int err[6] = {};
        c.arm(c.n);
        for (int i = 0; i < 6; i++) {
            errno = 0;
            switch (i) {
            case 1:
            case 3: got[i] = p_calloc(1, 32); break;
            case 4: got[i] = p_realloc(nullptr, 32); break;
            default: got[i] = p_malloc(32); break;
            }
            err[i] = errno;
        }
        unsigned long n = failalloc_count();
        failalloc_reset();
        EXPECT_EQ(n, 6u);
        for (int i = 0; i < 6; i++) {
            if (c.fails[i] == 'x') {
                EXPECT_EQ(got[i], nullptr) << "call " << i + 1;
                EXPECT_EQ(err[i], ENOMEM) << "call " << i + 1;
            } else {
                EXPECT_NE(got[i], nullptr) << "call " << i + 1;
            }
            p_free(got[i]);
        }
    }
}

TEST_F(FailAllocTest, FailedReallocKeepsTheOldBlock) {
    char *p = static_cast<char *>(p_malloc(8));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcdefg", 8);
    failalloc_fail_nth(1);
    void *q = p_realloc(p, 1 << 20);
    failalloc_reset();
    EXPECT_EQ(q, nullptr);
    EXPECT_STREQ(p, "abcdefg");  // still valid and unchanged
    p_free(p);
}

TEST_F(FailAllocTest, ArmingOnOneThreadLeavesOtherThreadsAlone) {
    // The other thread is started before arming (starting a thread allocates)
    // and allocates only once this thread is armed to fail everything.
    std::atomic<int> stage{0};
    void *other_result = nullptr;
    unsigned long other_count = 1;
    std::thread other([&] {
        while (stage.load() != 1) std::this_thread::yield();
        other_result = p_malloc(24);
        other_count = failalloc_count();
        stage.store(2);
    });
    failalloc_fail_from(1);
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
    void *mine = p_malloc(24);
    unsigned long my_count = failalloc_count();
    failalloc_reset();
    other.join();
    EXPECT_NE(other_result, nullptr);
    EXPECT_EQ(other_count, 0u);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(my_count, 1u);
    p_free(other_result);
}

TEST_F(FailAllocTest, ArmingOnAnotherThreadIsNotSeenHere) {
    void *other_result = reinterpret_cast<void *>(1);
    std::thread other([&] {
        failalloc_fail_from(1);
        other_result = p_malloc(24);
        failalloc_reset();
    });
    other.join();
    EXPECT_EQ(other_result, nullptr);
    failalloc_count_only();
    void *mine = p_malloc(24);
    unsigned long n = failalloc_count();
    failalloc_reset();
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(n, 1u);
    p_free(mine);
}

TEST_F(FailAllocTest, OperatorNewIsNeitherCountedNorFailed) {
    failalloc_fail_from(1);
    std::string *s = new std::string(1000, 'x');
    std::vector<int> v(5000, 7);
    unsigned long n = failalloc_count();
    failalloc_reset();
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->size(), 1000u);
    EXPECT_EQ(v[4999], 7);
    delete s;
}

// ---------------------------------------------------------------------------
// Reach: allocations made inside shared objects.
// ---------------------------------------------------------------------------

TEST_F(FailAllocTest, ReachesAllocationsInsideYyjson) {
    failalloc_count_only();
    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    unsigned long n = failalloc_count();
    failalloc_reset();
    ASSERT_NE(doc, nullptr);
    EXPECT_GE(n, 1u);
    yyjson_mut_doc_free(doc);

    failalloc_fail_from(1);
    yyjson_mut_doc *refused = yyjson_mut_doc_new(nullptr);
    failalloc_reset();
    EXPECT_EQ(refused, nullptr);
    if (refused) yyjson_mut_doc_free(refused);
}

TEST_F(FailAllocTest, ReachesAllocationsInsideTheSharedObject) {
    void *lib = dlopen(TALVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using clean_fn = char *(*)(const char *);
    using free_fn = void (*)(void *);
    using err_fn = const char *(*)();
    auto clean = reinterpret_cast<clean_fn>(dlsym(lib, "talvo_clean_title"));
    auto release = reinterpret_cast<free_fn>(dlsym(lib, "talvo_free"));
    auto last_error = reinterpret_cast<err_fn>(dlsym(lib, "talvo_last_error"));
    ASSERT_NE(clean, nullptr);
    ASSERT_NE(release, nullptr);
    ASSERT_NE(last_error, nullptr);
    // The library of a dlopen'ed object gets its thread-local block allocated
    // on first use; do that now, unarmed.
    ASSERT_NE(last_error(), nullptr);

    failalloc_count_only();
    char *title = clean("O_Holy_Night [4hjgkvuKES8]");
    unsigned long n = failalloc_count();
    failalloc_reset();
    ASSERT_NE(title, nullptr);
    EXPECT_GE(n, 1u);  // a new string cannot come without an allocation
    release(title);

    // With every allocation failing the cleaner has no string to return.
    failalloc_fail_from(1);
    char *refused = clean("O_Holy_Night [4hjgkvuKES8]");
    failalloc_reset();
    EXPECT_EQ(refused, nullptr);
    release(refused);
    dlclose(lib);
}

// ---------------------------------------------------------------------------
// The text buffer under failed growth.
// ---------------------------------------------------------------------------

const std::string kBig(300, 'z');

struct Snapshot {
    char *data;
    size_t len;
    size_t cap;
    std::string content;  // len bytes
};

Snapshot snap(const sbuf_t &b) {
    return Snapshot{b.data, b.len, b.cap, b.data ? std::string(b.data, b.len) : std::string()};
}

void expect_unchanged(const sbuf_t &b, const Snapshot &s, const char *what) {
    EXPECT_EQ(b.data, s.data) << what;
    EXPECT_EQ(b.len, s.len) << what;
    EXPECT_EQ(b.cap, s.cap) << what;
    if (b.data && s.data) {
        EXPECT_EQ(std::string(b.data, b.len), s.content) << what;
        EXPECT_EQ(b.data[b.len], '\0') << what;
    }
}

TEST_F(FailAllocTest, TextBufferFirstAllocationFailureLeavesItEmpty) {
    sbuf_t b = {};
    failalloc_fail_nth(1);
    int reserved = sb_reserve(&b, 0);
    failalloc_reset();
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.cap, 0u);

    failalloc_fail_nth(1);
    int appended = sb_append_n(&b, "abc", 3);
    failalloc_reset();
    EXPECT_EQ(appended, 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.cap, 0u);

    // The next append tries again and succeeds.
    ASSERT_EQ(sb_append_n(&b, "abc", 3), 1);
    EXPECT_EQ(b.len, 3u);
    EXPECT_GE(b.cap, 4u);
    EXPECT_STREQ(b.data, "abc");
    sb_free(&b);
}

TEST_F(FailAllocTest, TextBufferFailedGrowthKeepsContent) {
    // A buffer filled to its capacity (its last byte the terminator) must
    // grow for any byte more.
    sbuf_t b = {};
    std::string expected;
    expected.reserve(4096);
    failalloc_count_only();
    int appended = sb_append_ch(&b, 'a');
    expected.push_back('a');
    while (appended == static_cast<int>(expected.size()) && b.len + 1 < b.cap) {
        char c = static_cast<char>('a' + expected.size() % 26);
        appended += sb_append_ch(&b, c);
        expected.push_back(c);
    }
    unsigned long allocations = failalloc_count();
    failalloc_reset();
    EXPECT_EQ(appended, static_cast<int>(expected.size()));
    EXPECT_EQ(allocations, 1u);  // filling the room made by the first append allocates nothing
    ASSERT_EQ(b.len + 1, b.cap);

    const Snapshot before = snap(b);
    EXPECT_EQ(before.content, expected);

    struct Case {
        const char *what;
        bool (*op)(sbuf_t *);
    } cases[] = {
        {"sb_append_n of one byte",  [](sbuf_t *buf) { return sb_append_n(buf, "x", 1); }},
        {"sb_append_ch",             [](sbuf_t *buf) { return sb_append_ch(buf, 'y'); }  },
        {"sb_append_n of 300 bytes",
         [](sbuf_t *buf) { return sb_append_n(buf, kBig.data(), kBig.size()); }          },
        {"sb_reserve of 1 byte",     [](sbuf_t *buf) { return sb_reserve(buf, 1); }      },
        {"sb_reserve of 1000 bytes", [](sbuf_t *buf) { return sb_reserve(buf, 1000); }   },
    };
    for (const Case &c : cases) {
        TRACE_ROW(c.what);
        failalloc_fail_nth(1);
        int r = c.op(&b);
        unsigned long calls = failalloc_count();
        failalloc_reset();
        EXPECT_EQ(r, 0) << c.what;
        EXPECT_EQ(calls, 1u) << c.what;  // it did try to grow
        expect_unchanged(b, before, c.what);
    }

    // Room that exists needs no allocation, so nothing can fail.
    failalloc_fail_from(1);
    int fits = sb_reserve(&b, 0);
    failalloc_reset();
    EXPECT_EQ(fits, 1);
    expect_unchanged(b, before, "sb_reserve of 0 bytes");

    // After the failures the next growth works and keeps the content.
    ASSERT_EQ(sb_append_n(&b, "!", 1), 1);
    expected.push_back('!');
    EXPECT_GE(b.cap, b.len + 1);
    EXPECT_EQ(b.len, expected.size());
    EXPECT_EQ(std::string(b.data, b.len), expected);
    EXPECT_EQ(b.data[b.len], '\0');
    sb_free(&b);
}

TEST_F(FailAllocTest, StrDupFailsWithNull) {
    failalloc_fail_nth(1);
    char *s = str_dup_n("abc", 3);
    failalloc_reset();
    EXPECT_EQ(s, nullptr);
    std::free(s);
}

}  // namespace
