// talvo_parse_feed_json_ex: the flags, the members each adds and their order,
// and the rules of every member (which occurrence wins, absent and empty
// values, letter case, prefixes, CDATA and entities, channel against item
// scope, the explicit fallback, season and episode numbers).
//
// Each case is a small feed and the expected JSON text of one member, read
// back from the document with yyjson.

#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

// The helpers below default to kExt, so a test of a member that another flag adds, such as
// description or generator, has to pass kTexts or kRep; otherwise the member reads back as
// "<missing>".
constexpr unsigned kExt = TALVO_FEED_EXTENDED, kTexts = TALVO_FEED_TEXTS, kRep = TALVO_FEED_REPORT;

// Parses with flags; kNull for a null result.
std::string ParseEx(const std::string &xml, unsigned flags, const char *feed_url = nullptr) {
    // The calls in these tests leave feed_url null. The document then holds an empty feedURL, as
    // EmptyFeedCarriesEveryRootMember spells out, and relative URLs such as "a.mp3" still make
    // tracks.
    return ParseExWith(xml, flags, feed_url);
}

// The JSON text of root member `key` of the document of xml.
std::string RootMember(const std::string &xml, const char *key, unsigned flags = kExt) {
    // The feed is parsed anew on each call, so two expectations on the same xml share no state.
    // The price is one parse per member read.
    return RootMemberOf(ParseEx(xml, flags), key);
}

// The JSON text of member `key` of track `index`.
std::string TrackMember(const std::string &xml, const char *key, unsigned flags = kExt,
                        size_t index = 0) {
    // The index counts the tracks of the document, not the item elements of the feed: an item
    // dropped as a duplicate or for want of an enclosure takes no number.
    return TrackMemberOf(ParseEx(xml, flags), key, index);
}

// One item with a playable enclosure and `body`, in a channel that holds
// `channel` before the item.
std::string Item(const std::string &body, const std::string &channel = "") {
    // The body goes before the fixed enclosure, and the last enclosure with a URL gives an item
    // its stream. An enclosure in the body would therefore lose to this one, which is why tests
    // about enclosures write their items out in full. The fixed enclosure makes a track even of an
    // empty body, so a member can be tested as absent.
    return "<rss><channel>" + channel + "<item>" + body +
           "<enclosure url=\"https://m.example/a.mp3\"/></item></channel></rss>";
}

// One row of a table: a feed and what one member of its document must read. RunTrack and RunRoot
// take the member's key apart from the rows, so a table covers a single member.
struct MemberCase {
    // Names the rule the row is about; it is printed with the key and the input when the row
    // fails.
    const char *what;
    // A std::string and not a C string, because a feed may hold a NUL byte, as the row with
    // "yes\0no" does.
    std::string xml;
    // Strings keep their JSON quotes and escapes here: "\"g1\"" is the string g1, while "null",
    // "0" and "[]" are the bare JSON values. A member holding the text null and one that is null
    // thus stay apart.
    std::string expected;  // JSON text
};

// Reads the first track of each feed, so a row whose point lies in a later track needs TrackMember
// with an index instead.
void RunTrack(const char *key, const std::vector<MemberCase> &cases, unsigned flags = kExt) {
    // EXPECT_EQ does not end the test, so one failing row still lets the rows after it run and
    // report.
    for (const MemberCase &c : cases)
        EXPECT_EQ(TrackMember(c.xml, key, flags), c.expected)
            << key << ": " << c.what << "\n  input: " << c.xml;
}

// The same loop as RunTrack for members of the root object. The two are kept apart because keys
// such as link, explicit and description exist in both places with different rules.
void RunRoot(const char *key, const std::vector<MemberCase> &cases, unsigned flags = kExt) {
    for (const MemberCase &c : cases)
        EXPECT_EQ(RootMember(c.xml, key, flags), c.expected)
            << key << ": " << c.what << "\n  input: " << c.xml;
}

// The keys of an object, in document order.
std::vector<std::string> Keys(yyjson_val *obj) {
    // The list keeps order and repeats, so comparing it with an expected list catches a member
    // that is missing, extra, doubled or out of place.
    std::vector<std::string> keys;
    yyjson_obj_iter it = yyjson_obj_iter_with(obj);
    // The iterator returns the key and null at the end, which stops the loop; the values are not
    // looked at.
    for (yyjson_val *k; (k = yyjson_obj_iter_next(&it));) keys.emplace_back(yyjson_get_str(k));
    return keys;
}

// The member names that flags 0 gives, held as vectors so that Join can extend them. The order
// counts, since the lists are compared with Keys element by element.
const std::vector<std::string> kRoot10(std::begin(kRootMembers), std::end(kRootMembers));
// The track counterpart of kRoot10, with the same weight on order.
const std::vector<std::string> kTrack10(std::begin(kTrackMembers), std::end(kTrackMembers));
// What EXTENDED adds to the root, in document order. A new member of that flag has to be entered
// here at its exact place, or the comparison of keys fails.
const std::vector<std::string> kRootExt = {"author",      "link",        "newFeedURL",
                                           "nextPageURL", "podcastGuid", "explicit"};
// What EXTENDED adds to a track, in document order. The keys link and explicit also occur in
// kRootExt, but there they hold the channel's values.
const std::vector<std::string> kTrackExt = {"guid",     "streamType",  "link",
                                            "season",   "episode",     "episodeType",
                                            "explicit", "chaptersURL", "transcripts"};

// Takes a by value and appends to that copy, so the shared constants stay as they are and calls
// can be nested to stack the members of several flags.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Holds the extended function to the plain one when no flag is set. The feeds range from an empty
// text through duplicate items to bytes outside UTF-8 and a NUL inside a title, so the agreement
// covers odd input as well as a regular feed.
TEST(FeedExtended, FlagsZeroIsTheOneZeroDocumentByteForByte) {
    const std::vector<std::string> feeds = {
        "",
        "<rss/>",
        Item("<title>T</title><guid>g</guid><itunes:season>2</itunes:season>",
             "<title>C</title><itunes:author>A</itunes:author>"),
        "<item><enclosure url=\"a.mp3\"/></item><item><enclosure url=\"a.mp3\"/></item>",
        "<channel><title>caf\xE9</title></channel>",  // not UTF-8: both null
        std::string("<item><title>a\0b</title><enclosure url=\"x.mp3\"/></item>", 52),
    };
    // The feeds go in by data() and size() rather than as C strings, so the one with a NUL byte is
    // not ended at that byte by the call.
    for (const std::string &f : feeds) {
        char *a = talvo_parse_feed_json(f.data(), f.size(), "https://h.example/u/s/feed.xml");
        // The same feed URL goes to both calls, since the document carries it as feedURL and a
        // difference there would hide whether the rest agrees.
        char *b = talvo_parse_feed_json_ex(f.data(), f.size(), "https://h.example/u/s/feed.xml", 0);
        // The two results have to agree on being null before their texts are compared. A pair of
        // nulls passes and skips the comparison below.
        ASSERT_EQ(a == nullptr, b == nullptr) << f;
        if (a) EXPECT_STREQ(a, b) << f;
        // Each result is a buffer of its own that the caller gives back through talvo_free. The
        // calls are made for null results too.
        talvo_free(a);
        talvo_free(b);
    }
}

