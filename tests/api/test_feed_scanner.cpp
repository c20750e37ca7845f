// The markup scanner of talvo_parse_feed_json, observed through the document:
// which bytes reach an element's text, which constructs are skipped, what
// counts as an opening or closing tag, and where an unterminated construct
// ends the scan.
//
// Each case is a small feed and the whole expected document, written by hand.

#include <gtest/gtest.h>

#include <yyjson.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "../support/guard.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

// Keeps embedded NUL bytes of a string literal.
template <size_t N>
std::string Bytes(const char (&lit)[N]) {
    // N counts the terminating NUL the compiler appends, so N - 1 drops just that byte. The
    // two-argument string constructor is needed because the one taking only a pointer would stop
    // at the first NUL. Inside such a literal, a digit from 0 to 7 placed right after \0 would
    // join the octal escape instead of standing as its own byte.
    return std::string(lit, N - 1);
}

// A comment leaves no gap and, unlike a tag, does not empty the text collected so far, so the runs
// on both sides join: "A<!-- x -->B" gives AB.
TEST(FeedScanner, CommentsAreCutOutOfTheText) {
    // The search for "-->" starts after the four bytes of "<!--", so opener and terminator never
    // share a dash. That makes "<!---->" (4 + 3 bytes) the shortest whole comment. In
    // "A<!-->B</title>C-->D" the first ">" is comment content, the first "</title>" is hidden with
    // it, and the name becomes AD.
    RunAll({
        {"comment between two runs of text",                           "<channel><title>A<!-- x -->B</title></channel>",
         Named("AB")                                                                                                                              },
        {"seven-byte comment is complete",                             "<channel><title>A<!---->B</title></channel>",
         Named("AB")                                                                                                                              },
        {"<!--> does not close the comment it opens",
         "<channel><title>A<!-->B</title>C-->D</title></channel>",                                                       Named("AD")              },
        {"<!---> does not close it either",                            "<channel><title>A<!--->B-->C</title></channel>",
         Named("AC")                                                                                                                              },
        {"tags inside a comment are not seen",
         "<channel><title>A<!-- <title>x</title> -->B</title></channel>",                                                Named("AB")              },
        {"unterminated comment ends the scan, earlier capture stands",
         "<channel><title>A</title><!-- <title>B</title></channel>",                                                     Named("A")               },
        {"items after an unterminated comment are lost",
         R"(<item><enclosure url="a.mp3"/></item><!-- <item><enclosure url="b.mp3"/></item>)",                           Doc({Bare("a", "a.mp3")})},
    });
}

// A section's bytes are appended to the same pending text as ordinary character data, and entities
// are decoded only once the text is joined. "A &am" followed by a section holding "p; B" therefore
// becomes "A &amp; B" and then "A & B". Decoding piece by piece would break this case.
TEST(FeedScanner, CdataContentsJoinTheText) {
    // Only the exact opener "<![CDATA[" starts a section; a lower-case or shortened one falls to
    // the declaration rule and is skipped to its first ">", so "<![cdata[a>b]]>" leaves "b]]>". In
    // "<![CDATA[ x ]]]>" the first "]]>" begins at the second bracket, which leaves " x ]", and
    // the surrounding whitespace is trimmed from the name.
    RunAll({
        {"joined with surrounding text",                           "<channel><title>x<![CDATA[y]]>z</title></channel>",
         Named("xyz")                                                                                                                      },
        {"markup bytes inside are plain text",                     "<channel><title><![CDATA[a<b]]></title></channel>",
         Named("a<b")                                                                                                                      },
        {"a closing tag inside is plain text",
         "<channel><title><![CDATA[</title>]]>T</title></channel>",                                                      Named("</title>T")},
        {"entities inside are decoded with the rest",
         "<channel><title><![CDATA[A &amp; B]]></title></channel>",                                                      Named("A & B")    },
        {"an entity split across the section boundary is decoded",
         "<channel><title>A &am<![CDATA[p; B]]></title></channel>",                                                      Named("A & B")    },
        {"first ]]> ends the section",                             "<channel><title><![CDATA[ x ]]]></title></channel>",
         Named("x ]")                                                                                                                      },
        {"lower-case cdata is a declaration up to its first >",
         "<channel><title><![cdata[a>b]]></title></channel>",                                                            Named("b]]>")     },
        {"a cut-short opener is a declaration",                    "<channel><title>A<![CDAT[x>B</title></channel>",
         Named("AB")                                                                                                                       },
        {"unterminated section ends the scan",
         R"(<item><enclosure url="a.mp3"/></item><item><title><![CDATA[x</title><enclosure url="b.mp3"/></item>)",
         Doc({Bare("a", "a.mp3")})                                                                                                         },
    });
}

