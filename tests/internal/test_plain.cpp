// json_plain, the test that lets the writer copy a document string as it is,
// against its rule byte by byte: printable ASCII without '"' and '\\'. Every
// length across the vector, word and byte loops, every position of one
// offending byte, and the bytes just inside and outside the range; each
// string placed flush against an inaccessible page, so that a load past its
// end faults. test_plain_portable.cpp runs the same cases with the vector
// paths compiled out.
#include "talvo.cpp"

#include <gtest/gtest.h>

#include <string>

#include "guard.h"

namespace plain_test {

bool plain_by_rule(const std::string &s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    return true;
}

bool plain_guarded(const std::string &s) {
    GuardedBytes g = guard_place(s.data(), s.size());
    EXPECT_NE(g.map_base, nullptr);
    bool r = json_plain(g.data, s.size());
    guard_release(g);
    return r;
}

TEST(JsonPlain, AgreesWithTheRuleAtEveryLengthAndPosition) {
    const unsigned char probes[] = {0x00, 0x09, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x5B,
                                    0x5C, 0x5D, 0x7E, 0x7F, 0x80, 0xC3, 0xFF};
    for (size_t n = 0; n <= 50; n++) {
        // a plain text that walks through the printable range
        std::string base;
        for (size_t i = 0; i < n; i++) {
            char c = (char)(0x20 + (i * 7) % 95);
            base += (c == '"' || c == '\\') ? 'x' : c;
        }
        ASSERT_TRUE(plain_by_rule(base));
        EXPECT_TRUE(plain_guarded(base)) << "length " << n;
        for (size_t k = 0; k < n; k++) {
            for (unsigned char p : probes) {
                std::string s = base;
                s[k] = (char)p;
                EXPECT_EQ(plain_guarded(s), plain_by_rule(s))
                    << "length " << n << ", byte 0x" << std::hex << (int)p << std::dec << " at "
                    << k;
            }
        }
    }
}

}  // namespace plain_test
