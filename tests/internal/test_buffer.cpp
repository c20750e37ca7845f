// Text buffer, byte copy and ASCII case-folding helpers.
//
// The helpers are file-local to the library's single source unit, so this
// test pulls that unit in directly.
#include "talvo.cpp"
#include "lib_extras.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "failalloc.h"
#include "guard.h"

// A named namespace keeps these helpers apart from the library's own.
namespace buffer_test {

// Takes len as the size, so NULs inside the text are kept and compared. It doesn't look at the
// terminator; tests that care check data[len] themselves.
std::string contents(const sbuf_t &b) { return std::string(b.data, b.len); }

// ---------------------------------------------------------------------------
// Growth rule: a reserve leaves room for len + n + 1 bytes, and growth is
// geometric, so appends one at a time reallocate rarely. How much room a
// growth makes beyond that is the buffer's own business.

// Appends bytes to a buffer that holds some until only `room` bytes are left
// beside the terminator (no append on the way grows it).
void leave_room(sbuf_t *b, size_t room, char c) {
    while (b->cap - b->len - 1 > room) ASSERT_EQ(sb_append_ch(b, c), 1);
}

class SbufFirstReserve : public ::testing::TestWithParam<size_t> {};

TEST_P(SbufFirstReserve, LeavesRoomForNBytesAndATerminator) {
    // The terminator's byte comes on top of this count: a request for 127 needs a capacity of at
    // least 128, and one for 128 needs at least 129.
    const size_t extra = GetParam();
    // Null storage with zero len and cap is the valid starting state; there is no init call, and
    // the first reserve or append allocates.
    sbuf_t b = {nullptr, 0, 0};
    ASSERT_EQ(sb_reserve(&b, extra), 1);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.len, 0u);
    EXPECT_GE(b.cap, extra + 1);
    memset(b.data, 'x', b.cap);  // the whole capacity is storage (ASan knows)
    sb_free(&b);
}

// The terminator counts: around the sizes where a buffer of 128 * 2^k bytes
// would run out.
INSTANTIATE_TEST_SUITE_P(Table, SbufFirstReserve,
                         ::testing::Values(0, 1, 127, 128, 255, 256, 300, 511, 512, 5000));

TEST(SbufGrowth, ReserveWritesNothingIntoStorage) {
    sbuf_t b = {nullptr, 0, 0};
    ASSERT_EQ(sb_reserve(&b, 0), 1);
    const size_t cap = b.cap;
    // Filling the storage directly leaves len at 0, so the buffer still counts as empty while a
    // stray write by sb_reserve would show up against the 'x' bytes.
    memset(b.data, 'x', cap);
    char *before = b.data;

    // Room exists: nothing changes, in particular no terminator at len.
    ASSERT_EQ(sb_reserve(&b, cap - 1), 1);
    // With len 0, a request for cap - 1 bytes plus the terminator needs exactly cap, the largest
    // request that fits without growing.
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(b.cap, cap);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.data[0], 'x');

    // Growing moves the old bytes along and still writes no terminator.
    ASSERT_EQ(sb_reserve(&b, cap), 1);
    EXPECT_GE(b.cap, cap + 1);
    EXPECT_EQ(b.len, 0u);
    // All cap old bytes must survive although len is 0, so a growth that carried over only the
    // first len bytes would fail here.
    EXPECT_EQ(std::string(b.data, cap), std::string(cap, 'x'));
    sb_free(&b);
}

TEST(SbufGrowth, ReserveOnContentLeavesRoomBeyondIt) {
    sbuf_t b = {nullptr, 0, 0};
    ASSERT_EQ(sb_append_n(&b, std::string(100, 'a').data(), 100), 1);
    // With 100 bytes held, 27 more and the terminator make exactly 128, and 28 more make 129. The
    // requests run on one buffer, so each starts from the capacity the one before it left.
    for (size_t extra : {size_t{0}, size_t{27}, size_t{28}, size_t{1000}}) {
        ASSERT_EQ(sb_reserve(&b, extra), 1);
        EXPECT_GE(b.cap, 100 + extra + 1) << extra;
    }
    // Reserving makes room only; the length moves when bytes are appended.
    EXPECT_EQ(b.len, 100u);
    EXPECT_EQ(contents(b), std::string(100, 'a'));
    sb_free(&b);
}

