// Durations, publication dates and title cleaning through the public header.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "failalloc.h"
#include "props_dates.h"
#include "talvo.h"

namespace {

// ---------------------------------------------------------------------------
// talvo_parse_duration

struct DurCase {
    const char *in;  // may be null
    double out;      // HUGE_VAL stands for +infinity
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a failing row. PrintToString quotes and escapes the text, so rows that differ only in tabs or
// line ends can be told apart. A null pointer is tested first because a std::string must not be
// built from one.
void PrintTo(const DurCase &c, std::ostream *os) {
    *os << (c.in ? ::testing::PrintToString(std::string(c.in)) : std::string("NULL"));
}

class ParseDuration : public ::testing::TestWithParam<DurCase> {};

TEST_P(ParseDuration, Table) {
    const DurCase c = GetParam();
    const double got = talvo_parse_duration(c.in);
    // Infinity gets a branch of its own because EXPECT_DOUBLE_EQ allows a difference of four
    // representable steps and DBL_MAX lies one step below infinity, so it would pass as well. The
    // sign is tested too, since isinf also accepts minus infinity.
    if (std::isinf(c.out)) {
        EXPECT_TRUE(std::isinf(got) && got > 0) << got;
    } else {
        // This comparison treats 0.0 and -0.0 as equal, so the "-0" row fixes the value but not
        // the sign of the zero.
        EXPECT_DOUBLE_EQ(got, c.out);
    }
}

// Fields weigh 3600, 60 and 1 from the right: "1:16:26" is 3600 + 16 * 60 + 26 = 4586. An empty
// last field does not count, so "3:" is three seconds, and whatever follows a third colon is
// ignored. Fields have no upper limit ("1:75" is 60 + 75 = 135) and may carry fractions or
// exponents. Overflow in the sum gives infinity: 1e305 * 3600 is beyond a double, while 1e305 * 60
// still fits.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseDuration,
    ::testing::Values(DurCase{"1:16:26", 4586}, DurCase{"3:44", 224}, DurCase{"45", 45},
                      DurCase{"  3:44  ", 224}, DurCase{"\t\n3:44\r\n", 224}, DurCase{"\v\f45", 45},
                      DurCase{"3 : 44", 224}, DurCase{"1: 30", 90}, DurCase{"3:", 3},
                      DurCase{"1:2:", 62}, DurCase{"1:2:3:4", 3723}, DurCase{"1:2:3:", 3723},
                      DurCase{"1:2:3:xyz", 3723}, DurCase{"1:2:3 ", 3723}, DurCase{"+5", 5},
                      DurCase{"1e2", 100}, DurCase{"0x10", 16}, DurCase{"0x1p4", 16},
                      DurCase{"-0", 0}, DurCase{"1:75", 135}, DurCase{"1.5:0:0", 5400},
                      DurCase{"3.44", 3.44}, DurCase{".5", 0.5}, DurCase{"1:1e1", 70},
                      DurCase{"00:00:00", 0}, DurCase{"0:0:0.25", 0.25}, DurCase{"5 ", 5},
                      DurCase{"1e305:0:0", HUGE_VAL}, DurCase{"1e307:0", HUGE_VAL},
                      DurCase{"1e305:0", 1e305 * 60}, DurCase{"596523:14:08", 2147483648.0},
                      DurCase{"4294967296", 4294967296.0}));

// Refusal gives 0, the same value as a true zero such as "00:00:00", so a caller can't tell them
// apart. Several rows sit close to accepted ones: "3: " fails where "3:" passes, because a blank
// last field is not an empty one, and "1:2:3x" fails where "1:2:3:xyz" passes. A single number too
// large for a double, such as "1e400", is refused, unlike an overflow that arises only when the
// fields are combined.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseDuration,
    ::testing::Values(DurCase{nullptr, 0}, DurCase{"", 0}, DurCase{"   ", 0}, DurCase{":44", 0},
                      DurCase{"abc", 0}, DurCase{"3,44", 0}, DurCase{"1h30m", 0}, DurCase{"-5", 0},
                      DurCase{"1:-5", 0}, DurCase{"inf", 0}, DurCase{"INFINITY", 0},
                      DurCase{"-inf", 0}, DurCase{"nan", 0}, DurCase{"1:nan", 0},
                      DurCase{"1:inf", 0}, DurCase{"1e400", 0}, DurCase{"1:1e400", 0},
                      DurCase{"3: ", 0}, DurCase{"1:2:3 4", 0}, DurCase{"1::2", 0},
                      DurCase{"3:44abc", 0}, DurCase{"1 2", 0}, DurCase{" 5x", 0},
                      DurCase{"1:2:3x", 0}));

// ---------------------------------------------------------------------------
// talvo_format_duration

struct FmtCase {
    double seconds;
    // Size handed to the function, with the terminator counted in. It must lie between 1 and
    // kArena for the shared test; length 0 has a test of its own.
    size_t buf_len;
    // Exact content expected in the buffer, already shortened where buf_len can't hold the whole
    // text.
    const char *text;
    // Length of the text without its terminator, or -1 when it was cut.
    int ret;
};

