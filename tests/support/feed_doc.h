// feed_doc.h - helpers shared by the feed tests of tests/api.
//
// Parsing a feed into its document text, writing out by hand the document
// expected for it, running a table of such cases, and reading a document
// back with yyjson where a test checks it member by member.
//
//     using feed_doc::Doc;
//     EXPECT_EQ(feed_doc::Parse("<item><enclosure url=\"a.mp3\"/></item>"),
//               Doc({feed_doc::Bare("a", "a.mp3")}));
//
// Expected strings are given in their JSON-escaped form and reals in the
// exact text the writer produces ("0.0", "224.0", "0.30000000000000004").
#ifndef TALVO_TESTS_SUPPORT_FEED_DOC_H
#define TALVO_TESTS_SUPPORT_FEED_DOC_H

#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstddef>
#include <string>
#include <vector>

#include "row_trace.h"
#include "talvo.h"

namespace feed_doc {

// What Parse and ParseN return for a null result; no document looks like it.
inline constexpr char kNull[] = "<null>";

// Parses the first `len` bytes of `xml` (0 means: up to the terminating NUL)
// and returns the document, or kNull.
inline std::string ParseN(const std::string &xml, size_t len, const char *feed_url = nullptr) {
    char *out = talvo_parse_feed_json(xml.data(), len, feed_url);
    if (out == nullptr) return kNull;
    std::string s(out);
    talvo_free(out);
    return s;
}

// Parses exactly xml.size() bytes (so an empty string means: up to the NUL,
// and embedded NUL bytes are ordinary bytes).
inline std::string Parse(const std::string &xml, const char *feed_url = nullptr) {
    return ParseN(xml, xml.size(), feed_url);
}

// A JSON string member's value, or null for nullptr.
inline std::string Quoted(const char *s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

// One expected track; art == nullptr stands for null. Tracks of feeds that
// carry no times or lengths leave the last two at 0.
struct Trk {
    std::string title;
    std::string artist;
    std::string duration;
    std::string stream;
    const char *art = nullptr;
    long long ts = 0;
    long long len = 0;
};

// A track that has only a stream URL (and perhaps a length and artwork):
// the title is the file name without extension, no artist, duration 0.0.
inline Trk Bare(const std::string &title, const std::string &stream, long long len = 0,
                const char *art = nullptr) {
    return Trk{title, "", "0.0", stream, art, 0, len};
}

// The whole document, members in their fixed order.
inline std::string Doc(const std::string &name, const std::string &feed_url, const char *art,
                       const std::string &total, const std::vector<Trk> &tracks) {
    std::string d = "{\"name\":\"" + name + "\",\"feedURL\":\"" + feed_url +
                    "\",\"artworkURL\":" + Quoted(art) +
                    ",\"trackCount\":" + std::to_string(tracks.size()) +
                    ",\"totalDuration\":" + total + ",\"tracks\":[";
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Trk &t = tracks[i];
        if (i) d += ",";
        d += "{\"title\":\"" + t.title + "\",\"artist\":\"" + t.artist +
             "\",\"duration\":" + t.duration + ",\"streamURL\":\"" + t.stream +
             "\",\"artworkURL\":" + Quoted(t.art) +
             ",\"publishTimestamp\":" + std::to_string(t.ts) +
             ",\"byteLength\":" + std::to_string(t.len) + "}";
    }
    return d + "]}";
}

// The document of a feed without title, feed URL, channel image or durations.
inline std::string Doc(const std::vector<Trk> &tracks) {
    return Doc("Playlist", "", nullptr, "0.0", tracks);
}

// A document without tracks whose playlist name is `name`.
inline std::string Named(const std::string &name) { return Doc(name, "", nullptr, "0.0", {}); }

// A table of feeds and the whole document expected of each.
struct Case {
    const char *what;
    std::string xml;
    std::string expected;
};

// Failures name the row's source line (the table follows the call).
inline void RunAll(const std::vector<Case> &cases, const char *file = __builtin_FILE(),
                   int line = __builtin_LINE()) {
    for (const Case &c : cases) {
        ::testing::ScopedTrace trace(file, RowLine(file, line, false, c.what),
                                     std::string("row \"") + c.what + "\"");
        EXPECT_EQ(Parse(c.xml), c.expected) << c.what << "\n  input: " << c.xml;
    }
}

// Owns one document read back with yyjson; doc is null if it is not JSON.
struct Json {
    yyjson_doc *doc = nullptr;
    explicit Json(const std::string &text) : doc(yyjson_read(text.data(), text.size(), 0)) {}
    ~Json() { yyjson_doc_free(doc); }
    Json(const Json &) = delete;
    Json &operator=(const Json &) = delete;
    yyjson_val *root() const { return yyjson_doc_get_root(doc); }
};

// An integer member as signed, whether yyjson read it as signed or not.
inline long long I64(yyjson_val *v) {
    return yyjson_is_uint(v) ? static_cast<long long>(yyjson_get_uint(v)) : yyjson_get_sint(v);
}

// The document of talvo_parse_feed_json_ex with flags, or kNull.
inline std::string ParseExWith(const std::string &xml, unsigned flags, const char *feed_url) {
    char *out = talvo_parse_feed_json_ex(xml.data(), xml.size(), feed_url, flags);
    if (!out) return kNull;
    std::string s(out);
    talvo_free(out);
    return s;
}

// The compact JSON text of a value, "<missing>" for none.
inline std::string Text(yyjson_val *v) {
    if (!v) return "<missing>";
    char *t = yyjson_val_write(v, 0, nullptr);
    std::string s = t ? t : "<unwritable>";
    free(t);
    return s;
}

// The JSON text of root member `key` of a document.
inline std::string RootMemberOf(const std::string &doc, const char *key) {
    Json j(doc);
    if (!j.doc) return "<not JSON>";
    return Text(yyjson_obj_get(j.root(), key));
}

// The JSON text of member `key` of track `index` of a document.
inline std::string TrackMemberOf(const std::string &doc, const char *key, size_t index) {
    Json j(doc);
    if (!j.doc) return "<not JSON>";
    yyjson_val *t = yyjson_arr_get(yyjson_obj_get(j.root(), "tracks"), index);
    if (!t) return "<no track>";
    return Text(yyjson_obj_get(t, key));
}

// The members of the document and of each track, in their fixed order.
inline constexpr const char *kRootMembers[] = {"name",       "feedURL",       "artworkURL",
                                               "trackCount", "totalDuration", "tracks"};
inline constexpr const char *kTrackMembers[] = {
    "title", "artist", "duration", "streamURL", "artworkURL", "publishTimestamp", "byteLength"};

}  // namespace feed_doc

#endif  // TALVO_TESTS_SUPPORT_FEED_DOC_H