TEST(SbufGrowth, SingleByteAppendsReallocateRarely) {
    sbuf_t b = {nullptr, 0, 0};
    std::string expect;
    expect.reserve(4096);  // no allocation of the test's own inside the counted loop
    failalloc_count_only();
    for (int i = 0; i < 4096; i++) {
        char c = static_cast<char>('A' + i % 26);
        // A plain break instead of an assertion: a fatal assertion would return from the test with
        // allocation counting still switched on. A short length is caught after the loop.
        if (!sb_append_ch(&b, c)) break;
        expect.push_back(c);
    }
    // The count is read before the reset and before the checks, so that only allocations from the
    // append loop are judged.
    unsigned long calls = failalloc_count();
    failalloc_reset();
    // Doubling from 128 bytes, for example, would reach the needed 4097 at 8192 after seven
    // allocations, so the limit leaves slack for other growth factors.
    EXPECT_LE(calls, 16u);  // geometric growth: a dozen or so, not one per byte
    ASSERT_EQ(b.len, 4096u);
    EXPECT_GE(b.cap, 4097u);
    EXPECT_EQ(b.data[4096], '\0');
    EXPECT_EQ(contents(b), expect);
    sb_free(&b);
}

TEST(SbufAppend, ZeroBytesOnEmptyBufferGiveTerminatedEmptyText) {
    sbuf_t b = {nullptr, 0, 0};
    ASSERT_EQ(sb_append_n(&b, "", 0), 1);
    // Appending nothing still allocates, because the terminator needs a byte. Afterwards data can
    // be read as a C string.
    ASSERT_NE(b.data, nullptr);
    EXPECT_GE(b.cap, 1u);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.data[0], '\0');
    sb_free(&b);
}

TEST(SbufAppend, BytesIncludingNulAreCopiedAndTerminated) {
    sbuf_t b = {nullptr, 0, 0};
    // The count of 4 includes the NUL in the middle; the source is taken by length, not as a C
    // string.
    ASSERT_EQ(sb_append_n(&b, "ab\0c", 4), 1);
    ASSERT_EQ(sb_append_ch(&b, '\0'), 1);
    // Only "xy" is taken from the three letters, which brings the length to 4 + 1 + 2 = 7.
    ASSERT_EQ(sb_append_n(&b, "xyz", 2), 1);
    EXPECT_EQ(b.len, 7u);
    EXPECT_EQ(contents(b), std::string("ab\0c\0xy", 7));
    EXPECT_EQ(b.data[7], '\0');
    sb_free(&b);
}

TEST(SbufAppend, ReadsExactlyNBytesOfTheSource) {
    const char src[] = {'q', 'r', 's'};
    // The source has no NUL, so an append that searched for one, or copied n + 1 bytes to get its
    // terminator from the source, would read past the three bytes.
    GuardedBytes g = guard_place(src, sizeof src);
    sbuf_t b = {nullptr, 0, 0};
    ASSERT_EQ(sb_append_n(&b, g.data, g.len), 1);
    EXPECT_EQ(contents(b), "qrs");
    sb_free(&b);
    guard_release(g);
}

TEST(SbufAppend, LongAppendAcrossSeveralDoublings) {
    sbuf_t b = {nullptr, 0, 0};
    std::string expect;
    for (int i = 0; i < 50; i++) {
        // Since 37 is odd, a piece usually straddles the point where a power-of-two capacity runs
        // out, so growth happens with a partly filled tail. Fifty pieces make 1850 bytes.
        std::string piece(37, static_cast<char>('a' + i % 26));
        ASSERT_EQ(sb_append_n(&b, piece.data(), piece.size()), 1);
        expect += piece;
    }
    EXPECT_EQ(b.len, 1850u);
    EXPECT_GE(b.cap, 1851u);
    EXPECT_EQ(contents(b), expect);
    EXPECT_EQ(b.data[b.len], '\0');
    sb_free(&b);
}

TEST(SbufFree, BufferWithoutStorageIsFine) {
    sbuf_t b = {nullptr, 0, 0};
    // There is no result to check: the test passes if the call returns normally for null storage.
    sb_free(&b);
    SUCCEED();
}

