/*
 * props_feed_ex.h - talvo_parse_feed_json_ex against talvo_parse_feed_json:
 * flags 0 give the 1.0 document byte for byte; with any other valid flags
 * the document, stripped of the members the flags add, is the 1.0 document
 * (so the tracks and their stream URLs are the same, in order); the added
 * members are present, in their order, with their types and ranges; members
 * whose elements do not occur in the text at all (compared without regard
 * to ASCII case) have their empty values; other flag bits are refused.
 *
 * The stripping is done on the document read back with yyjson's reader and
 * written again with its writer, not by the library's own code.
 *
 * Input layout: [flags][rest as for check_parse_feed_json: mode, k, feed
 * URL, feed text]. Flags bits 0-3 are the flags asked for (EXTENDED, TEXTS,
 * MUSIC, REPORT); bit 7 set adds a bit from 4 to 31 (bits 2-6 as a number),
 * which must be refused. With the report, its counts agree with the
 * document: tracksKept is trackCount, itemsSeen the tracks and the drops,
 * and no text without "<item" (ASCII case ignored, whitespace allowed after
 * the "<", as the scanner allows it) has items. With the
 * music flag, the members it adds hold what props_music.h says, and the
 * document without them is that of the same flags without it.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_FEED_EX_H
#define TALVO_TESTS_SUPPORT_PROPS_FEED_EX_H

#include <string>
#include <vector>

#include <yyjson.h>

#include "talvo.h"
#include "props_document.h"
#include "props_feed.h"
#include "props_music.h"

namespace talvo_props {

inline const char *const kRootExt[] = {"author",      "link",        "newFeedURL",
                                       "nextPageURL", "podcastGuid", "explicit"};
inline const char *const kTrackExt[] = {"guid",     "streamType",  "link",
                                        "season",   "episode",     "episodeType",
                                        "explicit", "chaptersURL", "transcripts"};

/* The keys an object of the extended document has after its `base` 1.0
 * keys, for the flags. */
inline std::vector<std::string> ext_keys(const char *const *ext, size_t n, unsigned flags) {
    std::vector<std::string> keys;
    if (flags & TALVO_FEED_EXTENDED) keys.assign(ext, ext + n);
    if (flags & TALVO_FEED_TEXTS) keys.emplace_back("description");
    if (flags & TALVO_FEED_MUSIC)
        for (const std::string &k : music_keys(ext == kRootExt ? kRootMusic : kTrackMusic))
            keys.push_back(k);
    if ((flags & TALVO_FEED_REPORT) && ext == kRootExt) keys.emplace_back("generator");
    return keys;
}

inline bool str_or_null(yyjson_val *v) { return yyjson_is_null(v) || yyjson_is_str(v); }
/* a string that is null or not empty: the library writes no empty string for these */
inline bool url_or_null(yyjson_val *v) {
    return yyjson_is_null(v) || (yyjson_is_str(v) && yyjson_get_len(v) > 0);
}

/* Checks the members of one object (root or track) of an extended document:
 * the 1.0 members, then those the flags add, in their order; all of them
 * (strict) or some (under failing allocations); the added ones with their
 * types. */
