// Character-reference decoding, attribute extraction, the URL-derived names,
// month names, the civil-date day count and the path-segment test.
//
// These helpers are file-local to the library's single source unit, so this
// test pulls that unit in directly.
#include "talvo.cpp"

#include <gtest/gtest.h>

#include "row_trace.h"

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "failalloc.h"
#include "guard.h"

using namespace std::string_literals;

// A named namespace keeps these helpers apart from the library's own.
namespace decode_test {

// Takes ownership of a malloc'd result: the text is copied first and then freed, so the pointer
// must not be used afterwards. NULL becomes "<null>", which makes a failed call show up as a
// readable mismatch. The copy stops at the first NUL byte, so results holding a NUL need a
// different check.
std::string take(char *p) {
    std::string s = p ? std::string(p) : std::string("<null>");
    free(p);
    return s;
}

// ---------------------------------------------------------------------------
// xml_decode_trim

struct DecodeCase {
    // Handed over as pointer and length, so the terminator std::string keeps is not counted as
    // part of the text.
    std::string in;
    std::string out;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DecodeCase. PrintToString escapes control and non-ASCII bytes, which keeps the raw UTF-8 rows
// readable in a failure report.
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.in); }

class XmlDecodeTrim : public ::testing::TestWithParam<DecodeCase> {};

