// TALVO_FEED_MUSIC: the members a music player reads from podcast-namespace
// feeds (medium, remote items, live items, value blocks, alternate
// enclosures, credits, srcset artwork, previews, funding, the block mark),
// the transcript attributes it adds to TALVO_FEED_EXTENDED, and what the bit
// leaves alone: the documents of every other flag set.
//
// Each case is a small feed and the expected JSON text of one member, read
// back from the document with yyjson. The expected objects are written out
// by the builders below, in the members' fixed order.

#include <gtest/gtest.h>
#include <yyjson.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

using namespace feed_doc;

// Shorthand for the flag bits, so a table row can spell a combination such as kExt | kMusic.
// kMusic is also the default of the reading helpers: a call that names no flags reads a document
// holding the music members and none that another flag adds.
constexpr unsigned kExt = TALVO_FEED_EXTENDED, kTexts = TALVO_FEED_TEXTS, kMusic = TALVO_FEED_MUSIC,
                   kRep = TALVO_FEED_REPORT;
constexpr char kFeedUrl[] = "https://h.example/u/band/feed.xml";

// Binds the fixed feed URL, so the feed text and the flags are the only things that vary between
// cases. Tests that need a null URL or the raw returned pointer call the library function directly
// instead.
std::string ParseEx(const std::string &xml, unsigned flags) {
    return ParseExWith(xml, flags, kFeedUrl);
}

// Parses the whole feed again on each call and keeps nothing between calls, so cases cannot
// influence one another. The result is the member's JSON text, which means a comparison also fixes
// key order and number spelling, not just the value.
std::string RootMember(const std::string &xml, const char *key, unsigned flags = kMusic) {
    return RootMemberOf(ParseEx(xml, flags), key);
}

// The index counts tracks, not item elements. An item without an enclosure gives no track, so in a
// feed of such an item followed by a playable one, index 0 is the second item. A key the track
// does not have reads as "<missing>", which differs from a member that is null.
std::string TrackMember(const std::string &xml, const char *key, unsigned flags = kMusic,
                        size_t index = 0) {
    return TrackMemberOf(ParseEx(xml, flags), key, index);
}

// Leaves both the channel and the rss element open; whoever uses it has to add the closing tags,
// as Chan does. The itunes and podcast prefixes are declared here, while the prefixes of the
// "another prefix" cases are not.
const std::string kRss =
    "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" " "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"><channel><title>Band</title>";

// Puts the text straight into the channel, so the caller decides the order of channel elements and
// items. That is what lets a case place an element before, between or after the items.
std::string Chan(const std::string &body) { return kRss + body + "</channel></rss>"; }

// An item that is a track: `body` then a playable enclosure.
std::string It(const std::string &body, const std::string &url = "https://m.example/a.mp3") {
    // The enclosure comes last and carries nothing but a URL. A case about an element that follows
    // the enclosure, or about an item that gives no track, has to write its item by hand.
    return "<item>" + body + "<enclosure url=\"" + url + "\"/></item>";
}

// A channel holding `channel`, then one item with `body`.
std::string Feed(const std::string &body, const std::string &channel = "") {
    // Mind the argument order: the first text goes into the item and the second into the channel
    // in front of it. Feed(x) therefore tests a track member, and Feed("", x) tests a root member
    // with an empty item behind it.
    return Chan(channel + It(body));
}

// Wraps an element in a closed live item for the scope checks, which need to see that what stands
// inside it reaches neither the channel's members nor a track's.
std::string Live(const std::string &body) {
    return "<podcast:liveItem status=\"live\">" + body + "</podcast:liveItem>";
}

// One table row. The expected value is compared as text, so 2.0 and 2 are different results, and
// so are null, an empty string and an empty list.
struct MemberCase {
    const char *what;
    std::string xml;
    std::string expected;  // JSON text
};

// Uses EXPECT, so a failing row is reported with its description and input and the remaining rows
// still run. Each row is parsed on its own with the same flags.
void RunRoot(const char *key, const std::vector<MemberCase> &cases, unsigned flags = kMusic) {
    for (const MemberCase &c : cases)
        EXPECT_EQ(RootMember(c.xml, key, flags), c.expected)
            << key << ": " << c.what << "\n  input: " << c.xml;
}

// Same as RunRoot but for the first track. A row whose feed gives no track cannot be tested here;
// such feeds are checked through trackCount or through a later item.
void RunTrack(const char *key, const std::vector<MemberCase> &cases, unsigned flags = kMusic) {
    for (const MemberCase &c : cases)
        EXPECT_EQ(TrackMember(c.xml, key, flags), c.expected)
            << key << ": " << c.what << "\n  input: " << c.xml;
}

// The expected objects, written member by member in their fixed order.
using Strs = std::vector<std::string>;

// Takes items that are already JSON text and adds no quotes: two objects a and b become [a,b], and
// an empty list becomes []. Plain strings must go through Quoted first, as Alt does with its
// sources.
std::string Arr(const Strs &items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); i++) s += (i ? "," : "") + items[i];
    return s + "]";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// The defaults mirror the values expected when the attributes are absent: Person("Bo") stands for
// an element with no attributes at all, with role host, group cast, and null for both URLs. A null
// pointer stands for JSON null in these builders, which is not the same as an empty string.
std::string Person(const char *name, const char *role = "host", const char *group = "cast",
                   const char *img = nullptr, const char *href = nullptr) {
    return "{\"name\":" + Quoted(name) + ",\"role\":" + Quoted(role) +
           ",\"group\":" + Quoted(group) + ",\"img\":" + Quoted(img) + ",\"href\":" + Quoted(href) +
           "}";
}

// The width is written as an integer. A candidate without a usable width is expected with 0, not
// with null and not left out.
std::string Image(const char *url, unsigned long long width) {
    return "{\"url\":" + Quoted(url) + ",\"width\":" + std::to_string(width) + "}";
}

std::string Funding(const char *url, const char *title) {
    return "{\"url\":" + Quoted(url) + ",\"title\":" + Quoted(title) + "}";
}

// Both times arrive as text and are inserted without quotes, so the caller states the exact
// spelling of the real number. An attribute of 73.0 or of 73 is expected as 73.0, with the
// fraction kept.
std::string Bite(const char *start, const char *duration, const char *title) {
    return std::string("{\"startTime\":") + start + ",\"duration\":" + duration +
           ",\"title\":" + Quoted(title) + "}";
}

// An absent feed GUID is expected as an empty string, while the other three are expected as null
// when absent. Pass "" for the first argument in that case, not nullptr.
std::string Remote(const char *feed_guid, const char *item_guid, const char *feed_url,
                   const char *medium) {
    return "{\"feedGuid\":" + Quoted(feed_guid) + ",\"itemGuid\":" + Quoted(item_guid) +
           ",\"feedURL\":" + Quoted(feed_url) + ",\"medium\":" + Quoted(medium) + "}";
}

// The defaults differ by member: an absent status, title or stream URL is an empty string, an
// absent guid, stream type or artwork is null, and a time that is absent or unreadable is 0. Times
// are whole seconds since 1970 in UTC, so the offset in the feed's text has to be applied before
// writing the number here.
std::string LiveObj(const char *status, long long start, long long end, const char *title,
                    const char *guid, const char *stream, const char *stream_type,
                    const char *art) {
    return "{\"status\":" + Quoted(status) + ",\"start\":" + std::to_string(start) +
           ",\"end\":" + std::to_string(end) + ",\"title\":" + Quoted(title) +
           ",\"guid\":" + Quoted(guid) + ",\"streamURL\":" + Quoted(stream) +
           ",\"streamType\":" + Quoted(stream_type) + ",\"artworkURL\":" + Quoted(art) + "}";
}

// The transcript object of EXTENDED|MUSIC.
std::string Transcript(const char *url, const char *type, const char *language, const char *rel) {
    // Only for documents made with both flags. The expected text for EXTENDED alone is written out
    // by hand where it is needed, since it has just the first two members.
    return "{\"url\":" + Quoted(url) + ",\"type\":" + Quoted(type) +
           ",\"language\":" + Quoted(language) + ",\"rel\":" + Quoted(rel) + "}";
}

// Name, type and address are expected as empty strings when absent, the two custom fields as null.
// The split is text for the same reason as the times of a soundbite: 90 in the feed is expected as
// 90.0.
std::string Recipient(const char *name, const char *type, const char *address, const char *split,
                      bool fee, const char *custom_key = nullptr,
                      const char *custom_value = nullptr) {
    return "{\"name\":" + Quoted(name) + ",\"type\":" + Quoted(type) +
           ",\"address\":" + Quoted(address) + ",\"split\":" + split + ",\"fee\":" + Bool(fee) +
           ",\"customKey\":" + Quoted(custom_key) + ",\"customValue\":" + Quoted(custom_value) +
           "}";
}

// The remote item is inserted as it stands, so pass either the text made by Remote or the bare
// word null for a split that has none.
std::string TimeSplit(const char *start, const char *duration, const char *remote_percentage,
                      const std::string &remote_item) {
    return std::string("{\"startTime\":") + start + ",\"duration\":" + duration +
           ",\"remotePercentage\":" + remote_percentage + ",\"remoteItem\":" + remote_item + "}";
}

// Recipients and splits are lists of finished objects, joined in the order given. The suggested
// amount is a quoted string and not a number, so 0.00000005000 keeps its trailing zeros.
std::string Value(const char *type, const char *method, const char *suggested,
                  const Strs &recipients, const Strs &splits = {}) {
    return "{\"type\":" + Quoted(type) + ",\"method\":" + Quoted(method) +
           ",\"suggested\":" + Quoted(suggested) + ",\"recipients\":" + Arr(recipients) +
           ",\"timeSplits\":" + Arr(splits) + "}";
}

// The sources are plain URLs and get their quotes here, unlike the lists given to Value. The
// bitrate is a real number passed as text, such as 96000.0, whereas length and height are unsigned
// integers; a document that wrote the length as a real would not match.
std::string Alt(const char *type, unsigned long long length, const char *bitrate,
                unsigned long long height, const char *lang, const char *title, const char *rel,
                const char *codecs, bool is_default, const Strs &sources) {
    Strs quoted;
    for (const std::string &s : sources) quoted.push_back(Quoted(s.c_str()));
    return "{\"type\":" + Quoted(type) + ",\"length\":" + std::to_string(length) +
           ",\"bitrate\":" + bitrate + ",\"height\":" + std::to_string(height) +
           ",\"lang\":" + Quoted(lang) + ",\"title\":" + Quoted(title) + ",\"rel\":" + Quoted(rel) +
           ",\"codecs\":" + Quoted(codecs) + ",\"default\":" + Bool(is_default) +
           ",\"sources\":" + Arr(quoted) + "}";
}

// The keys of an object, in document order.
std::vector<std::string> Keys(yyjson_val *obj) {
    // Copies the key texts into strings of its own, so the list stays usable after the document is
    // freed. Duplicated keys would show up twice, which makes a comparison with an expected list
    // exact in number as well as in order.
    std::vector<std::string> keys;
    yyjson_obj_iter it = yyjson_obj_iter_with(obj);
    for (yyjson_val *k; (k = yyjson_obj_iter_next(&it));) keys.emplace_back(yyjson_get_str(k));
    return keys;
}