void PrintTo(const FmtCase &c, std::ostream *os) {
    char tmp[64];
    // Seventeen significant digits identify a double exactly, so 59.999 and its neighbours print
    // differently. Both numbers at their longest still fit the 64 bytes.
    snprintf(tmp, sizeof tmp, "%.17g / %zu", c.seconds, c.buf_len);
    *os << tmp;
}

class FormatDuration : public ::testing::TestWithParam<FmtCase> {};

// Larger than the largest buf_len in the tables (32), so that each row leaves bytes behind its
// buffer in which an overrun can be seen.
constexpr size_t kArena = 64;
// Must not be zero: the search for the terminator would otherwise find an untouched byte and pass
// although nothing was written.
constexpr unsigned char kCanary = 0xA5;

TEST_P(FormatDuration, WritesWithinBufLen) {
    const FmtCase c = GetParam();
    // Fatal, because a longer buf_len would let both the function and memchr run past the array.
    ASSERT_LE(c.buf_len, kArena);
    unsigned char arena[kArena];
    memset(arena, kCanary, sizeof arena);
    const int r = talvo_format_duration(c.seconds, reinterpret_cast<char *>(arena), c.buf_len);
    EXPECT_EQ(r, c.ret);
    // Terminated within buf_len, holding the expected (possibly cut) text.
    const void *nul = memchr(arena, 0, c.buf_len);
    // This has to stop the test: without a terminator the string comparison below would read
    // through the canary bytes and beyond the arena.
    ASSERT_NE(nul, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(arena), c.text);
    // Checks just the bytes from buf_len onwards. Those between the terminator and buf_len belong
    // to the function, and what it leaves there is not tested.
    for (size_t i = c.buf_len; i < kArena; i++)
        ASSERT_EQ(arena[i], kCanary) << "byte " << i << " written past buf_len";
}

// Fractions are dropped, not rounded: 59.999 stays "0:59" and 3599.9 does not become an hour. The
// leading field has no padding, and hours appear only from 3600 on and may grow past 99. For 1e18
// the hours are 277777777777777 with 2800 seconds left, which is 46:40, so the text has 15 + 6 =
// 21 characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, FormatDuration,
    ::testing::Values(FmtCase{4586.0, 32, "1:16:26", 7}, FmtCase{224.0, 32, "3:44", 4},
                      FmtCase{59.999, 32, "0:59", 4}, FmtCase{3599.9, 32, "59:59", 5},
                      FmtCase{3600, 32, "1:00:00", 7}, FmtCase{90061, 32, "25:01:01", 8},
                      FmtCase{360000, 32, "100:00:00", 9}, FmtCase{1, 32, "0:01", 4},
                      FmtCase{60, 32, "1:00", 4}, FmtCase{61.5, 32, "1:01", 4},
                      FmtCase{600, 32, "10:00", 5}, FmtCase{3599, 32, "59:59", 5},
                      FmtCase{3661.99, 32, "1:01:01", 7}, FmtCase{86399, 32, "23:59:59", 8},
                      FmtCase{1e18, 32, "277777777777777:46:40", 21}));

// Negative values, NaN and both infinities give the same text as zero, and the return value is its
// ordinary length 4, not an error. Plus infinity therefore differs from DBL_MAX, which the
// Saturated table expects as a very long duration. An infinite result of talvo_parse_duration
// would thus be shown as "0:00".
INSTANTIATE_TEST_SUITE_P(
    Zero, FormatDuration,
    ::testing::Values(FmtCase{0.0, 32, "0:00", 4}, FmtCase{-0.0, 32, "0:00", 4},
                      FmtCase{-5, 32, "0:00", 4}, FmtCase{NAN, 32, "0:00", 4},
                      FmtCase{INFINITY, 32, "0:00", 4}, FmtCase{-INFINITY, 32, "0:00", 4},
                      FmtCase{0.5, 32, "0:00", 4}, FmtCase{1e-300, 32, "0:00", 4},
                      FmtCase{-DBL_MAX, 32, "0:00", 4}));

// A cut text is still terminated. "1:00:00" has seven characters and needs a buf_len of 8; with 7
// only "1:00:0" fits beside the terminator and the result is -1. A length of 1 leaves an empty
// string. The NAN row shows that the zero text is subject to the same limit.
INSTANTIATE_TEST_SUITE_P(Cut, FormatDuration,
                         ::testing::Values(FmtCase{0.0, 4, "0:0", -1}, FmtCase{0.0, 5, "0:00", 4},
                                           FmtCase{NAN, 4, "0:0", -1},
                                           FmtCase{3600, 7, "1:00:0", -1},
                                           FmtCase{3600, 8, "1:00:00", 7}, FmtCase{224, 1, "", -1},
                                           FmtCase{224, 2, "3", -1}, FmtCase{224, 4, "3:4", -1},
                                           FmtCase{224, 5, "3:44", 4}));

