// The byte searches under the feed scan (next '<', '>' or quote; end of a tag
// name) against a plain reference, on every start and end inside buffers
// placed flush against an inaccessible page, so a vector load past the
// readable end faults. test_search_portable.cpp runs the same cases with the
// vector paths compiled out.
#include "talvo.cpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guard.h"

namespace search_test {

size_t ref_any3(const std::string &s, size_t from, size_t end, char a, char b, char c) {
  for (size_t i = from; i < end; i++)
    if (s[i] == a || s[i] == b || s[i] == c) return i;
  return end;
}

size_t ref_ws(const std::string &s, size_t from, size_t end) {
  for (size_t i = from; i < end; i++)
    if (is_ws((unsigned char)s[i])) return i;
  return end;
}

// Buffers of several lengths around the 16-byte block size, with the sought
// bytes (and near misses: NUL, 0x01, 0x1F, 0x21, 0x7F, 0x80, 0xFF, which sit
// next to the whitespace range or carry the sign bit) at varied places.
std::vector<std::string> samples() {
  const std::string noise = std::string("ab\x01\x1F!\x7F\x80\xFF", 8) + std::string(1, '\0');
  std::vector<std::string> out;
  const char marks[] = {'<', '>', '"', '\'', ' ', '\t', '\n', '\v', '\f', '\r'};
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u}) {
    for (size_t m = 0; m < sizeof marks; m++) {
      std::string s;
      for (size_t i = 0; i < len; i++) s.push_back(noise[(i * 7 + m) % noise.size()]);
      if (len) s[(len * (m + 3)) / 13 % len] = marks[m];
      if (len > 20) s[len - 1 - m % 3] = marks[(m + 4) % sizeof marks];
      out.push_back(s);
    }
  }
  return out;
}

TEST(ByteSearch, FindAny3MatchesReferenceOnEverySpan) {
  for (const std::string &s : samples()) {
    GuardedBytes g = guard_place(s.data(), s.size());
    for (size_t from = 0; from <= s.size(); from++)
      for (size_t end = from; end <= s.size(); end++) {
        ASSERT_EQ(find_any3(g.data, from, end, '>', '"', '\''),
                  ref_any3(s, from, end, '>', '"', '\''))
            << "len " << s.size() << " from " << from << " end " << end;
        ASSERT_EQ(find_any3(g.data, from, end, '<', '<', '<'), ref_any3(s, from, end, '<', '<', '<'));
      }
    guard_release(g);
  }
}

TEST(ByteSearch, FindWsMatchesReferenceForEveryReadableEnd) {
  for (const std::string &s : samples()) {
    GuardedBytes g = guard_place(s.data(), s.size());
    for (size_t from = 0; from <= s.size(); from++)
      for (size_t end = from; end <= s.size(); end++)
        for (size_t readable : {end, s.size()})
          ASSERT_EQ(find_ws(g.data, from, end, readable), ref_ws(s, from, end))
              << "len " << s.size() << " from " << from << " end " << end << " readable " << readable;
    guard_release(g);
  }
}

}  // namespace search_test