// Member `key` of element `i` of the list member `list` of obj.
yyjson_val *Track0(yyjson_val *root) { return yyjson_arr_get(yyjson_obj_get(root, "tracks"), 0); }

// The yyjson getters accept a null value and return null, so a missing list, a short list or a
// missing key all end in null here instead of a crash. The type checks at the call sites then fail
// on that null.
yyjson_val *At(yyjson_val *obj, const char *list, size_t i, const char *key) {
    return yyjson_obj_get(yyjson_arr_get(yyjson_obj_get(obj, list), i), key);
}

// The order matters: these lists are compared with the keys read from the document. They also
// serve as the lists of keys to remove when a music document is reduced to the one without the
// bit, so a new music member has to be added here for both tests to hold.
const Strs kRootMusic = {"medium",  "remoteItems", "liveItems", "value",
                         "persons", "images",      "funding",   "blocked"};
const Strs kTrackMusic = {"value",  "alternateEnclosures", "persons",
                          "images", "soundbites",          "blocked"};

// MARK: - Flags

TEST(FeedMusic, EveryFlagValueUpToFifteenIsAcceptedAndHigherBitsRefused) {
    // The item carries a person, so documents with the music bit have something to write in that
    // member and the flags are not tried on an empty feed alone.
    const std::string xml = Feed("<podcast:person>A</podcast:person>");
    // Runs through each combination of the four lowest bits, from none set to all four set.
    for (unsigned flags = 0; flags < 16; flags++) {
        // The failing call puts a text into the error state first. Without it, the empty error
        // text checked below could simply be the state before the first failure, and the test
        // would not show that a successful call clears it.
        ASSERT_EQ(talvo_parse_feed_json_ex(nullptr, 0, nullptr, 0), nullptr);  // sets an error
        char *out = talvo_parse_feed_json_ex(xml.data(), xml.size(), kFeedUrl, flags);
        ASSERT_NE(out, nullptr) << flags;
        EXPECT_STREQ(talvo_last_error(), "") << flags;
        Json j(out);
        EXPECT_TRUE(yyjson_is_obj(j.root())) << flags;
        // The returned text belongs to the caller and goes back through talvo_free, the library's
        // own release function. The document is inspected before this point.
        talvo_free(out);
    }
    // 16 is the lowest bit above the accepted ones and 0xFFFFFFF0 sets all the higher bits
    // together. Each is combined with no low bit, one low bit and all low bits, to show that
    // accepted bits in the same value do not save an unknown one: 16 | 15 is refused as 16 is.
    for (unsigned high : {16u, 32u, 0x80000000u, 0xFFFFFFF0u})
        for (unsigned low : {0u, kMusic, 15u}) {
            EXPECT_EQ(talvo_parse_feed_json_ex(xml.data(), xml.size(), kFeedUrl, high | low),
                      nullptr)
                << (high | low);
            EXPECT_STREQ(talvo_last_error(), "invalid flags") << (high | low);
        }
}

// Fixes the key order of the whole document for several flag sets. Members of the same flag stay
// together, and the groups follow one another in a fixed sequence, with the music members after
// those of EXTENDED and TEXTS.
TEST(FeedMusic, MembersFollowThoseOfTheOtherFlagsInOrder) {
    // The members present without any flag, copied from the shared support header into vectors so
    // that they can be joined with the groups below.
    const Strs root10(std::begin(kRootMembers), std::end(kRootMembers)),
        track10(std::begin(kTrackMembers), std::end(kTrackMembers));
    const Strs root_ext = {"author",      "link",        "newFeedURL",
                           "nextPageURL", "podcastGuid", "explicit"};
    const Strs track_ext = {"guid",        "streamType", "link",        "season",     "episode",
                            "episodeType", "explicit",   "chaptersURL", "transcripts"};
    // The description appears in the root and in tracks, so one list serves both. The report flag
    // adds its two keys to the root only, and they come after the music members.
    const Strs desc = {"description"}, report = {"generator", "report"};
    // Joins the groups in the order written, so each row below reads as the expected sequence of
    // the document.
    auto cat = [](std::initializer_list<Strs> parts) {
        Strs all;
        for (const Strs &p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The track list for MUSIC with REPORT equals the one for MUSIC alone, because the report flag
    // changes nothing inside a track.
    const struct {
        unsigned flags;
        Strs root, track;
    } cases[] = {
        {kMusic,                        cat({root10, kRootMusic}),                         cat({track10, kTrackMusic})      },
        {kExt | kMusic,                 cat({root10, root_ext, kRootMusic}),
         cat({track10, track_ext, kTrackMusic})                                                                             },
        {kTexts | kMusic,               cat({root10, desc, kRootMusic}),                   cat({track10, desc, kTrackMusic})},
        {kMusic | kRep,                 cat({root10, kRootMusic, report}),                 cat({track10, kTrackMusic})      },
        {kExt | kTexts | kMusic | kRep, cat({root10, root_ext, desc, kRootMusic, report}),
         cat({track10, track_ext, desc, kTrackMusic})                                                                       },
    };
    // a bare item and one that carries every member
    const std::string xml = Chan(It("") + "<item><podcast:person>P</podcast:person>"
                                          "<podcast:transcript url=\"t\" language=\"en\"/>"
                                          "<enclosure url=\"https://m.example/b.mp3\"/></item>");
    // Both tracks must have the same keys, although the first item is bare. That keeps the rule
    // that an absent member is written as null, 0, false or an empty list and is not dropped, so a
    // reader can rely on the key being there.
    for (const auto &c : cases) {
        Json j(ParseEx(xml, c.flags));
        ASSERT_NE(j.doc, nullptr) << c.flags;
        EXPECT_EQ(Keys(j.root()), c.root) << "flags " << c.flags;
        yyjson_val *tracks = yyjson_obj_get(j.root(), "tracks");
        // The key lists below are read by index, so the number of tracks has to be right first.
        ASSERT_EQ(yyjson_arr_size(tracks), 2u);
        for (size_t i = 0; i < 2; i++)
            EXPECT_EQ(Keys(yyjson_arr_get(tracks, i)), c.track)
                << "flags " << c.flags << " track " << i;
    }
    // with EXTENDED the transcript's two members come after "type"
    Json j(ParseEx(xml, kExt | kMusic));
    // The second track is used because the first has no transcript, and its empty list would have
    // no object whose keys could be read.
    yyjson_val *second = yyjson_arr_get(yyjson_obj_get(j.root(), "tracks"), 1);
    EXPECT_EQ(Keys(yyjson_arr_get(yyjson_obj_get(second, "transcripts"), 0)),
              Strs({"url", "type", "language", "rel"}));
    // the whole document of an empty text, and of a bare track
    char *empty = talvo_parse_feed_json_ex("", 0, nullptr, kMusic);
    // An empty text is not an error: the parser returns a complete document with default values.
    // The name becomes Playlist, and the missing feed URL becomes an empty string instead of null.
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty,
                 "{\"name\":\"Playlist\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":0,"
                 "\"totalDuration\":0.0,\"tracks\":[],\"medium\":null,\"remoteItems\":[],"
                 "\"liveItems\":[],\"value\":null,\"persons\":[],\"images\":[],\"funding\":[],"
                 "\"blocked\":false}");
    talvo_free(empty);
    // An item without rss or channel around it still gives a track. With no title element the
    // title is "a", the file name a.mp3 without its extension, and with a null feed URL the stream
    // URL stays a.mp3. The music members of the track stand before the closing brace of its
    // object, those of the root after the track list.
    const std::string bare = "<item><enclosure url=\"a.mp3\"/></item>";
    char *one = talvo_parse_feed_json_ex(bare.data(), bare.size(), nullptr, kMusic);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one,
                 "{\"name\":\"Playlist\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":1,"
                 "\"totalDuration\":0.0,\"tracks\":[{\"title\":\"a\",\"artist\":\"\","
                 "\"duration\":0.0,\"streamURL\":\"a.mp3\",\"artworkURL\":null,"
                 "\"publishTimestamp\":0,\"byteLength\":0,\"value\":null,"
                 "\"alternateEnclosures\":[],\"persons\":[],\"images\":[],\"soundbites\":[],"
                 "\"blocked\":false}],\"medium\":null,\"remoteItems\":[],\"liveItems\":[],"
                 "\"value\":null,\"persons\":[],\"images\":[],\"funding\":[],\"blocked\":false}");
    talvo_free(one);
}

// MARK: - Root members

TEST(FeedMusic, Medium) {
    // One playable item added to the rows, so that the channel is not empty and the last row can
    // place the element behind it.
    const std::string song = It("");
    // The first element with text left after trimming wins. In the row with three of them the
    // first is blank and is skipped, the second is decoded to " musicL " (76 is the code of L) and
    // trimmed to musicL, and the third is ignored. The value keeps its letter case, unlike a
    // person's role, while the element name matches in any case.
    RunRoot(
        "medium",
        {
            {"absent",                                       Chan(song),                                             "null"         },
            {"as written",                                   Chan("<podcast:medium>music</podcast:medium>" + song),  "\"music\""    },
            {"musicL keeps its letter case",                 Chan("<podcast:medium>musicL</podcast:medium>" + song),
             "\"musicL\""                                                                                                           },
            {"the first non-empty one, decoded and trimmed",
             Chan(
                 "<podcast:medium> </podcast:medium><podcast:medium> music&#76; " "</podcast:medium><podcast:medium>podcast</podcast:medium>" +
                 song),
             "\"musicL\""                                                                                                           },
            {"the element name in any case",                 Chan("<PODCAST:Medium>video</PODCAST:MEDIUM>" + song),
             "\"video\""                                                                                                            },
            {"another prefix is another element",            Chan("<pod:medium>music</pod:medium>" + song),
             "null"                                                                                                                 },
            {"after the items still the channel's",
             Chan(song + "<podcast:medium>audiobook</podcast:medium>"),                                              "\"audiobook\""},
    });
}