// Durations past 2^31 and 2^32 seconds: where a count of seconds went
// through a 32-bit time_t or long (bionic's and glibc's on the 32-bit ABIs)
// it would wrap here.
INSTANTIATE_TEST_SUITE_P(Past32Bits, FormatDuration,
                         ::testing::Values(FmtCase{2147483647.0, 32, "596523:14:07", 12},
                                           FmtCase{2147483648.0, 32, "596523:14:08", 12},
                                           FmtCase{4294967296.5, 32, "1193046:28:16", 13}));

// 2^63 seconds and more are written as INT64_MAX whole seconds.
INSTANTIATE_TEST_SUITE_P(
    Saturated, FormatDuration,
    ::testing::Values(FmtCase{9223372036854775808.0, 32, "2562047788015215:30:07", 22},
                      FmtCase{1e19, 32, "2562047788015215:30:07", 22},
                      FmtCase{1e300, 32, "2562047788015215:30:07", 22},
                      FmtCase{DBL_MAX, 32, "2562047788015215:30:07", 22},
                      FmtCase{9223372036854775808.0, 23, "2562047788015215:30:07", 22},
                      FmtCase{9223372036854775808.0, 22, "2562047788015215:30:0", -1},
                      FmtCase{9223372036854775808.0, 10, "256204778", -1},
                      // the largest double below 2^63 is still exact
                      FmtCase{9223372036854774784.0, 32, "2562047788015215:13:04", 22}));

// These cases can't be rows of the tables above, because WritesWithinBufLen demands a terminator
// inside the buffer and here there is no room for one. A null buffer is refused even when the
// length claims 32 bytes.
TEST(FormatDurationArgs, NullBufferOrZeroLengthWritesNothing) {
    EXPECT_EQ(talvo_format_duration(224.0, nullptr, 32), -1);
    EXPECT_EQ(talvo_format_duration(224.0, nullptr, 0), -1);
    unsigned char one[4];
    memset(one, kCanary, sizeof one);
    // The pointer is valid here, so only the zero length can cause the refusal; the loop then
    // shows that not even a terminator was stored.
    EXPECT_EQ(talvo_format_duration(224.0, reinterpret_cast<char *>(one), 0), -1);
    for (unsigned char b : one) EXPECT_EQ(b, kCanary);
}

// ---------------------------------------------------------------------------
// talvo_parse_rfc2822_date

struct DateCase {
    const char *in;
    // Seconds since 1970 in UTC. Zero means both a refused date and the epoch itself, so a row
    // expecting 0 can't show which of the two happened.
    int64_t out;
};

void PrintTo(const DateCase &c, std::ostream *os) {
    *os << (c.in ? ::testing::PrintToString(std::string(c.in)) : std::string("NULL"));
}

class ParseDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDate, Table) {
    const DateCase c = GetParam();
    EXPECT_EQ(talvo_parse_rfc2822_date(c.in), c.out);
}

constexpr int64_t kJan15_1030 = 1705314600;  // 2024-01-15T10:30:00Z
// Midnight of the same day, the base for rows whose hour, minute or second is out of range and is
// simply added on.
constexpr int64_t kJan15 = 1705276800;       // 2024-01-15T00:00:00Z
// Held in 64 bits so that products such as 2147483647 * kHour in the overflow rows don't wrap.
constexpr int64_t kHour = 3600;

// The offset is subtracted from the local time: +0530 is 19800 seconds, so 1705314600 becomes
// 1705294800. Only a sign with exactly four digits counts; +05:30, +053 and +05300 are read as
// UTC. Offset minutes may exceed 59, so +0190 is 3600 + 90 * 60 = 9000 seconds. A day from 1 to 31
// is accepted in any month and rolls over: 31 Feb 2024 becomes 2 March. Years before 1970 and
// two-digit years give 0.
INSTANTIATE_TEST_SUITE_P(
    Rfc2822, ParseDate,
    ::testing::Values(
        DateCase{"Mon, 15 Jan 2024 10:30:00 +0000", kJan15_1030},
        DateCase{"Mon, 15 Jan 2024 10:30:00 GMT", kJan15_1030},
        DateCase{"Mon, 15 Jan 2024 10:30:00", kJan15_1030},
        DateCase{"15 Jan 2024 10:30:00 +0000", kJan15_1030},
        DateCase{"Mon,15 Jan 2024 10:30:00 +0000", kJan15_1030},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +0100", 1705311000},
        DateCase{"Mon, 15 Jan 2024 10:30:00 -0500", 1705332600},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +0530", 1705294800},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +05:30", kJan15_1030},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +053", kJan15_1030},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +05300", kJan15_1030},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +0190", kJan15_1030 - 9000},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +9999", kJan15_1030 - 362340},
        DateCase{"Mon, 15 Jan 2024 10:30:00 +0000 (UTC)", kJan15_1030},
        DateCase{"Wednesday, 17 January 2024 08:00:00 +0000", 1705478400},
        DateCase{"Wednesdayy, 17 Jan 2024 08:00:00 +0000", 1705478400},  // comma at 10
        DateCase{"Wednesdayyy, 17 Jan 2024 08:00:00 +0000", 0},          // comma at 11
        DateCase{"Mon 15 Jan 2024 10:30:00 GMT", 0}, DateCase{"15 Jan 24 10:30:00 GMT", 0},
        DateCase{"31 Dec 1969 23:59:59 GMT", 0}, DateCase{"31 Feb 2024 00:00:00 GMT", 1709337600},
        DateCase{"31 Apr 2024 00:00:00 GMT", 1714521600},
        DateCase{"Thu, 01 Jan 1970 00:00:00 GMT", 0}, DateCase{"Thu, 01 Jan 1970 00:00:01 GMT", 1},
        DateCase{"15 Jan 2024 25:61:61 GMT", kJan15 + 25 * kHour + 61 * 60 + 61},
        DateCase{"+15 Jan 2024 10:30:00 GMT", kJan15_1030},
        DateCase{"-15 Jan 2024 10:30:00 GMT", 0}, DateCase{"0 Jan 2024 10:30:00 GMT", 0},
        DateCase{"32 Jan 2024 10:30:00 GMT", 0}, DateCase{"15 Foo 2024 10:30:00 GMT", 0},
        DateCase{"15 Ja 2024 10:30:00 GMT", 0}, DateCase{"15 JAN 2024 10:30:00 GMT", kJan15_1030},
        DateCase{"15 Sept 2024 00:00:00 GMT", 1726358400},
        DateCase{"15 Januaryyyyyyyyyyyy 2024 10:30:00 GMT", 0}, DateCase{"15 Jan 2024", 0},
        DateCase{"15 Jan 2024 10", 0},
        DateCase{"  \t\n Mon, 15 Jan 2024 10:30:00 +0000", kJan15_1030}));

