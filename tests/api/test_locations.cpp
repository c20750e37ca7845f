// Feed URL validation, user feed URLs, slug discovery and the self-test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "failalloc.h"
#include "guard.h"
#include "talvo.h"

using namespace std::string_literals;

namespace {

// Defined ahead of the tables that use it: objects in one source file are initialised in the order
// they appear.
const std::string kBase = "https://media.cadencia.example/music";

// Takes over the pointer: the text is copied first, then freed. "<null>" marks a null result, so a
// refused call cannot pass for an empty text.
std::string take(char *p) {
    std::string s = p ? std::string(p) : std::string("<null>");
    talvo_free(p);
    return s;
}

// Leaves "invalid slug" on this thread, to see whether a later call keeps it.
void store_message() {
    // The base and user id are acceptable and the slug is empty, so the last of the three checks
    // fails and sets the message. The returned pointer is still handed to talvo_free.
    talvo_free(talvo_build_user_feed_url(kBase.c_str(), "u", ""));
    // Confirms the starting state, since a test that looks for a kept or cleared message proves
    // nothing if none was stored.
    ASSERT_STREQ(talvo_last_error(), "invalid slug");
}

// ---------------------------------------------------------------------------
// talvo_validate_feed_url

struct UrlCase {
    // A std::string, so that the length cases can be put together from repeated characters. It is
    // passed on through c_str(), so the text ends at its first NUL.
    std::string url;
    // 0 for an accepted URL, -1 for a refused one.
    int result;
};

void PrintTo(const UrlCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.url.size() > 80 ? c.url.substr(0, 40) + "..." : c.url) << " ("
        << c.url.size() << " bytes)";
}

// Carries no state; it only ties the tables below to the one test body.
class ValidateFeedUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ValidateFeedUrl, Table) {
    const UrlCase c = GetParam();
    EXPECT_EQ(talvo_validate_feed_url(c.url.c_str()), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Scheme, ValidateFeedUrl,
    ::testing::Values(UrlCase{"https://feeds.example.org/all/feed.xml", 0},
                      UrlCase{"http://feeds.example.org", 0}, UrlCase{"HTTPS://x/", 0},
                      UrlCase{"Http://x", 0}, UrlCase{"hTtPs://x/a", 0}, UrlCase{"http://x", 0},
                      UrlCase{"https://a", 0}, UrlCase{"ftp://files.example.net/feed.xml", -1},
                      UrlCase{"feeds.example.org/feed.xml", -1},
                      UrlCase{"https:/feeds.example.org", -1}, UrlCase{"http:/x", -1},
                      UrlCase{"https:x", -1}, UrlCase{"httpss://x", -1}, UrlCase{"htp://x", -1},
                      UrlCase{" https://x", -1}, UrlCase{"", -1}));

// The host is empty when '/', '?', '#' or the end of the text comes right after "://", and an
// empty host is refused. After one host byte the same characters are fine, and so are user info
// and a port.
INSTANTIATE_TEST_SUITE_P(HostStart, ValidateFeedUrl,
                         ::testing::Values(UrlCase{"https://", -1}, UrlCase{"http://", -1},
                                           UrlCase{"https:///feed.xml", -1},
                                           UrlCase{"http:///", -1}, UrlCase{"https://?q=1", -1},
                                           UrlCase{"http://?", -1}, UrlCase{"https://#frag", -1},
                                           UrlCase{"http://#", -1}, UrlCase{"https://x#frag", 0},
                                           UrlCase{"https://x?q=1", 0},
                                           UrlCase{"https://user:pw@host:8080/x", 0}));

// Space, control bytes and 0x7F are refused wherever they stand: host, path or query. Bytes from
// 0x80 up are accepted as they are, even where they do not form valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ValidateFeedUrl,
    ::testing::Values(UrlCase{"https://ex ample.org/", -1}, UrlCase{"https://x/a b", -1},
                      UrlCase{"https://x/?q=a b", -1}, UrlCase{"https://x/\t", -1},
                      UrlCase{"https://x/a\nb", -1}, UrlCase{"https://x/\r", -1},
                      UrlCase{"https://x/\x7F", -1}, UrlCase{"https://x/\x1F", -1},
                      UrlCase{"https://x/\x01", -1}, UrlCase{"https://x/ ", -1},
                      UrlCase{"https://x/caf\xE9", 0}, UrlCase{"https://\xE9\xFF/", 0},
                      UrlCase{"https://x/\x80\xBF\xC0\xFF", 0},
                      UrlCase{"https://x/!$&'()*+,;=~", 0}));