// Shared body for the decoder tables below; a new case needs just a row in one of them. The null
// check comes first so that an allocation failure is reported as such and not as wrong text.
TEST_P(XmlDecodeTrim, DecodesAndTrims) {
    const DecodeCase c = GetParam();
    char *r = xml_decode_trim(c.in.data(), c.in.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(take(r), c.out);
}

// Covers the five named references. A name that is not one of them is copied through with its '&'
// and ';', and so is the empty name in "&;".
INSTANTIATE_TEST_SUITE_P(Predefined, XmlDecodeTrim,
                         ::testing::Values(DecodeCase{"  Tom &amp; Jerry  ", "Tom & Jerry"},
                                           DecodeCase{"&lt;b&gt;", "<b>"},
                                           DecodeCase{"&quot;x&quot; &apos;y&apos;", "\"x\" 'y'"},
                                           DecodeCase{"plain text", "plain text"},
                                           // names are case-sensitive and only the five exist
                                           DecodeCase{"&AMP;", "&AMP;"}, DecodeCase{"&Lt;", "&Lt;"},
                                           DecodeCase{"&QUOT;", "&QUOT;"},
                                           DecodeCase{"&nbsp;", "&nbsp;"},
                                           DecodeCase{"&copy;x", "&copy;x"},
                                           DecodeCase{"&;", "&;"}));

// Checks that code points come out as UTF-8 of one to four bytes. For &#x20AC; the bits split into
// 2, 02 and 2C, giving E2 82 AC. The upper limit is 0x10FFFF, which is 1114111 in decimal. The
// surrogate D800 is not refused: it is encoded like its neighbours as ED A0 80. Leading zeros do
// not change the value.
INSTANTIATE_TEST_SUITE_P(Numeric, XmlDecodeTrim,
                         ::testing::Values(DecodeCase{"&#65;&#x42;&#X43;", "ABC"},
                                           DecodeCase{"&#x20AC;", "\xE2\x82\xAC"},
                                           DecodeCase{"&#128512;", "\xF0\x9F\x98\x80"},
                                           DecodeCase{"&#xD800;", "\xED\xA0\x80"},
                                           DecodeCase{"&#xaBc;", "\xE0\xAA\xBC"},
                                           DecodeCase{"&#233;", "\xC3\xA9"},
                                           DecodeCase{"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
                                           DecodeCase{"&#1114111;", "\xF4\x8F\xBF\xBF"},
                                           DecodeCase{"&#1;", "\x01"}, DecodeCase{"&#x7F;", "\x7F"},
                                           DecodeCase{"&#x00000041;", "A"}));

// Everything malformed stays exactly as written.
INSTANTIATE_TEST_SUITE_P(
    Literal, XmlDecodeTrim,
    ::testing::Values(DecodeCase{"&#0;", "&#0;"}, DecodeCase{"&#x0;", "&#x0;"},
                      DecodeCase{"&#x110000;", "&#x110000;"},
                      DecodeCase{"&#1114112;", "&#1114112;"}, DecodeCase{"&#x;", "&#x;"},
                      DecodeCase{"&#X;", "&#X;"}, DecodeCase{"&#;", "&#;"},
                      DecodeCase{"&#12a;", "&#12a;"}, DecodeCase{"&#xG1;", "&#xG1;"},
                      DecodeCase{"&#-5;", "&#-5;"}, DecodeCase{"&#+5;", "&#+5;"},
                      DecodeCase{"&# 5;", "&# 5;"}, DecodeCase{"&#x 41;", "&#x 41;"},
                      DecodeCase{"&#x-41;", "&#x-41;"}, DecodeCase{"& amp;", "& amp;"},
                      DecodeCase{"a & b", "a & b"}, DecodeCase{"a &amp b;", "a &amp b;"},
                      DecodeCase{"x&", "x&"}, DecodeCase{"&", "&"}, DecodeCase{"&#65", "&#65"},
                      DecodeCase{"&lt", "&lt"}, DecodeCase{"&#", "&#"}));

// Values of 2^32 and more stay literal instead of wrapping around.
INSTANTIATE_TEST_SUITE_P(WideValues, XmlDecodeTrim,
                         ::testing::Values(DecodeCase{"&#4294967296;", "&#4294967296;"},
                                           DecodeCase{"&#4294967361;",
                                                      "&#4294967361;"},  // 2^32 + 65
                                           DecodeCase{"&#x100000041;", "&#x100000041;"},
                                           DecodeCase{"&#x0100000041;", "&#x0100000041;"},
                                           DecodeCase{"&#x100000000;", "&#x100000000;"},
                                           DecodeCase{"&#99999999999;", "&#99999999999;"},
                                           DecodeCase{"&#4294967295;", "&#4294967295;"},
                                           DecodeCase{"&#xFFFFFFFF;", "&#xFFFFFFFF;"}));

// The name between '&' and ';' may have up to 12 bytes; at 13 the ';' is the
// 14th byte after '&' and is never looked at.
INSTANTIATE_TEST_SUITE_P(
    NameLimit, XmlDecodeTrim,
    ::testing::Values(
        DecodeCase{"&#00000000065;", "A"}, DecodeCase{"&#000000000065;", "&#000000000065;"},
        DecodeCase{"&#x0000000041;", "A"}, DecodeCase{"&#x00000000041;", "&#x00000000041;"},
        DecodeCase{"[&#00000000065;]", "[A]"}, DecodeCase{"[&#000000000065;]", "[&#000000000065;]"},
        // a '&' as the 13th byte after the first one still stops it
        DecodeCase{"&abcdefghijkl&amp;", "&abcdefghijkl&"},
        DecodeCase{"&abcdefghijklm&amp;", "&abcdefghijklm&"}));

// One pass: text produced by a reference is not scanned again.
INSTANTIATE_TEST_SUITE_P(
    SinglePass, XmlDecodeTrim,
    ::testing::Values(DecodeCase{"&amp;lt;", "&lt;"}, DecodeCase{"&amp;amp;", "&amp;"},
                      DecodeCase{"&#38;lt;", "&lt;"}, DecodeCase{"&&amp;", "&&"},
                      DecodeCase{"&lt&gt;", "&lt>"}, DecodeCase{"&amp;&amp;", "&&"}));

// Runs of literal '&': only the last '&' of a run can begin a reference, and
// the literal ones come out as they stand, around decoded ones too.
INSTANTIATE_TEST_SUITE_P(AmpersandRuns, XmlDecodeTrim,
                         ::testing::Values(DecodeCase{"&&&&", "&&&&"}, DecodeCase{"&&&amp;", "&&&"},
                                           DecodeCase{"a&&&&#65;b", "a&&&Ab"},
                                           DecodeCase{"&&&lt", "&&&lt"},
                                           DecodeCase{"&&;&&", "&&;&&"}, DecodeCase{"x&", "x&"},
                                           DecodeCase{"&&&&&&&&&&&&&&&amp;&", "&&&&&&&&&&&&&&&&"},
                                           DecodeCase{"&x&y&amp;z&", "&x&y&z&"},
                                           DecodeCase{"&amp&&#x41;&;", "&amp&A&;"}));

// Trimming works on the decoded text, so blanks written as references go too: "&#32;x&#10;"
// becomes a space, x and a newline, and then "x". Blanks between other characters stay as they
// are, and a text of nothing but blanks gives an empty string, not NULL. A &#160; turns into C2
// A0, which is outside the trimmed set.
INSTANTIATE_TEST_SUITE_P(
    Trim, XmlDecodeTrim,
    ::testing::Values(DecodeCase{"&#32;x&#10;", "x"}, DecodeCase{"&#9;&#13;&#11;&#12;x&#32;", "x"},
                      DecodeCase{" &#32; x &#x20; ", "x"}, DecodeCase{"a &#32; b", "a   b"},
                      DecodeCase{"a  \t\n b", "a  \t\n b"}, DecodeCase{"", ""},
                      DecodeCase{" \t\n\v\f\r", ""}, DecodeCase{"&#32;&#10;", ""},
                      DecodeCase{"\v x \f", "x"},
                      // only the six ASCII whitespace bytes are trimmed
                      DecodeCase{"\xA0x\xA0", "\xA0x\xA0"}, DecodeCase{"&#160;x", "\xC2\xA0x"},
                      DecodeCase{"<b>\xFF\xFE ", "<b>\xFF\xFE"}));

// The s suffix keeps the NUL inside the literal, where a plain C string would end. After trimming,
// four bytes remain (x, NUL, y, &) and the terminator makes five.
TEST(XmlDecodeTrimBytes, NulInsideTheTextIsOrdinary) {
    const std::string in = " x\0y&amp; "s;
    char *r = xml_decode_trim(in.data(), in.size());
    ASSERT_NE(r, nullptr);
    // Confirms that the block holds five bytes before the next line reads five; take() cannot be
    // used here because it would stop after the x.
    ASSERT_GE(malloc_usable_size(r), 5u);
    EXPECT_EQ(std::string(r, 5), "x\0y&\0"s);
    free(r);
}

// The inputs stop inside a reference, right after one or at a blank, so the search for ';' and the
// trimming each run into the end of the text.
TEST(XmlDecodeTrimBytes, ReadsExactlyLenBytes) {
    struct {
        std::string bytes;
        std::string out;
    } cases[] = {
        {"a &amp", "a &amp"},
        {"&#65",   "&#65"  },
        {"x&",     "x&"    },
        {"&lt;",   "<"     },
        {"&#x41;", "A"     },
        {" a ",    "a"     }
    };
    for (const auto &c : cases) {
        TRACE_ROW(c.bytes);
        // The size leaves out the string's terminator, so the decoder has to stop by length and
        // cannot rely on finding a NUL. The decoded result is a separate allocation, freed by
        // take() before the guarded input is released.
        GuardedBytes g = guard_place(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(take(xml_decode_trim(g.data, g.len)), c.out) << c.bytes;
        guard_release(g);
    }
    // A length that stops inside a reference makes it literal.
    EXPECT_EQ(take(xml_decode_trim("&amp;", 4)), "&amp");
    // The length covers "x&" alone. The "lt;" behind it is readable memory but not part of the
    // text, so a search that ran past the length would show up here as a '<'.
    EXPECT_EQ(take(xml_decode_trim("x&lt;y", 2)), "x&");
}

// ---------------------------------------------------------------------------
// extract_attr

struct AttrCase {
    std::string text;
    // Lower case in each row, while the text may spell it URL, UrL or HREF and still match.
    const char *name;
    // An empty string is a different answer from nullptr: length="" is present with an empty
    // value, whereas url= with nothing after it counts as no attribute.
    const char *value;  // nullptr: no such attribute
};

// Prints text and wanted name together, since the same text can give different results for
// different names.
void PrintTo(const AttrCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.text) << " / " << c.name;
}

class ExtractAttr : public ::testing::TestWithParam<AttrCase> {};

// One body serves both outcomes: rows with a value expect a decoded string that the caller must
// free, rows with nullptr expect no result at all.
TEST_P(ExtractAttr, FindsDecodedValue) {
    const AttrCase c = GetParam();
    // Copy into an exact-size heap block: the text is a slice, not a C string.
    std::vector<char> slice(c.text.begin(), c.text.end());
    // For the row with an empty text the vector is empty and data() may be null, so a length of
    // zero has to be accepted without touching the pointer.
    char *r = extract_attr(slice.data(), slice.size(), pack_name(c.name));
    if (c.value == nullptr) {
        EXPECT_EQ(r, nullptr) << "got " << (r ? r : "");
        // Has an effect when the check above failed and a string came back after all; freeing NULL
        // does nothing.
        free(r);
    } else {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(take(r), c.value);
    }
}

// The rules these rows fix: the first of two equal names wins; a quoted value may contain the
// other quote character; an unclosed quote runs to the end of the text; no blank is needed after a
// closing quote. Names match as a whole, so xurl, xlink:href and hreflang are not hits, and
// neither is url=y inside the quoted title. Values go through the decoder, which resolves &amp;
// and trims the ends.
INSTANTIATE_TEST_SUITE_P(
    Documented, ExtractAttr,
    ::testing::Values(
        AttrCase{" url=\"a\" url=\"b\"", "url", "a"}, AttrCase{" URL = 'a\"b' ", "url", "a\"b"},
        AttrCase{" url=x/y>z", "url", "x/y>z"}, AttrCase{" url=\"abc", "url", "abc"},
        AttrCase{" url=", "url", nullptr}, AttrCase{" url", "url", nullptr},
        AttrCase{" xurl=\"a\"", "url", nullptr}, AttrCase{"", "url", nullptr},
        AttrCase{" length=\"1234\"", "length", "1234"}, AttrCase{" length=\"\"", "length", ""},
        AttrCase{" url=\"a\"href=\"b\"", "href", "b"},
        AttrCase{" url=\" /a/b?x=1&amp;y=2 \"", "url", "/a/b?x=1&y=2"},
        AttrCase{" title=\"x url=y\"", "url", nullptr}, AttrCase{" HREF=\"h\"", "href", "h"},
        AttrCase{" xlink:href=\"h\"", "href", nullptr},
        AttrCase{" hreflang=\"en\"", "href", nullptr}));

// An unquoted value ends at the first blank, and a quote in its middle is ordinary text: "
// url=a&amp;b c" yields "a&b". Blanks, tabs and line ends may surround the '='. If only blanks
// follow it, there is no attribute, but a quoted blank is an empty value. The first match wins
// even when it is empty, so a later url="b" is not consulted.
INSTANTIATE_TEST_SUITE_P(
    Values, ExtractAttr,
    ::testing::Values(
        AttrCase{" url=abc", "url", "abc"}, AttrCase{"url=abc", "url", "abc"},
        AttrCase{" url=a\"b", "url", "a\"b"}, AttrCase{" url=a&amp;b c", "url", "a&b"},
        AttrCase{" url='  x  '", "url", "x"}, AttrCase{" url=' '", "url", ""},
        AttrCase{" url=\"a=b>c/d 'e'\"", "url", "a=b>c/d 'e'"},
        AttrCase{" url='a' href=\"b\"", "href", "b"}, AttrCase{" a=1 url=2", "url", "2"},
        AttrCase{" url=\"\" url=\"b\"", "url", ""}, AttrCase{" url=\"&lt;&#65;\"", "url", "<A"},
        AttrCase{" url=   ", "url", nullptr}, AttrCase{"\turl\n=\r\"a\"", "url", "a"},
        AttrCase{" UrL=\"x\"", "url", "x"}, AttrCase{" urls=\"a\"", "url", nullptr},
        AttrCase{" ur=\"a\"", "url", nullptr}));

// Attributes without a value are passed over.
INSTANTIATE_TEST_SUITE_P(Valueless, ExtractAttr,
                         ::testing::Values(AttrCase{" async url=\"x\"", "url", "x"},
                                           AttrCase{" async   defer url=\"x\"", "url", "x"},
                                           AttrCase{" async", "url", nullptr},
                                           AttrCase{" url=\"a\" async", "url", "a"},
                                           AttrCase{" async length=\"5\" url=\"x\"", "url", "x"},
                                           AttrCase{" / url=\"x\"", "url", "x"},
                                           AttrCase{" a/b url=\"x\"", "url", "x"},
                                           AttrCase{" a/b=\"y\" url=\"x\"", "url", "x"},
                                           AttrCase{" url/x=\"y\"", "url", nullptr},
                                           AttrCase{" url/=\"x\"", "url", nullptr}));

// The first text ends inside an open quote, so the search for the closing quote has to stop at the
// length and still return what it has.
TEST(ExtractAttrBytes, ReadsExactlyAttrLenBytes) {
    const std::string text = " url=\"abc";
    GuardedBytes g = guard_place(text.data(), text.size());
    EXPECT_EQ(take(extract_attr(g.data, g.len, pack_name("url"))), "abc");
    guard_release(g);

    // The text ends directly after the name, so looking for a '=' behind it must check the length
    // first.
    const std::string bare = " url";
    GuardedBytes h = guard_place(bare.data(), bare.size());
    EXPECT_EQ(extract_attr(h.data, h.len, pack_name("url")), nullptr);
    guard_release(h);

    // The first eight bytes are a blank, url, =, the opening quote, a and b. The value is
    // therefore treated as unclosed and comes out as "ab", although the rest of it lies right
    // behind in memory.
    const std::string longer = " url=\"abcdef\"";
    EXPECT_EQ(take(extract_attr(longer.data(), 8, pack_name("url"))), "ab");
    EXPECT_EQ(extract_attr(longer.data(), 0, pack_name("url")), nullptr);
}

// Allocation failures of the decoder and the attribute reader: what is armed
// (only counting, failing the nth allocation, failing from the nth on) and
// what the call returns then: NULL, or its text; counted runs also check how many
// allocations the call made.
enum class Arm { kCount, kFailNth, kFailFrom };

// One row of the allocation table: a call, the failure armed for it and the expected outcome.
struct AllocRun {
    const char *what;
    // A plain function pointer without arguments, so each helper below carries its own input.
    char *(*call)();
    Arm arm;
    unsigned long n;      // the allocation failed first (kFailNth, kFailFrom)
    // The text "*" means that some string must come back but its content is not compared.
    const char *result;   // nullptr: the call returns NULL
    unsigned long calls;  // allocations counted (kCount)
};

// Builds 200 copies of a 14-byte piece, 2800 bytes in all. Each piece decodes to a, & and the
// three bytes of U+20AC, so the result has 1000 bytes. The row using it expects two allocations
// even at this size, which a buffer grown step by step would exceed.
char *decode_long() {
    static const std::string in = [] {
        std::string s;
        for (int i = 0; i < 200; i++) s += "a&amp;&#x20AC;";
        return s;
    }();
    return xml_decode_trim(in.data(), in.size());
}
// Small input with a reference and outer blanks. The failure rows use it to hit the first
// allocation, the second, or both.
char *decode_tom() {
    static const std::string in = "  Tom &amp; Jerry  ";
    return xml_decode_trim(in.data(), in.size());
}
// Near misses for url: url2 is longer, rl is shorter, and the others differ. They appear with
// double quotes, single quotes, no quotes and no value. The row expects zero allocations, so a
// value may be decoded only after its name has matched.
char *attr_none() {
    static const std::string text = " a=\"1\" bb='2' url2=\"x\" async rl=3";
    return extract_attr(text.data(), text.size(), pack_name("url"));
}
// Has a matching name, so the call reaches the decoder and its allocations; a failure there must
// come back as NULL.
char *attr_decoded() {
    static const std::string text = " url=\"x&amp;y\"";
    return extract_attr(text.data(), text.size(), pack_name("url"));
}

// clang-format off
const AllocRun kAllocRuns[] = {
    {"decode: the normal path makes two allocations",        decode_long,  Arm::kCount,    0, "*", 2},
    {"decode: a failed working buffer gives NULL",           decode_tom,   Arm::kFailNth,  1, nullptr, 0},
    {"decode: both allocations failing give NULL",           decode_tom,   Arm::kFailFrom, 1, nullptr, 0},
    {"decode: a failed final copy gives NULL, no leak",      decode_tom,   Arm::kFailNth,  2, nullptr, 0},
    {"attr: attributes that do not match allocate nothing",  attr_none,    Arm::kCount,    0, nullptr, 0},
    {"attr: a failed decoding buffer passes through as NULL", attr_decoded, Arm::kFailNth, 1, nullptr, 0},
    {"attr: a failed decoding passes through as NULL",       attr_decoded, Arm::kFailFrom, 1, nullptr, 0},
};
// clang-format on

TEST(DecodeAlloc, EachArmingGivesItsResult) {
    for (const AllocRun &r : kAllocRuns) {
        TRACE_ROW(r.what);
        // Arming comes directly before the call, so that the numbering of allocations starts with
        // the call under test.
        switch (r.arm) {
        case Arm::kCount: failalloc_count_only(); break;
        case Arm::kFailNth: failalloc_fail_nth(r.n); break;
        case Arm::kFailFrom: failalloc_fail_from(r.n); break;
        }
        char *got = r.call();
        // The count is read before the reset, and the reset comes before the checks, so that no
        // armed failure is left on while the checks and the next row run.
        const unsigned long calls = failalloc_count();
        failalloc_reset();
        // The failure rows carry 0 in this field as a filler, so the count is compared for
        // counting rows alone.
        if (r.arm == Arm::kCount) EXPECT_EQ(calls, r.calls);
        if (!r.result) {
            EXPECT_EQ(got, nullptr);
        } else if (std::strcmp(r.result, "*") == 0) {
            EXPECT_NE(got, nullptr);  // any text
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, r.result);
        }
        free(got);
    }
}

// ---------------------------------------------------------------------------
// stem_span: the file name of a media URL, a view into it (or "Track")

std::string stem_of(const char *url) {
    // Receives the start of the result, which lies inside the URL or is the fixed "Track". A view
    // has no terminator of its own at its end, so the copy below has to use the returned length. A
    // null URL is passed as an empty text of length 0.
    const char *st;
    size_t n = stem_span(url ? url : "", url ? strlen(url) : 0, &st);
    return std::string(st, n);
}

// Row type shared by the file-name and playlist-name tables; url may be nullptr, which the helpers
// turn into an empty text.
struct NameCase {
    const char *url;
    const char *name;
};

// Streaming a null char pointer is undefined, hence the substitute text.
void PrintTo(const NameCase &c, std::ostream *os) { *os << (c.url ? c.url : "NULL"); }

class FilenameStem : public ::testing::TestWithParam<NameCase> {};

TEST_P(FilenameStem, TakesLastComponentWithoutExtension) {
    const NameCase c = GetParam();
    EXPECT_EQ(stem_of(c.url), c.name);
}

// The name starts after the last '/' and ends before its last '.', with no special treatment of a
// query. "a.mp3?v=1.2" therefore loses just ".2", and "play?f=/x/song.m4a" gives "song". A dot in
// first place does not start an extension, so ".mp3" stays whole, while ".." is cut at its second
// dot. An empty last component gives "Track". Percent escapes stay undecoded.
INSTANTIATE_TEST_SUITE_P(
    Table, FilenameStem,
    ::testing::Values(NameCase{"https://h/m/Song_Name.m4a", "Song_Name"},
                      NameCase{"https://h/m/a.b.c", "a.b"}, NameCase{"https://h/m/.mp3", ".mp3"},
                      NameCase{"https://h/m/song", "song"}, NameCase{"https://h/m/dir/", "Track"},
                      NameCase{"https://h/m/a.mp3?x=1", "a"},
                      NameCase{"https://h/m/a.mp3?v=1.2", "a.mp3?v=1"},
                      NameCase{"https://h/m/play?f=/x/song.m4a", "song"},
                      NameCase{"https://h/m/My%20Song.mp3", "My%20Song"},
                      NameCase{"https://h/O_Holy_Night_[4hjgkvuKES8].m4a",
                               "O_Holy_Night_[4hjgkvuKES8]"},
                      NameCase{"song.mp3", "song"}, NameCase{"a.", "a"}, NameCase{"x/.", "."},
                      NameCase{"..", "."}, NameCase{"x/.hidden.mp3", ".hidden"},
                      NameCase{"/", "Track"}, NameCase{"", "Track"}, NameCase{nullptr, "Track"}));

// Chains the two steps: the stem keeps underscores and the bracketed part, and talvo_clean_title
// then turns the former into spaces and drops the latter. The stem is a std::string because the
// cleaner takes a C string, which a bare view would not provide.
TEST(FilenameStemTitle, StemOfAnUntitledItemCleansToItsTitle) {
    std::string stem = stem_of("https://h/m/O_Holy_Night_[4hjgkvuKES8].m4a");
    char *title = talvo_clean_title(stem.c_str());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "O Holy Night");
    free(title);
}