// Compares whole key lists, so a flag that adds too much fails just as one that adds too little.
// The added members come in a fixed order whatever the combination: those of EXTENDED, then
// description, then generator and report.
TEST(FeedExtended, EachFlagAddsItsMembersAfterTheOneZeroMembersInOrder) {
    // The second item stands after the closing rss tag and still becomes a track. Its URL differs
    // from the first one's, because an equal URL would drop it as a duplicate and leave one track
    // to check.
    const std::string xml =
        Item("<guid>g</guid>", "<title>C</title>") + "<item><enclosure url=\"b.mp3\"/></item>";
    // REPORT adds to the root alone: its row expects the plain track list, and the row with all
    // three flags has the same track list as the row without REPORT.
    struct {
        unsigned flags;
        std::vector<std::string> root, track;
    } cases[] = {
        {0, kRoot10, kTrack10},
        {kExt, Join(kRoot10, kRootExt), Join(kTrack10, kTrackExt)},
        {kTexts, Join(kRoot10, {"description"}), Join(kTrack10, {"description"})},
        {kExt | kTexts, Join(Join(kRoot10, kRootExt), {"description"}),
         Join(Join(kTrack10, kTrackExt), {"description"})},
        {kRep, Join(kRoot10, {"generator", "report"}), kTrack10},
        {kExt | kTexts | kRep,
         Join(Join(kRoot10, kRootExt), {"description", "generator", "report"}),
         Join(Join(kTrack10, kTrackExt), {"description"})},
    };
    for (const auto &c : cases) {
        Json j(ParseEx(xml, c.flags));
        // ASSERT and not EXPECT, since the lines below read from the document and need one to be
        // there.
        ASSERT_NE(j.doc, nullptr) << c.flags;
        EXPECT_EQ(Keys(j.root()), c.root) << "flags " << c.flags;
        yyjson_val *tracks = yyjson_obj_get(j.root(), "tracks");
        // Stops here unless there are two tracks, so the loop below does not ask for the keys of a
        // track that is missing.
        ASSERT_EQ(yyjson_arr_size(tracks), 2u);
        // every track, the one with nothing but an enclosure too
        for (size_t i = 0; i < 2; i++)
            EXPECT_EQ(Keys(yyjson_arr_get(tracks, i)), c.track)
                << "flags " << c.flags << " track " << i;
    }
}

// Unknown bits make the call fail instead of being ignored, alone as well as next to valid flags,
// so a caller learns at once that the library does not know a flag.
TEST(FeedExtended, OtherFlagBitsAreRefused) {
    const std::string xml = Item("");
    // Starts at bit 2 because EXTENDED and TEXTS take up the two lowest bits. A flag newly given a
    // meaning has to be skipped below like REPORT and MUSIC.
    for (unsigned bit = 2; bit < 32; bit++) {
        unsigned flags = 1u << bit;
        if (flags == TALVO_FEED_REPORT || flags == TALVO_FEED_MUSIC) continue;
        // The error text outlasts the call that set it. Without this good call the "invalid flags"
        // of the previous round would satisfy the check below even if the refused call set no
        // error. Length 0 with a valid pointer is an empty feed, which is accepted.
        char *ok = talvo_parse_feed_json_ex(xml.data(), 0, nullptr, kExt);  // clears the last error
        ASSERT_NE(ok, nullptr);
        talvo_free(ok);
        // Three forms of the same bit: alone, with one valid flag and with two. The valid flags
        // must not rescue the unknown one.
        for (unsigned f : {flags, flags | kExt, flags | kExt | kTexts}) {
            EXPECT_EQ(talvo_parse_feed_json_ex(xml.data(), xml.size(), "https://h.example/f", f),
                      nullptr)
                << f;
            // The text is part of what is tested, so rewording the message in the library breaks
            // this test. The same holds for "null xml" below.
            EXPECT_STREQ(talvo_last_error(), "invalid flags") << f;
        }
    }
    // a null text is refused first, whatever the flags
    EXPECT_EQ(talvo_parse_feed_json_ex(nullptr, 5, nullptr, 0x80u), nullptr);
    // The error must be the one about the text and not the one about the flags, which fixes the
    // order of the two checks.
    EXPECT_STREQ(talvo_last_error(), "null xml");
    // Length 0 does not excuse a null pointer. An empty feed is a valid pointer with length 0, as
    // in the last call of this test, and that one gives a document.
    EXPECT_EQ(talvo_parse_feed_json_ex(nullptr, 0, nullptr, kExt), nullptr);
    EXPECT_STREQ(talvo_last_error(), "null xml");
    // a call that passes the checks clears the last error, as the 1.0 function does
    char *out = talvo_parse_feed_json_ex("", 0, nullptr, kExt | kTexts);
    ASSERT_NE(out, nullptr);
    // With no error the text is an empty string and not null; EXPECT_STREQ would tell the two
    // apart.
    EXPECT_STREQ(talvo_last_error(), "");
    talvo_free(out);
}

// An empty text counts as a feed without content, not as an error, and the document still has its
// full set of members. Callers can then read a member without first asking whether it exists.
TEST(FeedExtended, EmptyFeedCarriesEveryRootMember) {
    // The whole text is compared, so this also fixes how values are written: totalDuration as 0.0
    // but trackCount as 0, the fallback name "Playlist", and author as an empty string where the
    // other absent texts are null.
    EXPECT_EQ(ParseEx("", kExt | kTexts),
              "{\"name\":\"Playlist\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":0,"
              "\"totalDuration\":0.0,\"tracks\":[],\"author\":\"\",\"link\":null,\"newFeedURL\":null,"
              "\"nextPageURL\":null,\"podcastGuid\":null,\"explicit\":false,\"description\":null}");
}

// The flags add members but must not change which items become tracks. Of the four items the
// second repeats a.mp3 and the third has no enclosure, which leaves "one" and "four".
TEST(FeedExtended, TracksAreThoseOfTheOneZeroDocument) {
    // duplicates by stream URL drop the later item whole, its guid with it;
    // an item without enclosure is no track however much it carries
    const std::string xml =
        "<item><guid>one</guid><enclosure url=\"a.mp3\"/></item>"
        "<item><guid>two</guid><enclosure url=\"a.mp3\"/></item>"
        "<item><guid>three</guid><itunes:season>3</itunes:season></item>"
        "<item><guid>four</guid><enclosure url=\"b.mp3\"/></item>";
    Json j(ParseEx(xml, kExt | kTexts));
    ASSERT_NE(j.doc, nullptr);
    yyjson_val *tracks = yyjson_obj_get(j.root(), "tracks");
    // The count is asserted first, so that the reads at 0 and 1 refer to tracks that exist.
    ASSERT_EQ(yyjson_arr_size(tracks), 2u);
    // The kept track must still say "one". If the duplicate were merged into it instead of
    // dropped, "two" could show up here.
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(yyjson_arr_get(tracks, 0), "guid")), "one");
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(yyjson_arr_get(tracks, 1), "guid")), "four");
    // trackCount has to agree with the length of the array, so it counts kept tracks and not the
    // four items read.
    EXPECT_EQ(I64(yyjson_obj_get(j.root(), "trackCount")), 2);
}