// Anything opened by "<?" or "<!" that is neither a comment nor a CDATA section is skipped to the
// nearest ">", with no regard for quotes, brackets or nested declarations. Like a comment, it
// leaves the pending text in place.
TEST(FeedScanner, DeclarationsAreSkippedToTheirFirstGreaterThan) {
    // In '<?pi a="1>2"?>X' the skip stops at the ">" inside the quotes, so '2"?>X' is kept as
    // text. The expected string carries a backslash before the quote because it is written in its
    // JSON form. In "A<!DOCTYPE x <b>B" the skip consumes "<b>" as well; were that seen as a tag,
    // A would be emptied and the name would be B, not AB. The cases ending in "<!", "<!-" and "<?"
    // stop before the kind of construct can be settled.
    RunAll({
        {"processing instruction",                            "<channel><title>A<?pi x?>B</title></channel>",    Named("AB")              },
        {"declaration",                                       "<channel><title>A<!ENTITY x>B</title></channel>", Named("AB")              },
        {"XML declaration at the start",
         R"(<?xml version="1.0" encoding="UTF-8"?><rss><channel><title>T</title></channel></rss>)",              Named("T")               },
        {"quotes are not honoured: the rest after > is text",
         R"(<channel><title><?pi a="1>2"?>X</title></channel>)",                                                 Named("2\\\"?>X")        },
        {"DOCTYPE remainder is collected as text",
         R"(<channel><title><!DOCTYPE x [<!ENTITY a "b">]>T</title></channel>)",                                 Named("]>T")             },
        {"DOCTYPE remainder is dropped at the next tag",
         R"(<!DOCTYPE rss [<!ENTITY a "b">]><rss><channel><title>T</title></channel></rss>)",                    Named("T")               },
        {"declaration without > ends the scan",
         "<item><enclosure url=\"a.mp3\"/></item><!DOCTYPE x [ <!ENTITY y",                                      Doc({Bare("a", "a.mp3")})},
        {"a declaration ends at the > of the next tag",
         "<channel><title>A<!DOCTYPE x <b>B</title></channel>",                                                  Named("AB")              },
        {"<! as the last two bytes",                          "<item><enclosure url=\"a.mp3\"/></item><!",
         Doc({Bare("a", "a.mp3")})                                                                                                        },
        {"<!- as the last three bytes",                       "<item><enclosure url=\"a.mp3\"/></item><!-",
         Doc({Bare("a", "a.mp3")})                                                                                                        },
        {"<? as the last two bytes",                          "<channel><title>A</title><?",                     Named("A")               },
    });
}

