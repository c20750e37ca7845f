// The feed scan's byte searches against plain references: the structural
// bytes of a block ('<', '>', '"', '\'') and the reading of a tag name, on
// every start inside buffers placed flush against an inaccessible page, so
// that a vector load past the readable end faults. test_search_portable.cpp runs the same cases with the vector paths
// compiled out.
#include "talvo.cpp"

#include <gtest/gtest.h>

#include "row_trace.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "guard.h"

namespace search_test {

// these four, and where the classifier marks them too (the portable words),
// '#' and '&', which the walk passes over
#if defined(TALVO_SSE2) || defined(TALVO_NEON)
constexpr bool kMarksHashAmp = false;
#else
constexpr bool kMarksHashAmp = true;
#endif
bool structural(char c) {
    return c == '<' || c == '>' || c == '"' || c == '\'' ||
           (kMarksHashAmp && (c == '#' || c == '&'));
}

// The structural bytes of the block of s at base, one by one.
uint64_t ref_mask(const std::string &s, size_t base) {
    uint64_t m = 0;
    for (size_t k = 0; k < 64 && base + k < s.size(); k++)
        if (structural(s[base + k])) m |= (uint64_t)1 << k;
    return m;
}

// Buffers of several lengths around the 16- and 64-byte block sizes, with the
// sought bytes and near misses (NUL, 0x01, 0x1F, 0x20, '!', '=', ';', '?',
// 0x3D, 0x3F, 0x7F, 0x80, 0xBC, 0xBE, 0xFF: neighbours of the structural bytes
// and of the whitespace range, or bytes that carry the sign bit) at varied
// places.
std::vector<std::string> samples() {
    const std::string noise =
        std::string("ab\x01\x1F!\x7F\x80\xFF=;?\xBC\xBE\x3D\x3F", 15) + std::string(1, '\0');
    const char marks[] = {'<',  '>',  '"',  '\'', '#', '&', ' ', '\t',
                          '\n', '\v', '\f', '\r', '$', '%', ':'};
    std::vector<std::string> out;
    for (size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
        for (size_t m = 0; m < sizeof marks; m++) {
            std::string s;
            for (size_t i = 0; i < len; i++) s.push_back(noise[(i * 7 + m) % noise.size()]);
            for (size_t k = 0; len && k < 1 + len / 24; k++)
                s[(len * (m + 3) + 37 * k) / 13 % len] = marks[(m + k) % sizeof marks];
            if (len > 20) s[len - 1 - m % 3] = marks[(m + 4) % sizeof marks];
            out.push_back(s);
        }
    }
    return out;
}

// The structural bytes of the one block at base, from the compile-time
// classifier.
uint64_t classify_block(const char *s, size_t n, size_t base) {
    uint64_t m;
    classify_blocks(s, n, base, &m, 1);
    return m;
}

TEST(ByteSearch, BlockMaskMarksExactlyTheStructuralBytes) {
    for (const std::string &s : samples()) {
        GuardedBytes g = guard_place(s.data(), s.size());
        for (size_t base = 0; base < s.size(); base += 64)
            ASSERT_EQ(classify_block(g.data, s.size(), base), ref_mask(s, base))
                << "len " << s.size() << " base " << base;
        // every alignment of the same bytes, the partial last block included
        for (size_t off = 1; off < 64 && off < s.size(); off += 5) {
            std::string t = s.substr(off);
            GuardedBytes h = guard_place(t.data(), t.size());
            for (size_t base = 0; base < t.size(); base += 64)
                ASSERT_EQ(classify_block(h.data, t.size(), base), ref_mask(t, base))
                    << "len " << t.size() << " base " << base;
            guard_release(h);
        }
        guard_release(g);
    }
}

// The classifiers this build and processor can run: the compile-time one
// and, on x86-64 processors that have it, AVX2.
std::vector<classify_fn> classifiers() {
    std::vector<classify_fn> out = {classify_blocks};
#if defined(TALVO_AVX2)
    if (__builtin_cpu_supports("avx2")) out.push_back(classify_blocks_avx2);
#endif
    return out;
}

TEST(ByteSearch, WindowOfBlocksMarksExactlyTheStructuralBytes) {
    // many blocks in one call, the last one partial, against the end of the page
    std::vector<std::string> all = samples();
    std::string big;
    for (const std::string &s : all) big += s;
    all.push_back(big);
    for (classify_fn classify : classifiers())
        for (const std::string &s : all) {
            if (s.empty()) continue;
            GuardedBytes g = guard_place(s.data(), s.size());
            for (size_t start = 0; start < s.size(); start += 64 * 3) {
                size_t count = std::min<size_t>(kWindow, (s.size() - start + 63) / 64);
                uint64_t m[kWindow];
                classify(g.data, s.size(), start, m, count);
                for (size_t k = 0; k < count; k++)
                    ASSERT_EQ(m[k], ref_mask(s, start + 64 * k))
                        << "len " << s.size() << " block " << start / 64 + k;
            }
            guard_release(g);
        }
}

// A classifier built another way: one byte at a time, from the list of
// structural bytes above.
void classify_bytewise(const char *s, size_t n, size_t base, uint64_t *m, size_t count) {
    for (size_t k = 0; k < count; k++) {
        m[k] = 0;
        for (size_t b = 0; b < 64 && base + 64 * k + b < n; b++)
            if (structural(s[base + 64 * k + b])) m[k] |= (uint64_t)1 << b;
    }
}

std::string parse_with(const std::string &feed, classify_fn classify) {
    char *doc = parse_feed(feed.data(), feed.size(), "https://example.com/a/b/feed.xml", classify);
    std::string out = doc ? doc : "(null)";
    free(doc);
    return out;
}

// Feeds whose comments, CDATA sections, declarations and tags start, end or
// jump across 64-byte blocks and across the 4 KiB classification windows.
std::vector<std::string> boundary_feeds() {
    std::vector<std::string> out;
    const std::string item =
        "<item><title>T &amp; x</title><enclosure url=\"https://e.com/%d.mp3\" " "length=\"12\"/><itunes:duration>1:02</itunes:duration></item>";
    for (size_t pad : {0u, 1u, 31u, 62u, 63u, 64u, 65u, 4000u, 4094u, 4095u, 4096u, 4097u, 8191u}) {
        for (int kind = 0; kind < 5; kind++) {
            std::string f = "<rss><channel><title>C</title>";
            f += std::string(pad, ' ');
            switch (kind) {
            case 0: f += "<!--" + std::string(pad + 5000, '-') + " -->"; break;
            case 1: f += "<![CDATA[" + std::string(pad + 4100, ']') + "]]>"; break;
            case 2: f += "<!DOCTYPE x " + std::string(pad, 'x') + ">"; break;
            case 3: f += "<a b='" + std::string(pad + 4096, '>') + "'>"; break;
            case 4: f += "<?pi " + std::string(pad, '"') + "?>"; break;
            }
            for (int i = 0; i < 3; i++) {
                std::string it = item;
                it.replace(it.find("%d"), 2, std::to_string(i));
                f += it + std::string(pad % 97, '\n');
            }
            f += "</channel></rss>";
            out.push_back(f);
        }
    }
    return out;
}

TEST(ByteSearch, EveryClassifierGivesTheDocumentOfTheBytewiseOne) {
    std::vector<std::string> feeds = boundary_feeds();
    for (const char *name :
         {"rss-parser__giantbomb-podcast.rss", "feed-rs__rss_2.0_sample_1.xml"}) {
        std::string path = std::string(TALVO_CORPUS_DIR) + "/" + name;
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::string text;
        char buf[65536];
        for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
        fclose(f);
        feeds.push_back(text);
    }
    for (const std::string &feed : feeds) {
        std::string want = parse_with(feed, classify_bytewise);
        ASSERT_NE(want.find("\"tracks\""), std::string::npos);
        for (classify_fn classify : classifiers())
            ASSERT_EQ(parse_with(feed, classify), want) << feed.substr(0, 200);
    }
}

TEST(ByteSearch, TagNameMatchesReferenceForEveryStartAndEnd) {
    std::vector<std::string> all = samples();
    // names that the rules look for, in mixed case, followed by whitespace or the end
    for (const char *nm : {"ITUNES:Image", "pubdate x", "itunes:duration\t", "channel", "a",
                           "enclosure/", "itunes:new-feed-url", "PODCAST:Transcript x",
                           "twenty-four-bytes-name-x", "twenty-five-bytes-name-xy "})
        all.push_back(nm);
    for (const std::string &s : all) {
        GuardedBytes g = guard_place(s.data(), s.size());
        for (size_t ns = 0; ns <= s.size(); ns++)
            for (size_t tend = ns; tend <= s.size(); tend++) {
                size_t e = ns;
                while (e < tend && !is_ws((unsigned char)s[e])) e++;
                bool control = false;
                for (size_t k = ns; k < e; k++) control = control || (unsigned char)s[k] <= 0x20;
                unsigned last = 0;
                size_t got = tag_name(g.data, ns, tend, s.size(), &last);
                if (control || e - ns > kNameMax) {
                    ASSERT_EQ(got, kNoName)
                        << "len " << s.size() << " ns " << ns << " tend " << tend;
                    continue;
                }
                ASSERT_EQ(got, e - ns) << "len " << s.size() << " ns " << ns << " tend " << tend;
                if (got) ASSERT_EQ(last, (unsigned char)s[e - 1]);
                uint64_t w[kNameWords] = {~0ull, ~0ull, ~0ull};
                load_name(g.data + ns, got, s.size() - ns, w);
                unsigned char bytes[kNameMax] = {0};
                memcpy(bytes, s.data() + ns, e - ns);
                uint64_t want[kNameWords] = {0, 0, 0};
                for (size_t k = 0; k < kNameMax; k++)
                    want[k / 8] |= (uint64_t)bytes[k] << (8 * (k % 8));
                for (size_t k = 0; k < kNameWords; k++) ASSERT_EQ(w[k], want[k]) << k;
            }
        guard_release(g);
    }
}

TEST(ByteSearch, TerminatorFoundAtEveryPlaceAndNeverPastTheEnd) {
    // runs of the terminator's first bytes, near misses and the whole
    // terminator at every offset around the 16-byte steps
    for (const char *pat : {"-->", "]]>"}) {
        for (size_t len : {0u, 2u, 3u, 15u, 17u, 18u, 19u, 33u, 50u, 70u}) {
            for (size_t at = 0; at <= len + 1; at++) {
                std::string s(len, pat[0]);
                for (size_t k = 1; k < len; k += 3) s[k] = pat[1];
                if (at + 3 <= len) s.replace(at, 3, pat);
                GuardedBytes g = guard_place(s.data(), s.size());
                for (size_t from = 0; from <= s.size(); from++) {
                    size_t want = s.size();
                    for (size_t i = from; i + 3 <= s.size(); i++)
                        if (s.compare(i, 3, pat) == 0) {
                            want = i;
                            break;
                        }
                    ASSERT_EQ(find3(g.data, from, s.size(), pat), want)
                        << pat << " len " << len << " at " << at << " from " << from;
                }
                guard_release(g);
            }
        }
    }
}

// Which of '&', NUL and bytes from 0x80 on a kept value holds, or that it is
// literal (printable ASCII without '"', '&' and '\\'), against a byte-by-byte
// reference: every length up to 50, each kind of byte at every place (the
// ones just inside and outside the printable range among them), with nothing
// readable past the value (a guard page) and with the rest of a larger buffer
// readable (bytes there must not count).
TEST(ByteSearch, SpanFlagsSeeExactlyTheBytesOfTheSpan) {
    auto ref = [](const std::string &v) {
        unsigned f = 0;
        bool literal = true;
        for (unsigned char c : v) {
            f |= (c == '&' ? kHasAmp : 0) | (c == 0 ? kHasNul : 0) | (c >= 0x80 ? kHasHigh : 0);
            literal = literal && c >= 0x20 && c <= 0x7E && c != '"' && c != '&' && c != '\\';
        }
        return literal ? kLiteral : f;
    };
    const char kinds[] = {'&',  '\0',   '\x80', '\xFF', '\x7F', ' ',    '"',    '\\',  '\x1F',
                          '\t', '\x7E', '\x21', '\x25', '\x27', '\x5B', '\x5D', '\xC3'};
    for (size_t len = 0; len <= 50; len++)
        for (size_t at = 0; at <= len; at++)
            for (char kind : kinds) {
                std::string v(len, 'a');
                if (at < len) v[at] = kind;
                GuardedBytes g = guard_place(v.data(), v.size());
                ASSERT_EQ(span_flags(g.data, len, g.data + len), ref(v)) << len << " " << at;
                guard_release(g);
                // the value at the start of a buffer whose later bytes are all flagged
                std::string buf = v + std::string(40, '&') + std::string(1, '\0') + "\xC3\"\\";
                ASSERT_EQ(span_flags(buf.data(), len, buf.data() + buf.size()), ref(v))
                    << len << " " << at;
            }
    // every byte value, in a short value, in one of a whole block and in one
    // that ends in a partial block, first, in the middle and last
    for (size_t len : {5, 16, 21})
        for (size_t at : {(size_t)0, len / 2, len - 1})
            for (int b = 0; b < 256; b++) {
                std::string v(len, 'a');
                v[at] = (char)b;
                std::string buf = v + std::string(16, 'a');
                ASSERT_EQ(span_flags(buf.data(), len, buf.data() + buf.size()), ref(v))
                    << len << " " << at << " byte " << b;
                ASSERT_EQ(span_flags(buf.data(), len, buf.data() + len), ref(v))
                    << len << " " << at << " byte " << b;
            }
}

TEST(ByteSearch, PackedNamesCompareUnderAsciiFolding) {
    const packed_name_t name = pack_name("itunes:image");
    struct {
        const char *text;
        bool same;
    } cases[] = {
        {"itunes:image",     true },
        {"ITUNES:IMAGE",     true },
        {"iTuNeS:ImAgE",     true },
        {"itunes:imag",      false},
        {"itunes:images",    false},
        {"itunes\x1aimage",  false},
        {"itunes:imagE",     true },
        {"itunes:imagf",     false},
        {"itunes:image\xc5", false},
        {"\xc9tunes:image",  false},
        {"itunes;image",     false},
        {"ituneS:Image",     true }
    };
    for (const auto &c : cases) {
        TRACE_ROW(c.text);
        size_t n = strlen(c.text);
        uint64_t w[kNameWords];
        load_name(c.text, n > kNameMax ? kNameMax : n, n, w);
        EXPECT_EQ(n == name.len && packed_is(name, w), c.same) << c.text;
    }
    // names past sixteen bytes compare in their third word too
    const packed_name_t long_name = pack_name("itunes:new-feed-url");
    for (const auto &c : {
             std::pair<const char *, bool>{"ITUNES:New-Feed-URL",  true },
             {"itunes:new-feed-urm",  false},
             {"itunes:new-feed-ur",   false},
             {"itunes:new-feed-url2", false},
             {"itunes:new-feed_url",  false}
    }) {
        size_t n = strlen(c.first);
        uint64_t w[kNameWords];
        load_name(c.first, n, n, w);
        EXPECT_EQ(n == long_name.len && packed_is(long_name, w), c.second) << c.first;
    }
    // '@' (0x40) and '[' (0x5B) sit next to the letters; '`' and '{' next to the lower case
    for (const char *other : {"@", "[", "`", "{"}) {
        uint64_t w[kNameWords];
        load_name(other, 1, 1, w);
        EXPECT_FALSE(packed_is(pack_name("a"), w) || packed_is(pack_name("z"), w)) << other;
    }
}

}  // namespace search_test
