// The channel and item rules of talvo_parse_feed_json: which element sets
// which field, which occurrence wins (first non-empty, last non-empty, last),
// when an item becomes a track, duplicates, artwork at commit time, and the
// matching of element names.
//
// Each case is a small feed and the whole expected document, written by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

// This string and the timestamp below are one pair, so change them together. Tests that expect a
// parsed date compare against the number, and two tests put the string where it must leave the
// date at 0.
const char kDate[] = "Mon, 15 Jan 2024 10:30:00 +0000";
// Midnight UTC on 15 January 2024 is 1705276800. Adding 10 h 30 min, which is 37800 seconds, gives
// 1705314600, and the +0000 offset shifts nothing.
const long long kDateTs = 1705314600;

// The name is settled by position in the document, not by nesting: a title inside an image element
// counts as much as one directly under the channel, so whichever comes first with text wins. Being
// inside an item or outside an open channel rules a title out. With no usable title the document
// is named "Playlist".
TEST(FeedCapture, ChannelTitleIsTheFirstNonEmptyOne) {
    // Rows give a label, the feed and the expected document. The bracketed eleven-character tag
    // and the underscore in My_Show survive here, while the same kind of text is removed from
    // track titles in the next test, so cleaning must stay out of the channel title path.
    RunAll({
        {"empty title does not count",
         "<channel><title></title><title>First</title><title>Second</title></channel>", Named("First")},
        {"an image title before the channel title wins",
         "<channel><image><title>Img</title></image><title>Chan</title></channel>", Named("Img")},
        {"an image title after it does not",
         "<channel><title>Chan</title><image><title>Img</title></image></channel>", Named("Chan")},
        {"decoded and trimmed, not cleaned",
         "<channel><title>  My_Show &amp; Co [AbCdEfGhIjK] </title></channel>", Named("My_Show & Co [AbCdEfGhIjK]")},
        {"item titles never name the channel", "<channel><item><title>I</title></item></channel>",
         Named("Playlist")},
        {"a channel title after the items still names it",
         R"(<channel><item><title>I</title><enclosure url="a.mp3"/></item><title>C</title></channel>)",
         Doc("C", "", nullptr, "0.0", {Bare("I", "a.mp3")})},
        {"no title after the channel closed", "<channel></channel><title>X</title>",
         Named("Playlist")},
        {"no title outside any channel", "<title>X</title>", Named("Playlist")},
    });
}