// Instants past 2^31 and 2^32 seconds (the end of a 32-bit time_t, which
// bionic has on armeabi-v7a and x86) keep their 64-bit values on every ABI.
INSTANTIATE_TEST_SUITE_P(Past32Bits, ParseDate,
                         ::testing::Values(DateCase{"Tue, 19 Jan 2038 03:14:07 GMT", 2147483647},
                                           DateCase{"Tue, 19 Jan 2038 03:14:08 GMT", 2147483648},
                                           DateCase{"Sun, 07 Feb 2106 06:28:16 +0000", 4294967296},
                                           DateCase{"Sat, 01 Jan 2500 00:00:00 -0100", 16725229200},
                                           DateCase{"Fri, 31 Dec 9999 23:59:59 GMT",
                                                    253402300799}));

// Named zones count with their fixed offsets, any letter case; other words,
// military letters and a zone with a colon stay UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, ParseDate,
    ::testing::Values(DateCase{"Tue, 01 Oct 2019 14:30:00 PST", 1569969000},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 UT", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 gmt", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 EST", kJan15_1030 + 5 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 EDT", kJan15_1030 + 4 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 CST", kJan15_1030 + 6 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 CDT", kJan15_1030 + 5 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 MST", kJan15_1030 + 7 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 MDT", kJan15_1030 + 6 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 PST", kJan15_1030 + 8 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 PDT", kJan15_1030 + 7 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 pst", kJan15_1030 + 8 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 eDt", kJan15_1030 + 4 * kHour},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 Z", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 A", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 CET", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 UTC", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 PSTX", kJan15_1030},
                      DateCase{"Mon, 15 Jan 2024 10:30:00 ES", kJan15_1030}));

// Hours and minutes without seconds: seconds 0, zone read after the minutes.
INSTANTIATE_TEST_SUITE_P(NoSeconds, ParseDate,
                         ::testing::Values(DateCase{"15 Jan 2024 10:30 GMT", kJan15_1030},
                                           DateCase{"15 Jan 2024 10:30", kJan15_1030},
                                           DateCase{"Mon, 15 Jan 2024 10:30 +0100", 1705311000},
                                           DateCase{"Mon, 15 Jan 2024 10:30 -0500", 1705332600},
                                           DateCase{"Mon, 15 Jan 2024 10:30 PST",
                                                    kJan15_1030 + 8 * kHour},
                                           DateCase{"Mon, 15 Jan 2024 10:30 +05:30", kJan15_1030},
                                           DateCase{"Thu, 01 Aug 2019 16:15 EDT", 1564690500},
                                           DateCase{"31 Dec 1969 23:59 GMT", 0}));