inline std::string check_ext_object(yyjson_val *obj, bool root, unsigned flags, bool strict,
                                    const std::string &what) {
    static const char *const kRoot10[] = {"name",       "feedURL",       "artworkURL",
                                          "trackCount", "totalDuration", "tracks"};
    static const char *const kTrack10[] = {
        "title", "artist", "duration", "streamURL", "artworkURL", "publishTimestamp", "byteLength"};
    std::vector<std::string> want(root ? kRoot10 : kTrack10, root ? kRoot10 + 6 : kTrack10 + 7);
    const size_t base = want.size();
    for (const std::string &k : root ? ext_keys(kRootExt, 6, flags) : ext_keys(kTrackExt, 9, flags))
        want.push_back(k);
    if (!yyjson_is_obj(obj)) return what + " is not an object";
    yyjson_obj_iter it = yyjson_obj_iter_with(obj);
    size_t next = 0;
    for (yyjson_val *k; (k = yyjson_obj_iter_next(&it)) != nullptr;) {
        std::string name = yyjson_get_str(k);
        yyjson_val *v = yyjson_obj_iter_get_val(k);
        size_t found = want.size();
        for (size_t j = next; j < want.size(); j++)
            if (want[j] == name) {
                found = j;
                break;
            }
        if (found == want.size())
            return what + ": unexpected or out-of-order member \"" + printable(name) + "\"";
        if (strict && found != next)
            return what + ": member \"" + want[next] + "\" missing before \"" + name + "\"";
        next = found + 1;
        if (found < base) continue;  // a 1.0 member: read_feed_doc judges those
        bool ok = true;
        if (name == "author") ok = yyjson_is_str(v);
        else if (name == "explicit") ok = yyjson_is_bool(v);
        else if (name == "podcastGuid" || name == "guid" || name == "streamType" ||
                 name == "description" || name == "generator")
            ok = url_or_null(v);
        else if (name == "link" || name == "chaptersURL") ok = url_or_null(v);
        else if (name == "newFeedURL" || name == "nextPageURL")
            ok = yyjson_is_null(v) ||
                 (yyjson_is_str(v) && talvo_validate_feed_url(yyjson_get_str(v)) == 0 &&
                  strlen(yyjson_get_str(v)) == yyjson_get_len(v));
        else if (name == "season" || name == "episode")
            ok = yyjson_is_uint(v) && yyjson_get_uint(v) <= 2147483647u;
        else if (name == "episodeType")
            ok = yyjson_is_str(v) &&
                 (yyjson_equals_str(v, "full") || yyjson_equals_str(v, "trailer") ||
                  yyjson_equals_str(v, "bonus"));
        else if (name == "transcripts") {
            ok = yyjson_is_arr(v);
            size_t i, max;
            yyjson_val *t;
            yyjson_arr_foreach(v, i, max, t) {
                if (!ok) break;
                if (flags & TALVO_FEED_MUSIC) {
                    ok = music_transcript_ok(t, strict);
                    continue;
                }
                yyjson_val *u = yyjson_obj_get(t, "url"), *ty = yyjson_obj_get(t, "type");
                ok = yyjson_is_obj(t) && (!strict || yyjson_obj_size(t) == 2) &&
                     (!u || (yyjson_is_str(u) && yyjson_get_len(u) > 0)) &&
                     (!ty || str_or_null(ty)) && (!strict || (u && ty));
            }
        } else if (const MusicKey *mk = music_key(root ? kRootMusic : kTrackMusic, name)) {
            std::string err = check_music_value(v, *mk, what + "." + name);
            if (!err.empty()) return err;
        }
        if (!ok) return what + ": member \"" + name + "\" has the wrong type or value";
    }
    if (strict && next != want.size()) return what + ": member \"" + want[next] + "\" missing";
    return "";
}

/* Checks the members that the flags add, all through the document. */
inline std::string check_ext_members(const char *out, unsigned flags, bool strict) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "extended document is not valid JSON";
    yyjson_val *root = yyjson_doc_get_root(doc);
    std::string err = check_ext_object(root, true, flags, strict, "root");
    yyjson_val *tracks = yyjson_obj_get(root, "tracks");
    size_t i, max;
    yyjson_val *t;
    if (err.empty()) {
        yyjson_arr_foreach(tracks, i, max, t) {
            err = check_ext_object(t, false, flags, strict, "track " + std::to_string(i));
            if (!err.empty()) break;
        }
    }
    yyjson_doc_free(doc);
    return err;
}

/* The document without the members past the first `root_keep` of the root
 * and the first `track_keep` of each track, as yyjson writes it. */
