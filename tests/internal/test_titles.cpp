// title_is_clean, the test that lets a track title stay a view when cleaning
// would change nothing, against its rule byte by byte: no '_', no byte up to
// 0x20 but a space, no space right after a space. Every length across the
// vector, word and byte loops, every position of one offending byte and of a
// space pair, each title flush against an inaccessible page, so that a load
// past its end faults. test_titles_portable.cpp runs the same cases with the
// vector paths compiled out.
#include "talvo.cpp"

#include <gtest/gtest.h>

#include <string>

#include "guard.h"

namespace titles_test {

bool clean_by_rule(const std::string &s) {
    for (size_t k = 0; k < s.size(); k++) {
        unsigned char c = (unsigned char)s[k];
        if (c == '_' || (c <= 0x20 && c != ' ')) return false;
        if (c == ' ' && k > 0 && s[k - 1] == ' ') return false;
    }
    return true;
}

bool clean_guarded(const std::string &s) {
    GuardedBytes g = guard_place(s.data(), s.size());
    EXPECT_NE(g.map_base, nullptr);
    bool r = title_is_clean(g.data, s.size());
    guard_release(g);
    return r;
}

TEST(TitleIsClean, AgreesWithTheRuleAtEveryLengthAndPosition) {
    const unsigned char probes[] = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x5E,
                                    0x5F, 0x60, 0x7F, 0x80, 0xA0, 0xDF, 0xFF};
    for (size_t n = 0; n <= 50; n++) {
        // a clean title: words of printable bytes and high bytes, single spaces
        std::string base;
        for (size_t i = 0; i < n; i++) base += (i % 5 == 4) ? ' ' : (char)(0x21 + (i * 37) % 0xDE);
        for (char &c : base)
            if (c == '_') c = 'u';
        ASSERT_TRUE(clean_by_rule(base)) << n;
        EXPECT_TRUE(clean_guarded(base)) << "length " << n;
        for (size_t k = 0; k < n; k++) {
            for (unsigned char p : probes) {
                std::string s = base;
                s[k] = (char)p;
                EXPECT_EQ(clean_guarded(s), clean_by_rule(s))
                    << "length " << n << ", byte 0x" << std::hex << (int)p << std::dec << " at "
                    << k;
            }
            // a space pair at k, k + 1, in a title of no other spaces
            std::string pair(n, 'a');
            pair[k] = ' ';
            if (k + 1 < n) pair[k + 1] = ' ';
            EXPECT_EQ(clean_guarded(pair), clean_by_rule(pair))
                << "length " << n << ", pair at " << k;
        }
    }
}

}  // namespace titles_test
