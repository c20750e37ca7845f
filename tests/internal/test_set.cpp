// The ordered string set under the duplicate tests of tracks and slugs, and
// its keyed hash. The hash can be forced here (every key one value, or two
// values), so that distinct keys really collide in the table, or in the tree
// of a set that has no key: every key must still be kept once, in order, and
// every repeat found, also when no memory is left for the table, the tree or
// the list. test_set_getrandom.cpp runs the same cases with the key drawn by
// getrandom.
#include <stddef.h>
#include <stdint.h>

// 0: the library's own hash; 1: every key hashes alike; 2: two values.
static int g_hash_mode = 0;
// The set starts as one whose key could not be drawn (a tree).
static bool g_unkeyed = false;
static uint64_t test_set_hash(const uint64_t key[2], const char *p, size_t n);
#define TALVO_TEST_SET_HASH(s, p, n) test_set_hash((s)->key, p, n)

#include "talvo.cpp"
#include "lib_extras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failalloc.h"
#include "props.h"

static uint64_t test_set_hash(const uint64_t key[2], const char *p, size_t n) {
    if (g_hash_mode == 1) return 0x5A5A5A5A5A5A5A5AULL;
    if (g_hash_mode == 2) return n % 2 ? 0x11ULL : 0x11ULL + (1ULL << 40);
    return sip_hash13(key[0], key[1], p, n);
}