// A person needs a name: the element's text, decoded and trimmed. An element whose text is blank
// or that closes itself is dropped even when it has a role, without disturbing the order of the
// others.
TEST(FeedMusic, Persons) {
    // Attributes are given with their leading space, so an empty text gives a plain opening tag.
    auto p = [](const std::string &attrs, const std::string &text) {
        return "<podcast:person" + attrs + ">" + text + "</podcast:person>";
    };
    // Role and group are lower-cased for ASCII letters alone. The bytes C3 89, a capital E with an
    // acute accent, stay as they are, so CR\xC3\x89W becomes cr\xC3\x89w. The name itself keeps
    // its case. Blank attributes fall back to the same values as missing ones: a role of "" reads
    // host and a group of " " reads cast.
    RunRoot(
        "persons",
        {
            {"absent", Feed(""), "[]"},
            {"every attribute; role and group lower-cased",
             Feed(
                 "", p(" role=\"Guitar\" group=\"Music\" img=\"https://i.example/ana.jpg\" " "href=\"https://ana.example/\"",
             "Ana Ruiz")),
             Arr({Person("Ana Ruiz", "guitar", "music", "https://i.example/ana.jpg",
                         "https://ana.example/")})},
            {"defaults host and cast; empty attributes count as absent",
             Feed("", p("", "Bo") + p(" role=\"\" group=\" \" img=\"\" href=\" \"", "Cy")),
             Arr({Person("Bo"), Person("Cy")})},
            {"an element without a name is left out; the others in order",
             Feed("", p(" role=\"guest\"", "A") + p(" role=\"guest\"", " ") +
                          "<podcast:person role=\"guest\"/>" +
                          p(" role=\"Cover Art Designer\" group=\"Visuals\"", "C")),
             Arr({Person("A", "guest"), Person("C", "cover art designer", "visuals")})},
            {"names of element and attributes in any case; only ASCII letters lower-cased",
             Feed(
                 "", "<PODCAST:PERSON ROLE=\"VOCALS\" GROUP=\"CR\xC3\x89W\">Z\xC3\x89" "</PODCAST:PERSON>"),
             Arr({Person("Z\xC3\x89", "vocals", "cr\xC3\x89w")})},
            {"decoded and trimmed; URLs as written, not resolved",
             Feed("", p(" role=\" G&#85;EST \" img=\"/p.jpg\" href=\" /p?a=1&amp;b=2 \"",
             " A &amp; B ")),
             Arr({Person("A & B", "guest", "cast", "/p.jpg", "/p?a=1&b=2")})},
    });
    // The enclosure does not end the reading of an item: the person after it is still added,
    // behind the one before it.
    RunTrack("persons",
             {
                 {"absent", Feed(""), "[]"},
                 {"the item's own, in order, after the enclosure too",
                  Chan("<item>" + p(" role=\"composer\"", "Mo") +
                       "<enclosure url=\"https://m.example/a.mp3\"/>" + p("", "Al") + "</item>"),
                  Arr({Person("Mo", "composer"), Person("Al")})},
    });
    // each item has its own list
    const std::string two = Chan(It(p("", "One")) + It("", "https://m.example/b.mp3"));
    // The second item has no person. An empty list here shows that the first item's list does not
    // run on into the next track.
    EXPECT_EQ(TrackMember(two, "persons", kMusic, 1), "[]");
    // a feed read as windows-1252: texts converted, URL bytes percent-encoded
    const std::string cp1252 =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" +
        Feed("", p(" role=\"Bajo\" img=\"https://i.example/jos\xE9.jpg\"", "Jos\xE9 \x80"));
    // The text and the URL are treated differently. In the name the byte E9 becomes the two UTF-8
    // bytes C3 A9 and the byte 80 becomes the euro sign, E2 82 AC. In the image URL the same E9 is
    // written as %E9, so the address still holds the byte of the feed and not its UTF-8 form,
    // which would be %C3%A9.
    EXPECT_EQ(
        RootMember(cp1252, "persons"),
        Arr({Person("Jos\xC3\xA9 \xE2\x82\xAC", "bajo", "cast", "https://i.example/jos%E9.jpg")}));
}

// The srcset reading, the same for the root's and each track's images.
TEST(FeedMusic, ImagesFromSrcset) {
    // A URL runs up to white space, and a comma splits only at its end: "a.jpg,b.jpg" is one URL,
    // "a.jpg, b.jpg" is two. After a descriptor the comma splits without a space, so "a.jpg
    // 100w,b.jpg 200w" gives two images. Text in URL position is taken as a URL, which makes
    // "300w" an image of its own in "a.jpg, 300w". Stray commas and blanks give nothing.
    const struct {
        const char *srcset;  // nullptr: no srcset attribute
        // The width is a run of digits followed by w or W, up to 2147483647. One more reads 0, as
        // do -5w, 1.5w, a bare w and 10wx, and the image is kept. Other descriptors are passed
        // over: in "a.jpg 2x 100W" the 2x is ignored and the width is 100.
        std::string expected;
    } cases[] = {
        {nullptr,                                                                "[]"                                           },
        {"",                                                                     "[]"                                           },
        {" , ,\t",                                                               "[]"                                           },
        {"https://e.example/a-1500.jpg 1500w, https://e.example/a-600.jpg 600w",
         Arr({Image("https://e.example/a-1500.jpg", 1500),
              Image("https://e.example/a-600.jpg", 600)})                                                                       },
        {"a.jpg",                                                                Arr({Image("a.jpg", 0)})                       },
        {"a.jpg 2x",                                                             Arr({Image("a.jpg", 0)})                       },
        {"a.jpg 2x 100W",                                                        Arr({Image("a.jpg", 100)})                     },
        {"a.jpg,b.jpg",                                                          Arr({Image("a.jpg,b.jpg", 0)})                 },
        {"a.jpg, b.jpg",                                                         Arr({Image("a.jpg", 0), Image("b.jpg", 0)})    },
        {"a.jpg 100w,b.jpg 200w",                                                Arr({Image("a.jpg", 100), Image("b.jpg", 200)})},
        {"a.jpg, 300w",                                                          Arr({Image("a.jpg", 0), Image("300w", 0)})     },
        {",, a.jpg 10w ,, ,b.jpg",                                               Arr({Image("a.jpg", 10), Image("b.jpg", 0)})   },
        {"\ta.jpg\n100w,\r\nb.jpg  200w ",                                       Arr({Image("a.jpg", 100), Image("b.jpg", 200)})},
        {"a.jpg 0010w",                                                          Arr({Image("a.jpg", 10)})                      },
        {"a.jpg 2147483647w",                                                    Arr({Image("a.jpg", 2147483647)})              },
        {"a.jpg 0w, b.jpg 2147483648w, c.jpg 99999999999999999999w",
         Arr({Image("a.jpg", 0), Image("b.jpg", 0), Image("c.jpg", 0)})                                                         },
        {"a.jpg -5w, b.jpg 1.5w, c.jpg w, d.jpg 10 w, e.jpg 10wx",
         Arr({Image("a.jpg", 0), Image("b.jpg", 0), Image("c.jpg", 0), Image("d.jpg", 0),
              Image("e.jpg", 0)})                                                                                               },
        {"/art.jpg?s=1&amp;t=2 64w",                                             Arr({Image("/art.jpg?s=1&t=2", 64)})           },
    };
    for (const auto &c : cases) {
        // Tells a missing attribute from an empty one, since both are table rows: the null pointer
        // gives an element with no srcset at all, "" gives srcset with nothing in it.
        const std::string el = c.srcset
                                   ? std::string("<podcast:images srcset=\"") + c.srcset + "\"/>"
                                   : std::string("<podcast:images/>");
        // The same element is tried in the channel and then in the item, with one expected value
        // for both, so the two readings cannot drift apart unnoticed.
        EXPECT_EQ(RootMember(Feed("", el), "images"), c.expected) << "root: " << el;
        EXPECT_EQ(TrackMember(Feed(el), "images"), c.expected) << "track: " << el;
    }
    // several elements add up, in order; names in any case
    RunRoot(
        "images",
        {
            {"several elements",
             Feed(
                 "", "<podcast:images srcset=\"a.jpg 1w, b.jpg 2w\"/>" "<PODCAST:IMAGES SRCSET=\"c.jpg 3w\"></PODCAST:IMAGES>"),
             Arr({Image("a.jpg", 1), Image("b.jpg", 2), Image("c.jpg", 3)})},
    });
}

// Here the url is what an element needs and the text is optional, the reverse of a person. Text
// without a url is dropped, and a url without text is kept with an empty title.
TEST(FeedMusic, Funding) {
    auto f = [](const std::string &attrs, const std::string &text) {
        return "<podcast:funding" + attrs + ">" + text + "</podcast:funding>";
    };
    // In the row with three elements the first has no url and the second a blank one. Both are
    // left out although they have text, and the third remains.
    RunRoot(
        "funding",
        {
            {"absent", Feed(""), "[]"},
            {"the url and the text",
             Feed("", f(" url=\"https://f.example/support\"", "Support the band")),
             Arr({Funding("https://f.example/support", "Support the band")})},
            {"no text: an empty title, self-closing too",
             Feed("", f(" url=\"https://f.example/a\"", " ") +
                          "<podcast:funding url=\"https://f.example/b\"/>"),
             Arr({Funding("https://f.example/a", ""), Funding("https://f.example/b", "")})},
            {"an element without a url is left out",
             Feed("",
             f("", "Give") + f(" url=\" \"", "Give") + f(" url=\"https://f.example/c\"", "C")),
             Arr({Funding("https://f.example/c", "C")})},
            {"names in any case, decoded and trimmed, the URL not resolved",
             Feed(
                 "", "<PODCAST:FUNDING URL=\" /give?a=1&amp;b=2 \"> Tip &amp; Jar " "</PODCAST:FUNDING>"),
             Arr({Funding("/give?a=1&b=2", "Tip & Jar")})},
    });
}

// The mark is true for the word yes alone, in any letter case, after decoding and trimming. Other
// words that might be read as a yes, such as true, give false.
TEST(FeedMusic, Blocked) {
    auto b = [](const std::string &v) { return "<itunes:block>" + v + "</itunes:block>"; };
    // The last element decides here, where medium takes the first non-empty one: yes followed by
    // no gives false, no followed by yes gives true. In the decoded row &#69; is the letter E, so
    // the text is yEs and still counts.
    RunRoot("blocked", {
                           {"absent", Feed(""), "false"},
                           {"yes", Feed("", b("yes")), "true"},
                           {"YES, trimmed", Feed("", b(" YES ")), "true"},
                           {"decoded", Feed("", b("y&#69;s")), "true"},
                           {"no", Feed("", b("no")), "false"},
                           {"true is no yes", Feed("", b("true")), "false"},
                           {"a longer text", Feed("", b("yes please")), "false"},
                           {"the last counts: no after yes", Feed("", b("yes") + b("no")), "false"},
                           {"the last counts: yes after no", Feed("", b("No") + b("Yes")), "true"},
                           {"another prefix is another element",
                            Feed("", "<googleplay:block>yes</googleplay:block>"), "false"},
                           {"the element name in any case",
                            Feed("", "<ITUNES:BLOCK>yes</ITUNES:BLOCK>"), "true"},
    });
    // The same rule inside an item, applied to the item's own elements.
    RunTrack("blocked", {
                            {"absent",          Feed(""),                 "false"},
                            {"the item's own",  Feed(b("Yes")),           "true" },
                            {"the item's last", Feed(b("yes") + b("no")), "false"},
    });
}