// The first guid that is not empty after trimming wins and later ones are ignored: of "", " g1 "
// and "g2" the first is passed over, the second gives "g1" and the third comes too late.
TEST(FeedExtended, Guid) {
    // A guid is decoded inside CDATA as well as outside it: the section a&amp;b followed by
    // &lt;c&gt; gives a&b <c>. Descriptions differ in this, as DescriptionsReadCdataLiterally
    // shows. Anything up to the closing item tag belongs to the item, so the order of guid and
    // enclosure does not matter.
    RunTrack(
        "guid",
        {
            {"first non-empty, trimmed", Item("<guid></guid><guid> g1 </guid><guid>g2</guid>"),
             "\"g1\""},
            {"absent: null, never derived from the URL or the link",
             Item("<link>https://l.example/</link>"), "null"},
            {"only whitespace counts as empty", Item("<guid> \t </guid>"), "null"},
            {"attributes do not matter",
             Item("<guid isPermaLink=\"true\">https://g.example/1</guid>"),
             "\"https://g.example/1\""},
            {"entities and CDATA are decoded", Item("<guid><![CDATA[a&amp;b]]> &lt;c&gt;</guid>"),
             "\"a&b <c>\""},
            {"letter case of the name", Item("<GUID>up</GUID>"), "\"up\""},
            {"another prefix is another element", Item("<atom:guid>x</atom:guid>"), "null"},
            {"after the enclosure, before the item closes",
             "<item><enclosure url=\"a.mp3\"/><guid>late</guid></item>", "\"late\""},
            {"a channel guid is not the item's", Item("", "<guid>chan</guid>"), "null"},
            {"a guid after the item closed does not reach it",
             "<item><enclosure url=\"a.mp3\"/></item><guid>g</guid>", "null"},
            {"quotes and backslashes are escaped", Item("<guid>a\"b\\c</guid>"), "\"a\\\"b\\\\c\""},
    });
}

// The type belongs to the URL it came with. A later enclosure with a URL replaces both, even when
// it has no type: after a.mp3 with audio/mpeg, a bare b.mp3 gives null, since keeping audio/mpeg
// would describe a file that is no longer the stream.
TEST(FeedExtended, StreamType) {
    // The items are written out because Item appends an enclosure without a type, which would win
    // and turn these rows into null. An enclosure with an empty or absent url is passed over as a
    // whole, so its type neither replaces the earlier one nor waits for the next URL.
    RunTrack(
        "streamType",
        {
            {"of the enclosure that gave the URL",
             "<item><enclosure url=\"a.mp3\" type=\"audio/mpeg\"/><enclosure url=\"b.mp4\" type=\"video/mp4\"/></item>",
             "\"video/mp4\""                                                                                                                    },
            {"an enclosure without a url changes nothing",
             "<item><enclosure url=\"a.mp3\" type=\"audio/mpeg\"/><enclosure url=\"\" type=\"video/mp4\"/></item>",
             "\"audio/mpeg\""                                                                                                                   },
            {"the enclosure that gave the URL had none",
             "<item><enclosure url=\"a.mp3\" type=\"audio/mpeg\"/><enclosure url=\"b.mp3\"/></item>",
             "null"                                                                                                                             },
            {"an empty type is none",                                "<item><enclosure url=\"a.mp3\" type=\" \"/></item>", "null"               },
            {"attribute name in any case, decoded",
             "<item><enclosure TYPE='audio/x-m4a&#59;q=1' url='a.m4a'/></item>",                                           "\"audio/x-m4a;q=1\""},
            {"the type of a url-less enclosure before the real one",
             "<item><enclosure type=\"video/mp4\"/><enclosure url=\"a.mp3\"/></item>",                                     "null"               },
    });
}

// Follows the first-non-empty rule of guid. A relative link is kept as written after decoding, so
// "/ep?a=1&amp;b=2" gives "/ep?a=1&b=2" and resolving it is left to the caller.
TEST(FeedExtended, ItemLink) {
    // The value is the text between the tags. An href attribute does not count, neither on a plain
    // link nor on atom:link, which is a different name because the prefix is part of it.
    RunTrack(
        "link",
        {
            {"first non-empty",
             Item("<link></link><link>https://e.example/1</link><link>https://e.example/2</link>"),
             "\"https://e.example/1\""},
            {"entities decoded, not resolved", Item("<link> /ep?a=1&amp;b=2 </link>"),
             "\"/ep?a=1&b=2\""},
            {"an atom:link is not the link", Item("<atom:link href=\"https://x.example/\"/>"),
             "null"},
            {"a self-closing link has no text", Item("<link href=\"https://x.example/\"/>"),
             "null"},
            {"the channel's link is not the item's", Item("", "<link>https://c.example/</link>"),
             "null"},
            {"slashes stay unescaped", Item("<link>https://e.example/a/b</link>"),
             "\"https://e.example/a/b\""},
    });
}

// Season and episode share one set of rules, so both are run through the same table and rows. Two
// things are tested: which texts are numbers, and which of the two prefixes supplies the value.
TEST(FeedExtended, SeasonAndEpisodeNumbers) {
    // After decoding and trimming, a number is ASCII digits with a value up to 2147483647; the
    // rest gives 0. The limit is on the value and not on the length: twenty-one zeros before 12
    // still give 12, while 2147483648 gives 0. Twenty nines exceed even 64 bits, so an overflow
    // that wraps would show. In "1&#48;" the reference is the digit 0, which makes 10.
    struct {
        const char *text;
        const char *value;
    } numbers[] = {
        {"1",                       "1"         },
        {"02",                      "2"         },
        {"0",                       "0"         },
        {"-1",                      "0"         },
        {"+3",                      "0"         },
        {"1.5",                     "0"         },
        {"1 2",                     "0"         },
        {"",                        "0"         },
        {" 7 ",                     "7"         },
        {"&#55;",                   "7"         },
        {"seven",                   "0"         },
        {"2147483647",              "2147483647"},
        {"2147483648",              "0"         },
        {"9999999999",              "0"         },
        {"0000000012",              "12"        },
        {"00000000012",             "12"        },
        {"1&#48;",                  "10"        },
        {"99999999999999999999",    "0"         },
        {"00000000000000000000012", "12"        },
        {"<![CDATA[ 4 ]]>",         "4"         },
        {"4x",                      "0"         },
        {"\xD9\xA3",                "0"         }, // ARABIC-INDIC DIGIT THREE
    };
    // The name serves twice, as the local part of the element and as the key of the member in the
    // document.
    for (const char *name : {"season", "episode"}) {
        std::string it = std::string("itunes:") + name, pc = std::string("podcast:") + name;
        for (const auto &n : numbers) {
            // The table is run under each prefix alone, so the podcast: form is held to the same
            // number rules as the itunes: form.
            EXPECT_EQ(TrackMember(Item("<" + it + ">" + n.text + "</" + it + ">"), name), n.value)
                << it << " " << n.text;
            EXPECT_EQ(TrackMember(Item("<" + pc + ">" + n.text + "</" + pc + ">"), name), n.value)
                << pc << " " << n.text;
        }
        // Puts the itunes: element first and the podcast: element second. The reverse order has a
        // row of its own below, because precedence must come from the prefix and not from the
        // position.
        auto both = [&](const std::string &a, const std::string &b) {
            return Item("<" + it + ">" + a + "</" + it + "><" + pc + ">" + b + "</" + pc + ">");
        };
        // Within a prefix the last element counts, and podcast: is used when itunes: ends at 0.
        // With itunes: 3, then -3, and podcast: 8, the -3 is no number and resets itunes: to 0, so
        // the result is 8 and not the earlier 3. A written 0 and an unreadable text are treated
        // alike here.
        RunTrack(
            name,
            {
                {"none: 0", Item(""), "0"},
                {"itunes: wins over podcast:", both("3", "9"), "3"},
                {"podcast: when itunes: gives 0", both("0", "9"), "9"},
                {"podcast: when itunes: is no number", both("x", "9"), "9"},
                {"podcast: in either order",
                 Item("<" + pc + ">5</" + pc + "><" + it + ">x</" + it + ">"), "5"},
                {"the last itunes: counts, even 0",
                 Item("<" + it + ">3</" + it + "><" + it + ">0</" + it + ">"), "0"},
                {"the last podcast: counts",
                 Item("<" + pc + ">3</" + pc + "><" + pc + ">4</" + pc + ">"), "4"},
                {"a later refused itunes: gives way to podcast:",
                 Item("<" + it + ">3</" + it + "><" + it + ">-3</" + it + "><" + pc + ">8</" + pc +
                      ">"),
                 "8"},
                {"letter case of the name",
                 Item("<ITUNES:" + std::string(name) + ">6</itunes:" + std::string(name) + ">"),
                 "6"},
                {"another prefix is another element",
                 Item("<googleplay:" + std::string(name) + ">6</googleplay:" + std::string(name) +
                      ">"),
                 "0"},
                {"a channel value reaches no item", Item("", "<" + it + ">2</" + it + ">"), "0"},
        });
    }
}