// Within a tag, unlike in a declaration, a ">" between quotes does not end the tag. Only the quote
// character that opened the run closes it, so the other kind can appear in the value.
TEST(FeedScanner, QuotesInTagsHideGreaterThan) {
    // An unclosed quote leaves the tag without an end, which stops the scan. Items already closed
    // stay in the document, while the open one is lost: the first feed keeps a.mp3 and drops
    // b.mp3. The track titles expected here come from the file name with its extension removed, as
    // "a>b" from "a>b.mp3".
    RunAll({
        {"double-quoted >",                                       R"(<item><enclosure url="a>b.mp3"/></item>)",
         Doc({Bare("a>b", "a>b.mp3")})                                                                                                                               },
        {"single-quoted >",                                       "<item><enclosure url='a>b.mp3'/></item>",
         Doc({Bare("a>b", "a>b.mp3")})                                                                                                                               },
        {"the other quote is ordinary inside a quoted run",
         R"(<item><enclosure url='say "hi">.mp3'/></item>)",                                                    Doc({Bare("say \\\"hi\\\">", "say \\\"hi\\\">.mp3")})},
        {"unclosed double quote swallows the rest",
         R"(<item><enclosure url="a.mp3"/></item><item><enclosure url="b.mp3/></item>)",                        Doc({Bare("a", "a.mp3")})                            },
        {"unclosed single quote is not closed by a double quote",
         R"(<item><enclosure url='b.mp3"/></item>)",                                                            Named("Playlist")                                    },
    });
}

// An item is emitted when its closing tag is met, not when its enclosure is read. A feed whose
// item is never closed therefore yields an empty document under the default name, Playlist.
TEST(FeedScanner, OpeningAndClosingTags) {
    // A tag counts as closing only if "/" directly follows "<". Whitespace after that slash is
    // skipped, so "</ item>" closes, but "< /item>" is an opening tag with the slash in its name.
    // A slash before ">" has no closing effect on "<item/>", and in "</item/>" it stays part of
    // the name. Opening, closing, self-closing and nameless tags alike empty the pending text: in
    // "A<b>B</b>C" the first tag drops A, the second drops B, and the title gets C.
    RunAll({
        {"</item > closes",                                                    R"(<item><enclosure url="a.mp3"/></item >)",    Doc({Bare("a", "a.mp3")})                    },
        {"</ item> closes",                                                    R"(<item><enclosure url="a.mp3"/></ item>)",    Doc({Bare("a", "a.mp3")})                    },
        {"</item + newline + > closes",                                        "<item><enclosure url=\"a.mp3\"/></item\n>",
         Doc({Bare("a", "a.mp3")})                                                                                                                                          },
        {"< item> opens an item",                                              R"(< item><enclosure url="a.mp3"/></item>)",
         Doc({Bare("a", "a.mp3")})                                                                                                                                          },
        {"< /item> is an opening tag named /item",                             R"(<item><enclosure url="a.mp3"/>< /item>)",
         Named("Playlist")                                                                                                                                                  },
        {"<item/> opens an item that a later </item> closes",
         R"(<item/><enclosure url="a.mp3"/></item>)",                                                                          Doc({Bare("a", "a.mp3")})                    },
        {"<item/> is never closed by itself",                                  R"(<item/><enclosure url="a.mp3"/>)",
         Named("Playlist")                                                                                                                                                  },
        {"</item/> is a closing tag named item/",                              R"(<item><enclosure url="a.mp3"/></item/>)",
         Named("Playlist")                                                                                                                                                  },
        {"<> empties the text",                                                "<channel><title>A<>B</title></channel>",       Named("B")                                   },
        {"</> empties the text",                                               "<channel><title>A</>B</title></channel>",      Named("B")                                   },
        {"every tag empties the text",                                         "<channel><title>A<b>B</b>C</title></channel>", Named("C")                                   },
        {"a self-closing tag empties it too",                                  "<channel><title>A<br/>C</title></channel>",
         Named("C")                                                                                                                                                         },
        {"only whitespace ends a name",
         "<item><enclosure\turl=\"a.mp3\"\n/><enclosure/url=\"b.mp3\"/></item>",                                               Doc({Bare("a", "a.mp3")})                    },
        {"the final / of a self-closing tag is not part of an unquoted value",
         "<item><enclosure url=a.mp3/></item><item><enclosure url=b.mp3 /></item>",                                            Doc({Bare("a", "a.mp3"), Bare("b", "b.mp3")})},
    });
}