// In this form an offset may have a colon, four digits or hours alone, unlike the mail form, and
// fractions of a second are dropped. Years before 1970 are valid, so -1 is a real result here, one
// second before the epoch. Times are summed without range checks: "10:-30:00" is ten hours less
// thirty minutes, or 09:30. The separator must be a capital T, and seconds are required.
INSTANTIATE_TEST_SUITE_P(
    Iso8601, ParseDate,
    ::testing::Values(
        DateCase{"2024-01-15T10:30:00Z", kJan15_1030}, DateCase{"2024-01-15T10:30:00", kJan15_1030},
        DateCase{"2024-01-15T10:30:00.5", kJan15_1030},
        DateCase{"2024-01-15T10:30:00.123Z", kJan15_1030},
        DateCase{"2024-01-15T10:30:00+02:00", kJan15_1030 - 2 * kHour},
        DateCase{"2024-01-15T10:30:00+0200", kJan15_1030 - 2 * kHour},
        DateCase{"2024-01-15T10:30:00+02", kJan15_1030 - 2 * kHour},
        DateCase{"2024-01-15T10:30:00-05:00", kJan15_1030 + 5 * kHour},
        DateCase{"2024-01-15T10:30:00-0530", kJan15_1030 + 19800},
        DateCase{"2024-01-15T10:30:00+00:00", kJan15_1030},
        DateCase{"2024-01-15T10:30:00.5+02:00", kJan15_1030 - 2 * kHour},
        DateCase{"2024-01-15T10:30:00.123456-01:30", kJan15_1030 + 5400},
        DateCase{"1969-12-31T23:59:59", -1}, DateCase{"2000-01-01T00:00:00", 946684800},
        DateCase{"0000-01-01T00:00:00", -62167219200}, DateCase{"1970-01-01T00:00:00", 0},
        DateCase{"2024-02-31T00:00:00", 1709337600}, DateCase{"2024-1-5T1:2:3", 1704416523},
        DateCase{"2024-01- 15T10:30:00", kJan15_1030},
        DateCase{"2024-01-15T25:00:00", kJan15 + 25 * kHour},
        DateCase{"2024-01-15T10:-30:00", kJan15 + 10 * kHour - 30 * 60},
        DateCase{"   2024-01-15T10:30:00Z", kJan15_1030},
        // early return: six values read, month or day out of range
        DateCase{"2024-13-01T00:00:00", 0}, DateCase{"2024-00-10T00:00:00", 0},
        DateCase{"2024-01-00T00:00:00", 0}, DateCase{"2024-01-32T00:00:00", 0},
        // fewer than six values fall through to the other form, which fails
        DateCase{"2024-01-15 10:30:00", 0}, DateCase{"2024-01-15", 0},
        DateCase{"2024-01-15T10:30", 0}, DateCase{"2024-01-15t10:30:00", 0}));

// Null, empty and blank input share the result 0 with text that is no date; none of them is an
// error of its own.
INSTANTIATE_TEST_SUITE_P(Blank, ParseDate,
                         ::testing::Values(DateCase{nullptr, 0}, DateCase{"", 0},
                                           DateCase{" \t\r\n\v\f", 0}, DateCase{"not a date", 0}));

// Fields that do not fit a 32-bit int refuse the date, even where the
// wrapped-around value would look valid; the limits themselves still work.
INSTANTIATE_TEST_SUITE_P(
    IntOverflow, ParseDate,
    ::testing::Values(
        DateCase{"4294967311 Jan 2024 10:30:00 GMT", 0},  // 2^32 + 15
        DateCase{"15 Jan 4294969320 10:30:00 GMT", 0},    // 2^32 + 2024
        DateCase{"15 Jan 99999999999 10:30:00 GMT", 0},
        DateCase{"15 Jan 2024 4294967306:30:00 GMT", 0},
        DateCase{"15 Jan 2024 10:4294967326:00 GMT", 0},
        DateCase{"15 Jan 2024 10:30:4294967296 GMT", 0},
        DateCase{"15 Jan 2024 2147483648:00:00 GMT", 0},
        DateCase{"15 Jan 2024 -2147483649:00:00 GMT", 0},
        DateCase{"15 Jan 2024 4294967306:30 GMT", 0}, DateCase{"2024-01-15T4294967306:30:00", 0},
        DateCase{"2024-4294967297-15T10:30:00", 0}, DateCase{"2024-01-4294967311T10:30:00", 0},
        DateCase{"2024-01-15T10:30:4294967296", 0},
        DateCase{"15 Jan 2024 2147483647:00:00 GMT", kJan15 + int64_t{2147483647} * kHour},
        DateCase{"15 Jan 2024 -2147483648:00:00 GMT", kJan15 - int64_t{2147483648} * kHour}));

// Independent day count (see the internal test): days from 1970-01-01.
int64_t ref_days(int64_t y, int m, int d) {
    // Division that rounds down, where the built-in operator rounds towards zero: for -1 and 4 it
    // gives -1, not 0. This keeps the count of leap years right for negative years too.
    auto fdiv = [](int64_t a, int64_t b) {
        int64_t q = a / b;
        if (a % b != 0 && ((a < 0) != (b < 0))) q--;
        return q;
    };
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The three quotients count the leap years from year 0 up to the year before y. For 1970 they
    // are 493, 20 and 5, so 719050 + 493 - 20 + 5 = 719528, and subtracting that constant makes 1
    // January 1970 day 0. The leap day of y itself is added only from March on. Because y is 64
    // bits wide, 365 * y can't overflow for the largest int year.
    return 365 * y + fdiv(y + 3, 4) - fdiv(y + 99, 100) + fdiv(y + 399, 400) + before[m - 1] +
           (m > 2 && leap ? 1 : 0) + (d - 1) - 719528;
}

