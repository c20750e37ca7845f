// Guard pages for every function that reads caller memory.
//
// Inputs are copied into read-only pages with an inaccessible page right
// after them: a read past the given length (or past the terminating NUL), or
// a write into the input, faults at once. Each guarded call is also compared
// with the same call on an ordinary heap copy, so that bytes beyond the end
// cannot influence the result either.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "guard.h"
#include "props_document.h"
#include "props_feed_ex.h"
#include "talvo.h"

namespace {

using talvo_props::FeedDoc;

// Takes over a string the library returned: copies it, then hands it back through talvo_free, so
// no caller here has to free a result. A null result becomes the text "<null>", which lets a
// refused call be compared like any other.
std::string take(char *s) {
    std::string r = s ? s : "<null>";
    talvo_free(s);
    return r;
}

// A file that can't be opened reads as an empty string, not as an error. The ASSERT_FALSE on the
// sample in EveryPrefixWithItsExactLength turns that into a failure.
std::string corpus_file(const char *name) {
    std::ifstream in(std::string(TALVO_CORPUS_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Feed samples whose every prefix is parsed with its exact length: cuts fall
// inside tags, quoted values, comments, CDATA sections, references,
// declarations and multi-byte characters.
std::vector<std::string> feed_samples() {
    // The first sample declares ISO-8859-1 and holds the single byte E9. The second declares
    // nothing and holds UTF-8 characters of two, three and four bytes, plus a lone E9 inside a URL
    // that is not valid UTF-8. The third is a real feed.
    std::vector<std::string> v = {
        R"(<?xml version="1.0" encoding="ISO-8859-1"?><!DOCTYPE rss [<!ENTITY x "y">]>)"
        "<rss><!-- c --><channel><title><![CDATA[A &amp; <b>]]> &#x20AC;&#128512;</title>"
        "<itunes:image href='https://feeds.example.org/ch.jpg'/>"
        "<item><title>Caf\xE9 T<!---->1</title><enclosure url=\" /a/b?x=1&amp;y=2 \" length=\"77\"/>"
        "<pubDate>Mon, 15 Jan 2024 10:30:00 +0100</pubDate><itunes:duration>1:16:26</itunes:duration>"
        "<author>&#65;&#x42;</author></item><ITEM><Title>__a__b__</Title><ENCLOSURE URL='x/y.mp3'/>"
        "<PUBDATE>2024-01-15T10:30:00+02:00</PUBDATE></ITEM></channel></rss>",
        "<rss><channel><title>Test &amp; Mix</title><item><title>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 x</title>"
        "<enclosure async url=\"https://h/\xE9.mp3\" title=\"a>b\"/><itunes:author>A</itunes:author></item>"
        R"(<item><enclosure url="https://h/b.mp3"/></item><?pi x?><![cdata[x]]></channel></rss>)",
        corpus_file("rss-parser__heraldsun.rss"),
    };
    return v;
}

// Must stay an array: sizeof then counts the terminating NUL, so guard_place(kFeedUrl, sizeof
// kFeedUrl) makes the NUL the last readable byte. With a pointer, sizeof would give the pointer's
// own size.
const char kFeedUrl[] = "https://feeds.example.org/all/feed.xml";

// The prefixes start at one byte because a length of 0 tells the parser to read up to a NUL, and
// these guarded copies carry none. Here the length alone can stop the parser before the
// inaccessible page.
TEST(GuardParseFeed, EveryPrefixWithItsExactLength) {
    // One guarded copy of the URL serves every call of the test, while the feed bytes get fresh
    // pages for each prefix.
    GuardedBytes url = guard_place(kFeedUrl, sizeof kFeedUrl);
    ASSERT_NE(url.data, nullptr);
    for (const std::string &sample : feed_samples()) {
        ASSERT_FALSE(sample.empty());
        for (size_t k = 1; k <= sample.size(); k++) {
            GuardedBytes g = guard_place(sample.data(), k);
            ASSERT_NE(g.data, nullptr);
            std::string got = take(talvo_parse_feed_json(g.data, k, url.data));
            guard_release(g);
            // Unlike the guarded copy, this one has a readable NUL after its k bytes. If the
            // parser looked at the byte past the length, that difference could show up in the
            // result even without a fault.
            std::string heap(sample, 0, k);
            std::string want = take(talvo_parse_feed_json(heap.data(), k, kFeedUrl));
            ASSERT_EQ(got, want) << "prefix of " << k << " bytes";
            FeedDoc fd;
            // Agreement alone would also pass if both runs were wrong in the same way, so the
            // document is checked by itself as well. The checker returns an empty string when it
            // finds nothing to report, otherwise a message.
            ASSERT_EQ(talvo_props::read_feed_doc(got.c_str(), true, &fd), "")
                << "prefix of " << k << " bytes";
        }
    }
    guard_release(url);
}

// Here the length is 0, so only the NUL can end the text, and k may start at 0, which is a page
// holding nothing but the NUL. The null feed URL is covered in the same pass.
TEST(GuardParseFeed, EveryPrefixNulTerminatedWithTheNulLast) {
    for (const std::string &sample : feed_samples()) {
        for (size_t k = 0; k <= sample.size(); k++) {
            std::string heap(sample, 0, k);
            // The k + 1 bytes take in the NUL that c_str() guarantees after the text. Placing only
            // k bytes would leave no NUL to stop at, and even a correct parser would run into the
            // inaccessible page.
            GuardedBytes g = guard_place(heap.c_str(), k + 1);
            ASSERT_NE(g.data, nullptr);
            std::string got = take(talvo_parse_feed_json(g.data, 0, nullptr));
            guard_release(g);
            ASSERT_EQ(got, take(talvo_parse_feed_json(heap.c_str(), 0, nullptr)))
                << "prefix of " << k << " bytes";
        }
    }
}

// The feed URL is read up to its NUL only, also when it is cut anywhere.
TEST(GuardParseFeed, FeedUrlPrefixesWithTheNulLast) {
    const std::string feed =
        R"(<rss><channel><item><enclosure url="a.mp3"/></item></channel></rss>)";
    // The last byte, E9, is the lead byte of a three-byte UTF-8 sequence. Code that trusted it and
    // skipped or fetched the two bytes that should follow would step over the NUL, and the
    // full-length case would fault.
    const std::string url = "https://feeds.example.org/music/u/worship/feed.xml\xE9";
    for (size_t k = 0; k <= url.size(); k++) {
        std::string heap(url, 0, k);
        GuardedBytes g = guard_place(heap.c_str(), k + 1);
        ASSERT_NE(g.data, nullptr);
        std::string got = take(talvo_parse_feed_json(feed.data(), feed.size(), g.data));
        guard_release(g);
        ASSERT_EQ(got, take(talvo_parse_feed_json(feed.data(), feed.size(), heap.c_str()))) << k;
    }
}

// The extended parse, each set of flags, on every prefix of a feed with all
// its elements: guarded and heap copies agree and every document is whole.
TEST(GuardParseFeed, ExtendedEveryPrefixWithItsExactLengthForEachFlag) {
    // The encoding declaration comes first, so the shortest prefixes cut the declaration itself,
    // and the later ones are read under windows-1252, where the byte E9 in the author is one
    // character.
    const std::string sample =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><title>T</title>"
        "<itunes:author>A\xE9</itunes:author><link>https://c.example/</link>"
        "<itunes:new-feed-url>https://n.example/f</itunes:new-feed-url>"
        "<atom:link rel='next' href=\"https://p.example/2\"/><podcast:guid>pg</podcast:guid>"
        "<itunes:explicit>clean</itunes:explicit><description>D &amp; d</description>"
        "<item><guid>g&#49;</guid><link>https://l.example/1</link><itunes:season>02</itunes:season>"
        "<podcast:episode>3</podcast:episode><itunes:episodeType>Trailer</itunes:episodeType>"
        "<itunes:explicit>yes</itunes:explicit><podcast:chapters url=\"c.json\"/>"
        "<podcast:transcript url=\"t.vtt\" type=\"text/vtt\"/><podcast:transcript url='t.srt'/>"
        "<content:encoded><![CDATA[<p>x</p>]]></content:encoded>"
        "<enclosure url=\"https://m.example/a.mp3\" type=\"audio/mpeg\" length=\"9\"/></item>"
        "</channel></rss>";
    GuardedBytes url = guard_place(kFeedUrl, sizeof kFeedUrl);
    ASSERT_NE(url.data, nullptr);
    // The values 1, 2 and 3 are TALVO_FEED_EXTENDED, TALVO_FEED_TEXTS and both together. Sets with
    // the music flag have their own test below.
    for (unsigned flags = 1; flags <= 3; flags++) {
        for (size_t k = 1; k <= sample.size(); k++) {
            GuardedBytes g = guard_place(sample.data(), k);
            ASSERT_NE(g.data, nullptr);
            std::string got = take(talvo_parse_feed_json_ex(g.data, k, url.data, flags));
            guard_release(g);
            std::string heap(sample, 0, k);
            ASSERT_EQ(got, take(talvo_parse_feed_json_ex(heap.data(), k, kFeedUrl, flags)))
                << "flags " << flags << ", prefix of " << k << " bytes";
            // The flags go to the checker too, because the members a document should hold depend
            // on them.
            ASSERT_EQ(talvo_props::check_ext_members(got.c_str(), flags, true), "")
                << "flags " << flags << ", prefix of " << k << " bytes";
        }
    }
    guard_release(url);
}

// The music parse, each set of flags with TALVO_FEED_MUSIC, on every prefix
// of a feed with its elements: cuts fall inside the attributes the members
// read (numbers with units, dates, srcset descriptors), inside a value block
// and its time split, a live item and an alternate enclosure's sources.
TEST(GuardParseFeed, MusicEveryPrefixWithItsExactLengthForEachFlag) {
    const std::string sample =
        "<rss><channel><title>T</title><podcast:medium>musicL</podcast:medium>"
        "<itunes:block>YES</itunes:block><podcast:remoteItem feedGuid='g1' itemGuid=\"i&#49;\" "
        "feedUrl=\"https://r.example/f\" medium=\"music\"/><podcast:podroll><podcast:remoteItem "
        "feedGuid=\"p\"/></podcast:podroll><podcast:value type=\"lightning\" method=\"keysend\" "
        "suggested=\"0.5\"><podcast:valueRecipient name=\"B&amp;\" type=\"node\" address=\"a\" "
        "split=\"90\" fee=\"true\" customKey=\"k\" customValue=\"v\"/><podcast:valueTimeSplit "
        "startTime=\"60s\" duration=\"237.5\" remotePercentage=\"95\"><podcast:remoteItem "
        "feedGuid=\"t\"/></podcast:valueTimeSplit></podcast:value><podcast:person role=\"Guitar\" "
        "group=\"Music\" img=\"https://p/a.jpg\">Ann</podcast:person><podcast:images "
        "srcset=\"https://i/1.jpg 1500w, https://i/2.jpg 600w,https://i/3.jpg\"/><podcast:funding "
        "url=\"https://f/\">Fund</podcast:funding><podcast:liveItem status=\"LIVE\" "
        "start=\"2027-01-02T20:00:00.000-06:00\" end=\"2027-01-02T22:00:00-0600\"><title>L</title>"
        "<guid>l</guid><enclosure url=\"https://l/s.m3u8\" type=\"application/x-mpegURL\"/>"
        "<itunes:image href=\"https://l/a.png\"/></podcast:liveItem><item><title>S</title>"
        "<enclosure url=\"https://m.example/a.mp3\" type=\"audio/mpeg\" length=\"9\"/>"
        "<podcast:value type=\"lightning\"><podcast:valueRecipient name=\"G\" split=\"1\"/>"
        "</podcast:value><podcast:alternateEnclosure type=\"audio/opus\" length=\"32400\" "
        "bitrate=\"128 kbps\" height=\"1080\" lang=\"en\" default=\"yes\"><podcast:source "
        "uri=\"https://s/1.opus\"/><podcast:source url='https://s/2.opus'/></podcast:alternateEnclosure>"
        "<podcast:person href=\"https://h/\">Cy</podcast:person><podcast:images srcset=\"https://i/t.jpg 300w\"/>"
        "<podcast:soundbite startTime=\"73.0\" duration=\"60\">Chorus</podcast:soundbite>"
        "<podcast:transcript url=\"t.vtt\" type=\"text/vtt\" language=\"en\" rel=\"captions\"/>"
        "<itunes:block>no</itunes:block></item></channel></rss>";
    GuardedBytes url = guard_place(kFeedUrl, sizeof kFeedUrl);
    ASSERT_NE(url.data, nullptr);
    for (unsigned flags = 0; flags <= 15; flags++) {
        // Of the sixteen combinations of four flag bits, this keeps those with the music bit,
        // which is 4: the sets 4 to 7 and 12 to 15.
        if (!(flags & TALVO_FEED_MUSIC)) continue;
        for (size_t k = 1; k <= sample.size(); k++) {
            GuardedBytes g = guard_place(sample.data(), k);
            ASSERT_NE(g.data, nullptr);
            std::string got = take(talvo_parse_feed_json_ex(g.data, k, url.data, flags));
            guard_release(g);
            std::string heap(sample, 0, k);
            ASSERT_EQ(got, take(talvo_parse_feed_json_ex(heap.data(), k, kFeedUrl, flags)))
                << "flags " << flags << ", prefix of " << k << " bytes";
            // The report (the last member) is judged by the report's own tests.
            if (flags & TALVO_FEED_REPORT) {
                // The pattern can't match inside a feed's text, since a quote within a JSON string
                // is written with a backslash before it. The first match is therefore a real
                // member.
                const size_t report = got.find(",\"report\":{");
                ASSERT_NE(report, std::string::npos) << got;
                // Cuts from the comma to the end and closes the root object again, so
                // {"a":1,"report":{"b":2}} becomes {"a":1}. This works only while the report is
                // the last member. The guarded and heap documents were compared above, before the
                // cut, so the report is still covered by that comparison.
                got.replace(report, std::string::npos, "}");
            }
            ASSERT_EQ(talvo_props::check_ext_members(got.c_str(), flags, true), "")
                << "flags " << flags << ", prefix of " << k << " bytes";
        }
    }
    guard_release(url);
}

// The second sample mixes upper-case attributes, both kinds of quote, a pair that doesn't match, a
// missing final slash, a parent path, a space, data-href, valid and broken UTF-8, and a last value
// that is never closed.
std::vector<std::string> listing_samples() {
    return {
        R"(<a href="./worship/">w</a><a href="./video/">v</a><a href="./all/">a</a>)",
        "HREF=\"./Music/\" href='./a/b/' href=\"./a\" href=\"./a/' href=\"./../\" href=\"./a b/\" href=\"./Video/\" href='./videos/' data-href=\"./x/\" href=\"./caf\xC3\xA9/\" href=\"./\xE9/\" href=\"./",
    };
}

// One expected result serves both ways of passing the text, as the samples hold no NUL: the exact
// length and the NUL-terminated form must give the same list. The empty prefix is left to
// EmptyTextsAreOnlyTheirNul, because a length of 0 would select the NUL-terminated form.
TEST(GuardDiscoverSlugs, EveryPrefixWithItsExactLengthAndNulTerminated) {
    for (const std::string &sample : listing_samples()) {
        for (size_t k = 1; k <= sample.size(); k++) {
            std::string heap(sample, 0, k);
            std::string want = take(talvo_discover_slugs_json(heap.data(), k));
            GuardedBytes g = guard_place(sample.data(), k);
            ASSERT_NE(g.data, nullptr);
            std::string got = take(talvo_discover_slugs_json(g.data, k));
            guard_release(g);
            ASSERT_EQ(got, want) << "prefix of " << k << " bytes";
            std::vector<std::string> slugs;
            ASSERT_EQ(talvo_props::check_slug_list(got.c_str(), &slugs), "") << k;

            // A second placement is needed because the first has no NUL, so it can't be passed
            // with a length of 0.
            GuardedBytes z = guard_place(heap.c_str(), k + 1);
            ASSERT_NE(z.data, nullptr);
            got = take(talvo_discover_slugs_json(z.data, 0));
            guard_release(z);
            ASSERT_EQ(got, want) << "NUL-terminated prefix of " << k << " bytes";
        }
    }
}

// Every prefix of each sample, NUL-terminated with the NUL as the last
// readable byte, through one string-reading function; `call` renders the
// result as text so guarded and heap runs can be compared.
template <class F>
void every_prefix(const std::vector<std::string> &samples, F call) {
    // The ASSERTs return from this function only, so after a failure the calling test goes on with
    // its next every_prefix call.
    for (const std::string &sample : samples) {
        for (size_t k = 0; k <= sample.size(); k++) {
            std::string heap(sample, 0, k);
            GuardedBytes g = guard_place(heap.c_str(), k + 1);
            ASSERT_NE(g.data, nullptr);
            // The callback must return text that owns its bytes. The pages are released on the
            // next line, and a result still pointing into them would be read after they are gone.
            std::string got = call(g.data);
            guard_release(g);
            ASSERT_EQ(got, call(heap.c_str()))
                << "prefix \"" << talvo_props::printable(heap) << "\"";
        }
    }
}

TEST(GuardStrings, DurationsWithTheNulLast) {
    // Several samples use forms that strtod accepts: hexadecimal, exponents and "inf". Cutting
    // them leaves tails such as "0x" or "e-" right before the NUL, where a number parser is most
    // likely to look ahead. Comparing the values as text also lets a NaN match itself.
    every_prefix({"1:16:26", " 3 : 44 ", "0x1p4:1e2", "1:2:3:4", "inf", "12345678901234567890e-3"},
                 [](const char *s) { return talvo_props::dbl(talvo_parse_duration(s)); });
}

TEST(GuardStrings, DatesWithTheNulLast) {
    // Cuts leave half a month name, a sign without digits, or an offset such as "+02:" right
    // before the NUL, so a parser that expects a fixed number of characters would fault.
    every_prefix(
        {"Wednesday, 17 January 2024 08:00:00 +0000", "Mon, 15 Jan 2024 10:30 PDT",
         " 2024-01-15T10:30:00.5+02:00", "2024-01-15T10:30:00-0130", "15 Jan 2024 10:30:00 +05:30"},
        [](const char *s) { return std::to_string(talvo_parse_rfc2822_date(s)); });
}

TEST(GuardStrings, TitlesWithTheNulLast) {
    // Cuts inside the brackets leave an opening bracket with no closing one before the NUL, and
    // the trailing blanks make the text end while white space is being skipped.
    every_prefix(
        {"O_Holy_Night [4hjgkvuKES8]", "  Hello \t\r\n World__ ", "Track_01_[x-y_z123456]  "},
        [](const char *s) { return take(talvo_clean_title(s)); });
}

TEST(GuardStrings, FeedUrlsWithTheNulLast) {
    // Short cuts such as "https:" and "https:/" end in the middle of the scheme separator, where a
    // check for the whole "://" must stop at the NUL.
    every_prefix(
        {"https://media.cadencia.example/music/u/all/feed.xml", "HTTP://h?q#f", "ftp://x/"},
        [](const char *s) { return std::to_string(talvo_validate_feed_url(s)); });
}

TEST(GuardStrings, UserFeedUrlPartsWithTheNulLast) {
    const char *base = "https://media.cadencia.example/music//";
    // The last error is added so that two refused calls match only if they were refused for the
    // same reason; "<null>" alone would hide a difference.
    auto render = [](char *r) { return take(r) + "|" + talvo_last_error(); };
    // Only one of the three arguments is guarded at a time, so a fault points to the argument
    // being read. The double slash at the end of the base makes cuts with no, one and two trailing
    // slashes.
    every_prefix({base}, [&](const char *s) {
        return render(talvo_build_user_feed_url(s, "user-123", "all"));
    });
    // Whether "../etc", or "a%2Fb" below, is accepted is not decided here: the test only asks that
    // the guarded and heap calls agree, in result and in error text.
    every_prefix({"user-123", "../etc"},
                 [&](const char *s) { return render(talvo_build_user_feed_url(base, s, "all")); });
    every_prefix({"worship", "a%2Fb"},
                 [&](const char *s) { return render(talvo_build_user_feed_url(base, "u", s)); });
}

// An empty input placed right at the inaccessible page: with length 0 and a
// non-null pointer the text is the empty string, and nothing else is read.
TEST(GuardStrings, EmptyTextsAreOnlyTheirNul) {
    // The single byte placed is the NUL itself, so reading even one byte further faults. The same
    // pointer is used for every argument below.
    GuardedBytes g = guard_place("", 1);
    ASSERT_NE(g.data, nullptr);
    FeedDoc fd;
    std::string doc = take(talvo_parse_feed_json(g.data, 0, g.data));
    EXPECT_EQ(talvo_props::read_feed_doc(doc.c_str(), true, &fd), "");
    EXPECT_EQ(fd.track_objects, 0u);
    EXPECT_EQ(take(talvo_discover_slugs_json(g.data, 0)), "[]");
    // These lines pin the actual answer to an empty text. The prefix tests above reach the empty
    // text too, but they only require that both copies give the same answer, whatever it is.
    EXPECT_EQ(talvo_parse_duration(g.data), 0.0);
    EXPECT_EQ(talvo_parse_rfc2822_date(g.data), 0);
    EXPECT_EQ(take(talvo_clean_title(g.data)), "");
    EXPECT_EQ(talvo_validate_feed_url(g.data), -1);
    EXPECT_EQ(take(talvo_build_user_feed_url(g.data, g.data, g.data)), "<null>");
    guard_release(g);
}

}  // namespace