// Text becomes part of the document only when a closing tag captures it. Whatever is pending when
// the scan stops, or follows the last tag, is dropped, so "<title>abc<" leaves the default name.
TEST(FeedScanner, CharacterDataIsTakenAsItComes) {
    // The NUL case separates scanning from copying. The name ends at A, since it is copied up to
    // the first NUL, yet the item after the second NUL still appears as a track, which shows that
    // the scan is bounded by the length. Bytes is required there, or the feed itself would be cut
    // at the first NUL.
    RunAll({
        {"> and ]]> in text are ordinary",                        "<channel><title>a>b]]>c</title></channel>",
         Named("a>b]]>c")                                                                                                                                                                                                                                  },
        {"text after the last tag is discarded",
         "<channel><title>T</title></channel>trailing words",                                                  Named("T")                                                                                                                                  },
        {"a trailing < ends the scan and drops the pending text", "<channel><title>abc<",
         Named("Playlist")                                                                                                                                                                                                                                 },
        {"a trailing < after a complete item",                    "<item><enclosure url=\"a.mp3\"/></item>x<",
         Doc({Bare("a", "a.mp3")})                                                                                                                                                                                                                         },
        {"a tag without > ends the scan",                         "<item><enclosure url=\"a.mp3\"/></item",
         Named("Playlist")                                                                                                                                                                                                                                 },
        {"NUL bytes are ordinary: the scan goes on past them",
         Bytes("<channel><title>A\0B</title></channel>\0<item><enclosure url=\"x.mp3\"/></item>"),
         // The name is copied up to its first NUL.
         "{\"name\":\"A\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":1,\"totalDuration\":0.0,\"tracks\":[{\"title\":\"x\",\"artist\":\"\",\"duration\":0.0,\"streamURL\":\"x.mp3\",\"artworkURL\":null,\"publishTimestamp\":0,\"byteLength\":0}]}"},
    });
}

// An explicit length shorter than the text: nothing beyond it is looked at,
// even when the bytes after the cut would complete the construct.
TEST(FeedScanner, ExplicitLengthCutsTheText) {
    // Both items have the same 37-byte layout, so the text is 74 bytes long and the second item
    // starts at offset 37.
    const std::string two =
        R"(<item><enclosure url="a.mp3"/></item><item><enclosure url="b.mp3"/></item>)";
    // The 7 is the length of "</item>", and find returns the first match, so first_end is the
    // offset just past the first item: 30 + 7 = 37.
    const size_t first_end = two.find("</item>") + 7;
    // One row holds a label for the failure message, the number of bytes passed to the parser, and
    // the whole document expected from them.
    struct Cut {
        const char *what;
        size_t len;
        std::string expected;
    };
    // Lengths 73, 61 and 37 give the same one-track document, because the second item counts only
    // once its last byte is inside the length. At 61 the cut falls within the quoted url, after
    // "b.", and at 36 even the first item lacks its ">", so no track is left.
    const Cut cuts[] = {
        {"whole text",                      two.size(),            Doc({Bare("a", "a.mp3"), Bare("b", "b.mp3")})},
        {"final > cut off",                 two.size() - 1,        Doc({Bare("a", "a.mp3")})                    },
        {"cut inside the second url value", two.find("b.mp3") + 2, Doc({Bare("a", "a.mp3")})                    },
        {"cut right after the first item",  first_end,             Doc({Bare("a", "a.mp3")})                    },
        {"cut before the first item's >",   first_end - 1,         Named("Playlist")                            },
        {"cut after the first <",           1,                     Named("Playlist")                            },
    };
    // The full text is passed each time with only the length changed, so the bytes that would
    // complete a cut construct really do lie in memory behind it.
    for (const Cut &c : cuts) {
        EXPECT_EQ(ParseN(two, c.len), c.expected) << c.what << " (len " << c.len << ")";
    }

    // Adding 2 keeps the two dashes and leaves out the ">", which gives a length of 26. A scanner
    // that matched the terminator across the end would go on and report AB; stopping at the length
    // leaves the title unclosed.
    const std::string comment = "<channel><title>A<!-- c -->B</title></channel>";
    EXPECT_EQ(ParseN(comment, comment.find("-->") + 2), Named("Playlist"));
    // The same cut for a section: length 28 includes "]]" but not ">". The A already inside the
    // section must not become the name, since neither the section nor the title is complete.
    const std::string cdata = "<channel><title><![CDATA[A]]></title></channel>";
    EXPECT_EQ(ParseN(cdata, cdata.find("]]>") + 2), Named("Playlist"));
}