// At most 255 bytes may stand between "://" and the first '/' or the end. "h?" with 253 more bytes
// makes 255 and passes, with 254 it makes 256 and fails. What follows the '/' does not count, as
// the 2000-byte path shows.
INSTANTIATE_TEST_SUITE_P(
    HostLength, ValidateFeedUrl,
    ::testing::Values(UrlCase{"https://" + std::string(255, 'a'), 0},
                      UrlCase{"https://" + std::string(255, 'a') + "/feed.xml", 0},
                      UrlCase{"http://" + std::string(255, 'a') + "/", 0},
                      UrlCase{"https://" + std::string(256, 'a'), -1},
                      UrlCase{"https://" + std::string(256, 'a') + "/feed.xml", -1},
                      UrlCase{"http://" + std::string(256, 'a'), -1},
                      // a query before the first '/' counts towards the host
                      UrlCase{"https://h?" + std::string(253, 'q'), 0},
                      UrlCase{"https://h?" + std::string(254, 'q'), -1},
                      UrlCase{"https://h?" + std::string(253, 'q') + "/x", 0},
                      UrlCase{"https://h?" + std::string(254, 'q') + "/x", -1},
                      UrlCase{"https://h/" + std::string(2000, 'p'), 0}));

TEST(ValidateFeedUrlBytes, EveryByteInThePath) {
    // Starts at 1 because a NUL would end the text early. The counter is an int so that it can go
    // past 255 and end the loop.
    for (int c = 1; c <= 255; c++) {
        // The s suffix makes the left side a std::string, so the character is appended. With a
        // plain literal, + would move the pointer instead.
        const std::string url = "https://feeds.example.org/a"s + static_cast<char>(c) + "b";
        // Space is 0x20 and so belongs to the refused range. '/', '?' and '#' are accepted here
        // because the host has already ended.
        const int want = (c <= 0x20 || c == 0x7F) ? -1 : 0;
        EXPECT_EQ(talvo_validate_feed_url(url.c_str()), want) << "byte " << c;
    }
}

TEST(ValidateFeedUrlBytes, NullAndLastErrorUntouched) {
    // The stored message acts as a marker. The validator reports through its return value alone,
    // so null, refused and accepted URLs must all leave the marker in place.
    store_message();
    EXPECT_EQ(talvo_validate_feed_url(nullptr), -1);
    EXPECT_EQ(talvo_validate_feed_url("ftp://x/"), -1);
    EXPECT_EQ(talvo_validate_feed_url("https://x/"), 0);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");
    // The same text gives the same answer whatever came before.
    EXPECT_EQ(talvo_validate_feed_url("https://x/"), 0);
    EXPECT_EQ(talvo_validate_feed_url("ftp://x/"), -1);
}

// ---------------------------------------------------------------------------
// talvo_build_user_feed_url

struct BuildCase {
    // The three inputs are passed as NUL-terminated text; url is the exact result expected from
    // them.
    std::string base;
    std::string user;
    std::string slug;
    std::string url;
};

void PrintTo(const BuildCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.base) << " " << ::testing::PrintToString(c.user) << " "
        << ::testing::PrintToString(c.slug);
}

// Accepted input only. Refused input has its own fixture, whose cases can also hold null pointers.
class BuildUserFeedUrl : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildUserFeedUrl, Builds) {
    const BuildCase c = GetParam();
    // Leaves an error behind on purpose, so that the empty message at the end shows that success
    // clears it.
    store_message();
    char *r = talvo_build_user_feed_url(c.base.c_str(), c.user.c_str(), c.slug.c_str());
    // An ASSERT, because strlen below needs a valid pointer. The library's message is printed when
    // the build was refused.
    ASSERT_NE(r, nullptr) << talvo_last_error();
    // Has to come before take(), which frees r.
    EXPECT_EQ(strlen(r), c.url.size());
    EXPECT_EQ(take(r), c.url);
    EXPECT_STREQ(talvo_last_error(), "");
}