// An entry needs a feedGuid or a feedUrl that is not blank. An item GUID or a medium does not
// suffice, since neither says which feed is meant.
TEST(FeedMusic, RemoteItems) {
    auto r = [](const std::string &attrs) { return "<podcast:remoteItem" + attrs + "/>"; };
    // The expected side of the row with all attributes; the feed text in that row spells out the
    // same GUID.
    const char *const kGuid = "917393e3-1b1e-5cef-ace4-edaa54e1f810";
    // Position decides whether an element is an entry. Inside a podroll or a value time split it
    // is not, and entries before and after such a block keep their order. An unknown element
    // around it, such as foo:bar, changes nothing. A self-closing podroll must not count as open,
    // or the entry behind it would be lost.
    RunRoot(
        "remoteItems",
        {
            {"absent",                                                           Feed(""),                                                                                            "[]"},
            {"every attribute",
             Chan(r(
                 " feedGuid=\"917393e3-1b1e-5cef-ace4-edaa54e1f810\" " "itemGuid=\"asdf089j0-ep240-20230510\" " "feedUrl=\"https://feeds.example.com/album.xml\" medium=\"music\"")),
             Arr({Remote(kGuid, "asdf089j0-ep240-20230510", "https://feeds.example.com/album.xml",
                         "music")})                                                                                                                                                       },
            {"a feedGuid alone",                                                 Chan(r(" feedGuid=\"g\"")),
             Arr({Remote("g", nullptr, nullptr, nullptr)})                                                                                                                                },
            {"a feedUrl without feedGuid: feedGuid empty",
             Chan(r(" itemGuid=\"i\" feedUrl=\"https://f.example/x.xml\"")),
             Arr({Remote("", "i", "https://f.example/x.xml", nullptr)})                                                                                                                   },
            {"neither a feedGuid nor a feedUrl (empty ones included): left out",
             Chan(r(" itemGuid=\"i\" medium=\"music\"") + r(" feedGuid=\"\" feedUrl=\" \"") +
                  r(" feedGuid=\"kept\"")),
             Arr({Remote("kept", nullptr, nullptr, nullptr)})                                                                                                                             },
            {"attribute names in any case, medium as written",
             Chan(
                 "<PODCAST:REMOTEITEM FEEDGUID=\"g\" FeedURL=\"https://f.example/x.xml\" " "MEDIUM=\"musicL\"/>"),
             Arr({Remote("g", nullptr, "https://f.example/x.xml", "musicL")})                                                                                                             },
            {"several in order, an element with a closing tag counted once",
             Chan("<podcast:remoteItem feedGuid=\"a\"></podcast:remoteItem>" +
                  r(" feedGuid=\"b\"") + It("") + r(" feedGuid=\"c\"")),
             Arr({Remote("a", nullptr, nullptr, nullptr), Remote("b", nullptr, nullptr, nullptr),
                  Remote("c", nullptr, nullptr, nullptr)})                                                                                                                                },
            {"decoded and trimmed, the URL not resolved",
             Chan(r(" feedGuid=\" g&amp;h \" feedUrl=\" /x.xml?a=1&amp;b=2 \"")),
             Arr({Remote("g&h", nullptr, "/x.xml?a=1&b=2", nullptr)})                                                                                                                     },
            {"those of a podroll are no entries; the channel's around it are",
             Chan(r(" feedGuid=\"before\"") + "<podcast:podroll>" + r(" feedGuid=\"p1\"") +
                  r(" feedGuid=\"p2\" feedUrl=\"https://p.example/\"") + "</podcast:podroll>" +
                  r(" feedGuid=\"after\"")),
             Arr({Remote("before", nullptr, nullptr, nullptr),
                  Remote("after", nullptr, nullptr, nullptr)})                                                                                                                            },
            {"inside an element the library does not track it still counts",
             Chan("<foo:bar>" + r(" feedGuid=\"x\"") + "</foo:bar>"),
             Arr({Remote("x", nullptr, nullptr, nullptr)})                                                                                                                                },
            {"a self-closing podroll holds nothing",
             Chan("<podcast:podroll/>" + r(" feedGuid=\"a\"")),
             Arr({Remote("a", nullptr, nullptr, nullptr)})                                                                                                                                },
            {"that of a value time split is no entry",
             Chan(
                 "<podcast:value type=\"lightning\" method=\"keysend\"><podcast:valueTimeSplit " "startTime=\"1\" duration=\"2\">" +
                 r(" feedGuid=\"ts\" itemGuid=\"x\"") +
                 "</podcast:valueTimeSplit></podcast:value>" + r(" feedGuid=\"own\"")),
             Arr({Remote("own", nullptr, nullptr, nullptr)})                                                                                                                              },
    });
    // a playlist made only of remote items has no track, and its entries
    const std::string playlist =
        Chan("<podcast:medium>musicL</podcast:medium>" + r(" feedGuid=\"a\" itemGuid=\"1\"") +
             r(" feedGuid=\"b\" itemGuid=\"2\""));
    // A playlist of references has no item elements, so trackCount is 0 while the two entries are
    // listed. A caller cannot judge from the track count that such a feed is empty.
    Json j(ParseEx(playlist, kMusic));
    ASSERT_NE(j.doc, nullptr);
    EXPECT_EQ(Text(yyjson_obj_get(j.root(), "trackCount")), "0");
    EXPECT_EQ(Text(yyjson_obj_get(j.root(), "remoteItems")),
              Arr({Remote("a", "1", nullptr, nullptr), Remote("b", "2", nullptr, nullptr)}));
}

// A live item is read like a small item of its own, with its own title, guid, image and enclosure.
// It is recognised in the channel, before or after items, but not inside an item.
TEST(FeedMusic, LiveItems) {
    // The first row's start, 07:30 with offset -0600, is 13:30 UTC, which gives 1632663000; the
    // end two hours later is 7200 more. In the row with three enclosures the last has an empty url
    // and is skipped, so the second one wins. Its missing type gives null: the type belongs to the
    // winning enclosure and is not carried over from the first.
    RunRoot(
        "liveItems",
        {
            {"absent", Feed(""), "[]"},
            {"every member; status in lower case",
             Feed(
                 "", "<podcast:liveItem status=\"LIVE\" start=\"2021-09-26T07:30:00.000-0600\" " "end=\"2021-09-26T09:30:00.000-0600\"><title>Release Party</title>" "<guid>live-1</guid><enclosure url=\"https://s.example/live.m3u8\" " "type=\"application/x-mpegURL\"/><itunes:image " "href=\"https://a.example/live.png\"/></podcast:liveItem>"),
             Arr({LiveObj("live", 1632663000, 1632670200, "Release Party", "live-1",
                          "https://s.example/live.m3u8", "application/x-mpegURL",
                          "https://a.example/live.png")})},
            {"self-closing: its attributes only",
             Feed(
                 "", "<podcast:liveItem status=\"pending\" start=\"Wed, 01 May 2024 20:00:00 " "GMT\" end=\"Wed, 01 May 2024 22:00:00 GMT\"/>"),
             Arr({LiveObj("pending", 1714593600, 1714600800, "", nullptr, "", nullptr, nullptr)})},
            {"attributes absent or refused: status empty, times 0",
             Feed(
                 "", "<podcast:liveItem start=\"tonight\" end=\" \"><title>T</title>" "</podcast:liveItem>"),
             Arr({LiveObj("", 0, 0, "T", nullptr, "", nullptr, nullptr)})},
            {"first non-empty title, guid and image; the last enclosure with a url",
             Feed(
                 "", "<podcast:liveItem status=\"ended\"><title> </title><title>A</title>" "<title>B</title><guid></guid><guid>g1</guid><guid>g2</guid>" "<itunes:image href=\"\"/><itunes:image href=\"https://a.example/1.png\"/>" "<itunes:image href=\"https://a.example/2.png\"/>" "<enclosure url=\"https://s.example/1.mp3\" type=\"audio/mpeg\"/>" "<enclosure url=\"https://s.example/2.m3u8\"/>" "<enclosure url=\"\" type=\"video/mp4\"/></podcast:liveItem>"),
             Arr({LiveObj("ended", 0, 0, "A", "g1", "https://s.example/2.m3u8", nullptr,
                          "https://a.example/1.png")})},
            {"several in order, names in any case",
             Chan("<podcast:liveItem status=\"ended\"/>" + It("") +
                  "<PODCAST:LIVEITEM STATUS=\"Live\"><TITLE>Now</TITLE></PODCAST:LIVEITEM>"),
             Arr({LiveObj("ended", 0, 0, "", nullptr, "", nullptr, nullptr),
                  LiveObj("live", 0, 0, "Now", nullptr, "", nullptr, nullptr)})},
            {"decoded and trimmed, URLs not resolved",
             Feed(
                 "", "<podcast:liveItem status=\" Pending \"><title> Rock &amp; Roll </title>" "<enclosure url=\" /live?a=1&amp;b=2 \"/></podcast:liveItem>"),
             Arr({LiveObj("pending", 0, 0, "Rock & Roll", nullptr, "/live?a=1&b=2", nullptr,
                          nullptr)})},
            {"the channel's elements are not the live item's",
             Chan(
                 "<guid>chan</guid><itunes:image href=\"https://a.example/c.png\"/>" "<podcast:liveItem status=\"live\"></podcast:liveItem>"),
             Arr({LiveObj("live", 0, 0, "", nullptr, "", nullptr, nullptr)})},
            {"inside an item it is no live item",
             Feed("<podcast:liveItem status=\"live\"><title>X</title></podcast:liveItem>"), "[]"},
            {"left open until the channel ends",
             Chan(It("") + "<podcast:liveItem status=\"live\"><title>Open</title>"),
             Arr({LiveObj("live", 0, 0, "Open", nullptr, "", nullptr, nullptr)})},
    });
}

// MARK: - Track members

TEST(FeedMusic, Soundbites) {
    // No attribute is required here. An element without times is kept with 0.0 for both, and one
    // without text is kept with an empty title, so the number of entries equals the number of
    // elements in the item.
    RunTrack(
        "soundbites",
        {
            {"absent",                                                  Feed(""),                                                                              "[]"},
            {"times and the text",
             Feed(
                 "<podcast:soundbite startTime=\"73.0\" duration=\"60.0\">Chorus" "</podcast:soundbite>"),
             Arr({Bite("73.0", "60.0", "Chorus")})                                                                                                                 },
            {"several in order; self-closing or blank: an empty title",
             Feed(
                 "<podcast:soundbite startTime=\"1\" duration=\"2\"/>" "<podcast:soundbite startTime=\"1234.5\" duration=\"42.25\"> " "</podcast:soundbite>"),
             Arr({Bite("1.0", "2.0", ""), Bite("1234.5", "42.25", "")})                                                                                            },
            {"missing times read 0, the element is kept",
             Feed("<podcast:soundbite>Intro</podcast:soundbite>"),
             Arr({Bite("0.0", "0.0", "Intro")})                                                                                                                    },
            {"names in any case, the text decoded and trimmed",
             Feed(
                 "<PODCAST:SOUNDBITE STARTTIME=\"5\" DURATION=\"10\"> Rock &amp; Roll " "</PODCAST:SOUNDBITE>"),
             Arr({Bite("5.0", "10.0", "Rock & Roll")})                                                                                                             },
    });
}