// ---------------------------------------------------------------------------
// fallback_name_span: the playlist name from the feed URL, a view into it

std::string name_of(const char *url) {
    const char *st;
    // Same calling pattern as stem_of: the result is delimited by the returned length, not by a
    // NUL.
    size_t n = fallback_name_span(url ? url : "", url ? strlen(url) : 0, &st);
    return std::string(st, n);
}

class FallbackName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FallbackName, TakesTheFolderOfTheLastComponent) {
    const NameCase c = GetParam();
    EXPECT_EQ(name_of(c.url), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FallbackName,
    ::testing::Values(NameCase{"https://media.example/music/u/worship/feed.xml", "worship"},
                      NameCase{"https://media.example/u/worship/", "u"},
                      NameCase{"https://media.example/u/worship///", "u"},
                      NameCase{"https://host.example:8080/feed.xml", "host.example:8080"},
                      NameCase{"https://host.example", "Playlist"},
                      NameCase{"https://host.example/", "Playlist"}, NameCase{"a/feed.xml", "a"},
                      NameCase{"a/b//", "a"}, NameCase{"/a/b", "a"},
                      NameCase{"feed.xml", "Playlist"}, NameCase{"/feed.xml", "Playlist"},
                      NameCase{"a//feed.xml", "Playlist"}, NameCase{"///", "Playlist"},
                      NameCase{"/", "Playlist"}, NameCase{"x?q=/a/b", "a"},
                      NameCase{"https://h/a%20b/feed.xml", "a%20b"},
                      NameCase{"https://h/a&amp;b/feed.xml", "a&amp;b"}, NameCase{"", "Playlist"},
                      NameCase{nullptr, "Playlist"}));

// ---------------------------------------------------------------------------
// parse_month_name

TEST(ParseMonthName, ThreeLettersAnyCase) {
    const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Tries four spellings per month: as listed, upper case, lower case, and with letters
    // appended. The result counts from 1, hence i + 1.
    for (int i = 0; i < 12; i++) {
        std::string m = months[i];
        EXPECT_EQ(parse_month_name(m.c_str()), i + 1) << m;
        std::string upper = m, lower = m;
        // The inner cast is needed because toupper is undefined for negative values other than
        // EOF, and plain char may be signed.
        for (char &ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        for (char &ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(parse_month_name(upper.c_str()), i + 1) << upper;
        EXPECT_EQ(parse_month_name(lower.c_str()), i + 1) << lower;
        EXPECT_EQ(parse_month_name((m + "xyz").c_str()), i + 1) << m;
    }
}

// A result of 0 means no month. Three letters decide, so "Junk" is June and "Mayday" is May, while
// shorter texts fail. The byte C1 is 'A' with the high bit set and must not be taken for the
// letter.
TEST(ParseMonthName, Table) {
    struct {
        const char *m;
        int n;
    } cases[] = {
        {"January",   1},
        {"JAN",       1},
        {"Janx",      1},
        {"jAn",       1},
        {"Sept",      9},
        {"September", 9},
        {"Ja",        0},
        {"J",         0},
        {"",          0},
        {"Mai",       0},
        {"Foo",       0},
        {"Ja\xC9",    0},
        {"J\xC1N",    0},
        {"1an",       0},
        {" Jan",      0},
        {"Dez",       0},
        {"Junk",      6},
        {"Mayday",    5}
    };
    for (const auto &c : cases) EXPECT_EQ(parse_month_name(c.m), c.n) << c.m;
}

// ---------------------------------------------------------------------------
// days_from_civil, checked against an independent count: days from
// 0000-01-01 to the first of January of year y are 365*y plus the leap years
// in [0, y), which are the multiples of 4 minus those of 100 plus those of 400.

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Integer division rounds toward zero, which is one too high for negative quotients with a
    // remainder. For a = -2 and b = 4 the quotient is 0 and gets corrected to -1. The reference
    // count needs this for years before 0.
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

// Also holds for negative years, since a remainder of zero is zero whatever the sign; year 0
// counts as a leap year.
bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must lie in 1 to 12 because it indexes the table; the day may exceed the month's
// length and is simply added on.
int64_t reference_days(int64_t y, int m, int d) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Adding 3, 99 and 399 before dividing rounds up, which counts the multiples in [0, y) with
    // year 0 included. For 2000 that is 730000 + 500 - 20 + 5 = 730485, and subtracting 719528
    // gives 10957, the value in KnownDates.
    int64_t year_start =
        365 * y + floor_div(y + 3, 4) - floor_div(y + 99, 100) + floor_div(y + 399, 400);
    // The leap day is added from March on, as January and February lie before it or contain it.
    // For 2000-03-01 the sum is 730485 + 59 + 1 + 0 = 730545, so the result is 11017.
    int64_t day = year_start + before[m - 1] + (m > 2 && is_leap(y) ? 1 : 0) + (d - 1);
    return day - 719528;  // 0000-01-01 .. 1970-01-01
}

// Fixed numbers that do not depend on reference_days. The last two differ by 60, which is 31 + 29
// and shows year 0 as a leap year.
TEST(DaysFromCivil, KnownDates) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2000, 1, 1), 10957);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(2024, 3, 2), 19784);
    EXPECT_EQ(days_from_civil(0, 1, 1), -719528);
    EXPECT_EQ(days_from_civil(0, 3, 1), -719468);
}