// Trailing slashes of the base are all removed before one is added, so "music", "music/" and
// "music///" give the same URL. The rest of the base is kept byte for byte, and a query or
// fragment in it simply gets the path appended. In names, "..." and "a.." are allowed, and so are
// bytes that are not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildUserFeedUrl,
    ::testing::Values(
        BuildCase{kBase, "user-123", "all", kBase + "/user-123/all/feed.xml"},
        BuildCase{kBase + "/", "user-123", "all", kBase + "/user-123/all/feed.xml"},
        BuildCase{kBase + "///", "user-123", "all", kBase + "/user-123/all/feed.xml"},
        BuildCase{"https://h", "u", "s", "https://h/u/s/feed.xml"},
        BuildCase{"https://h/", "u", "s", "https://h/u/s/feed.xml"},
        BuildCase{"HTTP://h//", "u", "s", "HTTP://h/u/s/feed.xml"},
        BuildCase{"https://h/x?token=1", "u", "s", "https://h/x?token=1/u/s/feed.xml"},
        BuildCase{"https://h/x#f", "u", "s", "https://h/x#f/u/s/feed.xml"},
        BuildCase{"https://h?q=1", "u", "s", "https://h?q=1/u/s/feed.xml"},
        BuildCase{"https://h", "...", "...", "https://h/.../.../feed.xml"},
        BuildCase{"https://h", ".a", "a..", "https://h/.a/a../feed.xml"},
        BuildCase{"https://h", "caf\xC3\xA9", "\xE9\xFF",
                  "https://h/caf\xC3\xA9/\xE9\xFF/feed.xml"},
        BuildCase{"https://h", "a:b@c", "x&y=z+~", "https://h/a:b@c/x&y=z+~/feed.xml"},
        BuildCase{"https://h/caf\xE9", "u", "s", "https://h/caf\xE9/u/s/feed.xml"}));

struct RefuseCase {
    // Plain pointers instead of std::string, because null is one of the inputs to be tried.
    const char *base;
    const char *user;
    const char *slug;
    // The whole message expected from talvo_last_error(), compared exactly.
    const char *msg;
};

void PrintTo(const RefuseCase &c, std::ostream *os) {
    // Null is shown as NULL without building a std::string from it, which would be undefined
    // behaviour.
    auto show = [](const char *s) {
        return s ? ::testing::PrintToString(std::string(s)) : std::string("NULL");
    };
    *os << show(c.base) << " " << show(c.user) << " " << show(c.slug);
}

// Separate from BuildUserFeedUrl because a refusal is judged by its message and a null result.
class BuildUserFeedUrlRefused : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(BuildUserFeedUrlRefused, FirstFailingCheckNamesTheMessage) {
    const RefuseCase c = GetParam();
    // A successful build empties the message, so whatever is read after the refused call was set
    // by that call and not by an earlier case.
    talvo_free(talvo_build_user_feed_url(kBase.c_str(), "u", "s"));  // clear
    ASSERT_STREQ(talvo_last_error(), "");
    char *r = talvo_build_user_feed_url(c.base, c.user, c.slug);
    EXPECT_EQ(r, nullptr);
    // Normally r is null here. Should the call wrongly succeed, the EXPECT above lets the test go
    // on and the URL is still freed.
    talvo_free(r);
    EXPECT_STREQ(talvo_last_error(), c.msg);
}

// The same address as kBase, but as a literal, because RefuseCase stores pointers and the text has
// to outlive the tables.
const char *kB = "https://media.cadencia.example/music";