// The two attributes depend on both flags at once: EXTENDED creates the list and MUSIC widens its
// objects. Neither flag alone gives language or rel.
TEST(FeedMusic, TranscriptLanguageAndRelOnlyWithExtendedAndMusic) {
    // The second transcript has a blank language and rel, and the third tests names in any case,
    // trimming and decoding: 116 is the code of t, so its rel reads Captions. The letter case of
    // rel is kept.
    const std::string xml =
        Feed("<podcast:transcript url=\"t.vtt\" type=\"text/vtt\" language=\"es\" rel=\"captions\"/>"
             "<podcast:transcript url=\"t.srt\" language=\"\" rel=\" \"/>"
             "<PODCAST:TRANSCRIPT URL=\"t.json\" LANGUAGE=\" pt-BR \" REL=\"Cap&#116;ions\"/>");
    // Blank attributes are expected as null, the same as a missing type.
    const std::string music = Arr({Transcript("t.vtt", "text/vtt", "es", "captions"),
                                   Transcript("t.srt", nullptr, nullptr, nullptr),
                                   Transcript("t.json", nullptr, "pt-BR", "Captions")});
    EXPECT_EQ(TrackMember(xml, "transcripts", kExt | kMusic), music);
    // With all four flags the list is the same, so the descriptions and the report do not alter
    // it.
    EXPECT_EQ(TrackMember(xml, "transcripts", kExt | kTexts | kMusic | kRep), music);
    // Written out by hand because the Transcript builder has four members. This is the shape that
    // callers using EXTENDED without MUSIC receive, and it must not change.
    EXPECT_EQ(
        TrackMember(xml, "transcripts", kExt),
        "[{\"url\":\"t.vtt\",\"type\":\"text/vtt\"},{\"url\":\"t.srt\",\"type\":null}," "{\"url\":\"t.json\",\"type\":null}]");
    // Without EXTENDED the key does not exist at all, which is why the result is "<missing>" and
    // not an empty list.
    EXPECT_EQ(TrackMember(xml, "transcripts", kMusic), "<missing>");
    EXPECT_EQ(TrackMember(xml, "transcripts", kMusic | kTexts), "<missing>");
}

// An alternate enclosure has no required attribute and needs no source, so even a bare
// self-closing element gives an entry with default values.
TEST(FeedMusic, AlternateEnclosures) {
    auto a = [](const std::string &attrs, const std::string &body) {
        return "<podcast:alternateEnclosure" + attrs + ">" + body + "</podcast:alternateEnclosure>";
    };
    // A source is self-closing here and takes its address from uri or url, whichever the row
    // passes.
    auto src = [](const std::string &attrs) { return "<podcast:source" + attrs + "/>"; };
    // A uri that is not blank beats url, and url is used when uri is missing or blank. In the row
    // with five sources the first gives v.mp4 from its url, the next two have no address and are
    // dropped, the fourth gives u.mp4 and ignores x.mp4, and the last falls back to w.mp4. The
    // default attribute accepts true and yes in any case; "1" is false.
    RunTrack(
        "alternateEnclosures",
        {
            {"absent", Feed(""), "[]"},
            {"every attribute and the sources",
             Feed(a(
                 " type=\"audio/opus\" length=\"32400000\" bitrate=\"96000\" height=\"0\" " "lang=\"en-US\" title=\"Opus\" rel=\"Off stage\" codecs=\"opus\" " "default=\"true\"",
             src(" uri=\"https://m.example/a.opus\"") + src(" uri=\"ipfs://QmX\""))),
             Arr({Alt("audio/opus", 32400000, "96000.0", 0, "en-US", "Opus", "Off stage", "opus",
                      true, {"https://m.example/a.opus", "ipfs://QmX"})})},
            {"attributes absent: type empty, numbers 0, texts null, not the default",
             Feed("<podcast:alternateEnclosure/>"),
             Arr({Alt("", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, false, {})})},
            {"empty attributes count as absent",
             Feed(a(
                 " type=\" \" length=\"\" lang=\"\" title=\" \" rel=\"\" codecs=\"\" default=\"\"", "")),
             Arr({Alt("", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, false, {})})},
            {"a source's url when it has no uri; sources without either left out",
             Feed(a(" type=\"video/mp4\" height=\"1080\"",
             src(" url=\"https://m.example/v.mp4\"") + src(" uri=\"\"") + src("") +
                        src(" uri=\"https://m.example/u.mp4\" url=\"https://m.example/x.mp4\"") +
                        src(" uri=\" \" url=\"https://m.example/w.mp4\""))),
             Arr({Alt("video/mp4", 0, "0.0", 1080, nullptr, nullptr, nullptr, nullptr, false,
                      {"https://m.example/v.mp4", "https://m.example/u.mp4",
                       "https://m.example/w.mp4"})})},
            {"default: true or yes in any case, anything else false; in order",
             Feed(a(" type=\"a\" default=\"YES\"", "") + a(" type=\"b\" default=\"True\"", "") +
                  a(" type=\"c\" default=\"1\"", "") + a(" type=\"d\" default=\"false\"", "")),
             Arr({Alt("a", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, true, {}),
                  Alt("b", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, true, {}),
                  Alt("c", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, false, {}),
                  Alt("d", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, false, {})})},
            {"names in any case, decoded and trimmed, URLs not resolved",
             Feed(
                 "<PODCAST:ALTERNATEENCLOSURE TYPE=\" audio/mpeg \" LANG=\"de\" TITLE=\"A &amp; " "B\"><PODCAST:SOURCE URI=\" /a.mp3?x=1&amp;y=2 \"/>" "</PODCAST:ALTERNATEENCLOSURE>"),
             Arr({Alt("audio/mpeg", 0, "0.0", 0, "de", "A & B", nullptr, nullptr, false,
                      {"/a.mp3?x=1&y=2"})})},
            {"a source outside an alternate enclosure belongs to none",
             Feed(src(" uri=\"https://m.example/stray.mp3\"") +
                  "<podcast:alternateEnclosure type=\"audio/mpeg\"/>" +
                  src(" uri=\"https://m.example/after.mp3\"")),
             Arr({Alt("audio/mpeg", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, false, {})})},
    });
    // the track keeps the stream of its enclosure; an item with alternate
    // enclosures only gives no track
    const std::string alt = a(" type=\"audio/mpeg\"", src(" uri=\"https://m.example/alt.mp3\""));
    // The alternate source has a different file name than the enclosure, so a stream URL taken
    // from the wrong one would show.
    EXPECT_EQ(TrackMember(Feed(alt), "streamURL"), "\"https://m.example/a.mp3\"");
    // An alternate enclosure does not replace the enclosure element: an item that has nothing else
    // to play gives no track.
    EXPECT_EQ(RootMember(Chan("<item>" + alt + "</item>"), "trackCount"), "0");
}

// A block is one object, not a list: the first one in the scope is read and later ones are ignored
// together with what they hold. It can be null, which tells a feed without a block from one whose
// block has no recipients.
TEST(FeedMusic, Value) {
    auto v = [](const std::string &attrs, const std::string &body) {
        return "<podcast:value" + attrs + ">" + body + "</podcast:value>";
    };
    // Recipients close themselves in these rows, so each is complete at its own tag.
    auto rc = [](const std::string &attrs) { return "<podcast:valueRecipient" + attrs + "/>"; };
    // The usual pair of attributes. Rows that use it expect lightning and keysend back, and rows
    // without it show the empty defaults.
    const std::string ln = " type=\"lightning\" method=\"keysend\"";
    // Recipients are not checked: one without attributes is kept with empty strings and a split of
    // 0.0. They belong to the innermost open block. In the last row Guest stands inside the time
    // split, so it does not appear among the recipients, while Band before it and Host after it
    // do. A recipient behind a self-closing block or outside one is dropped.
    RunRoot(
        "value",
        {
            {"absent", Feed(""), "null"},
            {"a whole block",
             Feed(
                 "", v(ln + " suggested=\"0.00000005000\"",
             rc(" name=\"Alice (Guitar)\" type=\"node\" address=\"02d5c1bf8b94\" " "split=\"90\"") +
                       rc(" name=\"Hosting\" type=\"node\" address=\"03ae9f91a0cb\" split=\"10\" " "fee=\"true\" customKey=\"696969\" customValue=\"eChoVKtO1Kuj\""))),
             Value("lightning", "keysend", "0.00000005000",
             {Recipient("Alice (Guitar)", "node", "02d5c1bf8b94", "90.0", false),
                    Recipient("Hosting", "node", "03ae9f91a0cb", "10.0", true, "696969",
                              "eChoVKtO1Kuj")})},
            {"attributes absent: strings empty, suggested null; a bare recipient kept",
             Feed("", v("", rc(""))),
             Value("", "", nullptr, {Recipient("", "", "", "0.0", false)})},
            {"fee true for true or yes in any case",
             Feed("", v(ln, rc(" name=\"a\" fee=\"TRUE\"") + rc(" name=\"b\" fee=\"Yes\"") +
                                rc(" name=\"c\" fee=\"1\"") + rc(" name=\"d\" fee=\"no\"") +
                                rc(" name=\"e\" fee=\"\""))),
             Value("lightning", "keysend", nullptr,
             {Recipient("a", "", "", "0.0", true), Recipient("b", "", "", "0.0", true),
                    Recipient("c", "", "", "0.0", false), Recipient("d", "", "", "0.0", false),
                    Recipient("e", "", "", "0.0", false)})},
            {"a self-closing block has no recipients: one after it is no one's",
             Feed("", "<podcast:value" + ln + "/>" + rc(" name=\"Stray\" split=\"1\"")),
             Value("lightning", "keysend", nullptr, {})},
            {"a recipient outside any block", Feed("", rc(" name=\"Stray\" split=\"1\"")), "null"},
            {"the first block counts; the second's recipients are not added",
             Feed("", v(ln, rc(" name=\"First\" split=\"1\"")) +
                          v(" type=\"other\" method=\"x\"", rc(" name=\"Second\" split=\"2\""))),
             Value("lightning", "keysend", nullptr, {Recipient("First", "", "", "1.0", false)})},
            {"names in any case, decoded and trimmed",
             Feed(
                 "", "<PODCAST:VALUE TYPE=\" lightning \" METHOD=\"keysend\" SUGGESTED=\" 0.1 \">" "<PODCAST:VALUERECIPIENT NAME=\" A &amp; B \" SPLIT=\"5\" CUSTOMKEY=\"k\" " "CUSTOMVALUE=\"v&amp;w\" FEE=\"yes\"/></PODCAST:VALUE>"),
             Value("lightning", "keysend", "0.1",
             {Recipient("A & B", "", "", "5.0", true, "k", "v&w")})},
            {"a recipient inside a time split is not the block's",
             Feed(
                 "", v(ln,
             rc(" name=\"Band\" split=\"95\"") +
                       "<podcast:valueTimeSplit startTime=\"60\" duration=\"237\" " "remotePercentage=\"95\"><podcast:remoteItem feedGuid=\"f\" " "itemGuid=\"i\"/>" +
                       rc(" name=\"Guest\" split=\"5\"") + "</podcast:valueTimeSplit>" +
                       rc(" name=\"Host\" split=\"5\""))),
             Value("lightning", "keysend", nullptr,
             {Recipient("Band", "", "", "95.0", false),
                    Recipient("Host", "", "", "5.0", false)},
             {TimeSplit("60.0", "237.0", "95.0", Remote("f", "i", nullptr, nullptr))})},
    });
    // The channel and the item use different names, so the result tells which block it came from.
    const std::string chan_block = v(ln, rc(" name=\"Chan\" split=\"1\""));
    const std::string item_block = v(ln, rc(" name=\"Own\" split=\"1\""));
    // A track does not inherit from the channel: with a block in the channel alone, the track's
    // value is null. A player that wants the channel's block as a fallback has to read it from the
    // root itself.
    RunTrack("value",
             {
                 {"absent, the channel's block too: null", Feed("", chan_block), "null"},
                 {"the item's own first block",
                  Feed(item_block + v(ln, rc(" name=\"Later\" split=\"1\"")), chan_block),
                  Value("lightning", "keysend", nullptr, {Recipient("Own", "", "", "1.0", false)})},
    });
    // The other direction: a block inside an item does not become the channel's.
    EXPECT_EQ(RootMember(Feed(item_block), "value"), "null");
}