inline std::string strip_to(const char *out, size_t root_keep, size_t track_keep) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "<not JSON>";
    yyjson_mut_doc *m = yyjson_doc_mut_copy(doc, nullptr);
    yyjson_doc_free(doc);
    if (!m) return "<no memory>";
    yyjson_mut_val *root = yyjson_mut_doc_get_root(m);
    while (yyjson_mut_obj_size(root) > root_keep) {
        // remove the last member
        yyjson_mut_obj_iter it = yyjson_mut_obj_iter_with(root);
        yyjson_mut_val *k = nullptr;
        for (size_t n = yyjson_mut_obj_size(root); n > 0; n--) k = yyjson_mut_obj_iter_next(&it);
        yyjson_mut_obj_remove_key(root, yyjson_mut_get_str(k));
    }
    yyjson_mut_val *tracks = yyjson_mut_obj_get(root, "tracks");
    size_t i, max;
    yyjson_mut_val *t;
    yyjson_mut_arr_foreach(tracks, i, max, t) {
        while (yyjson_mut_obj_size(t) > track_keep) {
            yyjson_mut_obj_iter it = yyjson_mut_obj_iter_with(t);
            yyjson_mut_val *k = nullptr;
            for (size_t n = yyjson_mut_obj_size(t); n > 0; n--) k = yyjson_mut_obj_iter_next(&it);
            yyjson_mut_obj_remove_key(t, yyjson_mut_get_str(k));
        }
    }
    char *w = yyjson_mut_write(m, 0, nullptr);
    yyjson_mut_doc_free(m);
    std::string s = w ? w : "<unwritable>";
    free(w);
    return s;
}

/* The stream URLs of a document's tracks, in order. */
inline std::vector<std::string> stream_urls(const char *out) {
    std::vector<std::string> urls;
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    yyjson_val *tracks = yyjson_obj_get(yyjson_doc_get_root(doc), "tracks");
    size_t i, max;
    yyjson_val *t;
    yyjson_arr_foreach(tracks, i, max, t) {
        yyjson_val *s = yyjson_obj_get(t, "streamURL");
        urls.emplace_back(s ? yyjson_get_str(s) : "<none>", s ? yyjson_get_len(s) : 6);
    }
    yyjson_doc_free(doc);
    return urls;
}

/* Members whose elements the text does not name at all must hold their
 * empty values: with no "guid" anywhere every "guid" is null, and so on. */
inline std::string check_absent_elements(const char *text, size_t n, const char *out,
                                         unsigned flags) {
    struct Rule {
        const char *needle;  // occurs nowhere in the text (ASCII case ignored)
        bool root;
        const char *key;
        const char *empty;  // JSON text of the value then
        unsigned flag;
    } rules[] = {
        {"guid",          false, "guid",        "null",     TALVO_FEED_EXTENDED},
        {"podcast:guid",  true,  "podcastGuid", "null",     TALVO_FEED_EXTENDED},
        {"generator",     true,  "generator",   "null",     TALVO_FEED_REPORT  },
        {"itunes:author", true,  "author",      "\"\"",     TALVO_FEED_EXTENDED},
        {"link",          true,  "link",        "null",     TALVO_FEED_EXTENDED},
        {"link",          false, "link",        "null",     TALVO_FEED_EXTENDED},
        {"new-feed-url",  true,  "newFeedURL",  "null",     TALVO_FEED_EXTENDED},
        {"atom:link",     true,  "nextPageURL", "null",     TALVO_FEED_EXTENDED},
        {"explicit",      true,  "explicit",    "false",    TALVO_FEED_EXTENDED},
        {"explicit",      false, "explicit",    "false",    TALVO_FEED_EXTENDED},
        {"season",        false, "season",      "0",        TALVO_FEED_EXTENDED},
        {"episode",       false, "episode",     "0",        TALVO_FEED_EXTENDED},
        {"episodetype",   false, "episodeType", "\"full\"", TALVO_FEED_EXTENDED},
        {"type",          false, "streamType",  "null",     TALVO_FEED_EXTENDED},
        {"chapters",      false, "chaptersURL", "null",     TALVO_FEED_EXTENDED},
        {"transcript",    false, "transcripts", "[]",       TALVO_FEED_EXTENDED},
        {"description",   true,  "description", "null",     0                  }, // with summary below
        {"description",   false, "description", "null",     0                  },
    };
    const bool no_summary = !contains_fold(text, n, "summary");
    const bool no_content = !contains_fold(text, n, "content:encoded");
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    yyjson_val *root = yyjson_doc_get_root(doc);
    std::string err;
    for (const Rule &r : rules) {
        bool texts = r.flag == 0;
        if (!(flags & (texts ? TALVO_FEED_TEXTS : r.flag))) continue;
        if (contains_fold(text, n, r.needle)) continue;
        if (texts && (!no_summary || (!r.root && !no_content))) continue;
        auto check = [&](yyjson_val *obj, const std::string &what) {
            yyjson_val *v = yyjson_obj_get(obj, r.key);
            char *t = v ? yyjson_val_write(v, 0, nullptr) : nullptr;
            if (!t || strcmp(t, r.empty) != 0)
                err = what + " \"" + r.key + "\" is " + (t ? t : "missing") +
                      " though the text has no \"" + r.needle + "\"";
            free(t);
        };
        if (r.root) check(root, "root");
        else {
            size_t i, max;
            yyjson_val *t;
            yyjson_arr_foreach(yyjson_obj_get(root, "tracks"), i, max, t) {
                check(t, "track " + std::to_string(i));
                if (!err.empty()) break;
            }
        }
        if (!err.empty()) break;
    }
    yyjson_doc_free(doc);
    return err;
}