// The last element decides, and a text that is no known type resets the value to full: trailer
// followed by junk gives full. The explicit mark works the other way round and keeps its value
// when an unknown word follows.
TEST(FeedExtended, EpisodeType) {
    // Wraps a value in the element, so that the rows show just the texts and can chain two
    // elements with +.
    auto et = [](const std::string &v) {
        return "<itunes:episodeType>" + v + "</itunes:episodeType>";
    };
    // The comparison comes after decoding and trimming and ignores letter case, so "tr&#97;iler"
    // and "Trailer" both match. The value is written in lower case whatever the feed used.
    RunTrack("episodeType",
             {
                 {"none",                                    Item(""),                         "\"full\""   },
                 {"full",                                    Item(et("full")),                 "\"full\""   },
                 {"trailer in any case",                     Item(et("Trailer")),              "\"trailer\""},
                 {"bonus, trimmed",                          Item(et("  BONUS ")),             "\"bonus\""  },
                 {"anything else",                           Item(et("teaser")),               "\"full\""   },
                 {"empty",                                   Item(et("")),                     "\"full\""   },
                 {"the last counts",                         Item(et("junk") + et("bonus")),   "\"bonus\""  },
                 {"the last counts even when it is no type", Item(et("trailer") + et("junk")),
                  "\"full\""                                                                                },
                 {"entities decoded",                        Item(et("tr&#97;iler")),          "\"trailer\""},
                 {"the name matches in full",
                  Item("<itunes:episodeTypes>bonus</itunes:episodeTypes>"),                    "\"full\""   },
    });
}

// An item's mark has three states: yes, no and not known. The channel's mark is used for the third
// alone, which is why an item's "no" stands against a channel's "yes" while "maybe" gives way to
// it.
TEST(FeedExtended, ExplicitOfTheItemFallsBackToTheChannel) {
    auto ex = [](const std::string &v) { return "<itunes:explicit>" + v + "</itunes:explicit>"; };
    // Rows that test an unknown or absent word put a channel "yes" beside it where they can, since
    // "false" would look the same for a refused word and for a recognised no. In the NUL row the
    // length 6 is needed to keep the byte and the "no" after it; the channel says no, so the true
    // must come from the item.
    RunTrack(
        "explicit",
        {
            {"none anywhere", Item(""), "false"},
            {"yes", Item(ex("yes")), "true"},
            {"true in upper case", Item(ex("TRUE")), "true"},
            {"explicit", Item(ex("Explicit")), "true"},
            {"clean", Item(ex("clean")), "false"},
            {"no", Item(ex("no")), "false"},
            {"false, trimmed", Item(ex(" false ")), "false"},
            {"an unknown value falls back to the channel", Item(ex("maybe"), ex("yes")), "true"},
            {"no value falls back to the channel", Item("", ex("yes")), "true"},
            {"the item's own value wins over the channel's", Item(ex("no"), ex("yes")), "false"},
            {"the last recognised item value counts", Item(ex("yes") + ex("junk")), "true"},
            {"a later recognised value replaces it", Item(ex("yes") + ex("no")), "false"},
            {"the channel's value as known when the item closes",
             "<channel><item><enclosure url=\"a.mp3\"/></item>" + ex("yes") + "</channel>",
             "false"},
            {"a value that is a word's prefix is unknown", Item(ex("ye")), "false"},
            {"a longer word is unknown", Item(ex("explicitly"), ex("yes")), "true"},
            {"entities decoded", Item(ex("y&#69;s"), ex("no")), "true"},
            {"a word ends at a NUL byte", Item(ex(std::string("yes\0no", 6)), ex("no")), "true"},
    });
    // the channel's mark as it stood when each item closed
    std::string xml = "<channel>" + ex("yes") + "<item><enclosure url=\"a.mp3\"/></item>" +
                      ex("no") + "<item><enclosure url=\"b.mp3\"/></item></channel>";
    // The channel says yes before the first item closes and no before the second. The first track
    // keeps the mark it got at its own close, so a later channel value does not reach back.
    EXPECT_EQ(TrackMember(xml, "explicit", kExt, 0), "true");
    EXPECT_EQ(TrackMember(xml, "explicit", kExt, 1), "false");
}