// Covers the splits inside a track's block. The table compares the timeSplits list alone, so a row
// does not have to repeat the block around it.
TEST(FeedMusic, ValueTimeSplits) {
    // Puts the splits into a value block inside the item, which is why they are read back through
    // the first track.
    auto in_value = [](const std::string &splits) {
        return Feed("<podcast:value type=\"lightning\" method=\"keysend\">" + splits +
                    "</podcast:value>");
    };
    // Takes the document apart by hand, since the helpers above read one member of the root or of
    // a track and this list lies one level deeper. The text is copied out while the document is
    // still alive.
    auto splits = [&](const std::string &body) {
        Json j(ParseEx(in_value(body), kMusic));
        // A fatal gtest assertion cannot be used in a function that returns a value, so a document
        // that does not parse is reported as a text that matches no row.
        if (!j.doc) return std::string("<not JSON>");
        return Text(yyjson_obj_get(yyjson_obj_get(Track0(j.root()), "value"), "timeSplits"));
    };
    // A missing remotePercentage reads 100, but a written 0 stays 0.0, so the default does not
    // replace a real zero. The first remote item is taken even with an item GUID alone, although
    // the channel's list would leave such an element out. A remote item behind a self-closing
    // split stays outside it, and that split keeps null.
    const struct {
        const char *what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"none",                                                    "",                                                                                                                                                                                                                                                                                                     "[]"                                           },
        {"self-closing: no remote item, remotePercentage 100",
         "<podcast:valueTimeSplit startTime=\"1\" duration=\"2\"/>",                                                                                                                                                                                                                                                                                                        Arr({TimeSplit("1.0", "2.0", "100.0", "null")})},
        {"a remote item after a self-closing split is not its own",
         "<podcast:valueTimeSplit startTime=\"1\" duration=\"2\"/>" "<podcast:remoteItem feedGuid=\"after\"/>",
         Arr({TimeSplit("1.0", "2.0", "100.0", "null")})                                                                                                                                                                                                                                                                                                                                                                   },
        {"the first remote item, even without a guid or URL",
         "<podcast:valueTimeSplit startTime=\"0\" duration=\"10\" remotePercentage=\"0\">" "<podcast:remoteItem itemGuid=\"only-item\"/><podcast:remoteItem feedGuid=\"second\"/>" "</podcast:valueTimeSplit>",
         Arr({TimeSplit("0.0", "10.0", "0.0", Remote("", "only-item", nullptr, nullptr))})                                                                                                                                                                                                                                                                                                                                 },
        {"several in order, names in any case",
         "<podcast:valueTimeSplit startTime=\"10\" duration=\"5\" remotePercentage=\"50\">" "<podcast:remoteItem feedGuid=\"a\" feedUrl=\"https://a.example/f.xml\" " "medium=\"music\"/></podcast:valueTimeSplit>" "<PODCAST:VALUETIMESPLIT STARTTIME=\"20.5\" DURATION=\"5\" REMOTEPERCENTAGE=\"12.5\">" "<PODCAST:REMOTEITEM FEEDGUID=\"b\"/></PODCAST:VALUETIMESPLIT>",
         Arr({TimeSplit("10.0", "5.0", "50.0",
                        Remote("a", nullptr, "https://a.example/f.xml", "music")),
              TimeSplit("20.5", "5.0", "12.5", Remote("b", nullptr, nullptr, nullptr))})                                                                                                                                                                                                                                                                                                                                   },
    };
    for (const auto &c : cases) EXPECT_EQ(splits(c.body), c.expected) << c.what;
    // a time split outside a value block belongs to none
    EXPECT_EQ(
        TrackMember(Feed("<podcast:valueTimeSplit startTime=\"1\" duration=\"2\"/>"), "value"),
        "null");
}

// A block left unclosed ends at the next opening or closing <item> or at
// </channel>; an outer block's closing tag ends the blocks open inside it.
TEST(FeedMusic, UnclosedBlocksEndAtTheItemOrTheChannel) {
    // Shared attributes for the unclosed blocks below, where the closing tags are left out on
    // purpose.
    const std::string ln = " type=\"lightning\" method=\"keysend\"";
    // The expected block with recipient A and nothing else. A block that stayed open too long
    // would also pick up X or B from a later item and no longer match.
    const std::string a_only =
        Value("lightning", "keysend", nullptr, {Recipient("A", "", "", "0.0", false)});
    // the channel's block left open before the items
    const std::string chan = Chan("<podcast:value" + ln + "><podcast:valueRecipient name=\"A\"/>" +
                                  It("<podcast:valueRecipient name=\"X\"/>"));
    // The opening item tag ends the channel's block. Recipient X then stands in an item that has
    // no block of its own, so it goes to neither the channel nor the track, whose value is null.
    EXPECT_EQ(RootMember(chan, "value"), a_only);
    EXPECT_EQ(TrackMember(chan, "value"), "null");
    // an item's block, or its alternate enclosure, left open: the next item's
    // recipient and source are no one's
    const std::string next =
        It("<podcast:valueRecipient name=\"B\"/><podcast:source uri=\"https://m.example/b1.mp3\"/>",
           "https://m.example/b.mp3");
    // The closing item tag comes while the value block is open. The block is kept with what it had
    // so far, and the next item starts with none open.
    const std::string open_value =
        Chan("<item><enclosure url=\"https://m.example/a.mp3\"/><podcast:value" + ln +
             "><podcast:valueRecipient name=\"A\"/></item>" + next);
    // Both sides are checked: the first track keeps A, and the second, which has a recipient but
    // no block, stays null. A check of the first alone would miss a leftover open block that
    // produced a value in the second.
    EXPECT_EQ(TrackMember(open_value, "value", kMusic, 0), a_only);
    EXPECT_EQ(TrackMember(open_value, "value", kMusic, 1), "null");
    // The same situation for an alternate enclosure and its sources. The next item holds a stray
    // source, b1.mp3, which must not join the list of the first track or start one in the second.
    const std::string open_alt = Chan(
        "<item><enclosure url=\"https://m.example/a.mp3\"/><podcast:alternateEnclosure " "type=\"audio/mpeg\"><podcast:source uri=\"https://m.example/a1.mp3\"/></item>" +
        next);
    EXPECT_EQ(TrackMember(open_alt, "alternateEnclosures", kMusic, 0),
              Arr({Alt("audio/mpeg", 0, "0.0", 0, nullptr, nullptr, nullptr, nullptr, false,
                       {"https://m.example/a1.mp3"})}));
    EXPECT_EQ(TrackMember(open_alt, "alternateEnclosures", kMusic, 1), "[]");
    // a time split left open ends with its block: the remote item after the
    // block is the channel's, not the split's
    const std::string split = Chan(
        "<podcast:value" + ln +
        "><podcast:valueTimeSplit startTime=\"1\" duration=\"2\"></podcast:value>" "<podcast:remoteItem feedGuid=\"own\"/>");
    // If the split stayed open behind the closing value tag, it would take this remote item as its
    // own and the channel's list would be empty.
    EXPECT_EQ(RootMember(split, "remoteItems"), Arr({Remote("own", nullptr, nullptr, nullptr)}));
    // The split itself is not lost: it is listed with its times, the default percentage and null
    // for the remote item.
    EXPECT_EQ(RootMember(split, "value"), Value("lightning", "keysend", nullptr, {},
                                                {TimeSplit("1.0", "2.0", "100.0", "null")}));
}

// MARK: - Scopes

// Each music member reads its own scope only: a root member the channel
// while no item and no live item is open, a track member its own item.
// Every row gives an element that sets the member, and the member's value
// when nothing sets it.
TEST(FeedMusic, EachMemberReadsItsOwnScopeOnly) {
    // One element per member, each chosen so that it changes the value from its unset state. The
    // same element is then moved through the places where it must have no effect.
    const struct {
        const char *key;
        std::string element;
        const char *unset;
    } root[] = {
        {"medium",      "<podcast:medium>music</podcast:medium>",                          "null" },
        {"remoteItems", "<podcast:remoteItem feedGuid=\"g\"/>",                            "[]"   },
        {"value",       "<podcast:value type=\"lightning\" method=\"keysend\"/>",          "null" },
        {"persons",     "<podcast:person>P</podcast:person>",                              "[]"   },
        {"images",      "<podcast:images srcset=\"i.jpg 1w\"/>",                           "[]"   },
        {"funding",     "<podcast:funding url=\"https://f.example/\">F</podcast:funding>", "[]"   },
        {"blocked",     "<itunes:block>yes</itunes:block>",                                "false"},
    };
    for (const auto &r : root) {
        SCOPED_TRACE(r.key);
        // The same element in front of the items and behind them. Both feeds must give the same
        // value, so the end of an item has to bring the reading back to the channel.
        const std::string before = Chan(r.element + It("")), after = Chan(It("") + r.element);
        // Guards the checks that follow. If the element were not recognised at all, the member
        // would be unset everywhere and the scope checks would pass without showing anything.
        EXPECT_NE(RootMember(before, r.key), r.unset) << "before the items";
        EXPECT_EQ(RootMember(before, r.key), RootMember(after, r.key)) << "after the items";
        // The three places that must not reach the root: a playable item, a live item, and an item
        // that gives no track. The last matters because its elements could easily fall back to the
        // channel when the item itself is discarded.
        EXPECT_EQ(RootMember(Chan(It(r.element)), r.key), r.unset) << "in an item";
        EXPECT_EQ(RootMember(Chan(Live(r.element) + It("")), r.key), r.unset) << "in a live item";
        // an item without enclosure is no track, but its elements are still the item's
        EXPECT_EQ(RootMember(Chan("<item>" + r.element + "</item>" + It("")), r.key), r.unset)
            << "in an item that gives no track";
    }
    // The same idea for tracks. Alternate enclosures and soundbites occur in this table alone,
    // while medium, remote items and funding occur in the root's alone.
    const struct {
        const char *key;
        std::string element;
        const char *unset;
    } track[] = {
        {"value",               "<podcast:value type=\"lightning\" method=\"keysend\"/>",                  "null" },
        {"alternateEnclosures", "<podcast:alternateEnclosure type=\"audio/mpeg\"/>",                       "[]"   },
        {"persons",             "<podcast:person>P</podcast:person>",                                      "[]"   },
        {"images",              "<podcast:images srcset=\"i.jpg 1w\"/>",                                   "[]"   },
        {"soundbites",          "<podcast:soundbite startTime=\"1\" duration=\"2\">S</podcast:soundbite>",
         "[]"                                                                                                     },
        {"blocked",             "<itunes:block>yes</itunes:block>",                                        "false"},
    };
    for (const auto &t : track) {
        SCOPED_TRACE(t.key);
        // Again the positive check first, so that the unset values below mean something.
        EXPECT_NE(TrackMember(Feed(t.element), t.key), t.unset) << "in the item";
        // The channel is tried on both sides of the item, because a reading that kept the last
        // track open would wrongly take an element that follows it.
        EXPECT_EQ(TrackMember(Feed("", t.element), t.key), t.unset) << "in the channel";
        EXPECT_EQ(TrackMember(Chan(It("") + t.element), t.key), t.unset)
            << "in the channel after the item";
        EXPECT_EQ(TrackMember(Feed("", Live(t.element)), t.key), t.unset) << "in a live item";
        // Index 1 is the second track, whose item is empty. A value there would mean that the
        // first item's state was not cleared.
        EXPECT_EQ(
            TrackMember(Chan(It(t.element) + It("", "https://m.example/b.mp3")), t.key, kMusic, 1),
            t.unset)
            << "in the item before";
        // The first item has no enclosure, so the track at index 0 comes from the second item.
        // What was gathered for the discarded item must not be handed to it.
        EXPECT_EQ(TrackMember(Chan("<item>" + t.element + "</item>" + It("")), t.key), t.unset)
            << "in an item that gives no track";
    }
}