/* True when the n bytes at s, which need not end in a NUL, are all ASCII
 * whitespace. */
inline bool is_blank(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (!memchr(" \t\n\v\f\r", s[i], 6)) return false;
    return true;
}

/* The report of a document of TALVO_FEED_REPORT against the document and
 * the text; removes it from the document's text (the last member), so that
 * the rest is checked as a document of the other flags and the report's
 * root members before it ("generator"). */
inline std::string check_report(const char *text, size_t n, char *out) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "report document is not valid JSON";
    yyjson_val *root = yyjson_doc_get_root(doc);
    yyjson_val *r = yyjson_obj_get(root, "report"), *d = yyjson_obj_get(r, "dropped");
    std::string err;
    auto u = [](yyjson_val *o, const char *k) { return yyjson_get_uint(yyjson_obj_get(o, k)); };
    const char *kind = yyjson_get_str(yyjson_obj_get(r, "root"));
    const char *cs = yyjson_get_str(yyjson_obj_get(r, "charset"));
    size_t members = 0;
    yyjson_obj_iter it = yyjson_obj_iter_with(root);
    for (yyjson_val *k; (k = yyjson_obj_iter_next(&it)) != nullptr;) members++;
    if (!yyjson_is_obj(r) || !yyjson_is_obj(d) || yyjson_obj_size(r) != 6 ||
        yyjson_obj_size(d) != 4)
        err = "report: not an object of six members with \"dropped\" of four";
    else if (!kind || (strcmp(kind, "rss") && strcmp(kind, "atom") && strcmp(kind, "html") &&
                       strcmp(kind, "other") && strcmp(kind, "empty")))
        err = "report: root is no kind";
    else if (!cs || (strcmp(cs, "utf-8") && strcmp(cs, "windows-1252")))
        err = "report: charset is no character set";
    else if (u(r, "tracksKept") != u(root, "trackCount"))
        err = "report: tracksKept is not trackCount";
    else if (u(r, "itemsSeen") != u(r, "tracksKept") + u(d, "noEnclosure") + u(d, "noStreamURL") +
                                      u(d, "duplicateStreamURL") + u(d, "unclosed"))
        err = "report: itemsSeen is not the tracks and the drops";
    else if (count_open_tags(text, n, "item") == 0 && u(r, "itemsSeen") != 0)
        err = "report: items seen in a text without \"<item\" (whitespace allowed after \"<\")";
    else if (strcmp(kind, "empty") == 0 && n && !contains_fold(text, n, "<") && !is_blank(text, n))
        err = "report: a text without markup that is not blank is empty";
    yyjson_doc_free(doc);
    if (err.empty()) {
        const char *at = strstr(out, ",\"report\":{");
        if (!at) err = "report: not written as the last member";
        else {
            out[at - out] = '}';
            out[at - out + 1] = '\0';
        }
    }
    return err;
}

