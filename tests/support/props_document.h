/*
 * props_document.h - the shape of the two JSON documents: members present in
 * their order and with their types, "trackCount" matching the tracks,
 * distinct stream URLs, "totalDuration" the in-order sum of the positive
 * durations, cleaned titles without stray spaces; the slug list an array of
 * strings. Used by the fuzz checks and by the tests that parse under failing
 * allocations or at the edge of a guard page.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_DOCUMENT_H
#define TALVO_TESTS_SUPPORT_PROPS_DOCUMENT_H

#include <float.h>

#include <string>
#include <vector>

#include <yyjson.h>

#include "props_text.h"

namespace talvo_props {

/* Reads a feed document and checks its shape. `strict` demands every member
 * (normal runs); otherwise, as under memory failure, members may be missing
 * but those present keep their order and types. On success fills the
 * stream URLs and track durations for further checks. */
struct FeedDoc {
    // track_count is the number the document states, while track_objects counts the elements met
    // in the "tracks" array; under strict reading the two must agree.
    size_t track_count = 0;
    size_t track_objects = 0;
    // Each have_ flag tells an absent member from one whose value is zero or empty, which matters
    // when strict is off and members may be missing.
    bool have_count = false;
    double total = 0;
    bool have_total = false;
    std::string feed_url;
    bool have_feed_url = false;
    std::string name;
    bool have_name = false;
    // Both lists grow in track order. Under strict reading each track adds one entry to each, so
    // an index here is the track's index; without strict a track lacking a member adds nothing and
    // later entries move down.
    std::vector<std::string> streams;
    std::vector<double> durations;
};

// Walks the members of obj once while next marks the first expected key not yet passed. Returns an
// empty string when the order holds, otherwise a message that begins with what. obj must already
// be known to be an object.
inline std::string check_keys(yyjson_val *obj, const char *const *keys, size_t nkeys, bool strict,
                              const char *what) {
    yyjson_obj_iter it;
    yyjson_obj_iter_init(obj, &it);
    size_t next = 0;
    yyjson_val *key;
    while ((key = yyjson_obj_iter_next(&it)) != nullptr) {
        const char *k = yyjson_get_str(key);
        size_t found = nkeys;
        // The search starts at next, not at 0, so a repeated member or one that comes too late is
        // not found and is reported. After "feedURL" has matched, next is 2, and a second "name"
        // finds nothing.
        for (size_t j = next; j < nkeys; j++)
            if (strcmp(k, keys[j]) == 0) {
                found = j;
                break;
            }
        if (found == nkeys)
            return std::string(what) + ": unexpected or out-of-order member \"" +
                   printable(k, strlen(k)) + "\"";
        // Without strict a gap is allowed and next jumps over it. With strict, "name" followed by
        // "artworkURL" gives found 2 and next 1, so "feedURL" is reported as missing.
        if (strict && found != next)
            return std::string(what) + ": member \"" + keys[next] + "\" missing before \"" + k +
                   "\"";
        next = found + 1;
    }
    // The loop notices a gap when a later member follows it; members missing at the end of the
    // object show up here.
    if (strict && next != nkeys)
        return std::string(what) + ": member \"" + keys[next] + "\" missing";
    return "";
}

inline std::string check_title_text(const char *t, const char *what) {
    size_t n = strlen(t);
    // The test for n > 0 comes first because an empty title is accepted and t[n - 1] would
    // otherwise read before the string.
    if (n > 0 && (t[0] == ' ' || t[n - 1] == ' '))
        return std::string(what) + " has a leading or trailing space: \"" + printable(t, n) + "\"";
    if (strstr(t, "  "))
        return std::string(what) + " has a doubled space: \"" + printable(t, n) + "\"";
    if (strpbrk(t, "_\t\n\r"))
        return std::string(what) + " keeps an underscore, tab, CR or LF: \"" + printable(t, n) +
               "\"";
    return "";
}