// Two elements with opposite rules for repeats: of several chapters the first with a URL is kept,
// while transcripts are gathered into a list.
TEST(FeedExtended, ChaptersAndTranscripts) {
    // The empty url is passed over, c1.json fills the member and c2.json is ignored. The value
    // comes from the url attribute, is trimmed and decoded, and may stay relative.
    RunTrack(
        "chaptersURL",
        {
            {"none", Item(""), "null"},
            {"first with a non-empty url",
             Item(
                 "<podcast:chapters url=\"\"/><podcast:chapters url=\"c1.json\"/><podcast:chapters url=\"c2.json\"/>"),
             "\"c1.json\""},
            {"decoded and trimmed",
             Item("<podcast:chapters type=\"application/json\" url=\" /c?a=1&amp;b=2 \"/>"),
             "\"/c?a=1&b=2\""},
            {"letter case", Item("<PODCAST:CHAPTERS URL=\"c.json\"/>"), "\"c.json\""},
            {"a channel element reaches no item", Item("", "<podcast:chapters url=\"c.json\"/>"),
             "null"},
    });
    // Without transcripts the member is an empty array and not null, so a reader can loop over it
    // unchecked. The URL and type of an entry come from the same tag: text/html on a tag without a
    // URL must not slide over to t.srt. Repeated URLs stay because they are not compared with each
    // other, unlike the stream URLs of tracks.
    RunTrack(
        "transcripts",
        {
            {"none",                                            Item(""),                                                                                     "[]"},
            {"in order, type null when absent or empty",
             Item(
                 "<podcast:transcript url=\"t.vtt\" type=\"text/vtt\"/><podcast:transcript url=\"t.srt\"/>" "<podcast:transcript url=\"t.txt\" type=\"\"/>"),
             "[{\"url\":\"t.vtt\",\"type\":\"text/vtt\"},{\"url\":\"t.srt\",\"type\":null},{\"url\":\"t.txt\",\"type\":null}]"                                    },
            {"one without a url is left out, its type with it",
             Item("<podcast:transcript type=\"text/html\"/><podcast:transcript url=\"t.srt\"/>"),
             "[{\"url\":\"t.srt\",\"type\":null}]"                                                                                                                },
            {"repeated urls are all kept",
             Item("<podcast:transcript url=\"t\"/><podcast:transcript url=\"t\"/>"),
             "[{\"url\":\"t\",\"type\":null},{\"url\":\"t\",\"type\":null}]"                                                                                      },
            {"a closing tag is no transcript",
             Item("<podcast:transcript url=\"t\">x</podcast:transcript>"),
             "[{\"url\":\"t\",\"type\":null}]"                                                                                                                    },
    });
    // each item has its own list; a discarded item's transcripts reach no track
    std::string xml = "<item><podcast:transcript url=\"a.vtt\"/><enclosure url=\"a.mp3\"/></item>"
                      "<item><podcast:transcript url=\"lost\"/>"
                      "<item><enclosure url=\"b.mp3\"/></item>";
    // The second item opens and is followed by another item tag before it closes. That start
    // discards what was gathered so far, so the transcript "lost" is gone and the track of b.mp3
    // has an empty list.
    EXPECT_EQ(TrackMember(xml, "transcripts", kExt, 0), "[{\"url\":\"a.vtt\",\"type\":null}]");
    EXPECT_EQ(TrackMember(xml, "transcripts", kExt, 1), "[]");
    // many transcripts (the list grows)
    std::string many, want = "[";
    // Forty entries, each with its own URL and type, so an entry lost, doubled or paired with a
    // neighbour's type while the list grows shows in the comparison.
    for (int i = 0; i < 40; i++) {
        many += "<podcast:transcript url=\"t" + std::to_string(i) + "\" type=\"x" +
                std::to_string(i) + "\"/>";
        // Built in step with the feed above. The comma goes before each entry but the first, and
        // the closing bracket is added at the comparison.
        want += std::string(i ? "," : "") + "{\"url\":\"t" + std::to_string(i) + "\",\"type\":\"x" +
                std::to_string(i) + "\"}";
    }
    // Item closes the feed after the loop, so the forty transcripts belong to one item and are
    // read from the single track.
    EXPECT_EQ(TrackMember(Item(many), "transcripts"), want + "]");
}

// The three sources are ranked by name and not by position: content:encoded, then description,
// then itunes:summary. Within one name the first non-empty text is kept, and an empty source falls
// through to the next.
TEST(FeedExtended, ItemDescription) {
    // Escaped markup is decoded once: &amp;amp; becomes &amp; and stays so, since a second pass
    // would damage HTML that shows an ampersand. Text before an inner element is not kept, so
    // a<b>b</b>c gives "c". The value is trimmed at its ends but a line break inside it remains.
    RunTrack(
        "description",
        {
            {"none", Item(""), "null"},
            {"content:encoded first",
             Item(
                 "<description>d</description><itunes:summary>s</itunes:summary><content:encoded>c</content:encoded>"),
             "\"c\""},
            {"then description",
             Item("<itunes:summary>s</itunes:summary><description>d</description>"), "\"d\""},
            {"then itunes:summary", Item("<itunes:summary>s</itunes:summary>"), "\"s\""},
            {"an empty content:encoded does not count",
             Item("<content:encoded> </content:encoded><description>d</description>"), "\"d\""},
            {"the first non-empty of a name",
             Item(
                 "<description></description><description>one</description><description>two</description>"),
             "\"one\""},
            {"HTML in CDATA stays HTML, its references as written",
             Item("<content:encoded><![CDATA[<p>A &amp; B</p>]]></content:encoded>"),
             "\"<p>A &amp; B</p>\""},
            {"escaped HTML is decoded once",
             Item("<description>&lt;p&gt;x&amp;amp;y&lt;/p&gt;</description>"),
             "\"<p>x&amp;y</p>\""},
            {"only the text after an inner element", Item("<description>a<b>b</b>c</description>"),
             "\"c\""},
            {"the channel's description is not the item's",
             Item("", "<description>chan</description>"), "null"},
            {"line breaks inside stay", Item("<description> a\nb </description>"), "\"a\\nb\""},
    },
        kTexts);
    // EXTENDED alone has no description; TEXTS alone no guid
    EXPECT_EQ(TrackMember(Item("<description>d</description>"), "description", kExt), "<missing>");
    // "<missing>" stands for a key that is not in the document, as against "null" for a key
    // without a value. The two checks keep each flag from bringing in members of the other.
    EXPECT_EQ(TrackMember(Item("<guid>g</guid>"), "guid", kTexts), "<missing>");
}