namespace set_test {

// Parameter: the hash mode, plus 3 for a set without a key (SetMode only).
struct HashMode : ::testing::TestWithParam<int> {
    void SetUp() override {
        g_hash_mode = GetParam() % 3;
        g_unkeyed = GetParam() >= 3;
    }
    void TearDown() override {
        failalloc_reset();
        g_hash_mode = 0;
        g_unkeyed = false;
    }
};
struct SetMode : HashMode {};

std::string name_of(const ::testing::TestParamInfo<int> &i) {
    static const char *const names[] = {"Keyed",   "AllCollide",        "TwoValues",
                                        "Unkeyed", "UnkeyedAllCollide", "UnkeyedTwoValues"};
    return names[i.param];
}

// An empty set, or one in the state of a set whose key could not be drawn.
oset_t new_set() {
    oset_t s = {};
    if (g_unkeyed) s.keyed = -1;
    return s;
}

// Distinct keys as views into one buffer, not NUL-terminated: prefixes of one
// another, the empty string, keys that differ only after an embedded NUL or
// only in their last byte, and a few hundred so that the table is rebuilt
// several times.
struct Keys {
    std::string buf;
    std::vector<std::pair<size_t, size_t>> at;  // offset, length
    const char *p(size_t k) const { return buf.data() + at[k].first; }
    size_t n(size_t k) const { return at[k].second; }
    std::string str(size_t k) const { return buf.substr(at[k].first, at[k].second); }
};

Keys make_keys() {
    std::vector<std::string> v = {
        "", "a", "ab", "abc", std::string("a\0b", 3), std::string("a\0c", 3), "ab\xFF", "b"};
    for (int i = 0; i < 300; i++)
        v.push_back("https://media.example.net/shows/ep-" + std::to_string(i) + ".mp3");
    Keys k;
    for (const std::string &s : v) {
        k.at.push_back({k.buf.size(), s.size()});
        k.buf += s;
        k.buf += "#";  // the byte after each key differs from the key's own end
    }
    return k;
}

void expect_list(const oset_t &s, const Keys &k, const std::vector<size_t> &want) {
    ASSERT_EQ(s.count, want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(s.items[i].p, k.p(want[i])) << "item " << i << " not the view that was added";
        EXPECT_EQ(s.items[i].n, k.n(want[i]));
    }
}

TEST(SipHash, ReferenceVectorsOfTwoFour) {
    // The reference vectors (key 00 01 ... 0f; messages 00 01 ... of length 0,
    // 8 and 15) of SipHash-2-4; the set runs the same code with 1 and 3 rounds.
    char msg[16];
    for (int i = 0; i < 16; i++) msg[i] = (char)i;
    const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0F0E0D0C0B0A0908ULL;
    EXPECT_EQ(sip_hash(k0, k1, msg, 0, 2, 4), 0x726FDB47DD0E0E31ULL);
    EXPECT_EQ(sip_hash(k0, k1, msg, 8, 2, 4), 0x93F5F5799A932462ULL);
    EXPECT_EQ(sip_hash(k0, k1, msg, 15, 2, 4), 0xA129CA6149BE45E5ULL);
    EXPECT_NE(sip_hash(k0, k1, msg, 15, 1, 3), sip_hash(k0, k1, msg, 15, 2, 4));
    EXPECT_NE(sip_hash(k0, k1, msg, 15, 1, 3), sip_hash(k0 ^ 1, k1, msg, 15, 1, 3));
    EXPECT_NE(sip_hash(k0, k1, msg, 15, 1, 3), sip_hash(k0, k1 ^ (1ULL << 63), msg, 15, 1, 3));
}

// SipHash as its paper states it, for the lengths the reference vectors leave
// out: the message taken byte by byte into words, the length's low byte in
// the last word's top byte, the rounds looped.
uint64_t reference_siphash(uint64_t k0, uint64_t k1, const unsigned char *m, size_t n, int c,
                           int d) {
    uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                     k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&]() {
        v[0] += v[1], v[1] = rotl(v[1], 13), v[1] ^= v[0], v[0] = rotl(v[0], 32);
        v[2] += v[3], v[3] = rotl(v[3], 16), v[3] ^= v[2];
        v[0] += v[3], v[3] = rotl(v[3], 21), v[3] ^= v[0];
        v[2] += v[1], v[1] = rotl(v[1], 17), v[1] ^= v[2], v[2] = rotl(v[2], 32);
    };
    for (size_t w = 0; w <= n / 8; w++) {
        uint64_t word = 0;
        for (size_t b = 0; b < 8; b++) {
            size_t at = w * 8 + b;
            if (at < n) word |= (uint64_t)m[at] << (8 * b);
        }
        if (w == n / 8) word |= (uint64_t)(n & 0xFF) << 56;
        v[3] ^= word;
        for (int r = 0; r < c; r++) round();
        v[0] ^= word;
    }
    v[2] ^= 0xFF;
    for (int r = 0; r < d; r++) round();
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

TEST(SipHash, EveryLengthAndAlignmentAgreesWithAPlainReference) {
    // Messages of 0 to 80 bytes at every offset of a word, with high bytes,
    // inside a buffer whose neighbouring bytes differ, so that a word taken
    // from outside the message would change the hash.
    unsigned char vec[16];
    for (int i = 0; i < 16; i++) vec[i] = (unsigned char)i;
    const uint64_t r0 = 0x0706050403020100ULL, r1 = 0x0F0E0D0C0B0A0908ULL;
    ASSERT_EQ(reference_siphash(r0, r1, vec, 0, 2, 4), 0x726FDB47DD0E0E31ULL);
    ASSERT_EQ(reference_siphash(r0, r1, vec, 15, 2, 4), 0xA129CA6149BE45E5ULL);
    std::vector<unsigned char> buf(128);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = (unsigned char)(i * 151 + 7);
    const uint64_t k0 = 0x0123456789ABCDEFULL, k1 = 0xF0E1D2C3B4A59687ULL;
    for (size_t off = 0; off < 8; off++)
        for (size_t n = 0; n <= 80; n++) {
            const unsigned char *m = buf.data() + off;
            const char *s = (const char *)m;
            uint64_t want13 = reference_siphash(k0, k1, m, n, 1, 3);
            EXPECT_EQ(sip_hash13(k0, k1, s, n), want13) << "length " << n << " at " << off;
            EXPECT_EQ(sip_hash(k0, k1, s, n, 1, 3), want13) << "length " << n << " at " << off;
            EXPECT_EQ(sip_hash(k0, k1, s, n, 2, 4), reference_siphash(k0, k1, m, n, 2, 4))
                << "length " << n << " at " << off;
        }
}

TEST(SipHash, MemoGivesTheHashOfEveryMessageWhateverItShares) {
    // Messages in a row that share 0 to 20 whole blocks (and odd lengths)
    // with the one before, longer and shorter ones, one that differs from its
    // predecessor in a single byte at each position, and the same message
    // twice: the remembered states must never stand in for other bytes.
    const uint64_t k0 = 0x1122334455667788ULL, k1 = 0x99AABBCCDDEEFF00ULL;
    std::string base;
    for (int i = 0; i < 200; i++) base += (char)('a' + i * 7 % 26);
    std::vector<std::string> msgs;
    for (size_t n : {0, 7, 8, 9, 64, 130, 200, 127, 128, 129, 16, 200, 200, 3})
        msgs.push_back(base.substr(0, n));
    for (size_t at = 0; at < 150; at += 5) {
        std::string m = base.substr(0, 150);
        m[at] = (char)(m[at] ^ 0x01);
        msgs.push_back(m);
        msgs.push_back(base.substr(0, 150));
    }
    sip_memo_t memo = {};
    for (size_t i = 0; i < msgs.size(); i++)
        EXPECT_EQ(sip_hash13_memo(&memo, k0, k1, msgs[i].data(), msgs[i].size()),
                  sip_hash13(k0, k1, msgs[i].data(), msgs[i].size()))
            << "message " << i << " of " << msgs[i].size() << " bytes";
}

TEST(OrderedSet, KeyIsDrawnPerSetAndOnlyOnceTheListOutgrowsALinearSearch) {
    char buf[32];
    oset_t a = {}, b = {};
    for (int i = 0; i < kSetLinear; i++) {
        snprintf(buf, sizeof buf, "%d", i);
        ASSERT_EQ(oset_insert(&a, strdup(buf), strlen(buf)), kSetAdded);
    }
    EXPECT_EQ(a.keyed, 0) << "a short list needs no key";
    EXPECT_EQ(a.slots, nullptr);
    for (oset_t *s : {&a, &b}) {
        for (int i = s == &a ? kSetLinear : 0; i <= kSetLinear; i++) {
            snprintf(buf, sizeof buf, "%d", i);
            ASSERT_EQ(oset_insert(s, strdup(buf), strlen(buf)), kSetAdded);
        }
        EXPECT_EQ(s->keyed, 1);
        EXPECT_NE(s->slots, nullptr);
    }
    EXPECT_TRUE(a.key[0] != b.key[0] || a.key[1] != b.key[1]) << "two sets drew the same key";
    for (oset_t *s : {&a, &b}) {
        for (size_t k = 0; k < s->count; k++) free((char *)s->items[k].p);
        oset_free(s);
    }
}

TEST_P(SetMode, EveryDistinctKeyKeptInOrderAndEveryRepeatFound) {
    const Keys k = make_keys();
    oset_t s = new_set();
    std::vector<size_t> added;
    for (size_t i = 0; i < k.at.size(); i++) {
        ASSERT_EQ(oset_insert(&s, k.p(i), k.n(i)), kSetAdded) << "key " << i;
        added.push_back(i);
        // The repeat is another copy of the bytes, not the same pointer.
        std::string again = k.str(i);
        ASSERT_EQ(oset_insert(&s, again.data(), again.size()), kSetPresent) << "key " << i;
    }
    if (g_unkeyed && g_hash_mode != 0) {
        // Some 300 keys in one or two slots: the probes ran long.
        EXPECT_TRUE(s.tree);
        EXPECT_EQ(s.slots, nullptr);
        EXPECT_NE(s.root, 0u);
    } else {
        EXPECT_FALSE(s.tree) << "distinct hashes, yet a probe ran long";
        EXPECT_NE(s.slots, nullptr);
    }
    for (size_t i = 0; i < k.at.size(); i++) {
        std::string again = k.str(i);
        EXPECT_EQ(oset_insert(&s, again.data(), again.size()), kSetPresent) << "key " << i;
    }
    expect_list(s, k, added);
    // Keys that are not in the set, between and beside those that are.
    for (const char *absent : {"aa", "a\x01", "https://media.example.net/shows/ep-3000.mp3", "c"})
        EXPECT_EQ(oset_insert(&s, absent, strlen(absent)), kSetAdded) << absent;
    EXPECT_EQ(s.count, added.size() + 4);
    oset_free(&s);
}

// Every allocation of the set failing in turn, and every one from the k-th
// on: an insertion is either kept or refused (kSetNoRoom), never taken for a
// repeat; a kept key is found again while memory is still failing (the set
// may then have no table at all and search its list); and once memory is
// back, inserting everything again fills in exactly the refused keys.
TEST_P(SetMode, WithoutMemoryKeysAreKeptOrRefusedAndRepeatsStillFound) {
    const Keys k = make_keys();
    auto fill = [&](oset_t *s, std::vector<size_t> *added, std::vector<size_t> *refused) {
        for (size_t i = 0; i < k.at.size(); i++) {
            oset_result r = oset_insert(s, k.p(i), k.n(i));
            ASSERT_NE(r, kSetPresent) << "distinct key " << i << " taken for a repeat";
            (r == kSetAdded ? added : refused)->push_back(i);
        }
    };
    failalloc_count_only();
    {
        oset_t s = new_set();
        std::vector<size_t> a, r;
        fill(&s, &a, &r);
        oset_free(&s);
    }
    const unsigned long n = failalloc_count();
    failalloc_reset();
    ASSERT_GT(n, 4u);
    bool saw_linear = false;
    for (int from : {0, 1}) {
        for (unsigned long j = 1; j <= n; j++) {
            SCOPED_TRACE((from ? "every call from " : "only call ") + std::to_string(j));
            oset_t s = new_set();
            std::vector<size_t> added, refused;
            if (from) failalloc_fail_from(j);
            else failalloc_fail_nth(j);
            fill(&s, &added, &refused);
            if (!s.slots && s.count > (size_t)kSetLinear) saw_linear = true;
            for (size_t i : added) {
                std::string again = k.str(i);
                EXPECT_EQ(oset_insert(&s, again.data(), again.size()), kSetPresent) << "key " << i;
            }
            failalloc_reset();
            expect_list(s, k, added);
            std::vector<size_t> now = added;
            for (size_t i = 0; i < k.at.size(); i++) {
                oset_result r = oset_insert(&s, k.p(i), k.n(i));
                bool was_refused = std::find(refused.begin(), refused.end(), i) != refused.end();
                EXPECT_EQ(r, was_refused ? kSetAdded : kSetPresent) << "key " << i;
                if (r == kSetAdded) now.push_back(i);
            }
            expect_list(s, k, now);
            oset_free(&s);
        }
    }
    if (!g_unkeyed) EXPECT_TRUE(saw_linear) << "no run reached the search without a table";
}

// The feed capture and the slug discovery of this copy of the library, with
// the hash forced: the documents are the ones a correct duplicate test gives.
TEST_P(HashMode, FeedAndListingKeepFirstOccurrencesInOrder) {
    std::string feed = "<rss><channel>", html;
    std::vector<std::string> streams, slugs;
    for (int i = 0; i < 120; i++) {
        int id = i % 7 == 6 ? i / 2 : i;  // every seventh item repeats an earlier one
        std::string url = "https://h.example/s" + std::to_string(id) + ".mp3";
        feed += "<item><title>t</title><enclosure url=\"" + url + "\"/></item>";
        std::string slug = "list-" + std::to_string(id);
        html += "<a href=\"./" + slug + "/\">x</a>";
        if (std::find(streams.begin(), streams.end(), url) == streams.end()) {
            streams.push_back(url);
            slugs.push_back(slug);
        }
    }
    feed += "</channel></rss>";
    ASSERT_GT(streams.size(), 90u);
    ASSERT_LT(streams.size(), 120u);

    char *out = talvo_parse_feed_json(feed.data(), feed.size(), nullptr);
    ASSERT_NE(out, nullptr);
    talvo_props::FeedDoc fd;
    EXPECT_EQ(talvo_props::read_feed_doc(out, true, &fd), "");
    talvo_free(out);
    EXPECT_EQ(fd.track_count, streams.size());
    EXPECT_EQ(fd.streams, streams);

    out = talvo_discover_slugs_json(html.data(), html.size());
    ASSERT_NE(out, nullptr);
    std::vector<std::string> got;
    EXPECT_EQ(talvo_props::check_slug_list(out, &got), "");
    talvo_free(out);
    EXPECT_EQ(got, slugs);
}

INSTANTIATE_TEST_SUITE_P(Set, HashMode, ::testing::Values(0, 1, 2), name_of);
INSTANTIATE_TEST_SUITE_P(Set, SetMode, ::testing::Range(0, 6), name_of);

}  // namespace set_test