TEST(DaysFromCivil, MatchesReferenceForEveryDayOverFourMillennia) {
    int64_t mismatches = 0;
    for (int32_t y = -1200; y <= 2800; y++) {
        for (uint32_t m = 1; m <= 12; m++) {
            for (uint32_t d = 1; d <= 31; d++) {  // days past the month's end count on
                int64_t want = reference_days(y, static_cast<int>(m), static_cast<int>(d));
                int64_t got = days_from_civil(y, m, d);
                // The counter goes up on each mismatch, but just the first ten are printed, so a
                // broken formula does not flood the log. The check after the loops still reports
                // the full number.
                if (got != want && mismatches++ < 10)
                    ADD_FAILURE() << y << "-" << m << "-" << d << ": got " << got << " want "
                                  << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// States the overflow rule without the reference: February 2024 has 29 days, so its day 31 is
// March 2, and December 32 runs into the next year.
TEST(DaysFromCivil, DayPastMonthEndCountsOn) {
    EXPECT_EQ(days_from_civil(2024, 2, 31), days_from_civil(2024, 3, 2));
    EXPECT_EQ(days_from_civil(2023, 2, 29), days_from_civil(2023, 3, 1));
    EXPECT_EQ(days_from_civil(2024, 4, 31), days_from_civil(2024, 5, 1));
    EXPECT_EQ(days_from_civil(2024, 12, 32), days_from_civil(2025, 1, 1));
}

// At INT32_MAX the day count is near 7.8 * 10^11, far beyond 32 bits, so the multiplication by 365
// has to happen in 64 bits. The chosen months lie on both sides of the leap day.
TEST(DaysFromCivil, ExtremeYears) {
    const int32_t years[] = {INT32_MAX, INT32_MAX - 1, 9999, -9999, INT32_MIN + 400};
    for (int32_t y : years) {
        for (uint32_t m : {1u, 2u, 3u, 12u}) {
            EXPECT_EQ(days_from_civil(y, m, 1), reference_days(y, static_cast<int>(m), 1))
                << y << "-" << m;
        }
    }
    EXPECT_EQ(days_from_civil(INT32_MIN, 3, 1), reference_days(INT32_MIN, 3, 1));
}

// ---------------------------------------------------------------------------
// is_safe_path_segment

TEST(IsSafePathSegment, DotNamesAndEmpty) {
    // NULL is refused with 0 like an empty text, so the function must test the pointer before
    // reading.
    EXPECT_EQ(is_safe_path_segment(nullptr), 0);
    EXPECT_EQ(is_safe_path_segment(""), 0);
    EXPECT_EQ(is_safe_path_segment("."), 0);
    EXPECT_EQ(is_safe_path_segment(".."), 0);
    // Just the exact names "." and ".." are refused; longer names made of or containing dots pass.
    EXPECT_EQ(is_safe_path_segment("..."), 1);
    EXPECT_EQ(is_safe_path_segment(".a"), 1);
    EXPECT_EQ(is_safe_path_segment("a.."), 1);
    EXPECT_EQ(is_safe_path_segment("user-123"), 1);
    EXPECT_EQ(is_safe_path_segment("a/b"), 0);
    // The '%' alone causes the refusal, so an encoded slash is stopped without any decoding.
    EXPECT_EQ(is_safe_path_segment("a%2Fb"), 0);
    EXPECT_EQ(is_safe_path_segment("a b"), 0);
    EXPECT_EQ(is_safe_path_segment("../etc"), 0);
    EXPECT_EQ(is_safe_path_segment("~@:&+=.-_"), 1);
    EXPECT_EQ(is_safe_path_segment("caf\xC3\xA9"), 1);
}

TEST(IsSafePathSegment, EveryByteAloneAndInsideAText) {
    // Starts at 1 because the function takes a C string, in which a zero byte would end the text.
    for (int c = 1; c <= 255; c++) {
        // The refused set: control bytes and the space, DEL, and the five characters # % / ? and
        // backslash. Bytes from 0x80 up are expected to pass.
        const bool refused =
            c <= 0x20 || c == '#' || c == '%' || c == '/' || c == '?' || c == '\\' || c == 0x7F;
        // Where char is signed, values from 0x80 become negative here. An implementation comparing
        // them as signed against 0x20 would refuse them, and this loop would catch it.
        const char ch = static_cast<char>(c);
        const std::string alone(1, ch);
        // The s suffix matters: without it, "ab" + ch would be pointer arithmetic and not
        // concatenation.
        const std::string inside = "ab"s + ch + "cd";
        const std::string at_end = "ab"s + ch;
        // The dot is the one byte whose result depends on position: refused alone because the name
        // is then ".", accepted inside or at the end of a longer text.
        if (alone == ".") {
            EXPECT_EQ(is_safe_path_segment(alone.c_str()), 0);
        } else {
            EXPECT_EQ(is_safe_path_segment(alone.c_str()), refused ? 0 : 1) << "byte " << c;
        }
        EXPECT_EQ(is_safe_path_segment(inside.c_str()), refused ? 0 : 1) << "byte " << c;
        EXPECT_EQ(is_safe_path_segment(at_end.c_str()), refused ? 0 : 1) << "byte " << c;
    }
}

}  // namespace decode_test