// In XML a CDATA section holds plain characters, so &lt; inside one is four characters and not a
// reference. For HTML this matters: decoding &lt;b&gt; would turn text about a tag into a tag. The
// text has to be handled piece by piece: a &amp; plus a section b &amp; c plus d &lt; gives a & b
// &amp; c d <.
TEST(FeedExtended, DescriptionsReadCdataLiterally) {
    // every description field; the character data around a CDATA section is
    // decoded, its contents are not
    RunTrack(
        "description",
        {
            {"the reported case",
             Item("<description><![CDATA[<p>Use &lt;b&gt; for bold</p>]]></description>"),
             "\"<p>Use &lt;b&gt; for bold</p>\""                                                                                         },
            {"content:encoded",                        Item("<content:encoded><![CDATA[&#65;&amp;]]></content:encoded>"),
             "\"&#65;&amp;\""                                                                                                            },
            {"itunes:summary",                         Item("<itunes:summary><![CDATA[a &gt; b]]></itunes:summary>"),
             "\"a &gt; b\""                                                                                                              },
            {"text outside the section decoded",
             Item("<description>a &amp; <![CDATA[b &amp; c]]> d &lt;</description>"),
             "\"a & b &amp; c d <\""                                                                                                     },
            {"whitespace around the section trimmed",
             Item("<description>\n  <![CDATA[ x &amp; y ]]>\n</description>"),                                            "\"x &amp; y\""},
            {"a section without '&' before one with",
             Item("<description><![CDATA[a]]>&lt;<![CDATA[&b;]]></description>"),                                         "\"a<&b;\""    },
            {"a comment between",
             Item("<description><![CDATA[&amp;]]><!-- c -->&amp;</description>"),                                         "\"&amp;&\""   },
            {"an unfinished reference in the section",
             Item("<description><![CDATA[AT&T &]]></description>"),                                                       "\"AT&T &\""   },
            {"an empty section does not count",
             Item("<description><![CDATA[]]></description><description>d &amp; e</description>"),
             "\"d & e\""                                                                                                                 },
    },
        kTexts);
    // The channel's sources follow the same rule, including a value made of both kinds of text:
    // &lt; outside the section becomes < and the same reference inside it stays as written.
    RunRoot(
        "description",
        {
            {"itunes:summary", Item("", "<itunes:summary><![CDATA[&lt;i&gt;]]></itunes:summary>"),
             "\"&lt;i&gt;\""},
            {"description",    Item("", "<description>&lt;<![CDATA[&lt;]]></description>"),
             "\"<&lt;\""    },
    },
        kTexts | kExt);
    // titles and every other member keep decoding the section's references
    const std::string xml =
        "<rss><channel><title><![CDATA[R&amp;B]]></title><itunes:author><![CDATA[A&amp;B]]>"
        "</itunes:author><item><title><![CDATA[a &amp; b]]></title><guid><![CDATA[g&amp;]]></guid>"
        "<description><![CDATA[&amp;]]></description>"
        "<enclosure url=\"https://m.example/a.mp3\"/></item></channel></rss>";
    // The literal reading is confined to descriptions. Here the same kind of reference inside
    // CDATA is decoded, so R&amp;B is shown as R&B, and a change to the shared reading of text
    // must keep this difference.
    EXPECT_EQ(RootMember(xml, "name", kExt | kTexts), "\"R&B\"");
    EXPECT_EQ(RootMember(xml, "author", kExt | kTexts), "\"A&B\"");
    EXPECT_EQ(TrackMember(xml, "title", kExt | kTexts), "\"a & b\"");
    EXPECT_EQ(TrackMember(xml, "guid", kExt | kTexts), "\"g&\"");
    // The guid and the description of this item both end in &amp; inside a section and come out
    // differently, which shows that the rule depends on the member and not on the feed.
    EXPECT_EQ(TrackMember(xml, "description", kExt | kTexts), "\"&amp;\"");
    // With flags 0 the title reads the same, so the rule for descriptions has not leaked into the
    // plain document.
    EXPECT_EQ(TrackMember(xml, "title", 0), "\"a & b\"");
    // the declared character set still applies inside the section
    EXPECT_EQ(TrackMember("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" +
                              Item("<description><![CDATA[caf\xE9 &amp;]]></description>"),
                          "description", kTexts),
              "\"caf\xC3\xA9 &amp;\"");
}

// Channel members come from elements inside the channel but outside its items. They may stand
// before or after the items, since the root is not settled when an item closes.
TEST(FeedExtended, ChannelMembers) {
    // An absent author is an empty string where the other texts of this test are null. The row
    // with the author ahead of the channel tag shows that the surrounding element is checked and
    // not just the name.
    RunRoot(
        "author",
        {
            {"none: empty", Item(""), "\"\""},
            {"first non-empty itunes:author",
             Item(
                 "", "<itunes:author></itunes:author><itunes:author> A &amp; B </itunes:author><itunes:author>C</itunes:author>"),
             "\"A & B\""},
            {"a plain author is not the channel's", Item("", "<author>x</author>"), "\"\""},
            {"an item's author is not the channel's", Item("<itunes:author>i</itunes:author>"),
             "\"\""},
            {"after the items still counts",
             "<channel><item><enclosure url=\"a.mp3\"/></item><itunes:author>late</itunes:author></channel>",
             "\"late\""},
            {"outside the channel does not", "<itunes:author>x</itunes:author><channel></channel>",
             "\"\""},
    });
    // An image inside the channel is not a scope of its own: the link in it counts as the
    // channel's, and being first it wins over the real one. Code that changes how scopes are
    // tracked would alter this row.
    RunRoot(
        "link",
        {
            {"none", Item(""), "null"},
            {"first non-empty",
             Item("",
             "<link></link><link>https://c.example/</link><link>https://d.example/</link>"),
             "\"https://c.example/\""},
            {"an image link before the channel link wins (first)",
             Item(
                 "", "<image><link>https://img.example/</link></image><link>https://c.example/</link>"),
             "\"https://img.example/\""},
            {"an item link is not the channel's", Item("<link>https://i.example/</link>"), "null"},
            {"an atom:link is not the link",
             Item("", "<atom:link href=\"https://a.example/\" rel=\"alternate\"/>"), "null"},
    });
    RunRoot(
        "newFeedURL",
        {
            {"none", Item(""), "null"},
            {"accepted",
             Item("", "<itunes:new-feed-url> https://n.example/feed.xml </itunes:new-feed-url>"),
             "\"https://n.example/feed.xml\""},
            {"the first accepted one",
             Item(
                 "", "<itunes:new-feed-url>ftp://n.example/f</itunes:new-feed-url><itunes:new-feed-url>https://one.example/f</itunes:new-feed-url><itunes:new-feed-url>https://two.example/f</itunes:new-feed-url>"),
             "\"https://one.example/f\""},
            {"a space inside is refused",
             Item("", "<itunes:new-feed-url>https://n.example/a b</itunes:new-feed-url>"), "null"},
            {"no host is refused",
             Item("", "<itunes:new-feed-url>https:///f</itunes:new-feed-url>"), "null"},
            {"entities decoded before the check",
             Item("", "<itunes:new-feed-url>https://n.example/?a=1&amp;b=2</itunes:new-feed-url>"),
             "\"https://n.example/?a=1&b=2\""},
            {"letter case of name and scheme",
             Item("", "<ITUNES:NEW-FEED-URL>HTTP://N.example/</ITUNES:NEW-FEED-URL>"),
             "\"HTTP://N.example/\""},
            {"inside an item it is not the channel's",
             Item("<itunes:new-feed-url>https://n.example/</itunes:new-feed-url>"), "null"},
    });
    // Both values come from attributes of one atom:link, in either order. The rel must be the
    // whole word next after trimming, and the href must be an absolute URL: "/relative" is refused
    // and leaves the place free, so page 3 wins and page 4 is too late.
    RunRoot(
        "nextPageURL",
        {
            {"none", Item(""), "null"},
            {"rel next",
             Item(
                 "", "<atom:link rel=\"self\" href=\"https://s.example/\"/><atom:link rel=\"next\" href=\"https://p.example/2\"/>"),
             "\"https://p.example/2\""},
            {"rel in any case, trimmed",
             Item("", "<atom:link href='https://p.example/2' rel=' NEXT '/>"),
             "\"https://p.example/2\""},
            {"the first accepted one",
             Item(
                 "", "<atom:link rel=\"next\" href=\"/relative\"/><atom:link rel=\"next\" href=\"https://p.example/3\"/><atom:link rel=\"next\" href=\"https://p.example/4\"/>"),
             "\"https://p.example/3\""},
            {"no rel", Item("", "<atom:link href=\"https://p.example/2\"/>"), "null"},
            {"rel that only starts with next",
             Item("", "<atom:link rel=\"nextpage\" href=\"https://p.example/2\"/>"), "null"},
            {"another prefix", Item("", "<link rel=\"next\" href=\"https://p.example/2\"/>"),
             "null"},
            {"inside an item", Item("<atom:link rel=\"next\" href=\"https://p.example/2\"/>"),
             "null"},
            {"decoded href",
             Item("", "<atom:link rel=\"next\" href=\"https://p.example/?p=2&amp;n=10\"/>"),
             "\"https://p.example/?p=2&n=10\""},
    });
    // The blank guid is passed over and the next one fills the member. The form of the value is
    // not checked; the table of NUL cases below has "pg" accepted.
    RunRoot(
        "podcastGuid",
        {
            {"none", Item(""), "null"},
            {"first non-empty",
             Item(
                 "", "<podcast:guid> </podcast:guid><podcast:guid>917393e3-1b1e-5cef-ace4-edaa54e1f810</podcast:guid><podcast:guid>x</podcast:guid>"),
             "\"917393e3-1b1e-5cef-ace4-edaa54e1f810\""},
            {"an item's guid is not it", Item("<guid>g</guid>"), "null"},
    });
    // The same wrapper as in the test of the item's mark; it is local to each test.
    auto ex = [](const std::string &v) { return "<itunes:explicit>" + v + "</itunes:explicit>"; };
    // As with items, an unknown word leaves the earlier mark alone and a recognised one replaces
    // it. The last row differs from the track's view: a mark after the items still counts for the
    // root, while the tracks closed before it have missed it.
    RunRoot(
        "explicit",
        {
            {"none", Item(""), "false"},
            {"yes", Item("", ex("yes")), "true"},
            {"clean", Item("", ex("clean")), "false"},
            {"the last recognised one", Item("", ex("yes") + ex("junk")), "true"},
            {"a later recognised one replaces it", Item("", ex("true") + ex("no")), "false"},
            {"an item's value is not the channel's", Item(ex("yes")), "false"},
            {"after the items still counts",
             "<channel><item><enclosure url=\"a.mp3\"/></item>" + ex("yes") + "</channel>", "true"},
    });
    // The ranking is not that of items: here itunes:summary comes before description. As with
    // link, a description inside an image counts as the channel's if it stands first.
    RunRoot(
        "description",
        {
            {"none", Item(""), "null"},
            {"itunes:summary first",
             Item("", "<description>d</description><itunes:summary>s</itunes:summary>"), "\"s\""},
            {"else description", Item("", "<description> d </description>"), "\"d\""},
            {"an empty summary does not count",
             Item("", "<itunes:summary></itunes:summary><description>d</description>"), "\"d\""},
            {"an item's description is not the channel's", Item("<description>i</description>"),
             "null"},
            {"an image description before the channel's wins (first)",
             Item("", "<image><description>img</description></image><description>c</description>"),
             "\"img\""},
    },
        kTexts);
    // Passes the value on unchanged, so the rows decide about spaces and references.
    auto gen = [](const std::string &v) { return "<generator>" + v + "</generator>"; };
    // The generator comes with the REPORT flag. A podcast:liveItem shuts the channel's elements
    // out as an item does, and its closing tag opens the channel again, so of "live" and "c" the
    // second is taken although it comes later.
    RunRoot("generator",
            {
                {"none", Item(""), "null"},
                {"first non-empty, trimmed", Item("", gen("") + gen(" Hugo 0.120 ") + gen("x")),
                 "\"Hugo 0.120\""},
                {"only empty", Item("", gen(" ")), "null"},
                {"decoded", Item("", gen("A &amp; B &#x263A;")), "\"A & B \xE2\x98\xBA\""},
                {"an item's generator is not the channel's", Item(gen("i")), "null"},
                {"a live item's generator is not the channel's",
                 Item("", "<podcast:liveItem>" + gen("live") + "</podcast:liveItem>"), "null"},
                {"after a live item the channel's again",
                 Item("", "<podcast:liveItem>" + gen("live") + "</podcast:liveItem>" + gen("c")),
                 "\"c\""},
    },
            kRep);
    // Neither of the other two flags brings the generator in, even when the feed has one.
    EXPECT_EQ(RootMember(Item("", gen("g")), "generator", kExt | kTexts), "<missing>");
}

