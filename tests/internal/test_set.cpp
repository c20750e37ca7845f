// The ordered string set under the duplicate tests of tracks and slugs, and
// its keyed hash. The hash can be forced here (every key one value, or two
// values), so that distinct keys really collide in the table: every key must
// still be kept once, in order, and every repeat found, also when no memory
// is left for the table or the list. test_set_getrandom.cpp runs the same
// cases with the key drawn by getrandom.
#include <stddef.h>
#include <stdint.h>

// 0: the library's own hash; 1: every key hashes alike; 2: two values.
static int g_hash_mode = 0;
static uint64_t test_set_hash(const uint64_t key[2], const char *p, size_t n);
#define TALVO_TEST_SET_HASH(s, p, n) test_set_hash((s)->key, p, n)

#include "talvo.cpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failalloc.h"
#include "props.h"

static uint64_t test_set_hash(const uint64_t key[2], const char *p, size_t n) {
    if (g_hash_mode == 1) return 0x5A5A5A5A5A5A5A5AULL;
    if (g_hash_mode == 2) return n % 2 ? 0x11ULL : 0x11ULL + (1ULL << 40);
    return sip_hash(key[0], key[1], p, n, 1, 3);
}

namespace set_test {

struct HashMode : ::testing::TestWithParam<int> {
    void SetUp() override { g_hash_mode = GetParam(); }
    void TearDown() override {
        failalloc_reset();
        g_hash_mode = 0;
    }
};

std::string name_of(const ::testing::TestParamInfo<int> &i) {
    static const char *const names[] = {"Keyed", "AllCollide", "TwoValues"};
    return names[i.param];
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

TEST_P(HashMode, EveryDistinctKeyKeptInOrderAndEveryRepeatFound) {
    const Keys k = make_keys();
    oset_t s = {};
    std::vector<size_t> added;
    for (size_t i = 0; i < k.at.size(); i++) {
        ASSERT_EQ(oset_insert(&s, k.p(i), k.n(i)), kSetAdded) << "key " << i;
        added.push_back(i);
        // The repeat is another copy of the bytes, not the same pointer.
        std::string again = k.str(i);
        ASSERT_EQ(oset_insert(&s, again.data(), again.size()), kSetPresent) << "key " << i;
    }
    EXPECT_NE(s.slots, nullptr);
    for (size_t i = 0; i < k.at.size(); i++) {
        std::string again = k.str(i);
        EXPECT_EQ(oset_insert(&s, again.data(), again.size()), kSetPresent) << "key " << i;
    }
    expect_list(s, k, added);
    oset_free(&s);
}

// Every allocation of the set failing in turn, and every one from the k-th
// on: an insertion is either kept or refused (kSetNoRoom), never taken for a
// repeat; a kept key is found again while memory is still failing (the set
// may then have no table at all and search its list); and once memory is
// back, inserting everything again fills in exactly the refused keys.
TEST_P(HashMode, WithoutMemoryKeysAreKeptOrRefusedAndRepeatsStillFound) {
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
        oset_t s = {};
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
            oset_t s = {};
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
    EXPECT_TRUE(saw_linear) << "no run reached the search without a table";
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

}  // namespace set_test