// Any base that talvo_validate_feed_url refuses in the tables above is refused here too. The last
// rows break several arguments at once, and the message names the first bad one in argument order.
INSTANTIATE_TEST_SUITE_P(
    Base, BuildUserFeedUrlRefused,
    ::testing::Values(RefuseCase{nullptr, "u", "s", "invalid base_url"},
                      RefuseCase{"", "u", "s", "invalid base_url"},
                      RefuseCase{"ftp://x/", "u", "s", "invalid base_url"},
                      RefuseCase{"https://", "u", "s", "invalid base_url"},
                      RefuseCase{"https://x/a b", "u", "s", "invalid base_url"},
                      // the base is checked first, then the user id, then the slug
                      RefuseCase{"ftp://x/", "a/b", "s", "invalid base_url"},
                      RefuseCase{"ftp://x/", "u", "..", "invalid base_url"},
                      RefuseCase{nullptr, nullptr, nullptr, "invalid base_url"},
                      RefuseCase{kB, "a/b", "..", "invalid user_id"}));

// A user id has to stay a single path segment. "." and ".." are refused as whole names, '/', '\\',
// '?' and '#' anywhere, and '%' as well, so an escaped slash as in "a%2Fb" does not get through.
// Space, control bytes and 0x7F are refused too.
INSTANTIATE_TEST_SUITE_P(UserId, BuildUserFeedUrlRefused,
                         ::testing::Values(RefuseCase{kB, nullptr, "s", "invalid user_id"},
                                           RefuseCase{kB, "", "s", "invalid user_id"},
                                           RefuseCase{kB, ".", "s", "invalid user_id"},
                                           RefuseCase{kB, "..", "s", "invalid user_id"},
                                           RefuseCase{kB, "../etc", "all", "invalid user_id"},
                                           RefuseCase{kB, "a/b", "s", "invalid user_id"},
                                           RefuseCase{kB, "a%2Fb", "s", "invalid user_id"},
                                           RefuseCase{kB, "a b", "s", "invalid user_id"},
                                           RefuseCase{kB, "a?b", "s", "invalid user_id"},
                                           RefuseCase{kB, "a#b", "s", "invalid user_id"},
                                           RefuseCase{kB, "a\\b", "s", "invalid user_id"},
                                           RefuseCase{kB, "a\x7F", "s", "invalid user_id"},
                                           RefuseCase{kB, "\x01", "s", "invalid user_id"},
                                           RefuseCase{kB, "a\tb", "s", "invalid user_id"}));

// The slug follows the same rules as the user id. Base and user are good in each row, so only the
// slug can be the cause of the refusal.
INSTANTIATE_TEST_SUITE_P(
    Slug, BuildUserFeedUrlRefused,
    ::testing::Values(
        RefuseCase{kB, "u", nullptr, "invalid slug"}, RefuseCase{kB, "u", "", "invalid slug"},
        RefuseCase{kB, "u", ".", "invalid slug"}, RefuseCase{kB, "u", "..", "invalid slug"},
        RefuseCase{kB, "u", "../etc", "invalid slug"}, RefuseCase{kB, "u", "a/b", "invalid slug"},
        RefuseCase{kB, "u", "a%20b", "invalid slug"}, RefuseCase{kB, "u", "a b", "invalid slug"},
        RefuseCase{kB, "u", "?", "invalid slug"}, RefuseCase{kB, "u", "#", "invalid slug"},
        RefuseCase{kB, "u", "\\", "invalid slug"}, RefuseCase{kB, "u", "a\x7F", "invalid slug"},
        RefuseCase{kB, "u", "a\nb", "invalid slug"}));

TEST(BuildUserFeedUrlAlloc, OutOfMemoryIsReported) {
    talvo_last_error();  // the thread's buffer exists before failures are armed
    // Every allocation from the first one on fails until the reset.
    failalloc_fail_from(1);
    char *r = talvo_build_user_feed_url(kBase.c_str(), "user-123", "all");
    // Comes straight after the call, so that the checks below, which may allocate themselves, run
    // with memory available again.
    failalloc_reset();
    EXPECT_EQ(r, nullptr);
    talvo_free(r);
    EXPECT_STREQ(talvo_last_error(), "out of memory");

    // A refused argument still wins over memory: its check comes first.
    failalloc_fail_from(1);
    // With allocations still failing, ".." has to give "invalid slug" and not "out of memory": the
    // arguments are checked before any memory is requested.
    r = talvo_build_user_feed_url(kBase.c_str(), "user-123", "..");
    failalloc_reset();
    EXPECT_EQ(r, nullptr);
    talvo_free(r);
    EXPECT_STREQ(talvo_last_error(), "invalid slug");

    // Only the result is allocated: failing the first allocation is enough.
    failalloc_fail_nth(1);
    r = talvo_build_user_feed_url(kBase.c_str(), "user-123", "all");
    failalloc_reset();
    EXPECT_EQ(r, nullptr);
    talvo_free(r);
    EXPECT_STREQ(talvo_last_error(), "out of memory");

    // The failures leave nothing behind: the same call now builds the URL and clears the message.
    EXPECT_EQ(take(talvo_build_user_feed_url(kBase.c_str(), "user-123", "all")),
              kBase + "/user-123/all/feed.xml");
    EXPECT_STREQ(talvo_last_error(), "");
}