// ---------------------------------------------------------------------------
// Failed growth

TEST(SbufFailedGrowth, KeepsContentLengthCapacityAndTerminator) {
    sbuf_t b = {nullptr, 0, 0};
    // One byte has to go in first: leave_room computes cap - len - 1 in unsigned arithmetic, which
    // would wrap around for a capacity of 0.
    ASSERT_EQ(sb_append_ch(&b, 'k'), 1);
    leave_room(&b, 0, 'k');
    // The snapshot is taken before the failure is armed, so its own allocation can't be the one
    // that fails.
    const std::string full = contents(b);
    const size_t cap = b.cap;
    char *before = b.data;

    failalloc_fail_nth(1);
    // The result is kept in a variable and checked after the reset, so the assertions run with
    // normal allocation.
    int r = sb_append_ch(&b, 'z');  // a full buffer must grow for one byte more
    failalloc_reset();

    EXPECT_EQ(r, 0);
    // A failed growth must leave the old block in place. Storing the null result over data would
    // lose both the text and the block.
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(b.len, full.size());
    EXPECT_EQ(b.cap, cap);
    EXPECT_EQ(b.data[b.len], '\0');
    EXPECT_EQ(contents(b), full);

    // The failure is not sticky: the next append grows and succeeds.
    ASSERT_EQ(sb_append_ch(&b, 'z'), 1);
    EXPECT_GE(b.cap, b.len + 1);
    EXPECT_EQ(contents(b), full + "z");
    sb_free(&b);
}

TEST(SbufFailedGrowth, FailedReserveAndAppendLeaveEmptyBufferEmpty) {
    sbuf_t b = {nullptr, 0, 0};
    // Every allocation fails from here to the reset. Failing only the first would let the second
    // call succeed and hide whether each function copes on its own.
    failalloc_fail_from(1);
    int r1 = sb_reserve(&b, 10);
    int r2 = sb_append_n(&b, "abc", 3);
    int r3 = sb_append_ch(&b, 'a');
    // The outcome of this call is judged by the buffer's state below, not by a return value.
    sb_append_utf8(&b, 0xE9);
    failalloc_reset();
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(r3, 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.cap, 0u);
    sb_free(&b);
}

TEST(SbufFailedGrowth, FailedUtf8AppendDropsWholeCharacter) {
    sbuf_t b = {nullptr, 0, 0};
    ASSERT_EQ(sb_append_ch(&b, 'k'), 1);
    // One free byte beside the terminator is enough for the start of a three-byte character but
    // not for the whole.
    leave_room(&b, 1, 'k');
    const std::string full = contents(b);
    const size_t cap = b.cap;
    failalloc_fail_nth(1);
    sb_append_utf8(&b, 0x20AC);  // three bytes, only one fits
    failalloc_reset();
    // Added byte by byte, 0xE2 would fit, the growth for 0x82 would fail and 0xAC would then
    // succeed, leaving broken text. An unchanged length shows that the character is reserved for
    // as a unit.
    EXPECT_EQ(b.len, full.size());
    EXPECT_EQ(b.cap, cap);
    EXPECT_EQ(b.data[b.len], '\0');
    EXPECT_EQ(contents(b), full);
    sb_free(&b);
}

// ---------------------------------------------------------------------------
// UTF-8 encoder

struct Utf8Case {
    // May be any value up to 0x10FFFF, surrogates included, which the encoder doesn't filter out.
    uint32_t cp;
    std::string bytes;
};

class SbufUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(SbufUtf8, EncodesRfc3629Layout) {
    const Utf8Case c = GetParam();
    sbuf_t b = {nullptr, 0, 0};
    // The marks on both sides show that the encoder appends after existing text and leaves len
    // right for the next append.
    ASSERT_EQ(sb_append_ch(&b, '<'), 1);
    sb_append_utf8(&b, c.cp);
    ASSERT_EQ(sb_append_ch(&b, '>'), 1);
    EXPECT_EQ(contents(b), "<" + c.bytes + ">");
    sb_free(&b);
}