// Texts are converted to UTF-8 from the declared character set, but URLs are not: a server expects
// the bytes of the link as they were, so a byte that is not UTF-8 is kept as its percent code.
TEST(FeedExtended, TextsFollowTheDeclaredCharacterSetAndUrlsKeepTheirBytes) {
    // windows-1252: texts read as such, URLs as bytes (ill-formed UTF-8 as %XX)
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel>"
        "<itunes:author>Caf\xE9</itunes:author><link>https://c.example/\xE9</link>"
        "<item><guid>g\x80</guid><link>https://i.example/\xE9</link>"
        "<description>na\xEFve</description><enclosure url=\"a.mp3\" type=\"audio/\xE9\"/></item>"
        "</channel></rss>";
    // 0xE9 is é in windows-1252, which is C3 A9 in UTF-8. The link below holds the same byte in
    // the same feed and becomes %E9.
    EXPECT_EQ(RootMember(xml, "author"), "\"Caf\xC3\xA9\"");
    EXPECT_EQ(RootMember(xml, "link"), "\"https://c.example/%E9\"");
    // In windows-1252 0x80 is the euro sign, U+20AC, or E2 82 AC in UTF-8. In Latin-1 that byte is
    // a control character, so this row tells the two sets apart where 0xE9 cannot.
    EXPECT_EQ(TrackMember(xml, "guid"), "\"g\xE2\x82\xAC\"");
    EXPECT_EQ(TrackMember(xml, "link"), "\"https://i.example/%E9\"");
    // The type counts as a text although it stands in the same tag as a URL, so it is converted
    // and not percent-encoded.
    EXPECT_EQ(TrackMember(xml, "streamType"), "\"audio/\xC3\xA9\"");
    EXPECT_EQ(TrackMember(xml, "description", kTexts), "\"na\xC3\xAFve\"");
    // without a declaration a lone 0xE9 in a text is replaced, in a URL percent-encoded
    const std::string raw = Item("<guid>g\xE9</guid><link>https://i.example/\xE9</link>");
    // EF BF BD is U+FFFD, the replacement character. The broken byte costs one character and not
    // the whole value, while the link below can keep the byte in its percent form.
    EXPECT_EQ(TrackMember(raw, "guid"), "\"g\xEF\xBF\xBD\"");
    EXPECT_EQ(TrackMember(raw, "link"), "\"https://i.example/%E9\"");
}