// ---------------------------------------------------------------------------
// talvo_discover_slugs_json

struct SlugCase {
    // Can hold NUL bytes, which one of the length cases needs. The test therefore passes the size
    // along with the bytes.
    std::string html;
    // The exact JSON text, so the order of the slugs is checked as well as their presence.
    std::string json;
};

// Only the first 100 bytes are printed, which keeps the many-slug case readable.
void PrintTo(const SlugCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.html.size() > 100 ? c.html.substr(0, 100) + "..." : c.html);
}

class DiscoverSlugs : public ::testing::TestWithParam<SlugCase> {};

TEST_P(DiscoverSlugs, Table) {
    const SlugCase c = GetParam();
    // A stored error, so that the empty message afterwards shows that the call clears it, also
    // when the list is empty.
    store_message();
    // Passed with its explicit length, from an exact-size block.
    std::vector<char> bytes(c.html.begin(), c.html.end());
    char *r = talvo_discover_slugs_json(bytes.data(), bytes.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(take(r), c.json);
    EXPECT_STREQ(talvo_last_error(), "");
}

// One well-formed link in the shape the scan looks for. The name goes in unescaped, so a case can
// place any byte in the slug.
std::string link(const std::string &name) { return "<a href=\"./" + name + "/\">x</a>\n"; }

// Holds the filter and the ordering in one small text: "video" is dropped and "all" moves ahead of
// "worship".
const std::string kSelftestListing =
    R"(<a href="./worship/">w</a><a href="./video/">v</a><a href="./all/">a</a>)";

// Twenty distinct slugs, then a repeat of "s3" and finally "all". The repeat is dropped, so "all"
// is found at index 20 and has to pass all the others on its way to the front.
std::string many_slugs() {
    std::string html;
    for (int i = 0; i < 20; i++) html += link("s" + std::to_string(i));
    html += link("s3") + link("all");
    return html;
}

// The list expected from many_slugs(): "all" first, then s0 to s19 in their old order, with "s3"
// once.
std::string many_slugs_json() {
    std::string j = "[\"all\"";
    for (int i = 0; i < 20; i++) j += ",\"s" + std::to_string(i) + "\"";
    return j + "]";
}

// The scan looks for href=, a quote, "./", a slug, '/' and the same quote again, with no spaces in
// between. Only the letters of href may vary in case. It does not parse HTML, so data-href and
// links inside comments count as well. An empty slug or a second path level does not match.
INSTANTIATE_TEST_SUITE_P(
    Pattern, DiscoverSlugs,
    ::testing::Values(SlugCase{kSelftestListing, "[\"all\",\"worship\"]"}, SlugCase{"", "[]"},
                      SlugCase{"<html>no links here</html>", "[]"},
                      SlugCase{"HREF=\"./Music/\"", "[\"Music\"]"},
                      SlugCase{"hReF='./Mixed/'", "[\"Mixed\"]"},
                      SlugCase{"href='./a/'", "[\"a\"]"}, SlugCase{"data-href=\"./x/\"", "[\"x\"]"},
                      SlugCase{R"(<!-- href="./c/" -->)", "[\"c\"]"},
                      SlugCase{"href = \"./x/\"", "[]"}, SlugCase{"href= \"./x/\"", "[]"},
                      SlugCase{"href=\"x/\" href=\"/x/\"", "[]"},
                      SlugCase{"href=./x/ href=\"../x/\"", "[]"}, SlugCase{"href=\"./a\"", "[]"},
                      SlugCase{"href=\"./a/'", "[]"}, SlugCase{"href='./a/\"", "[]"},
                      SlugCase{"href=\".//\"", "[]"}, SlugCase{"href=\"./a/b/\"", "[]"}));

// After a matched pattern the scan goes on just after the slug's end, never
// inside it: a pattern written within the slug's bytes is not seen, one
// starting right after the first slash is.
INSTANTIATE_TEST_SUITE_P(Jump, DiscoverSlugs,
                         ::testing::Values(SlugCase{"href='./href=\"./q/\"'", "[]"},
                                           SlugCase{"href=\"./href=\"./z/\"", "[]"},
                                           SlugCase{"href=\"./a/href=\"./b/\"", "[\"b\"]"},
                                           SlugCase{"href=\"./a/b/\" href=\"./c/\"", "[\"c\"]"},
                                           SlugCase{"href=\"./a/\"href=\"./b/\"",
                                                    "[\"a\",\"b\"]"}));

// Length limits: nothing is scanned below 11 bytes, and an explicit length
// that cuts a link loses it.
INSTANTIATE_TEST_SUITE_P(
    Length, DiscoverSlugs,
    ::testing::Values(SlugCase{"href=\"./a/\"", "[\"a\"]"}, SlugCase{"href=\"./a/", "[]"},
                      SlugCase{" href=\"./a/", "[]"}, SlugCase{"href=\"./abc/", "[]"},
                      SlugCase{"href=\"./a/\"\0href=\"./b/\""s, "[\"a\",\"b\"]"}));

// Names with a space, '%', '?', '#', '\\' or a tab are dropped, as are "." and "..". "video" is
// dropped in any case, but only as the whole name. Repeats are compared with case, so "Worship"
// and "worship" both stay, and the first appearance sets the order. A double quote inside a
// single-quoted link is kept and escaped in the JSON.
INSTANTIATE_TEST_SUITE_P(
    Filter, DiscoverSlugs,
    ::testing::Values(SlugCase{link("..") + link(".") + link("a b") + link("a%20b"), "[]"},
                      SlugCase{link("a?b") + link("a#b") + link("a\\b") + link("a\tb"), "[]"},
                      SlugCase{link("..."), "[\"...\"]"},
                      SlugCase{link("Video") + link("VIDEO") + link("video"), "[]"},
                      SlugCase{link("videos") + link("myvideo"), "[\"videos\",\"myvideo\"]"},
                      SlugCase{link("a") + link("worship") + link("b") + link("worship"),
                               "[\"a\",\"worship\",\"b\"]"},
                      SlugCase{link("Worship") + link("worship"), "[\"Worship\",\"worship\"]"},
                      SlugCase{"href='./a\"b/'", "[\"a\\\"b\"]"},
                      SlugCase{link("caf\xC3\xA9"), "[\"caf\xC3\xA9\"]"},
                      SlugCase{link("a&b") + link("x<y>"), "[\"a&b\",\"x<y>\"]"}));

// "all" in any case, at index 1 or later, moves to the front; the slug at
// index 0 is never looked at.
INSTANTIATE_TEST_SUITE_P(
    AllFirst, DiscoverSlugs,
    ::testing::Values(SlugCase{link("a") + link("b") + link("All"), "[\"All\",\"a\",\"b\"]"},
                      SlugCase{link("all"), "[\"all\"]"},
                      SlugCase{link("all") + link("x"), "[\"all\",\"x\"]"},
                      SlugCase{link("all") + link("x") + link("ALL"), "[\"ALL\",\"all\",\"x\"]"},
                      SlugCase{link("x") + link("All") + link("all"), "[\"All\",\"x\",\"all\"]"},
                      SlugCase{link("x") + link("y") + link("z") + link("aLL") + link("w"),
                               "[\"aLL\",\"x\",\"y\",\"z\",\"w\"]"},
                      SlugCase{link("x") + link("alls"), "[\"x\",\"alls\"]"},
                      SlugCase{many_slugs(), many_slugs_json()}));

// A slug that is not valid UTF-8 is left out; the others remain.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, DiscoverSlugs,
    ::testing::Values(SlugCase{link("a") + link("caf\xE9") + link("b"), "[\"a\",\"b\"]"},
                      SlugCase{link("\xFF") + link("ok") + link("\xE2\x82"), "[\"ok\"]"},
                      SlugCase{link("\xC0\xAF") + link("all") + link("x"), "[\"all\",\"x\"]"},
                      SlugCase{link("x") + link("\x80") + link("all"), "[\"all\",\"x\"]"}));