// The year is the largest a 32-bit int holds, so any step that adds to it in int would overflow.
// The second date is the last second of that year, after its final month and day have been added.
TEST(ParseDateLimits, LargestYearIsExact) {
    EXPECT_EQ(talvo_parse_rfc2822_date("15 Jan 2147483647 00:00:00 GMT"),
              ref_days(2147483647, 1, 15) * 86400);
    EXPECT_EQ(talvo_parse_rfc2822_date("31 Dec 2147483647 23:59:59 +0000"),
              ref_days(2147483647, 12, 31) * 86400 + 86399);
}

// Generated valid dates in both forms, checked against the C library's timegm.
uint32_t lcg(uint32_t &s) {
    // The caller's state is advanced in place and wraps modulo 2^32, which is defined for unsigned
    // types. With an odd factor and an odd increment the lowest bit merely alternates, so the low
    // eight bits are dropped before callers take remainders. Adding or removing a draw changes
    // every later value of a run.
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Expects m from 1 to 12, as it indexes the table with m - 1. 2000 and 2400 have a 29 February,
// while 2100 does not.
int days_in_month(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : dm[m - 1];
}

TEST(ParseDateGenerated, Rfc2822MatchesTimegm) {
    static const char *kMon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char *kDay[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Expected offsets for the zone texts. The last four entries carry 0 because an absent zone,
    // Z, an unknown name such as CEST and an offset with a colon are all taken as UTC.
    struct Zone {
        const char *text;
        int east;  // seconds east of UTC
    } zones[] = {
        {"+0000",  0        },
        {"GMT",    0        },
        {"UT",     0        },
        {"EST",    -5 * 3600},
        {"EDT",    -4 * 3600},
        {"CST",    -6 * 3600},
        {"CDT",    -5 * 3600},
        {"MST",    -7 * 3600},
        {"MDT",    -6 * 3600},
        {"PST",    -8 * 3600},
        {"PDT",    -7 * 3600},
        {"pdt",    -7 * 3600},
        {"+0100",  3600     },
        {"-0330",  -12600   },
        {"+1400",  50400    },
        {"-1200",  -43200   },
        {"",       0        },
        {"Z",      0        },
        {"CEST",   0        },
        {"+05:30", 0        }
    };
    // A fixed seed gives the same dates on every run, so a reported text can be reproduced.
    uint32_t seed = 12345;
    int failures = 0;
    for (int i = 0; i < 20000; i++) {
        // Years 1970 to 2400, since this form refuses earlier ones. The span holds centuries that
        // are not leap years as well as 2000 and 2400, which are.
        const int y = 1970 + static_cast<int>(lcg(seed) % 431);
        const int mon = 1 + static_cast<int>(lcg(seed) % 12);
        // Year and month are drawn first so that the day always exists. Rollover of days such as
        // 31 February is left to the tables.
        const int d = 1 + static_cast<int>(lcg(seed) % days_in_month(y, mon));
        const int hh = static_cast<int>(lcg(seed) % 24);
        const int mm = static_cast<int>(lcg(seed) % 60);
        const int ss = static_cast<int>(lcg(seed) % 60);
        const Zone &z = zones[lcg(seed) % (sizeof zones / sizeof zones[0])];
        const bool with_seconds = lcg(seed) % 4 != 0;
        const bool with_day_name = lcg(seed) % 2 == 0;
        char text[96];
        char clock[16];
        if (with_seconds) snprintf(clock, sizeof clock, "%02d:%02d:%02d", hh, mm, ss);
        else snprintf(clock, sizeof clock, "%02d:%02d", hh, mm);
        // The weekday is picked at random and usually contradicts the date, so a parser that
        // relied on it would fail. It costs a draw only when a name is printed.
        snprintf(text, sizeof text, "%s%s%02d %s %04d %s%s%s",
                 with_day_name ? kDay[lcg(seed) % 7] : "", with_day_name ? ", " : "", d,
                 kMon[mon - 1], y, clock, z.text[0] ? " " : "", z.text);
        // The fields are local time, so the seconds east of UTC are subtracted: EST has -18000,
        // which moves the result five hours later. When no seconds were printed the reference must
        // use 0, although ss was still drawn.
        const int64_t want =
            talvo_props::timegm_of(y, mon, d, hh, mm, with_seconds ? ss : 0) - z.east;
        const int64_t got = talvo_parse_rfc2822_date(text);
        // The counter rises on every mismatch, but only the first ten are printed, so a broad
        // failure doesn't flood the log. The check after the loop still reports the total.
        if (got != want && failures++ < 10)
            ADD_FAILURE() << text << ": got " << got << " want " << want;
    }
    EXPECT_EQ(failures, 0);
}

TEST(ParseDateGenerated, Iso8601MatchesTimegm) {
    // Expected offsets for what follows the seconds. A fraction adds nothing to the result but
    // must be skipped to reach the zone: ".5-03:00" counts as -10800. Here "+02" and "+02:00" are
    // real offsets, while the mail form needs four digits.
    struct Suffix {
        const char *text;
        int east;
    } suffixes[] = {
        {"",           0     },
        {"Z",          0     },
        {".25Z",       0     },
        {"+02:00",     7200  },
        {"+0200",      7200  },
        {"+02",        7200  },
        {"-05:30",     -19800},
        {"-0530",      -19800},
        {".5-03:00",   -10800},
        {".999+14:00", 50400 },
        {"+00:00",     0     },
        {"-00",        0     }
    };
    uint32_t seed = 777;
    int failures = 0;
    for (int i = 0; i < 20000; i++) {
        // Covers each year that four digits can show, from 0 to 9999, so many expected values are
        // negative. The field is padded with zeros when printed.
        const int y = static_cast<int>(lcg(seed) % 10000);
        const int mon = 1 + static_cast<int>(lcg(seed) % 12);
        const int d = 1 + static_cast<int>(lcg(seed) % days_in_month(y, mon));
        const int hh = static_cast<int>(lcg(seed) % 24);
        const int mm = static_cast<int>(lcg(seed) % 60);
        const int ss = static_cast<int>(lcg(seed) % 60);
        const Suffix &sfx = suffixes[lcg(seed) % (sizeof suffixes / sizeof suffixes[0])];
        char text[64];
        snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", y, mon, d, hh, mm, ss,
                 sfx.text);
        const int64_t want = talvo_props::timegm_of(y, mon, d, hh, mm, ss) - sfx.east;
        const int64_t got = talvo_parse_rfc2822_date(text);
        if (got != want && failures++ < 10)
            ADD_FAILURE() << text << ": got " << got << " want " << want;
    }
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// talvo_clean_title

struct TitleCase {
    const char *raw;  // may be null
    // Expected text, never null: even a null title yields an empty string.
    const char *clean;
};

void PrintTo(const TitleCase &c, std::ostream *os) {
    *os << (c.raw ? ::testing::PrintToString(std::string(c.raw)) : std::string("NULL"));
}

class CleanTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CleanTitle, Table) {
    const TitleCase c = GetParam();
    char *r = talvo_clean_title(c.raw);
    // Stops the row on null before the comparison. The returned string belongs to the caller and
    // goes back through talvo_free, also when it is empty.
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.clean);
    talvo_free(r);
}