// The rows sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
// 0x10000. As an example, 0xE9 splits into 00011 and 101001, giving 0xC3 0xA9. The surrogates
// 0xD800 and 0xDFFF come out as plain three-byte sequences.
INSTANTIATE_TEST_SUITE_P(
    Table, SbufUtf8,
    ::testing::Values(Utf8Case{0x41, "A"}, Utf8Case{0x7F, "\x7F"}, Utf8Case{0x01, "\x01"},
                      Utf8Case{0x80, "\xC2\x80"}, Utf8Case{0xE9, "\xC3\xA9"},
                      Utf8Case{0x7FF, "\xDF\xBF"}, Utf8Case{0x800, "\xE0\xA0\x80"},
                      Utf8Case{0x20AC, "\xE2\x82\xAC"}, Utf8Case{0xD800, "\xED\xA0\x80"},
                      Utf8Case{0xDFFF, "\xED\xBF\xBF"}, Utf8Case{0xFFFF, "\xEF\xBF\xBF"},
                      Utf8Case{0x10000, "\xF0\x90\x80\x80"}, Utf8Case{0x1F600, "\xF0\x9F\x98\x80"},
                      Utf8Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}));

// Kept out of the table because a std::string built from the literal "\0" is empty, so the
// expected byte would be lost.
TEST(SbufUtf8Nul, CodePointZeroIsOneNulByte) {
    sbuf_t b = {nullptr, 0, 0};
    sb_append_utf8(&b, 0);
    EXPECT_EQ(b.len, 1u);
    EXPECT_EQ(contents(b), std::string(1, '\0'));
    sb_free(&b);
}

// ---------------------------------------------------------------------------
// str_dup_n

TEST(StrDupN, CopiesExactlyNBytes) {
    // The source goes on with 'c' after the two bytes, so the NUL at the end has to be written by
    // the function. The caller releases the copy with free.
    char *p = str_dup_n("abc", 2);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "ab");
    free(p);
}

TEST(StrDupN, EmbeddedNulIsCopiedWhole) {
    char *p = str_dup_n("a\0bc", 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(strlen(p), 1u);  // the C string ends early
    // Five bytes are compared: the four copied ones and the added terminator.
    EXPECT_EQ(std::string(p, 5), std::string("a\0bc\0", 5));
    free(p);
}

TEST(StrDupN, ZeroLengthMakesNewEmptyString) {
    // A null source is allowed when the length is 0.
    char *a = str_dup_n(nullptr, 0);
    char *b = str_dup_n("xyz", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each call returns a block of its own, even for empty text, so both have to be freed.
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "");
    free(a);
    free(b);
}

TEST(StrDupN, NeverReadsBeyondN) {
    const char src[] = {'x', 'y', 'z'};  // no terminator
    GuardedBytes g = guard_place(src, sizeof src);
    char *p = str_dup_n(g.data, g.len);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "xyz");
    free(p);
    guard_release(g);
}

TEST(StrDupN, AllocationFailureGivesNull) {
    failalloc_fail_nth(1);
    char *p = str_dup_n("abc", 3);
    // The failure hits one allocation only. This call allocates although it copies nothing, and
    // gets its block.
    char *q = str_dup_n("", 0);
    failalloc_reset();
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(q, nullptr);  // only the first call failed
    free(q);
}

// ---------------------------------------------------------------------------
// Case-folding comparisons

struct NcaseCase {
    std::string a;
    std::string b;
    // The most bytes to compare; the comparison may end sooner at a NUL.
    size_t n;
    bool equal;
};

class AsciiStrncasecmp : public ::testing::TestWithParam<NcaseCase> {};

TEST_P(AsciiStrncasecmp, FoldsOnlyAsciiLetters) {
    const NcaseCase c = GetParam();
    int r = ascii_strncasecmp(c.a.c_str(), c.b.c_str(), c.n);
    // Only zero or non-zero is checked here, not the sign.
    if (c.equal) EXPECT_EQ(r, 0);
    else EXPECT_NE(r, 0);
}