// A small realistic feed: declaration, comment, entity, CDATA, quoted
// attributes of both kinds, a self-closing image, two items.
const char kSample[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n"
    "<channel>\n"
    "<title>Night &amp; Day</title>\n"
    "<!-- weekly show -->\n"
    "<itunes:image href=\"https://feeds.example.org/art.jpg\"/>\n"
    "<item>\n"
    "<title><![CDATA[Episode 1: <Intro>]]></title>\n"
    "<itunes:author>Host</itunes:author>\n"
    "<enclosure url=\"https://feeds.example.org/ep1.mp3\" length=\"1234\" type=\"audio/mpeg\"/>\n"
    "<itunes:duration>3:44</itunes:duration>\n"
    "<pubDate>Mon, 15 Jan 2024 10:30:00 +0000</pubDate>\n"
    "</item>\n"
    "<item>\n"
    "<title>Episode_2 [AbCdEfGhIjK]</title>\n"
    "<enclosure url='https://feeds.example.org/ep2.mp3' length='99'/>\n"
    "<itunes:image href=\"https://feeds.example.org/ep2.jpg\"/>\n"
    "</item>\n"
    "</channel>\n"
    "</rss>\n";

// The comparison is byte for byte, so member order and number format count too. The first item has
// no image and takes the channel's, while the second keeps its own. The duration 3:44 is 3 * 60 +
// 44 = 224 seconds, and as the second item has none, it is also the total. The second title shows
// the cleanup: the underscore becomes a space and the bracketed suffix is removed. A missing
// author, duration or date comes out as an empty string, 0.0 or 0.
TEST(FeedScanner, SampleFeedDocument) {
    EXPECT_EQ(Parse(kSample),
              "{\"name\":\"Night & Day\",\"feedURL\":\"\",\"artworkURL\":\"https://feeds.example.org/art.jpg\","
              "\"trackCount\":2,\"totalDuration\":224.0,\"tracks\":["
              "{\"title\":\"Episode 1: <Intro>\",\"artist\":\"Host\",\"duration\":224.0,"
              "\"streamURL\":\"https://feeds.example.org/ep1.mp3\",\"artworkURL\":\"https://feeds.example.org/art.jpg\","
              "\"publishTimestamp\":1705314600,\"byteLength\":1234},"
              "{\"title\":\"Episode 2\",\"artist\":\"\",\"duration\":0.0,"
              "\"streamURL\":\"https://feeds.example.org/ep2.mp3\",\"artworkURL\":\"https://feeds.example.org/ep2.jpg\","
              "\"publishTimestamp\":0,\"byteLength\":99}]}");
}

// Every prefix of a feed, placed flush against an inaccessible page and
// parsed with its exact length: a read at or past the end faults at once.
// The result must equal that of parsing a heap copy of the same prefix, and
// the number of tracks must be the number of "</item>" tags complete within
// the prefix (each item of the samples is whole by then); the playlist name
// is the channel title once its closing tag is complete.
void CheckEveryPrefix(const std::string &sample, const char *title) {
    // The first "</title>" must be the channel's, so a sample has to contain one and place it
    // ahead of any item title. The result is the smallest prefix length that includes the closing
    // tag's ">".
    const size_t title_end = sample.find("</title>") + strlen("</title>");
    // The full length is included as the last step. Zero is left out: malloc(0) may return null,
    // which the assertion on heap would reject.
    for (size_t n = 1; n <= sample.size(); ++n) {
        SCOPED_TRACE("prefix length " + std::to_string(n));
        GuardedBytes g = guard_place(sample.data(), n);
        // A failed ASSERT returns from this function only, which is why it must return void; the
        // calling test carries on with its next sample.
        ASSERT_NE(g.data, nullptr);
        char *guarded = talvo_parse_feed_json(g.data, n, nullptr);
        // The input is released before the result is read, so the returned document must not point
        // into the feed. The heap copy below is freed equally early.
        guard_release(g);

        // The block is exactly n bytes with no terminator, so here too the length alone tells the
        // parser where the feed ends. Comparing both results shows that the output does not depend
        // on where the input lies or what follows it.
        char *heap = static_cast<char *>(malloc(n));
        ASSERT_NE(heap, nullptr);
        memcpy(heap, sample.data(), n);
        char *copied = talvo_parse_feed_json(heap, n, nullptr);
        free(heap);

        ASSERT_NE(guarded, nullptr);
        ASSERT_NE(copied, nullptr);
        // Both results are copied into strings so that they can go back to talvo_free before the
        // checks, some of which may leave the function early.
        const std::string a(guarded), b(copied);
        talvo_free(guarded);
        talvo_free(copied);
        EXPECT_EQ(a, b);

        size_t closed = 0;
        // A tag counts once its last byte is within the prefix: one starting at offset 100 counts
        // from n = 107. The npos test has to come first, because npos + 7 would wrap round to 6
        // and pass the length test.
        for (size_t at = sample.find("</item>"); at != std::string::npos && at + 7 <= n;
             at = sample.find("</item>", at + 1))
            ++closed;
        const Json j(a);
        ASSERT_NE(j.doc, nullptr) << a;
        // The root and the values fetched from it belong to the yyjson document held by j, so j
        // must outlive their use.
        yyjson_val *root = j.root();
        // The stated count and the real array length are checked separately, so neither can drift
        // from the number of closed items unnoticed.
        EXPECT_EQ(yyjson_get_uint(yyjson_obj_get(root, "trackCount")), closed);
        EXPECT_EQ(yyjson_arr_size(yyjson_obj_get(root, "tracks")), closed);
        // The name changes at a single length. One byte short of title_end the title text is
        // already complete, but its closing tag is not, so the default still stands.
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(root, "name")),
                     n >= title_end ? title : "Playlist");
    }
}

TEST(FeedScanner, NeverReadsPastTheGivenLength) {
    CheckEveryPrefix(kSample, "Night & Day");
    // The same feed declared ISO-8859-1, with a single-byte letter in its
    // title: the declaration is read within the given length as well.
    std::string latin1 = kSample;
    // The new encoding name is five bytes longer and shifts everything after it, so the title is
    // searched for afresh on the next line instead of using an offset taken earlier.
    latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
    // The 15 is the length of "Night &amp; Day" as written in the feed, entity included. Byte E9
    // is é in ISO-8859-1 and must come out as the two UTF-8 bytes C3 A9. In both literals a space
    // follows the hex escape; a hex digit there would be read as part of it.
    latin1.replace(latin1.find("Night &amp; Day"), 15, "Caf\xE9 &amp; Day");
    // The declaration precedes the title, so any prefix long enough to yield the title also holds
    // the whole encoding name. Shorter prefixes may cut that name in half, but they expect only
    // the default playlist name.
    CheckEveryPrefix(latin1, "Caf\xC3\xA9 & Day");
}

}  // namespace