// MARK: - Real and unsigned numbers

// One attribute that holds a number: the feed with the attribute's text
// (nullptr: the attribute absent) and the value in the document.
struct NumberPlace {
    // Lets one table of number texts run against each attribute that holds a number. The first
    // function builds the feed, the second finds the value in the parsed document; they must agree
    // on the place, channel or item.
    const char *what;
    // The kind chooses both the expected JSON type and the value for text that is refused.
    // Percentages are apart because their fallback is 100 and not 0.
    char kind;  // 'r' real, 'p' real that reads 100 when refused or absent, 'u' unsigned
    std::function<std::string(const char *)> feed;
    // Returns a pointer into the document, so it may be used only while that document is alive.
    std::function<yyjson_val *(yyjson_val *root)> get;
};

// A null text leaves the attribute out, and an empty text writes it with an empty value; both are
// rows in the number table. The text is not escaped, so a row can hold a character reference such
// as &#49; and have the parser decode it.
std::string Attr(const char *name, const char *text) {
    return text ? std::string(" ") + name + "=\"" + text + "\"" : std::string();
}

// An item's value block holding one time split with `attrs`.
std::string SplitOf(const std::string &attrs) {
    // Places a self-closing split in a block, enough for reading its own attributes. The
    // attributes need their leading space, which Attr supplies.
    return "<podcast:value type=\"l\" method=\"k\"><podcast:valueTimeSplit" + attrs +
           "/></podcast:value>";
}

// Finds the attribute in the first split of the first track, the place where Feed puts a block
// given as its first argument.
yyjson_val *SplitMember(yyjson_val *root, const char *key) {
    return At(yyjson_obj_get(Track0(root), "value"), "timeSplits", 0, key);
}

// In the soundbite places the second time is fixed at 1, so a number read from the wrong attribute
// would show in most rows. The recipient's split sits in a channel block and is read from the
// root; the other places are in the item.
std::vector<NumberPlace> NumberPlaces() {
    return {
        {"soundbite startTime",         'r',
         [](const char *t) {
             return Feed("<podcast:soundbite" + Attr("startTime", t) +
                         " duration=\"1\">x</podcast:soundbite>");
         },                                                                        [](yyjson_val *r) { return At(Track0(r), "soundbites", 0, "startTime"); }             },
        {"soundbite duration",          'r',
         [](const char *t) {
             return Feed("<podcast:soundbite startTime=\"1\"" + Attr("duration", t) +
                         ">x</podcast:soundbite>");
         },                                                                        [](yyjson_val *r) { return At(Track0(r), "soundbites", 0, "duration"); }              },
        {"alternate enclosure bitrate", 'r',
         [](const char *t) {
             return Feed("<podcast:alternateEnclosure type=\"a\"" + Attr("bitrate", t) + "/>");
         },                                                                        [](yyjson_val *r) { return At(Track0(r), "alternateEnclosures", 0, "bitrate"); }      },
        {"alternate enclosure length",  'u',
         [](const char *t) {
             return Feed("<podcast:alternateEnclosure type=\"a\"" + Attr("length", t) + "/>");
         },                                                                        [](yyjson_val *r) { return At(Track0(r), "alternateEnclosures", 0, "length"); }       },
        {"alternate enclosure height",  'u',
         [](const char *t) {
             return Feed("<podcast:alternateEnclosure type=\"a\"" + Attr("height", t) + "/>");
         },                                                                        [](yyjson_val *r) { return At(Track0(r), "alternateEnclosures", 0, "height"); }       },
        {"recipient split",             'r',
         [](const char *t) {
             return Feed(
                 "",
                 "<podcast:value type=\"l\" method=\"k\"><podcast:valueRecipient " "name=\"n\"" +
                     Attr("split", t) + "/></podcast:value>");
         },                                                                        [](yyjson_val *r) { return At(yyjson_obj_get(r, "value"), "recipients", 0, "split"); }},
        {"time split startTime",        'r',
         [](const char *t) { return Feed(SplitOf(Attr("startTime", t))); },
         [](yyjson_val *r) { return SplitMember(r, "startTime"); }                                                                                                       },
        {"time split duration",         'r',
         [](const char *t) { return Feed(SplitOf(Attr("duration", t))); },
         [](yyjson_val *r) { return SplitMember(r, "duration"); }                                                                                                        },
        {"time split remotePercentage", 'p',
         [](const char *t) { return Feed(SplitOf(Attr("remotePercentage", t))); },
         [](yyjson_val *r) { return SplitMember(r, "remotePercentage"); }                                                                                                },
    };
}

// Length and height follow the same grammar as the real numbers but accept whole values alone, so
// each text is tried as both and the table has a column for each.
TEST(FeedMusic, NumbersAreALeadingDecimalWithAnOptionalUnit) {
    // A negative number can serve as the mark because no accepted text yields one: a sign in front
    // of the digits is refused.
    constexpr double kRefused = -1;
    // The accepted form is digits with at most one point, then optional white space and one run of
    // letters, then the end. "128 kbps" gives 128, "60s5" fails on the digit behind the unit, and
    // "50%" fails because % is no letter. "1e3" is refused for the same reason as "60s5", so there
    // is no exponent form, and "0x1A" likewise does not read as hexadecimal.
    const struct {
        const char *text;
        double real;      // kRefused: reads 0 (100 for 'p')
        // A text with a point does not count as whole, even "5." with nothing behind it. The
        // largest accepted integer is 9007199254740992, which is 2 to the power 53; from there on
        // a double cannot hold each integer. The next one, 9007199254740993, reads 0 here,
        // although the real column still takes it.
        long long whole;  // -1: reads 0
    } rows[] = {
        {"73",                             73,                               73                },
        {" 12.5 ",                         12.5,                             -1                },
        {".5",                             0.5,                              -1                },
        {"5.",                             5,                                -1                },
        {"0",                              0,                                0                 },
        {"007",                            7,                                7                 },
        {"60s",                            60,                               60                },
        {"128 kbps",                       128,                              128               },
        {"720p",                           720,                              720               },
        {"1.5 MB",                         1.5,                              -1                },
        {"&#49;&#50;",                     12,                               12                },
        {"abc",                            kRefused,                         -1                },
        {"-5",                             kRefused,                         -1                },
        {"+5",                             kRefused,                         -1                },
        {"1e3",                            kRefused,                         -1                },
        {"1:30",                           kRefused,                         -1                },
        {"1,5",                            kRefused,                         -1                },
        {"1.2.3",                          kRefused,                         -1                },
        {"60 s x",                         kRefused,                         -1                },
        {"60s5",                           kRefused,                         -1                },
        {"50%",                            kRefused,                         -1                },
        {"10 %",                           kRefused,                         -1                },
        {"60.5s!",                         kRefused,                         -1                },
        {"60\ts",                          60,                               60                },
        {"0x1A",                           kRefused,                         -1                },
        {"NaN",                            kRefused,                         -1                },
        {"inf",                            kRefused,                         -1                },
        {".",                              kRefused,                         -1                },
        {"",                               kRefused,                         -1                },
        {" ",                              kRefused,                         -1                },
        {"\xD9\xA3",                       kRefused,                         -1                }, // ARABIC-INDIC DIGIT THREE
        {nullptr,                          kRefused,                         -1                },
        {"9007199254740992",               9007199254740992.0,               9007199254740992LL},
        {"9007199254740993",               9007199254740993.0,               -1                },
        {"18446744073709551617",           18446744073709551617.0,           -1                },
        {"123456789012345678901234567890", 123456789012345678901234567890.0, -1                },
    };
    // Each place is tried with each row, and the trace names both, because the assertions alone
    // would not say which attribute failed.
    for (const NumberPlace &place : NumberPlaces()) {
        for (const auto &row : rows) {
            const char *shown = row.text ? row.text : "<absent>";
            SCOPED_TRACE(std::string(place.what) + " \"" + shown + "\"");
            Json j(ParseEx(place.feed(row.text), kMusic));
            ASSERT_NE(j.doc, nullptr);
            yyjson_val *v = place.get(j.root());
            if (place.kind == 'u') {
                // The JSON type is checked before the value, because yyjson_get_uint returns 0 for
                // a value of another type, and 0 is what many rows expect.
                ASSERT_TRUE(yyjson_is_uint(v)) << Text(v);
                EXPECT_EQ(yyjson_get_uint(v), row.whole < 0 ? 0u : uint64_t(row.whole));
            } else {
                // Real members must be written with a fraction even for whole values: 73 has to
                // come back as 73.0, or yyjson would read it as an integer and this check would
                // fail.
                ASSERT_TRUE(yyjson_is_real(v)) << Text(v);
                // The percentage falls back to 100 for refused text as well as for a missing
                // attribute, so "abc" means the full share and not none.
                const double refused = place.kind == 'p' ? 100 : 0;
                // Allows for a tiny rounding difference, which the rows with more digits than a
                // double can hold may need. For exact values such as 0.5 it makes no practical
                // difference.
                EXPECT_DOUBLE_EQ(yyjson_get_real(v), row.real == kRefused ? refused : row.real);
            }
        }
        // digits beyond any double: the document stays JSON, the value a number
        const std::string huge = "1" + std::string(400, '0');
        Json j(ParseEx(place.feed(huge.c_str()), kMusic));
        // That the document parses is the main point here, as one unwritable number would spoil
        // the whole text.
        ASSERT_NE(j.doc, nullptr) << place.what << ": 400 digits";
        yyjson_val *v = place.get(j.root());
        // For the real members the exact value is left open and only a number is asked for. The
        // unsigned ones have a definite answer, 0, as for other values above their limit.
        EXPECT_TRUE(yyjson_is_num(v)) << place.what << ": 400 digits: " << Text(v);
        if (place.kind == 'u') {
            EXPECT_EQ(yyjson_get_uint(v), 0u) << place.what;
        }
    }
}