// The identifier is eleven bytes of letters, digits, '-' or '_' in brackets at the end, once
// trailing blanks and underscores are set aside. Underscores inside the brackets count as
// identifier characters although those elsewhere become spaces, so "[___________]" is removed
// whole. Length is measured in bytes: nine letters and a two-byte accented letter make eleven, yet
// stay because those two bytes are not allowed. A title that is only an identifier becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Identifier, CleanTitle,
    ::testing::Values(
        TitleCase{"O_Holy_Night [4hjgkvuKES8]", "O Holy Night"},
        TitleCase{"Song_One [AbCdEfGhIjK]", "Song One"},
        TitleCase{"Track_01_[x-y_z123456]", "Track 01"}, TitleCase{"Title[AbCdEfGhIjK]", "Title"},
        TitleCase{"Title [AbCdEfGhIjK]   ", "Title"}, TitleCase{"Title \t[AbCdEfGhIjK]", "Title"},
        TitleCase{"Title [AbCdEfGhIjK]\v", "Title"}, TitleCase{"Title [-----------]", "Title"},
        TitleCase{"Title [___________]", "Title"}, TitleCase{"x[AbCdEfGhIjK]", "x"},
        // 10 and 12 characters, or a foreign byte, keep the brackets
        TitleCase{"Title [AbCdEfGhIj]", "Title [AbCdEfGhIj]"},
        TitleCase{"Title [AbCdEfGhIjKL]", "Title [AbCdEfGhIjKL]"},
        TitleCase{"Title [AbCdEf.hIjK]", "Title [AbCdEf.hIjK]"},
        TitleCase{"Title [.bCdEfGhIjK]", "Title [.bCdEfGhIjK]"},
        TitleCase{"Title [AbCdEfGhIj.]", "Title [AbCdEfGhIj.]"},
        TitleCase{"Title [AbCdE[GhIjK]", "Title [AbCdE[GhIjK]"},
        TitleCase{"Title [AbCdEfGhIj ]", "Title [AbCdEfGhIj ]"},
        TitleCase{"Title [AbCdEfGhI\xC3\xA9]", "Title [AbCdEfGhI\xC3\xA9]"},
        TitleCase{"[AbCdEfGhIj]", "[AbCdEfGhIj]"}, TitleCase{"[AbCdEfGhIjKL]", "[AbCdEfGhIjKL]"},
        // only the last 13 bytes and only one identifier
        TitleCase{"A [AbCdEfGhIjK] [BbCdEfGhIjK]", "A [AbCdEfGhIjK]"},
        TitleCase{"Title [AbCdEfGhIjK] live", "Title [AbCdEfGhIjK] live"},
        TitleCase{"Title_[AbCdEfGhIjK]_", "Title [AbCdEfGhIjK]"}, TitleCase{"[AbCdEfGhIjK]", ""},
        TitleCase{"  [AbCdEfGhIjK]  ", ""}, TitleCase{"__[AbCdEfGhIjK]", ""},
        TitleCase{"[x-y_z123456]", ""}));