/* The document of flags with TALVO_FEED_MUSIC against the document of the
 * same flags without it, and its music members against props_music.h. */
inline std::string check_music_flag(const char *text, size_t len_arg, size_t n,
                                    const char *feed_url, unsigned flags, const char *ex) {
    char *base = talvo_parse_feed_json_ex(text, len_arg, feed_url, flags & ~TALVO_FEED_MUSIC);
    if (!base) return "without the music flag the parse gave NULL";
    uint64_t repaired = 0;
    std::string err, want = rewritten(base, &repaired);
    talvo_free(base);
    std::string got = without_music(ex, &repaired, &err);
    if (err.empty() && got != want)
        err = "without its music members the document is not that of flags " +
              std::to_string(flags & ~TALVO_FEED_MUSIC) + " " + first_difference(got, want);
    if (err.empty()) err = check_music_document(text, n, ex, flags);
    return err;
}

inline std::string check_parse_feed_json_ex(const uint8_t *data, size_t size) {
    if (size == 0) return "";
    const uint8_t fb = data[0];
    data++;
    size--;
    const unsigned known =
        TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS | TALVO_FEED_MUSIC | TALVO_FEED_REPORT;
    unsigned flags = fb & known;
    if (fb & 0x80) flags |= 1u << (((fb >> 2) & 0x1F) % 28 + 4);

    const FeedInput in = split_feed_input(data, size);
    const uint8_t mode = in.mode;
    const char *text = in.text;
    const size_t tlen = in.tlen;
    Placed purl(in.url.data(), in.url.size(), true);
    if (!purl.ok()) return "";
    const char *feed_url = (mode & 2) ? nullptr : purl.c_str();
    const bool exact = (mode & 1) != 0;
    size_t n = exact ? tlen : strnlen(text, tlen);
    bool as_nul = !exact || n == 0;
    Placed ptext(text, n, as_nul);
    if (!ptext.ok()) return "";
    const size_t len_arg = as_nul ? 0 : n;

    char *plain = talvo_parse_feed_json(ptext.c_str(), len_arg, feed_url);
    char *ex = talvo_parse_feed_json_ex(ptext.c_str(), len_arg, feed_url, flags);
    std::string err;
    const std::string ctx = "flags " + std::to_string(flags) + ": ";
    if (flags & ~known) {
        if (ex) err = "invalid flags gave a document";
        else if (strcmp(talvo_last_error(), "invalid flags") != 0)
            err = "invalid flags: last error \"" + std::string(talvo_last_error()) + "\"";
    } else if (!plain || !ex) {
        if (plain || ex) err = "one of the 1.0 and the extended parse gave NULL, the other did not";
    } else if (talvo_last_error()[0] != '\0') {
        err = "last error not cleared: \"" + std::string(talvo_last_error()) + "\"";
    } else if (flags == 0) {
        if (strcmp(plain, ex) != 0)
            err = "flags 0 differ from the 1.0 document " + first_difference(ex, plain);
    } else {
        if (flags & TALVO_FEED_MUSIC)
            err = check_music_flag(ptext.c_str(), len_arg, n, feed_url, flags, ex);
        if (err.empty() && (flags & TALVO_FEED_REPORT)) err = check_report(ptext.c_str(), n, ex);
        if (err.empty() && stream_urls(ex) != stream_urls(plain))
            err = "the tracks' stream URLs are not those of the 1.0 document";
        if (err.empty()) {
            std::string stripped = strip_to(ex, 6, 7), again = strip_to(plain, 6, 7);
            if (stripped != again)
                err = "without its added members the document is not the 1.0 document " +
                      first_difference(stripped, again);
        }
        if (err.empty()) err = check_ext_members(ex, flags, true);
        if (err.empty()) err = check_absent_elements(ptext.c_str(), n, ex, flags);
    }
    talvo_free(plain);
    talvo_free(ex);
    return err.empty() ? err : ctx + err;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_FEED_EX_H */