// MARK: - The other flags' documents

// A feed that carries every element the music members read, and the
// elements of the other flags' members.
std::string RichFeed() {
    // The XML declaration has to be the very first text, so it goes in front of the shared
    // opening. Channel and first item both carry a block, persons and images with different
    // contents, so mixed-up scopes would change the document. The last item has no enclosure and
    // gives no track, and the podroll and the live item add elements that must stay out of the
    // other members.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kRss +
           "<description>An album</description><generator>gen 1</generator>"
           "<itunes:author>The Band</itunes:author><itunes:image href=\"https://a.example/c.jpg\"/>"
           "<podcast:medium>music</podcast:medium><itunes:block>yes</itunes:block>"
           "<podcast:guid>pg</podcast:guid><itunes:explicit>no</itunes:explicit>"
           "<podcast:person role=\"band\">The Band</podcast:person>"
           "<podcast:images srcset=\"https://a.example/c-1000.jpg 1000w\"/>"
           "<podcast:funding url=\"https://f.example/\">Tip</podcast:funding>"
           "<podcast:remoteItem feedGuid=\"fg\" itemGuid=\"ig\" medium=\"music\"/>"
           "<podcast:podroll><podcast:remoteItem feedGuid=\"roll\"/></podcast:podroll>"
           "<podcast:value type=\"lightning\" method=\"keysend\" suggested=\"0.00000005\">"
           "<podcast:valueRecipient name=\"Band\" type=\"node\" address=\"02ab\" split=\"99\"/>"
           "<podcast:valueRecipient name=\"Host\" type=\"node\" address=\"03cd\" split=\"1\" "
           "fee=\"true\"/></podcast:value>"
           "<podcast:liveItem status=\"ended\" start=\"2024-05-01T20:00:00Z\" "
           "end=\"2024-05-01T22:00:00Z\"><title>Release show</title><guid>live-1</guid>"
           "<itunes:image href=\"https://a.example/live.jpg\"/><itunes:explicit>yes</itunes:explicit>"
           "<podcast:person>Guest</podcast:person>"
           "<enclosure url=\"https://s.example/live.m3u8\" type=\"application/x-mpegURL\"/>"
           "</podcast:liveItem>"
           "<item><title>One</title><guid>t1</guid><description>First song</description>"
           "<itunes:duration>3:30</itunes:duration><itunes:block>no</itunes:block>"
           "<podcast:transcript url=\"https://t.example/1.vtt\" type=\"text/vtt\" "
           "language=\"en\" rel=\"captions\"/>"
           "<podcast:person role=\"Vocals\" group=\"music\">Singer</podcast:person>"
           "<podcast:images srcset=\"https://a.example/1-600.jpg 600w\"/>"
           "<podcast:soundbite startTime=\"30\" duration=\"15\">Hook</podcast:soundbite>"
           "<podcast:alternateEnclosure type=\"audio/flac\" length=\"30000000\" "
           "bitrate=\"1000000\" default=\"false\"><podcast:source "
           "uri=\"https://m.example/1.flac\"/></podcast:alternateEnclosure>"
           "<podcast:value type=\"lightning\" method=\"keysend\">"
           "<podcast:valueRecipient name=\"Band\" address=\"02ab\" split=\"90\"/>"
           "<podcast:valueTimeSplit startTime=\"60\" duration=\"30\" remotePercentage=\"50\">"
           "<podcast:remoteItem feedGuid=\"other\" itemGuid=\"song\"/></podcast:valueTimeSplit>"
           "</podcast:value>"
           "<enclosure url=\"https://m.example/1.mp3\" type=\"audio/mpeg\" length=\"4000000\"/>"
           "</item>"
           "<item><title>Two</title><enclosure url=\"https://m.example/2.mp3\"/></item>"
           "<item><title>No track</title><podcast:person>Nobody</podcast:person></item>"
           "</channel></rss>";
}

// The document of `xml` with `flags | MUSIC`, its music members and the
// transcripts' "language" and "rel" taken out, written again by yyjson;
// and the document with `flags`, read and written the same way.
void ExpectMusicBitAddsOnlyItsMembers(const std::string &xml, unsigned flags,
                                      const std::string &what) {
    // Names the feed and the flags in each failure, since this function runs for many feeds and
    // flag sets.
    SCOPED_TRACE(what + ", flags " + std::to_string(flags));
    // The same feed is parsed twice, with the music bit as the one difference, so what differs
    // between the two documents comes from that bit.
    const std::string without = ParseEx(xml, flags), with = ParseEx(xml, flags | kMusic);
    ASSERT_NE(without, kNull);
    ASSERT_NE(with, kNull);
    Json plain(without);
    ASSERT_NE(plain.doc, nullptr);
    // Documents read by yyjson cannot be changed, so the one with the music members is read first
    // and then copied into a mutable one.
    yyjson_doc *rd = yyjson_read(with.data(), with.size(), 0);
    ASSERT_NE(rd, nullptr);
    // The copy holds its own values and strings, which is why the document it came from can be
    // freed right behind it.
    yyjson_mut_doc *m = yyjson_doc_mut_copy(rd, nullptr);
    yyjson_doc_free(rd);
    ASSERT_NE(m, nullptr);
    yyjson_mut_val *root = yyjson_mut_doc_get_root(m);
    // Removing a key returns the removed value, or null when it was not there. The loop therefore
    // also proves that each music member is present, even in feeds that have none of these
    // elements.
    for (const std::string &k : kRootMusic)
        EXPECT_NE(yyjson_mut_obj_remove_key(root, k.c_str()), nullptr) << "root " << k;
    yyjson_mut_val *tracks = yyjson_mut_obj_get(root, "tracks");
    // The yyjson loop macro needs its index, length and value variables declared beforehand.
    size_t i, n;
    yyjson_mut_val *t;
    // Keys are removed from the objects inside the array, not from the array itself, so the
    // iteration stays valid.
    yyjson_mut_arr_foreach(tracks, i, n, t) {
        for (const std::string &k : kTrackMusic)
            EXPECT_NE(yyjson_mut_obj_remove_key(t, k.c_str()), nullptr) << "track " << i << k;
        size_t ti, tn;
        yyjson_mut_val *tr;
        // Without EXTENDED a track has no transcripts. The lookup then gives null, whose size
        // counts as 0, and the loop body does not run.
        yyjson_mut_arr_foreach(yyjson_mut_obj_get(t, "transcripts"), ti, tn, tr) {
            EXPECT_NE(yyjson_mut_obj_remove_key(tr, "language"), nullptr);
            EXPECT_NE(yyjson_mut_obj_remove_key(tr, "rel"), nullptr);
        }
    }
    // The report counts the repaired bytes of every value the document holds,
    // the music members' too: never fewer, the rest of the report the same.
    yyjson_mut_val *report = yyjson_mut_obj_get(root, "report");
    yyjson_val *plain_report = yyjson_obj_get(plain.root(), "report");
    // The report must be present in both documents or in neither; the music bit does not add or
    // remove it.
    EXPECT_EQ(report == nullptr, plain_report == nullptr);
    if (report && plain_report) {
        // Sets the count aside before the texts are compared: it must be at least that of the
        // plain document, and is then overwritten with it. With 3 repaired bytes without the bit
        // and 5 with it, the check passes and the 5 becomes 3. Other members of the report are
        // left alone and so have to match exactly.
        yyjson_mut_val *got = yyjson_mut_obj_get(report, "repairedBytes");
        yyjson_val *want = yyjson_obj_get(plain_report, "repairedBytes");
        ASSERT_TRUE(yyjson_mut_is_uint(got) && yyjson_is_uint(want));
        EXPECT_GE(yyjson_mut_get_uint(got), yyjson_get_uint(want));
        yyjson_mut_set_uint(got, yyjson_get_uint(want));
    }
    // Both texts come from the same writer with the same options, so they differ only in content.
    // Key order is kept by reading, copying and writing, so a member that moved would still make
    // the comparison fail.
    char *a = yyjson_write(plain.doc, 0, nullptr), *b = yyjson_mut_write(m, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, a);
    // With a null allocator yyjson takes memory from malloc, so these texts are released with free
    // and not with the library's own function.
    free(a);
    free(b);
    yyjson_mut_doc_free(m);
}

// Guards callers that do not set the music bit: adding it to a flag set must leave the rest of the
// document as it was.
TEST(FeedMusic, OtherFlagSetsAreTheSameDocumentsWithoutTheMusicMembers) {
    const std::string rich = RichFeed();
    // The eight values below 16 in which the bit of value 4 is not set, that is, the combinations
    // of the other three flags.
    for (unsigned flags : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u})
        ExpectMusicBitAddsOnlyItsMembers(rich, flags, "the rich feed");
    // and every corpus feed
    const char *env = std::getenv("TALVO_CORPUS_DIR");
    // A directory named in the environment comes before the one fixed at build time, and an empty
    // variable counts as not set. The macro and the variable share a name but are separate things.
    const std::filesystem::path dir = env && *env ? env : TALVO_CORPUS_DIR;
    size_t feeds = 0;
    // Looks at the directory itself and not at folders inside it. If it cannot be opened, the
    // iterator throws and the test fails.
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        // The comparison is exact, so a file ending in .XML is passed over and not counted.
        const std::string ext = e.path().extension().string();
        if (ext != ".xml" && ext != ".rss") continue;
        // Binary mode keeps the bytes as they are on disk, line ends included, which matters for
        // feeds in other encodings.
        std::ifstream in(e.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being read as the
        // declaration of a function.
        const std::string xml((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        // A smaller choice of flag sets than for the rich feed: none, two of the flags together,
        // the remaining one, and all three.
        for (unsigned flags : {0u, 3u, 8u, 11u})
            ExpectMusicBitAddsOnlyItsMembers(xml, flags, e.path().filename().string());
        ++feeds;
    }
    // Without a lower limit, a wrong or nearly empty directory would let the loop pass with hardly
    // a feed compared.
    EXPECT_GT(feeds, 50u) << dir;
    // flags 0 is also the 1.0 function's document, byte for byte
    char *one = talvo_parse_feed_json(rich.data(), rich.size(), kFeedUrl);
    // Has to be a fatal check, because comparing a string with a null pointer in the next step
    // would be undefined.
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(ParseEx(rich, 0), one);
    talvo_free(one);
}

}  // namespace