// Guards against a comparison that stops after sixteen bytes. The name itunes:new-feed-urx shares
// its first eighteen bytes with the real one, so it would pass such a check. A longer name that
// starts with the real one must fail too, while a tab before an attribute or a space before the
// closing bracket ends the name.
TEST(FeedExtended, NamesLongerThanSixteenBytesMatchInFull) {
    // itunes:new-feed-url (19 bytes), itunes:episodeType (18) and
    // podcast:transcript (18) against near misses of the same lengths
    RunRoot(
        "newFeedURL",
        {
            {"one byte off at the end",
             Item("", "<itunes:new-feed-urx>https://n.example/</itunes:new-feed-urx>"),                   "null"},
            {"one byte off past sixteen",
             Item("", "<itunes:new-feed_url>https://n.example/</itunes:new-feed_url>"),                   "null"},
            {"one byte longer",
             Item("", "<itunes:new-feed-url2>https://n.example/</itunes:new-feed-url2>"),                 "null"},
            {"followed by whitespace and attributes",
             Item(
                 "",  "<itunes:new-feed-url\txml:lang=\"en\">https://n.example/</itunes:new-feed-url >"),
             "\"https://n.example/\""                                                                           },
    });
    // The o of episodeTypo is the eighteenth byte. The second row checks that letter case is
    // ignored in the bytes past sixteen as well as in those before.
    RunTrack("episodeType",
             {
                 {"one byte off past sixteen",
                  Item("<itunes:episodeTypo>bonus</itunes:episodeTypo>"),                              "\"full\""},
                 {"upper case past sixteen",   Item("<itunes:episodeTYPE>bonus</itunes:episodeTYPE>"),
                  "\"bonus\""                                                                                    },
    });
    // podcast:transcript-extra has the full name as its first eighteen bytes, so the length has to
    // be compared and not just the beginning.
    RunTrack("transcripts",
             {
                 {"one byte off past sixteen", Item("<podcast:transcripx url=\"t\"/>"),       "[]"},
                 {"a name of 24 bytes",        Item("<podcast:transcript-extra url=\"t\"/>"), "[]"},
    });
}

// A value is cut at its first NUL byte and then trimmed, whatever member it
// feeds: "Art \0ist" is "Art". '@' below stands for the NUL byte. One row per
// kind of member, each read from a parse with both flags.
struct NulCase {
    // The member to read. Keys such as link, explicit, artworkURL and description occur in two or
    // more rows, so a failure message needs more than the key to name its row.
    const char *key;
    // Chooses between RootMember and TrackMember, since the key alone does not tell which object
    // is meant.
    bool root;            // a root member, else one of the track
    const char *channel;  // before the item, '@' for NUL
    // Rows for the root leave it empty, so their feeds have no item and no item value can stand in
    // for the channel's.
    const char *item;     // the item's body, '@' for NUL; empty: no item
    const char *expected;
};

std::string WithNul(const char *s) {
    std::string out = s;
    for (char &c : out)
        if (c == '@') c = '\0';
    return out;
}

// The order of the two steps is the point: "Song @x" is cut to "Song " and then trimmed to "Song",
// whereas trimming first would leave the space. Numbers show it as well: "12 @3" gives 12, and
// "3:44 @5" gives 3 * 60 + 44 = 224 seconds. If the space stayed, "next " would not match as a
// rel.
TEST(ParseFeedEx, AValueCutAtANulIsTrimmedAfterTheCut) {
    // Placed before the row's own elements, unlike in Item, so that an enclosure in a row comes
    // last and supplies the stream. The rows for streamURL, streamType and byteLength depend on
    // that; the others need this one to have a track at all.
    const char *const kEncl = "<enclosure url=\"https://m.example/a.mp3\"/>";
    // clang-format off
    const NulCase cases[] = {
        {"title",            false, "", "<title>Song @x</title>", "\"Song\""},
        {"artist",           false, "", "<itunes:author>Art @ist</itunes:author>", "\"Art\""},
        {"guid",             false, "", "<guid>g1 @x</guid>", "\"g1\""},
        {"link",             false, "", "<link>https://l.example/1 @x</link>", "\"https://l.example/1\""},
        {"streamType",       false, "", "<enclosure url=\"https://m.example/b.mp3\" type=\"audio/mpeg @x\"/>", "\"audio/mpeg\""},
        {"streamURL",        false, "", "<enclosure url=\"https://m.example/b.mp3 @x\"/>", "\"https://m.example/b.mp3\""},
        {"artworkURL",       false, "", "<itunes:image href=\"https://i.example/a.jpg @x\"/>", "\"https://i.example/a.jpg\""},
        {"chaptersURL",      false, "", "<podcast:chapters url=\"https://c.example/c.json\t@x\"/>", "\"https://c.example/c.json\""},
        {"transcripts",      false, "", "<podcast:transcript url=\"t.vtt @x\" type=\"text/vtt @x\"/>", "[{\"url\":\"t.vtt\",\"type\":\"text/vtt\"}]"},
        {"description",      false, "", "<description>D &amp; E @x</description>", "\"D & E\""},
        {"description",      false, "", "<content:encoded><![CDATA[<p>C</p> @x]]></content:encoded>", "\"<p>C</p>\""},
        {"description",      false, "", "<itunes:summary>S\n@x</itunes:summary>", "\"S\""},
        {"season",           false, "", "<itunes:season>12 @x</itunes:season>", "12"},
        {"episode",          false, "", "<podcast:episode>3 @</podcast:episode>", "3"},
        {"episodeType",      false, "", "<itunes:episodeType>bonus @x</itunes:episodeType>", "\"bonus\""},
        {"explicit",         false, "", "<itunes:explicit>yes @no</itunes:explicit>", "true"},
        {"duration",         false, "", "<itunes:duration>3:44 @5</itunes:duration>", "224.0"},
        {"publishTimestamp", false, "", "<pubDate>Mon, 15 Jan 2024 10:30:00 +0000 @x</pubDate>", "1705314600"},
        {"byteLength",       false, "", "<enclosure url=\"https://m.example/b.mp3\" length=\"12 @3\"/>", "12"},
        {"name",             true,  "<title>Show @x</title>", "", "\"Show\""},
        {"artworkURL",       true,  "<itunes:image href=\"https://i.example/c.jpg @x\"/>", "", "\"https://i.example/c.jpg\""},
        {"author",           true,  "<itunes:author>A &amp; B @x</itunes:author>", "", "\"A & B\""},
        {"link",             true,  "<link>https://c.example/ @x</link>", "", "\"https://c.example/\""},
        {"newFeedURL",       true,  "<itunes:new-feed-url>https://n.example/f @x</itunes:new-feed-url>", "", "\"https://n.example/f\""},
        {"nextPageURL",      true,  "<atom:link rel=\"next @x\" href=\"https://p.example/2 @x\"/>", "", "\"https://p.example/2\""},
        {"podcastGuid",      true,  "<podcast:guid>pg @x</podcast:guid>", "", "\"pg\""},
        {"explicit",         true,  "<itunes:explicit>true @</itunes:explicit>", "", "true"},
        {"description",      true,  "<itunes:summary>Sum @x</itunes:summary>", "", "\"Sum\""},
    };
    // clang-format on
    for (const NulCase &c : cases) {
        // The pieces are added as std::string, because appending them as C strings would stop at
        // the NUL bytes just put in.
        std::string xml = "<rss><channel>" + WithNul(c.channel);
        // An empty body means no item element at all, not an item with nothing in it.
        if (*c.item) xml += std::string("<item>") + kEncl + WithNul(c.item) + "</item>";
        xml += "</channel></rss>";
        // Both flags are on because the rows mix members of the plain document with those of
        // EXTENDED and TEXTS.
        const std::string got =
            c.root ? RootMember(xml, c.key, kExt | kTexts) : TrackMember(xml, c.key, kExt | kTexts);
        // The message prints the row as written, with @ in place of the NUL, so it stays readable;
        // it also says which object was read, as the key may be in both.
        EXPECT_EQ(got, c.expected) << c.key << " of " << (c.root ? "the root" : "the track") << ": "
                                   << c.channel << c.item;
    }
}

}  // namespace