// Runs its checks in stages, each one entered while err is still empty, so the first fault found
// is the one returned. fd must be freshly made: its lists and its object count are added to, not
// reset. After an error fd may be partly filled.
inline std::string read_feed_doc(const char *out, bool strict, FeedDoc *fd) {
    size_t olen = strlen(out);
    yyjson_doc *doc = yyjson_read(out, olen, 0);
    if (!doc) return "feed document is not valid JSON: " + printable(out, olen);
    std::string err;
    yyjson_val *root = yyjson_doc_get_root(doc);
    static const char *const kRoot[] = {"name",       "feedURL",       "artworkURL",
                                        "trackCount", "totalDuration", "tracks"};
    static const char *const kTrack[] = {"title",      "artist",           "duration",  "streamURL",
                                         "artworkURL", "publishTimestamp", "byteLength"};
    if (!yyjson_is_obj(root)) err = "feed document root is not an object";
    // The parser accepts blanks after the root value, so a document with a trailing newline gets
    // this far and is refused here.
    if (err.empty() && (olen == 0 || out[olen - 1] != '}'))
        err = "feed document does not end with '}'";
    // The counts 6 here and 7 for the tracks below must follow the lengths of kRoot and kTrack
    // when a member is added or removed.
    if (err.empty()) err = check_keys(root, kRoot, 6, strict, "root");
    if (err.empty()) {
        yyjson_val *v;
        // A null result means the member is absent. Strict reading has already refused that in
        // check_keys, so each lookup below can pass over an absent member in silence. Strings are
        // copied into fd because the parsed ones are freed with doc.
        if ((v = yyjson_obj_get(root, "name")) != nullptr) {
            if (!yyjson_is_str(v) || yyjson_get_len(v) == 0)
                err = "\"name\" is not a non-empty string";
            else {
                fd->name.assign(yyjson_get_str(v), yyjson_get_len(v));
                fd->have_name = true;
            }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "feedURL")) != nullptr) {
            if (!yyjson_is_str(v)) err = "\"feedURL\" is not a string";
            else {
                fd->feed_url.assign(yyjson_get_str(v), yyjson_get_len(v));
                fd->have_feed_url = true;
            }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "artworkURL")) != nullptr) {
            if (!yyjson_is_null(v) && !(yyjson_is_str(v) && yyjson_get_len(v) > 0))
                err = "root \"artworkURL\" is neither null nor a non-empty string";
        }
        if (err.empty() && (v = yyjson_obj_get(root, "trackCount")) != nullptr) {
            // The parser gives integers without a minus sign the unsigned type, so this refuses
            // negative numbers as well as fractions.
            if (!yyjson_is_uint(v)) err = "\"trackCount\" is not an unsigned integer";
            else {
                fd->track_count = static_cast<size_t>(yyjson_get_uint(v));
                fd->have_count = true;
            }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "totalDuration")) != nullptr) {
            // The type follows the spelling of the number: a total of zero must be written 0.0,
            // since a plain 0 reads as an integer and fails. Track durations are held to the same
            // rule.
            if (!yyjson_is_real(v)) err = "\"totalDuration\" is not a real";
            else {
                fd->total = yyjson_get_real(v);
                fd->have_total = true;
            }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "tracks")) != nullptr) {
            // For a value that is not an array the loop below makes no round, so the error set
            // here stands.
            if (!yyjson_is_arr(v)) err = "\"tracks\" is not an array";
            size_t idx, max;
            yyjson_val *tr;
            yyjson_arr_foreach(v, idx, max, tr) {
                if (!err.empty()) break;
                std::string w = "track " + std::to_string(idx);
                if (!yyjson_is_obj(tr)) {
                    err = w + " is not an object";
                    break;
                }
                err = check_keys(tr, kTrack, 7, strict, w.c_str());
                if (!err.empty()) break;
                yyjson_val *m;
                if ((m = yyjson_obj_get(tr, "title")) != nullptr) {
                    if (!yyjson_is_str(m)) err = w + " \"title\" is not a string";
                    else err = check_title_text(yyjson_get_str(m), (w + " title").c_str());
                }
                if (err.empty() && (m = yyjson_obj_get(tr, "artist")) != nullptr &&
                    !yyjson_is_str(m))
                    err = w + " \"artist\" is not a string";
                if (err.empty() && (m = yyjson_obj_get(tr, "duration")) != nullptr) {
                    // The comparison is written as not (value >= 0) so that a NaN would fail it
                    // too; a negative zero passes.
                    if (!yyjson_is_real(m)) err = w + " \"duration\" is not a real";
                    else if (!(yyjson_get_real(m) >= 0))
                        err = w + " \"duration\" is negative: " + dbl(yyjson_get_real(m));
                    else fd->durations.push_back(yyjson_get_real(m));
                }
                if (err.empty() && (m = yyjson_obj_get(tr, "streamURL")) != nullptr) {
                    if (!yyjson_is_str(m)) err = w + " \"streamURL\" is not a string";
                    else if (strict && yyjson_get_len(m) == 0) err = w + " \"streamURL\" is empty";
                    else fd->streams.emplace_back(yyjson_get_str(m), yyjson_get_len(m));
                }
                if (err.empty() && (m = yyjson_obj_get(tr, "artworkURL")) != nullptr) {
                    if (!yyjson_is_null(m) && !(yyjson_is_str(m) && yyjson_get_len(m) > 0))
                        err = w + " \"artworkURL\" is neither null nor a non-empty string";
                }
                // Either sign is allowed here, unlike "byteLength" below, where a value of the
                // signed type must also not be below zero.
                if (err.empty() && (m = yyjson_obj_get(tr, "publishTimestamp")) != nullptr &&
                    !yyjson_is_int(m))
                    err = w + " \"publishTimestamp\" is not an integer";
                if (err.empty() && (m = yyjson_obj_get(tr, "byteLength")) != nullptr) {
                    if (!yyjson_is_int(m)) err = w + " \"byteLength\" is not an integer";
                    else if (yyjson_is_sint(m) && yyjson_get_sint(m) < 0)
                        err = w + " \"byteLength\" is negative";
                }
                fd->track_objects++;
            }
            if (err.empty() && strict && fd->have_count && fd->track_count != fd->track_objects)
                err = "\"trackCount\" " + std::to_string(fd->track_count) + " but " +
                      std::to_string(fd->track_objects) + " track objects";
        }
    }
    if (err.empty() && strict) {
        // Compares each pair once. The inner break leaves one loop and the err.empty() test in the
        // outer header ends the other. With the "url-collision" tolerance on, a shared URL that
        // contains '%' is let through.
        for (size_t a = 0; a < fd->streams.size() && err.empty(); a++)
            for (size_t b = a + 1; b < fd->streams.size(); b++)
                if (fd->streams[a] == fd->streams[b] &&
                    !(tolerated("url-collision") &&
                      fd->streams[a].find('%') != std::string::npos)) {
                    err = "tracks " + std::to_string(a) + " and " + std::to_string(b) +
                          " share the stream URL \"" + printable(fd->streams[a]) + "\"";
                    break;
                }
    }
    if (err.empty() && fd->have_total && strict) {
        // The sum must be taken in track order because the comparison is bit for bit and floating
        // addition depends on order: 0.1 + 0.2 + 0.3 and 0.3 + 0.2 + 0.1 differ in the last bit.
        double sum = 0.0;
        for (double d : fd->durations)
            if (d > 0) sum += d;
        // JSON has no infinity, so an overflowing sum is expected as the largest double: two
        // durations of 1e308 give DBL_MAX. model_feed applies the same limit.
        if (isinf(sum)) sum = DBL_MAX;
        if (!isfinite(fd->total)) err = "\"totalDuration\" is not finite";
        else if (!same_bits(sum, fd->total))
            err = "\"totalDuration\" " + dbl(fd->total) +
                  " but the positive track durations add up to " + dbl(sum);
    }
    // Every path after a successful parse comes through here, so an early return added above would
    // leak doc.
    yyjson_doc_free(doc);
    return err;
}

// Appends the strings to got in list order without clearing it first. When an element is not a
// string, those before it have already been added.
inline std::string check_slug_list(const char *out, std::vector<std::string> *got) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "slug list is not valid JSON: " + printable(out, strlen(out));
    std::string err;
    yyjson_val *root = yyjson_doc_get_root(doc);
    if (!yyjson_is_arr(root)) err = "slug list is not an array";
    size_t idx, max;
    yyjson_val *v;
    if (err.empty()) {
        yyjson_arr_foreach(root, idx, max, v) {
            if (!yyjson_is_str(v)) {
                err = "slug " + std::to_string(idx) + " is not a string";
                break;
            }
            got->emplace_back(yyjson_get_str(v), yyjson_get_len(v));
        }
    }
    yyjson_doc_free(doc);
    return err;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_DOCUMENT_H */