// Eleven letters go only when they look generated: a digit, '-' or '_'
// anywhere, or upper- and lower-case letters mixed after the first byte.
// Words of eleven letters in one case (a capital first or not) stay.
INSTANTIATE_TEST_SUITE_P(
    ElevenLetterWords, CleanTitle,
    ::testing::Values(
        TitleCase{"The Trinity [Rebroadcast]", "The Trinity [Rebroadcast]"},
        TitleCase{"Solomon_Says [Rebroadcast]", "Solomon Says [Rebroadcast]"},
        TitleCase{"[COMPILATION]", "[COMPILATION]"}, TitleCase{"[documentary]", "[documentary]"},
        TitleCase{"Live [Masterclass]", "Live [Masterclass]"},
        TitleCase{"Title [aBCDEFGHIJK]", "Title [aBCDEFGHIJK]"},
        // one letter of the other case after the first is enough
        TitleCase{"Title [RebroadcasT]", "Title"}, TitleCase{"Title [COMPILATIOn]", "Title"},
        TitleCase{"Title [dOcumentary]", "Title"},
        // one digit, '-' or '_' is enough, wherever it stands
        TitleCase{"Title [Rebroadcas7]", "Title"}, TitleCase{"Title [7ebroadcast]", "Title"},
        TitleCase{"Title [rebroa-cast]", "Title"}, TitleCase{"Title [REBROA_CAST]", "Title"},
        TitleCase{"Title [00000000000]", "Title"}));

// Runs of space, tab, carriage return, line feed and underscore, mixed or not, shrink to one space
// and vanish at the ends. Vertical tab and form feed are treated differently by place: they are
// trimmed at either end but kept inside, so "a \v b" is unchanged. Other bytes pass through as
// they are, even when they aren't valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Whitespace, CleanTitle,
    ::testing::Values(
        TitleCase{nullptr, ""}, TitleCase{"", ""}, TitleCase{"   ", ""}, TitleCase{"___", ""},
        TitleCase{" _\t_\r\n ", ""}, TitleCase{"  Hello   World  ", "Hello World"},
        TitleCase{"  Hello \t\r\n World  ", "Hello World"},
        TitleCase{"__Hello__World__", "Hello World"}, TitleCase{"Hello _ World", "Hello World"},
        TitleCase{"Track_01_", "Track 01"}, TitleCase{"Hello\vWorld", "Hello\vWorld"},
        TitleCase{"Hello\fWorld", "Hello\fWorld"}, TitleCase{"a \v b", "a \v b"},
        TitleCase{"\v\fTitle\f", "Title"}, TitleCase{"Caf\xC3\xA9_Au_Lait", "Caf\xC3\xA9 Au Lait"},
        TitleCase{"\xFF_\xFE", "\xFF \xFE"}));

// The input has 60 * 5 + 13 = 313 bytes and the expected result 60 * 4 + 59 = 299 characters, far
// beyond the titles in the tables. The underscore before the identifier must go with it, or the
// result would end in a space.
TEST(CleanTitleLong, TitlesLongerThanTheFirstStorage) {
    std::string raw, want;
    for (int i = 0; i < 60; i++) {
        raw += "word_";
        want += i ? " word" : "word";
    }
    raw += "[AbCdEfGhIjK]";
    char *r = talvo_clean_title(raw.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r), want);
    talvo_free(r);
}

TEST(CleanTitleAlloc, NormalPathMakesOneAllocation) {
    failalloc_count_only();
    char *r = talvo_clean_title("O_Holy_Night [4hjgkvuKES8]");
    // The count is saved and the hook reset before the first assertion, so allocations made by
    // GoogleTest itself have no part in the result.
    unsigned long calls = failalloc_count();
    failalloc_reset();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(calls, 1u);
    EXPECT_STREQ(r, "O Holy Night");
    talvo_free(r);
}

// The working buffer failing is exhausted memory, not an empty title.
TEST(CleanTitleAlloc, FirstAllocationFailingGivesNull) {
    failalloc_fail_nth(1);
    char *r = talvo_clean_title("O_Holy_Night [4hjgkvuKES8]");
    // The hook is switched off before anything is checked, because reporting a failure needs
    // memory too.
    failalloc_reset();
    EXPECT_EQ(r, nullptr);
    // If the expectation above fails, r is a real string, and this keeps it from leaking.
    talvo_free(r);
}

TEST(CleanTitleAlloc, BothAllocationsFailingGiveNull) {
    failalloc_fail_from(1);
    char *r = talvo_clean_title("O_Holy_Night [4hjgkvuKES8]");
    // A null title normally gives an empty string, but that string has to be allocated as well, so
    // exhausted memory yields null here too. A caller can therefore read null as lack of memory in
    // both cases.
    char *n = talvo_clean_title(nullptr);
    failalloc_reset();
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(n, nullptr);
    talvo_free(r);
    talvo_free(n);
}

}  // namespace