TEST(DiscoverSlugsArgs, NullHtml) {
    // Null with length 0 counts as empty input and succeeds, so it also has to clear this message.
    store_message();
    char *r = talvo_discover_slugs_json(nullptr, 0);
    EXPECT_EQ(take(r), "[]");
    EXPECT_STREQ(talvo_last_error(), "");

    // Null with a length is a caller's mistake: the result is null, not "[]", and the message says
    // why.
    r = talvo_discover_slugs_json(nullptr, 5);
    EXPECT_EQ(r, nullptr);
    talvo_free(r);
    EXPECT_STREQ(talvo_last_error(), "null html");
}

TEST(DiscoverSlugsArgs, ZeroLengthMeansNulTerminated) {
    // The NUL in the middle divides the text: the two calls below get the same bytes and differ
    // only in where they stop.
    const std::string html = kSelftestListing + '\0' + link("after");
    EXPECT_EQ(take(talvo_discover_slugs_json(html.c_str(), 0)), "[\"all\",\"worship\"]");
    // With an explicit length the NUL is an ordinary byte, so the link behind it is found too.
    EXPECT_EQ(take(talvo_discover_slugs_json(html.data(), html.size())),
              "[\"all\",\"worship\",\"after\"]");
}

TEST(DiscoverSlugsArgs, ExplicitLengthIsNeverExceeded) {
    const std::string cut = "<a href=\"./keep/\">k</a><a href=\"./lost/";
    // No NUL is copied, so the byte after "lost/" is inaccessible. Looking there for the closing
    // quote would fault.
    GuardedBytes g = guard_place(cut.data(), cut.size());
    EXPECT_EQ(take(talvo_discover_slugs_json(g.data, g.len)), "[\"keep\"]");
    guard_release(g);

    // A length that stops before a link's closing quote loses that link.
    const std::string full = "href=\"./abc/\" href=\"./def/\"";
    // The first link takes 13 bytes: 6 for href and its quote, 2 for "./", 3 for "abc", then the
    // slash and the closing quote. Length 12 lacks the quote and 13 just fits.
    EXPECT_EQ(take(talvo_discover_slugs_json(full.data(), 12)), "[]");
    EXPECT_EQ(take(talvo_discover_slugs_json(full.data(), 13)), "[\"abc\"]");
    // One byte short of the full 27, so the second link loses its closing quote and only the first
    // remains.
    EXPECT_EQ(take(talvo_discover_slugs_json(full.data(), full.size() - 1)), "[\"abc\"]");
    // Ten bytes are below the 11 that the shortest possible link needs, as in href="./a/".
    EXPECT_EQ(take(talvo_discover_slugs_json(full.data(), 10)), "[]");
}

TEST(DiscoverSlugsAlloc, ExhaustedMemoryGivesNullAndClearsLastError) {
    // Unlike the URL builder, this call reports exhausted memory with a null result and an empty
    // message. The stored error shows that the message is really cleared and not just unset.
    store_message();
    // Built before the failures are armed, because putting the strings together allocates as well.
    const std::string html = link("a") + link("b");
    failalloc_fail_from(1);
    char *r = talvo_discover_slugs_json(html.data(), html.size());
    failalloc_reset();
    EXPECT_EQ(r, nullptr);
    talvo_free(r);
    EXPECT_STREQ(talvo_last_error(), "");
}

// ---------------------------------------------------------------------------
// talvo_selftest

TEST(Selftest, PassesRepeatedlyAndLeavesLastErrorEmpty) {
    // The self-test has to clear an earlier error of this thread and leave none of its own.
    store_message();
    // Repeated calls show that one run leaves nothing behind that would make the next one fail.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(talvo_selftest(), 0) << "call " << i;
        EXPECT_STREQ(talvo_last_error(), "");
    }
}

}  // namespace