// Pairs such as '@' and '`', '[' and '{', or 0xC9 and 0xE9 differ by 0x20 just as upper and lower
// case letters do, so folding without a check for A to Z would call them equal. A count of 0 makes
// any two texts equal, and "abcX" matches "ABCY" over 3 bytes but not over 4.
INSTANTIATE_TEST_SUITE_P(
    Table, AsciiStrncasecmp,
    ::testing::Values(NcaseCase{"JAN", "jan", 3, true}, NcaseCase{"ab", "abc", 3, false},
                      NcaseCase{"ab", "ab", 5, true}, NcaseCase{"[x", "{x", 2, false},
                      NcaseCase{"@", "`", 1, false}, NcaseCase{"]", "}", 1, false},
                      NcaseCase{"^", "~", 1, false}, NcaseCase{"_", "\x7F", 1, false},
                      NcaseCase{"AZ", "az", 2, true}, NcaseCase{"aZ", "Az", 2, true},
                      NcaseCase{"\xC9", "\xE9", 1, false}, NcaseCase{"\xC0", "\xE0", 1, false},
                      NcaseCase{"\xE9", "\xE9", 1, true}, NcaseCase{"a", "b", 0, true},
                      NcaseCase{"abcX", "ABCY", 3, true}, NcaseCase{"abcX", "ABCY", 4, false},
                      NcaseCase{"abc", "abd", 3, false}, NcaseCase{"", "", 1, true},
                      NcaseCase{"a", "", 1, false}, NcaseCase{"", "a", 1, false},
                      NcaseCase{"HTTPS://", "https://", 8, true},
                      NcaseCase{"http://x", "https://", 8, false}));

TEST(AsciiStrncasecmpBounds, NeverReadsPastNOrTheFirstNul) {
    // An unterminated slice compared over its own length.
    const char slice[] = {'J', 'A', 'N'};
    GuardedBytes g = guard_place(slice, sizeof slice);
    EXPECT_EQ(ascii_strncasecmp(g.data, "jan", 3), 0);
    // The last byte of the slice has to take part: 'N' folds to 'n', which differs from 'x'.
    EXPECT_NE(ascii_strncasecmp(g.data, "jax", 3), 0);
    guard_release(g);

    // A terminated text compared over a much larger n stops at its NUL.
    const char term[] = {'a', 'b', '\0'};
    GuardedBytes t = guard_place(term, sizeof term);
    EXPECT_EQ(ascii_strncasecmp(t.data, "AB", 1000), 0);
    // Both argument orders are tried, so the terminated block is read once as the first operand
    // and once as the second.
    EXPECT_EQ(ascii_strncasecmp("AB", t.data, 1000), 0);
    EXPECT_NE(ascii_strncasecmp(t.data, "ABC", 1000), 0);
    guard_release(t);
}

struct CaseCase {
    std::string a;
    std::string b;
    // The exact return value, not just its sign.
    int result;
};

class AsciiStrcasecmp : public ::testing::TestWithParam<CaseCase> {};

TEST_P(AsciiStrcasecmp, ReturnsDifferenceOfFoldedBytes) {
    const CaseCase c = GetParam();
    EXPECT_EQ(ascii_strcasecmp(c.a.c_str(), c.b.c_str()), c.result);
}

// The result comes from the first differing pair, folded and taken as unsigned bytes. "Z" against
// "[" gives 122 - 91 = 31, and "al" against "all" gives 0 - 108. For 0xFF against 'a' it is 255 -
// 97 = 158, where signed bytes would give -98.
INSTANTIATE_TEST_SUITE_P(
    Table, AsciiStrcasecmp,
    ::testing::Values(CaseCase{"ALL", "all", 0}, CaseCase{"Video", "video", 0},
                      CaseCase{"vIdEo", "VIDEO", 0}, CaseCase{"", "", 0},
                      CaseCase{"all", "al", 'l'}, CaseCase{"al", "all", -'l'},
                      CaseCase{"ALL", "al", 'l'}, CaseCase{"a", "", 'a'}, CaseCase{"", "B", -'b'},
                      CaseCase{"A", "b", -1}, CaseCase{"b", "A", 1}, CaseCase{"Z", "[", 'z' - '['},
                      CaseCase{"[x", "{x", '[' - '{'}, CaseCase{"\xC9", "\xE9", 0xC9 - 0xE9},
                      CaseCase{"\xFF", "a", 0xFF - 'a'}, CaseCase{"a", "\x80", 'a' - 0x80},
                      CaseCase{"abc\xE9", "ABC\xC9", 0xE9 - 0xC9}));

}  // namespace buffer_test