// Unlike the channel title, an empty later title replaces an earlier one. "One" followed by an
// empty title therefore ends as no title, and the name is taken from the last part of the
// enclosure URL: Song_Name.m4a becomes "Song Name".
TEST(FeedCapture, ItemTitleIsTheLastOneEvenWhenEmpty) {
    // The choice of the file name is made on the title before cleaning. "___" is not empty, so it
    // is kept and cleans to "", and the track is not called "a". The bracket rows pair
    // [4hjgkvuKES8] with [Rebroadcast] and [Documentary]: each is eleven characters long, so
    // length alone cannot decide what is removed. In the nested rows a tag discards the text
    // collected before it: A, then B, then C leaves "C", and with no C there is nothing left.
    RunAll({
        {"last title wins",
         R"(<item><title>One</title><title>Two</title><enclosure url="a.mp3"/></item>)",                         Doc({Bare("Two", "a.mp3")})                                                       },
        {"an empty last title falls back to the file name",
         R"(<item><title>One</title><title></title><enclosure url="http://h.example/p/Song_Name.m4a"/></item>)",
         Doc({Bare("Song Name", "http://h.example/p/Song_Name.m4a")})                                                                                                                              },
        {"a URL ending in / gives Track",
         R"(<item><enclosure url="http://h.example/dir/"/></item>)",                                             Doc({Bare("Track", "http://h.example/dir/")})                                     },
        {"the title is cleaned",
         R"(<item><title> O_Holy_Night [4hjgkvuKES8] </title><enclosure url="o.m4a"/></item>)",                  Doc({Bare("O Holy Night", "o.m4a")})                                              },
        {"the file-name fallback is cleaned too",
         R"(<item><enclosure url="http://h.example/O_Holy_Night_[4hjgkvuKES8].m4a"/></item>)",                   Doc({Bare("O Holy Night", "http://h.example/O_Holy_Night_[4hjgkvuKES8].m4a")})    },
        {"an eleven-letter word in brackets stays in the title",
         R"(<item><title>The Trinity [Rebroadcast]</title><enclosure url="t.m4a"/></item>)",                     Doc({Bare("The Trinity [Rebroadcast]", "t.m4a")})                                 },
        {"and in a title taken from the file name",
         R"(<item><enclosure url="http://h.example/Lecture_[Documentary].m4a"/></item>)",                        Doc({Bare("Lecture [Documentary]", "http://h.example/Lecture_[Documentary].m4a")})},
        {"a title that cleans to nothing stays empty",
         R"(<item><title>___</title><enclosure url="a.mp3"/></item>)",                                           Doc({Bare("", "a.mp3")})                                                          },
        {"only the text after an inner element counts",
         R"(<item><title>A<b>B</b>C</title><enclosure url="x.mp3"/></item>)",                                    Doc({Bare("C", "x.mp3")})                                                         },
        {"nothing after the inner element: empty, so the file name",
         R"(<item><title>A<b>B</b></title><enclosure url="x.mp3"/></item>)",                                     Doc({Bare("x", "x.mp3")})                                                         },
        {"entities in a CDATA title are decoded",
         R"(<item><title><![CDATA[Rock &amp; Roll]]></title><enclosure url="r.mp3"/></item>)",                   Doc({Bare("Rock & Roll", "r.mp3")})                                               },
    });
}

// The URL and the length are kept separately, so a track can take them from different enclosure
// elements. They also treat emptiness differently: an empty url is ignored, but an empty length is
// a value and overwrites the earlier one with 0. A missing length attribute leaves the earlier
// value alone.
TEST(FeedCapture, EnclosureUrlIsTheLastNonEmptyAndLengthTheLastPresent) {
    // In the second row the track ends with a.mp3 from the first element and 20 from the second. A
    // url of two spaces is trimmed before the emptiness test, so that item yields no track. In the
    // last row the title is "a" because the query part is dropped when the file name is taken,
    // although the stored URL keeps it.
    RunAll({
        {"second enclosure wins",
         R"(<item><enclosure url="a.mp3" length="10"/><enclosure url="b.mp3" length="20"/></item>)",                                               Doc({Bare("b", "b.mp3", 20)})                         },
        {"an empty url keeps the first, its length still counts",
         R"(<item><enclosure url="a.mp3" length="10"/><enclosure url="" length="20"/></item>)",                                                    Doc({Bare("a", "a.mp3", 20)})                         },
        {"no length attribute keeps the earlier length",
         R"(<item><enclosure url="a.mp3" length="10"/><enclosure type="audio/mpeg"/></item>)",                                                     Doc({Bare("a", "a.mp3", 10)})                         },
        {"an empty length sets 0",
         R"(<item><enclosure url="a.mp3" length="10"/><enclosure url="b.mp3" length=""/></item>)",                                                 Doc({Bare("b", "b.mp3", 0)})                          },
        {"items without a usable url give no track",
         R"(<item><enclosure length="5"/></item><item><enclosure url=""/></item><item><enclosure url="  "/></item><item><title>x</title></item>)",
         Named("Playlist")                                                                                                                                                                               },
        {"an enclosure outside an item does nothing",
         R"(<channel><enclosure url="a.mp3"/><item></item></channel>)",                                                                            Named("Playlist")                                     },
        {"url and length are decoded and trimmed",
         R"(<item><enclosure url=" http://h.example/a.mp3?x=1&amp;y=2 " length=" 42 "/></item>)",                                                  Doc({Bare("a", "http://h.example/a.mp3?x=1&y=2", 42)})},
    });
}

// Reading stops at the first byte that does not belong to the number and keeps what came before,
// so "0x10" gives 0 and "12 34" gives 12. Negative numbers become 0, and values above the signed
// 64-bit maximum are held at that maximum instead of wrapping.
TEST(FeedCapture, LengthIsReadAsADecimalInteger) {
    struct L {
        const char *text;
        long long len;
    };
    // Rows sit on both sides of the limits. 9223372036854775807 fits exactly and one more is
    // clamped to it. The zero-padded rows have more than 19 digits yet one still fits, so counting
    // characters is no overflow test. In "123456789012345:7" the colon is the byte right after '9'
    // in ASCII, which a loose upper bound on digits would let through. "x23456789" has eight good
    // digits at the end, but the leading x must still give 0.
    const L cases[] = {
        {"100",                                     100                  },
        {"-5",                                      0                    },
        {"abc",                                     0                    },
        {"1234abc",                                 1234                 },
        {"+7",                                      7                    },
        {"007",                                     7                    },
        {"0",                                       0                    },
        {"",                                        0                    },
        {"0x10",                                    0                    },
        {"12 34",                                   12                   },
        {"9223372036854775807",                     9223372036854775807LL},
        {"9223372036854775808",                     9223372036854775807LL},
        {"99999999999999999999",                    9223372036854775807LL},
        {"-99999999999999999999",                   0                    },
        // the last eight digits are read as one word: a byte that is no
        // digit anywhere in it ends the number there
        {"1234567x9",                               1234567              },
        {"12345678x",                               12345678             },
        {"x23456789",                               0                    },
        {"123456789012345:7",                       123456789012345      },
        {"+1234567890",                             1234567890           },
        {"1234567890123456789",                     1234567890123456789LL},
        // leading zeros count for nothing, however many
        {"0000000000000000000000000000042",         42                   },
        {"00000000009223372036854775807",           9223372036854775807LL},
        {"000000000000000000009223372036854775808", 9223372036854775807LL},
    };
    for (const L &c : cases) {
        TRACE_ROW(c.text);
        // The text goes into a double-quoted attribute without escaping, so a new row must not
        // contain a quote, and an ampersand would be subject to entity decoding. The row with
        // empty text produces length="", an attribute that is present but empty.
        const std::string feed =
            std::string("<item><enclosure url=\"a.mp3\" length=\"") + c.text + "\"/></item>";
        // The enclosure stands in an item with no channel around it, which is enough for a track.
        // With the title and URL fixed, a mismatch here points at the length.
        EXPECT_EQ(Parse(feed), Doc({Bare("a", "a.mp3", c.len)})) << "length=\"" << c.text << "\"";
    }
}

// A track receives its artwork when its item closes: the item's own image if it has one, otherwise
// the channel image known at that moment. Tracks already stored are not revisited, so moving the
// fallback to the end of the parse would break several rows.
TEST(FeedCapture, ArtworkIsTakenAtCommitTime) {
    // In the third row a.mp3 closes before c.jpg is seen and stays without artwork, while b.mp3
    // closes after it and gets c.jpg; the document reports c.jpg in either case. With c1.jpg
    // replaced by c2.jpg, the track keeps c1.jpg and the channel shows c2.jpg. Empty or missing
    // href values leave the earlier image in place.
    RunAll({
        {"item image: last non-empty",
         R"(<item><itunes:image href="i1.jpg"/><itunes:image href="i2.jpg"/><itunes:image href=""/><enclosure url="a.mp3"/></item>)",
         Doc({Bare("a", "a.mp3", 0, "i2.jpg")})},
        {"channel image: last non-empty",
         R"(<channel><itunes:image href="c1.jpg"/><itunes:image href="c2.jpg"/><itunes:image href=""/><itunes:image/></channel>)",
         Doc("Playlist", "", "c2.jpg", "0.0", {})},
        {"a channel image after an item reaches only later items",
         R"(<channel><item><enclosure url="a.mp3"/></item><itunes:image href="c.jpg"/><item><enclosure url="b.mp3"/></item></channel>)",
         Doc("Playlist", "", "c.jpg", "0.0", {Bare("a", "a.mp3"), Bare("b", "b.mp3", 0, "c.jpg")})},
        {"a channel image after all items reaches none, but is the channel's",
         R"(<channel><item><enclosure url="a.mp3"/></item><itunes:image href="c.jpg"/></channel>)", Doc("Playlist", "", "c.jpg", "0.0", {Bare("a", "a.mp3")})},
        {"an item image overrides the channel's for that item only",
         R"(<channel><itunes:image href="c.jpg"/><item><itunes:image href="i.jpg"/><enclosure url="a.mp3"/></item><item><enclosure url="b.mp3"/></item></channel>)",
         Doc("Playlist", "", "c.jpg", "0.0",
         {Bare("a", "a.mp3", 0, "i.jpg"), Bare("b", "b.mp3", 0, "c.jpg")})},
        {"a replaced channel image: items keep the one known at their commit",
         R"(<channel><itunes:image href="c1.jpg"/><item><enclosure url="a.mp3"/></item><itunes:image href="c2.jpg"/></channel>)",
         Doc("Playlist", "", "c2.jpg", "0.0", {Bare("a", "a.mp3", 0, "c1.jpg")})},
        {"an item image never becomes the channel's",
         R"(<channel><item><itunes:image href="i.jpg"/><enclosure url="a.mp3"/></item></channel>)", Doc({Bare("a", "a.mp3", 0, "i.jpg")})},
        {"an image outside channel and item does nothing",
         R"(<itunes:image href="x.jpg"/><item><enclosure url="a.mp3"/></item>)", Doc({Bare("a", "a.mp3")})},
        {"an item outside a channel keeps its own image",
         R"(<item><itunes:image href="i.jpg"/><enclosure url="a.mp3"/></item>)", Doc({Bare("a", "a.mp3", 0, "i.jpg")})},
    });
}

// Both element names fill the same value, with no preference between them: document order decides.
// This is the opposite of the item title, where the last one wins, so the two captures cannot
// share one overwrite rule.
TEST(FeedCapture, AuthorIsTheFirstNonEmptyOfBothNames) {
    // Builds the expected document for a feed whose single track is a.mp3, with the artist as the
    // one part that varies. The rows must therefore not set a title, length, image, date or
    // duration.
    auto one = [](const char *artist) {
        return Doc({
            Trk{"a", artist, "0.0", "a.mp3", nullptr, 0, 0}
        });
    };
    // In the first row the empty element leaves the artist open, B takes it, and C comes too late.
    // John_Doe keeps its underscore because authors are not passed through title cleaning. A
    // channel author is not used as a fallback, unlike the channel image.
    RunAll({
        {"an empty one does not block a later one",
         R"(<item><itunes:author></itunes:author><author>B</author><itunes:author>C</itunes:author><enclosure url="a.mp3"/></item>)",
         one("B")                                                                                                                                           },
        {"author first",
         R"(<item><author>A</author><itunes:author>C</itunes:author><enclosure url="a.mp3"/></item>)",
         one("A")                                                                                                                                           },
        {"itunes:author first",
         R"(<item><itunes:author>C</itunes:author><author>A</author><enclosure url="a.mp3"/></item>)",
         one("C")                                                                                                                                           },
        {"decoded and trimmed, not cleaned",
         R"(<item><author> Jane &amp; John_Doe </author><enclosure url="a.mp3"/></item>)",                                            one("Jane & John_Doe")},
        {"no author gives an empty artist",         R"(<item><enclosure url="a.mp3"/></item>)",                                       one("")               },
        {"the channel's author is not the item's",
         R"(<channel><itunes:author>Chan</itunes:author><item><enclosure url="a.mp3"/></item></channel>)",
         one("")                                                                                                                                            },
    });
}

// The last element wins even if it cannot be parsed: a bad value resets the field to 0 and does
// not fall back to an earlier good one. The two feeds hold good and bad values in opposite orders,
// so keeping the first value or the last valid one would fail.
TEST(FeedCapture, DurationAndDateAreTheLastOnes) {
    // Good values first, bad ones last.
    const std::string feed_a =
        std::string(
            "<item><itunes:duration>1:00</itunes:duration><itunes:duration>bad</itunes:duration><pubDate>") +
        kDate + R"(</pubDate><pubDate>garbage</pubDate><enclosure url="a.mp3"/></item>)";
    // A parser that ignored bad values would report 60.0 and kDateTs here. The expected track has
    // neither a duration nor a date.
    EXPECT_EQ(Parse(feed_a), Doc({Bare("a", "a.mp3")}));
    // The reverse order: the bad values must not block the good ones that follow.
    const std::string feed_b = std::string("<item><itunes:duration>bad</itunes:duration>"
                                           "<itunes:duration>2:00</itunes:duration>"
                                           "<pubDate>garbage</pubDate><pubDate>") +
                               kDate + R"(</pubDate><enclosure url="a.mp3"/></item>)";
    // 2:00 is two minutes, so 120.0 seconds. It appears twice, once for the document and once for
    // the track, which is the document's sole contributor to the total.
    EXPECT_EQ(Parse(feed_b), Doc("Playlist", "", nullptr, "120.0",
                                 {
                                     Trk{"a", "", "120.0", "a.mp3", nullptr, kDateTs, 0}
    }));
}

// Fields gather in one pending item, which an opening tag clears and a closing tag stores. There
// is no nesting depth for items or channels, so a second opening tag replaces the pending item and
// does not stack on it.
TEST(FeedCapture, AnItemBecomesATrackOnlyAtItsClosingTag) {
    // The self-closing row shows that <item/> acts as an opening tag alone: T is lost, but the
    // item stays open, so the following enclosure and closing tag still make a track named "a".
    // While an item is open a channel end has no effect, which is why "Late" can still name the
    // channel. In the last row two channels are opened, yet a single end closes them and "Late" is
    // refused.
    RunAll({
        {"an item reopened before closing is discarded, fields and all",
         std::string(
             R"(<item><title>Old</title><author>O</author><itunes:image href="o.jpg"/><itunes:duration>5</itunes:duration><pubDate>)") +
             kDate +
             R"(</pubDate><enclosure url="a.mp3" length="3"/><item><enclosure url="b.mp3"/></item>)",
         Doc({Bare("b", "b.mp3")})},
        {"an item still open at the end is discarded",
         R"(<item><enclosure url="a.mp3"/></item><item><enclosure url="b.mp3"/>)", Doc({Bare("a", "a.mp3")})},
        {"a self-closing item restarts the pending item",
         R"(<item><title>T</title><item/><enclosure url="a.mp3"/></item>)", Doc({Bare("a", "a.mp3")})},
        {"a second closing item does nothing, nor do fields after the commit",
         R"(<item><enclosure url="a.mp3"/></item><title>X</title><enclosure url="b.mp3"/></item>)", Doc({Bare("a", "a.mp3")})},
        {"a channel end inside an item is ignored",
         R"(<channel><item><enclosure url="a.mp3"/></channel></item><title>Late</title></channel>)", Doc("Late", "", nullptr, "0.0", {Bare("a", "a.mp3")})},
        {"the first channel end outside an item closes the channel",
         "<channel><channel></channel><title>Late</title></channel>", Named("Playlist")},
    });
}

// Letter case is ignored in element names, attribute names and closing tags, while prefixes must
// match in full. The first two feeds cover accepted spellings; the rest are near misses that must
// leave the result untouched.
TEST(FeedCapture, ElementNamesMatchWholeIgnoringAsciiCase) {
    // Opening and closing tags differ in case on purpose, as in <Title> closed by </TITLE>. The
    // second image comes after the item has closed, so it belongs to the channel and the track
    // keeps i.jpg.
    const std::string upper =
        std::string(
            R"(<CHANNEL><Title>T</TITLE><ITEM><Enclosure URL="a.mp3" LENGTH="5"/>)" "<ITUNES:DURATION>1:00</itunes:Duration><PUBDATE>") +
        kDate +
        "</PubDate><ITUNES:AUTHOR>Au</ITUNES:AUTHOR>" R"(<ITUNES:IMAGE HREF="i.jpg"/></ITEM><Itunes:Image Href="c.jpg"/>)" "</Channel><TITLE>After</TITLE>";
    // Every field has a value other than its default, so a name that fails to match shows up as a
    // difference.
    EXPECT_EQ(Parse(upper), Doc("T", "", "c.jpg", "60.0",
                                {
                                    Trk{"a", "Au", "60.0", "a.mp3", "i.jpg", kDateTs, 5}
    }));
    // The unprefixed author needs its own feed: in the one above, the prefixed form has already
    // supplied the artist. Here an upper-case closing tag also ends a lower-case item.
    EXPECT_EQ(Parse(R"(<item><AUTHOR>B</AUTHOR><enclosure url="a.mp3"/></ITEM>)"),
              Doc({
                  Trk{"a", "B", "0.0", "a.mp3", nullptr, 0, 0}
    }));

    // Another prefix, a missing prefix or any extra byte: no match.
    const std::string others = std::string(
                                   "<channel><media:title>M</media:title><itunes:title>I</itunes:title>"
                                   R"(<media:image href="m.jpg"/><image href="m.jpg"/>)"
                                   "<item><itune:duration>5</itune:duration>"
                                   "<duration>6</duration><itunes:durations>7</itunes:durations>"
                                   "<media:title>X</media:title><titles>Q</titles>"
                                   R"(<itunes:imagex href="i.jpg"/><image href="i.jpg"/>)"
                                   R"(<itunes:image url="u.jpg"/><itunes:image xlink:href="x.jpg"/>)"
                                   R"(<enclosures url="b.mp3"/><media:content url="m.mp3"/>)"
                                   R"(<enclosure href="h.mp3" src="s.mp3" urls="u.mp3"/>)"
                                   "<dc:creator>D</dc:creator><itunes:authors>Z</itunes:authors>"
                                   "<pubdates>") +
                               kDate + "</pubdates><pub_date>" + kDate +
                               R"(</pub_date><enclosure url="a.mp3" lengths="9"/></item>)"
                               R"(<rss:item><enclosure url="z.mp3"/></rss:item>)"
                               R"(<items><enclosure url="y.mp3"/></items></channel>)";
    // A near miss that matched would change something: the channel name, an image, the artist, the
    // duration, the date, the length 9, or an extra track for y.mp3 or z.mp3. Plain defaults with
    // one track show that none did.
    EXPECT_EQ(Parse(others), Doc({Bare("a", "a.mp3")}));
    // One letter more than "channel" must not open a channel, so X is treated as a title outside
    // it and the default name stays.
    EXPECT_EQ(Parse("<channels><title>X</title></channels>"), Named("Playlist"));
}

// The stream URL is a track's identity. A later item with the same URL is dropped whole, and
// nothing from it is merged into the stored track, not even fields the first one lacks.
TEST(FeedCapture, DuplicateStreamUrlsKeepTheFirstItem) {
    // "Two" brings an image and a duration that "One" does not have, and neither shows up in the
    // result. In the third feed, &amp;, a bare ampersand and &#38; with surrounding spaces all
    // reduce to a&b.mp3, so three items become one track. The trailing question mark makes the
    // fourth a separate URL, although both tracks are titled "a&b".
    RunAll({
        {"first wins whole; letter case makes a different URL",
         R"(<item><title>One</title><enclosure url="a.mp3" length="1"/></item><item><title>Two</title><enclosure url="a.mp3" length="2"/><itunes:image href="x.jpg"/><itunes:duration>9</itunes:duration></item><item><title>Three</title><enclosure url="A.mp3"/></item>)",
         Doc({Bare("One", "a.mp3", 1), Bare("Three", "A.mp3")})},
        {"compared against every stored track",
         R"(<item><enclosure url="a.mp3"/></item><item><enclosure url="b.mp3"/></item><item><enclosure url="b.mp3"/></item><item><enclosure url="a.mp3"/></item>)",
         Doc({Bare("a", "a.mp3"), Bare("b", "b.mp3")})         },
        {"compared after decoding and trimming, byte for byte",
         R"(<item><enclosure url="a&amp;b.mp3"/></item><item><enclosure url="a&b.mp3"/></item><item><enclosure url=" a&#38;b.mp3 "/></item><item><enclosure url="a&amp;b.mp3?"/></item>)",
         Doc({Bare("a&b", "a&b.mp3"), Bare("a&b", "a&b.mp3?")})},
        {"a dropped duplicate leaves no gap",
         R"(<item><enclosure url="a.mp3"/></item><item><enclosure url="a.mp3"/></item><item><enclosure url="c.mp3"/></item>)",
         Doc({Bare("a", "a.mp3"), Bare("c", "c.mp3")})         },
    });
}

// Enough items to grow the track array several times (32, 64, 128).
TEST(FeedCapture, ManyItemsKeepDocumentOrder) {
    std::string feed = "<rss><channel><title>Many</title>";
    std::vector<Trk> expected;
    // 150 distinct items pass each of the three sizes, the last growth coming with 128 tracks
    // already stored.
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        // The number goes into the title, the URL and the length, so a track that was lost, moved
        // or damaged while the array grew cannot pass for its neighbour.
        feed += "<item><title>T" + n + "</title><enclosure url=\"u" + n + ".mp3\" length=\"" + n +
                "\"/></item>";
        // This holds for i = 3, 10, 17 and so on up to 143, giving 21 duplicates among 171 items.
        // They repeat the very first URL, so the lookup must still find the oldest track after the
        // array has grown.
        if (i % 7 == 3)
            feed += R"(<item><enclosure url="u0.mp3"/></item>)";  // duplicate of the first
        // Duplicates add nothing here, so the track at index i must have length i.
        expected.push_back(Trk{"T" + n, "", "0.0", "u" + n + ".mp3", nullptr, 0, i});
    }
    feed += "</channel></rss>";
    EXPECT_EQ(Parse(feed), Doc("Many", "", nullptr, "0.0", expected));
}

}  // namespace
