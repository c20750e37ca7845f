/*
 * props_music.h - the members of TALVO_FEED_MUSIC in a document of
 * talvo_parse_feed_json_ex, judged by a model of their own:
 *
 * - shape: the members and objects as the document contract lists them
 *   (kRootMusic, kTrackMusic and the object tables below: each object's keys
 *   in order, each value's JSON type and range, lists of such objects), and
 *   the transcript objects of EXTENDED|MUSIC with "language" and "rel";
 * - removal: the document of flags F|MUSIC with the music members removed by
 *   name (from the root, each track and each transcript, through yyjson) is
 *   the document of flags F;
 * - counts: no list holds more entries than the text has opening tags of its
 *   element, and members whose element the text does not name at all hold
 *   their empty values.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_MUSIC_H
#define TALVO_TESTS_SUPPORT_PROPS_MUSIC_H

#include <math.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <yyjson.h>

#include "props_text.h"

namespace talvo_props {

/* The kinds of value a music member or object key holds. */
enum class MusicKind {
    kString,          // any string ("" allowed)
    kNonEmpty,        // a string of at least one byte
    kNonEmptyOrNull,  // null, or a string of at least one byte
    kLower,           // a string without ASCII capitals
    kLowerNonEmpty,   // that, not empty
    kInt64,           // a JSON integer
    kUint53,          // an unsigned integer up to 2^53
    kUint31,          // an unsigned integer up to 2^31 - 1
    kReal,            // a real (yyjson writes doubles as such), finite, not negative
    kBool,
    kCandidateURL,  // not empty, no ASCII whitespace, no comma first
    kList,          // an array of objects of `sub`
    kObjectOrNull,  // an object of `sub`, or null
    kStringList,    // an array of non-empty strings
};

struct MusicObject;
struct MusicKey {
    const char *key;
    MusicKind kind;
    const MusicObject *sub;
};
struct MusicObject {
    const char *name;
    const MusicKey *keys;
    size_t n;
};

#define TALVO_PROPS_OBJECT(name, keys) \
    inline constexpr MusicObject name = {#name, keys, sizeof keys / sizeof keys[0]}

using MK = MusicKind;

inline constexpr MusicKey kRemoteItemKeys[] = {
    {"feedGuid", MK::kString,         nullptr},
    {"itemGuid", MK::kNonEmptyOrNull, nullptr},
    {"feedURL",  MK::kNonEmptyOrNull, nullptr},
    {"medium",   MK::kNonEmptyOrNull, nullptr},
};
TALVO_PROPS_OBJECT(kRemoteItem, kRemoteItemKeys);

inline constexpr MusicKey kRecipientKeys[] = {
    {"name",        MK::kString,         nullptr},
    {"type",        MK::kString,         nullptr},
    {"address",     MK::kString,         nullptr},
    {"split",       MK::kReal,           nullptr},
    {"fee",         MK::kBool,           nullptr},
    {"customKey",   MK::kNonEmptyOrNull, nullptr},
    {"customValue", MK::kNonEmptyOrNull, nullptr},
};
TALVO_PROPS_OBJECT(kRecipient, kRecipientKeys);

inline constexpr MusicKey kTimeSplitKeys[] = {
    {"startTime",        MK::kReal,         nullptr     },
    {"duration",         MK::kReal,         nullptr     },
    {"remotePercentage", MK::kReal,         nullptr     },
    {"remoteItem",       MK::kObjectOrNull, &kRemoteItem},
};
TALVO_PROPS_OBJECT(kTimeSplit, kTimeSplitKeys);

inline constexpr MusicKey kValueKeys[] = {
    {"type",       MK::kString,         nullptr    },
    {"method",     MK::kString,         nullptr    },
    {"suggested",  MK::kNonEmptyOrNull, nullptr    },
    {"recipients", MK::kList,           &kRecipient},
    {"timeSplits", MK::kList,           &kTimeSplit},
};
TALVO_PROPS_OBJECT(kValue, kValueKeys);

inline constexpr MusicKey kLiveItemKeys[] = {
    {"status",     MK::kLower,          nullptr},
    {"start",      MK::kInt64,          nullptr},
    {"end",        MK::kInt64,          nullptr},
    {"title",      MK::kString,         nullptr},
    {"guid",       MK::kNonEmptyOrNull, nullptr},
    {"streamURL",  MK::kString,         nullptr},
    {"streamType", MK::kNonEmptyOrNull, nullptr},
    {"artworkURL", MK::kNonEmptyOrNull, nullptr},
};
TALVO_PROPS_OBJECT(kLiveItem, kLiveItemKeys);

inline constexpr MusicKey kPersonKeys[] = {
    {"name",  MK::kNonEmpty,       nullptr},
    {"role",  MK::kLowerNonEmpty,  nullptr},
    {"group", MK::kLowerNonEmpty,  nullptr},
    {"img",   MK::kNonEmptyOrNull, nullptr},
    {"href",  MK::kNonEmptyOrNull, nullptr},
};
TALVO_PROPS_OBJECT(kPerson, kPersonKeys);

inline constexpr MusicKey kImageKeys[] = {
    {"url",   MK::kCandidateURL, nullptr},
    {"width", MK::kUint31,       nullptr},
};
TALVO_PROPS_OBJECT(kImage, kImageKeys);

inline constexpr MusicKey kFundingKeys[] = {
    {"url",   MK::kNonEmpty, nullptr},
    {"title", MK::kString,   nullptr},
};
TALVO_PROPS_OBJECT(kFunding, kFundingKeys);

inline constexpr MusicKey kSoundbiteKeys[] = {
    {"startTime", MK::kReal,   nullptr},
    {"duration",  MK::kReal,   nullptr},
    {"title",     MK::kString, nullptr},
};
TALVO_PROPS_OBJECT(kSoundbite, kSoundbiteKeys);

inline constexpr MusicKey kAlternateEnclosureKeys[] = {
    {"type",    MK::kString,         nullptr},
    {"length",  MK::kUint53,         nullptr},
    {"bitrate", MK::kReal,           nullptr},
    {"height",  MK::kUint53,         nullptr},
    {"lang",    MK::kNonEmptyOrNull, nullptr},
    {"title",   MK::kNonEmptyOrNull, nullptr},
    {"rel",     MK::kNonEmptyOrNull, nullptr},
    {"codecs",  MK::kNonEmptyOrNull, nullptr},
    {"default", MK::kBool,           nullptr},
    {"sources", MK::kStringList,     nullptr},
};
TALVO_PROPS_OBJECT(kAlternateEnclosure, kAlternateEnclosureKeys);

/* The music members of the root and of each track, in their order. */
inline constexpr MusicKey kRootMusicKeys[] = {
    {"medium",      MK::kNonEmptyOrNull, nullptr     },
    {"remoteItems", MK::kList,           &kRemoteItem},
    {"liveItems",   MK::kList,           &kLiveItem  },
    {"value",       MK::kObjectOrNull,   &kValue     },
    {"persons",     MK::kList,           &kPerson    },
    {"images",      MK::kList,           &kImage     },
    {"funding",     MK::kList,           &kFunding   },
    {"blocked",     MK::kBool,           nullptr     },
};
TALVO_PROPS_OBJECT(kRootMusic, kRootMusicKeys);

inline constexpr MusicKey kTrackMusicKeys[] = {
    {"value",               MK::kObjectOrNull, &kValue             },
    {"alternateEnclosures", MK::kList,         &kAlternateEnclosure},
    {"persons",             MK::kList,         &kPerson            },
    {"images",              MK::kList,         &kImage             },
    {"soundbites",          MK::kList,         &kSoundbite         },
    {"blocked",             MK::kBool,         nullptr             },
};
TALVO_PROPS_OBJECT(kTrackMusic, kTrackMusicKeys);

#undef TALVO_PROPS_OBJECT

/* The music keys of one scope, as names. */
inline std::vector<std::string> music_keys(const MusicObject &o) {
    std::vector<std::string> v;
    for (size_t i = 0; i < o.n; i++) v.emplace_back(o.keys[i].key);
    return v;
}
inline const MusicKey *music_key(const MusicObject &o, const std::string &name) {
    for (size_t i = 0; i < o.n; i++)
        if (name == o.keys[i].key) return &o.keys[i];
    return nullptr;
}

inline bool has_capital(yyjson_val *v) {
    const char *s = yyjson_get_str(v);
    for (size_t i = 0, n = yyjson_get_len(v); i < n; i++)
        if (s[i] >= 'A' && s[i] <= 'Z') return true;
    return false;
}

inline std::string check_music_object(yyjson_val *obj, const MusicObject &o,
                                      const std::string &what);

/* Checks one value against its key's kind; "" when it holds. */
inline std::string check_music_value(yyjson_val *v, const MusicKey &k, const std::string &what) {
    const size_t len = yyjson_is_str(v) ? yyjson_get_len(v) : 0;
    bool ok = true;
    switch (k.kind) {
    case MK::kString: ok = yyjson_is_str(v); break;
    case MK::kNonEmpty: ok = yyjson_is_str(v) && len > 0; break;
    case MK::kNonEmptyOrNull: ok = yyjson_is_null(v) || (yyjson_is_str(v) && len > 0); break;
    case MK::kLower: ok = yyjson_is_str(v) && !has_capital(v); break;
    case MK::kLowerNonEmpty: ok = yyjson_is_str(v) && len > 0 && !has_capital(v); break;
    case MK::kInt64: ok = yyjson_is_int(v); break;
    case MK::kUint53: ok = yyjson_is_uint(v) && yyjson_get_uint(v) <= (1ull << 53); break;
    case MK::kUint31: ok = yyjson_is_uint(v) && yyjson_get_uint(v) <= 2147483647u; break;
    case MK::kReal:
        ok = yyjson_is_real(v) && isfinite(yyjson_get_real(v)) && yyjson_get_real(v) >= 0;
        break;
    case MK::kBool: ok = yyjson_is_bool(v); break;
    case MK::kCandidateURL: {
        const char *s = yyjson_get_str(v);
        ok = yyjson_is_str(v) && len > 0 && s[0] != ',';
        for (size_t i = 0; ok && i < len; i++) ok = !memchr(" \t\n\f\r", s[i], 5);
        break;
    }
    case MK::kList: {
        if (!yyjson_is_arr(v)) return what + " is not an array";
        size_t i, max;
        yyjson_val *e;
        yyjson_arr_foreach(v, i, max, e) {
            std::string err = check_music_object(e, *k.sub, what + "[" + std::to_string(i) + "]");
            if (!err.empty()) return err;
        }
        return "";
    }
    case MK::kObjectOrNull: return yyjson_is_null(v) ? "" : check_music_object(v, *k.sub, what);
    case MK::kStringList: {
        ok = yyjson_is_arr(v);
        size_t i, max;
        yyjson_val *e;
        yyjson_arr_foreach(v, i, max, e) ok = ok && yyjson_is_str(e) && yyjson_get_len(e) > 0;
        break;
    }
    }
    return ok ? "" : what + " has the wrong type or value";
}

/* Checks an object of the contract: exactly its keys, in order, each value of
 * its kind. */
inline std::string check_music_object(yyjson_val *obj, const MusicObject &o,
                                      const std::string &what) {
    if (!yyjson_is_obj(obj)) return what + " is not an object (" + o.name + ")";
    if (yyjson_obj_size(obj) != o.n)
        return what + " has " + std::to_string(yyjson_obj_size(obj)) + " members, " + o.name +
               " has " + std::to_string(o.n);
    yyjson_obj_iter it = yyjson_obj_iter_with(obj);
    size_t i = 0;
    for (yyjson_val *key; (key = yyjson_obj_iter_next(&it)) != nullptr; i++) {
        const MusicKey &k = o.keys[i];
        if (strcmp(yyjson_get_str(key), k.key) != 0)
            return what + ": member \"" + printable(yyjson_get_str(key)) + "\" where " + o.name +
                   " has \"" + k.key + "\"";
        std::string err = check_music_value(yyjson_obj_iter_get_val(key), k, what + "." + k.key);
        if (!err.empty()) return err;
    }
    return "";
}

/* The transcript object of EXTENDED|MUSIC: url, type, language, rel. */
inline bool music_transcript_ok(yyjson_val *t, bool strict) {
    static const char *const keys[] = {"url", "type", "language", "rel"};
    if (!yyjson_is_obj(t) || (strict && yyjson_obj_size(t) != 4)) return false;
    yyjson_obj_iter it = yyjson_obj_iter_with(t);
    size_t next = 0;
    for (yyjson_val *key; (key = yyjson_obj_iter_next(&it)) != nullptr;) {
        while (next < 4 && strcmp(yyjson_get_str(key), keys[next]) != 0) {
            if (strict) return false;
            next++;
        }
        if (next == 4) return false;
        yyjson_val *v = yyjson_obj_iter_get_val(key);
        if (next == 0 ? !(yyjson_is_str(v) && yyjson_get_len(v) > 0)
                      : !(yyjson_is_null(v) || (yyjson_is_str(v) && yyjson_get_len(v) > 0)))
            return false;
        next++;
    }
    return true;
}

/* Removes the keys from a mutable object. */
inline void remove_keys(yyjson_mut_val *obj, const MusicObject &o) {
    for (size_t i = 0; i < o.n; i++) yyjson_mut_obj_remove_key(obj, o.keys[i].key);
}

/* The document without its music members, as yyjson writes it: removed by
 * name from the root and each track, and "language" and "rel" from each
 * transcript. A report's "repairedBytes" counts the repairs of every value
 * written, the music members' too: it is set to `repaired` (that of the
 * document without the flag) after checking that it is not smaller. */
inline std::string without_music(const char *out, uint64_t *repaired, std::string *err) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "<not JSON>";
    yyjson_mut_doc *m = yyjson_doc_mut_copy(doc, nullptr);
    yyjson_doc_free(doc);
    if (!m) return "<no memory>";
    yyjson_mut_val *root = yyjson_mut_doc_get_root(m);
    remove_keys(root, kRootMusic);
    size_t i, max, j, jmax;
    yyjson_mut_val *t, *tr;
    yyjson_mut_arr_foreach(yyjson_mut_obj_get(root, "tracks"), i, max, t) {
        remove_keys(t, kTrackMusic);
        yyjson_mut_arr_foreach(yyjson_mut_obj_get(t, "transcripts"), j, jmax, tr) {
            yyjson_mut_obj_remove_key(tr, "language");
            yyjson_mut_obj_remove_key(tr, "rel");
        }
    }
    yyjson_mut_val *rep = yyjson_mut_obj_get(yyjson_mut_obj_get(root, "report"), "repairedBytes");
    if (rep && repaired) {
        if (yyjson_mut_get_uint(rep) < *repaired)
            *err = "the report's repairedBytes is smaller with the music flag than without";
        yyjson_mut_set_uint(rep, *repaired);
    }
    char *w = yyjson_mut_write(m, 0, nullptr);
    yyjson_mut_doc_free(m);
    std::string s = w ? w : "<unwritable>";
    free(w);
    return s;
}

/* A document as yyjson writes it again, and its report's repairedBytes. */
inline std::string rewritten(const char *out, uint64_t *repaired) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "<not JSON>";
    yyjson_val *rep =
        yyjson_obj_get(yyjson_obj_get(yyjson_doc_get_root(doc), "report"), "repairedBytes");
    *repaired = yyjson_get_uint(rep);
    char *w = yyjson_write(doc, 0, nullptr);
    yyjson_doc_free(doc);
    std::string s = w ? w : "<unwritable>";
    free(w);
    return s;
}

/* Opening tags of `name` ("<", any ASCII whitespace, and the name, ASCII
 * case ignored) in the text: an upper bound on the elements of that name. */
inline size_t count_open_tags(const char *s, size_t n, const char *name) {
    const size_t k = strlen(name);
    size_t count = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] != '<') continue;
        size_t at = i + 1;
        while (at < n && is_ws6(static_cast<unsigned char>(s[at]))) at++;
        size_t j = 0;
        while (j < k && at + j < n &&
               fold(static_cast<unsigned char>(s[at + j])) ==
                   fold(static_cast<unsigned char>(name[j])))
            j++;
        if (j == k) count++;
    }
    return count;
}

/* What the music members of a whole document hold, summed over the root and
 * the tracks, per element. */
struct MusicCounts {
    size_t remote_items = 0, live_items = 0, values = 0, recipients = 0, time_splits = 0,
           persons = 0, funding = 0, alternate_enclosures = 0, sources = 0, soundbites = 0;
};

inline void count_value(yyjson_val *v, MusicCounts *c) {
    if (!yyjson_is_obj(v)) return;
    c->values++;
    c->recipients += yyjson_arr_size(yyjson_obj_get(v, "recipients"));
    size_t i, max;
    yyjson_val *s;
    yyjson_arr_foreach(yyjson_obj_get(v, "timeSplits"), i, max, s) {
        c->time_splits++;
        if (yyjson_is_obj(yyjson_obj_get(s, "remoteItem"))) c->remote_items++;
    }
}

/* Checks the music members of a strict document of flags with MUSIC: shape,
 * counts against the text, and the empty values of members whose element
 * the text never names. */
inline std::string check_music_document(const char *text, size_t n, const char *out,
                                        unsigned flags) {
    yyjson_doc *doc = yyjson_read(out, strlen(out), 0);
    if (!doc) return "music document is not valid JSON";
    yyjson_val *root = yyjson_doc_get_root(doc);
    std::string err;
    MusicCounts c;
    const bool no_language = !contains_fold(text, n, "language");
    const bool no_rel = !contains_fold(text, n, "rel");
    /* Whether the text names each needle (in lower case, as contains_fold
     * takes it), looked up once per needle. */
    std::vector<std::pair<const char *, bool>> named;
    auto names = [&](const char *needle) {
        for (const auto &e : named)
            if (strcmp(e.first, needle) == 0) return e.second;
        named.emplace_back(needle, contains_fold(text, n, needle));
        return named.back().second;
    };
    auto empty_unless = [&](yyjson_val *obj, const char *key, const char *needle, bool is_null,
                            const std::string &what) {
        if (!err.empty() || names(needle)) return;
        yyjson_val *v = yyjson_obj_get(obj, key);
        bool empty = is_null ? yyjson_is_null(v)
                             : (yyjson_is_arr(v) ? yyjson_arr_size(v) == 0 : yyjson_is_false(v));
        if (!empty)
            err = what + " \"" + key + "\" is not empty though the text has no \"" + needle + "\"";
    };
    for (size_t k = 0; k < kRootMusic.n && err.empty(); k++)
        err = check_music_value(yyjson_obj_get(root, kRootMusic.keys[k].key), kRootMusic.keys[k],
                                std::string("root.") + kRootMusic.keys[k].key);
    if (err.empty()) {
        c.remote_items += yyjson_arr_size(yyjson_obj_get(root, "remoteItems"));
        c.live_items += yyjson_arr_size(yyjson_obj_get(root, "liveItems"));
        c.persons += yyjson_arr_size(yyjson_obj_get(root, "persons"));
        c.funding += yyjson_arr_size(yyjson_obj_get(root, "funding"));
        count_value(yyjson_obj_get(root, "value"), &c);
        size_t i, max;
        yyjson_val *r;
        yyjson_arr_foreach(yyjson_obj_get(root, "remoteItems"), i, max, r) {
            yyjson_val *g = yyjson_obj_get(r, "feedGuid");
            if (err.empty() && yyjson_get_len(g) == 0 &&
                yyjson_is_null(yyjson_obj_get(r, "feedURL")))
                err = "root.remoteItems[" + std::to_string(i) +
                      "] has neither a feedGuid nor a feedURL";
        }
        empty_unless(root, "medium", "podcast:medium", true, "root");
        empty_unless(root, "remoteItems", "podcast:remoteitem", false, "root");
        empty_unless(root, "liveItems", "podcast:liveitem", false, "root");
        empty_unless(root, "value", "podcast:value", true, "root");
        empty_unless(root, "persons", "podcast:person", false, "root");
        empty_unless(root, "images", "podcast:images", false, "root");
        empty_unless(root, "funding", "podcast:funding", false, "root");
        empty_unless(root, "blocked", "itunes:block", false, "root");
    }
    size_t i, max;
    yyjson_val *t;
    yyjson_arr_foreach(yyjson_obj_get(root, "tracks"), i, max, t) {
        const std::string what = "track " + std::to_string(i);
        for (size_t k = 0; k < kTrackMusic.n && err.empty(); k++)
            err = check_music_value(yyjson_obj_get(t, kTrackMusic.keys[k].key), kTrackMusic.keys[k],
                                    what + "." + kTrackMusic.keys[k].key);
        if (!err.empty()) break;
        count_value(yyjson_obj_get(t, "value"), &c);
        c.persons += yyjson_arr_size(yyjson_obj_get(t, "persons"));
        c.soundbites += yyjson_arr_size(yyjson_obj_get(t, "soundbites"));
        size_t j, jmax;
        yyjson_val *a;
        yyjson_arr_foreach(yyjson_obj_get(t, "alternateEnclosures"), j, jmax, a) {
            c.alternate_enclosures++;
            c.sources += yyjson_arr_size(yyjson_obj_get(a, "sources"));
        }
        if (flags & TALVO_FEED_EXTENDED) {
            yyjson_arr_foreach(yyjson_obj_get(t, "transcripts"), j, jmax, a) {
                if (!music_transcript_ok(a, true))
                    err = what + ".transcripts[" + std::to_string(j) +
                          "] is not {url, type, language, rel} with their types";
                else if ((no_language && !yyjson_is_null(yyjson_obj_get(a, "language"))) ||
                         (no_rel && !yyjson_is_null(yyjson_obj_get(a, "rel"))))
                    err = what + ".transcripts[" + std::to_string(j) +
                          "] has a language or rel the text does not name";
                if (!err.empty()) break;
            }
        }
        empty_unless(t, "value", "podcast:value", true, what);
        empty_unless(t, "alternateEnclosures", "podcast:alternateenclosure", false, what);
        empty_unless(t, "persons", "podcast:person", false, what);
        empty_unless(t, "images", "podcast:images", false, what);
        empty_unless(t, "soundbites", "podcast:soundbite", false, what);
        empty_unless(t, "blocked", "itunes:block", false, what);
        if (!err.empty()) break;
    }
    yyjson_doc_free(doc);
    if (!err.empty()) return err;
    const struct {
        size_t have;
        const char *tag;
    } bounds[] = {
        {c.remote_items,         "podcast:remoteItem"        },
        {c.live_items,           "podcast:liveItem"          },
        {c.values,               "podcast:value"             },
        {c.recipients,           "podcast:valueRecipient"    },
        {c.time_splits,          "podcast:valueTimeSplit"    },
        {c.persons,              "podcast:person"            },
        {c.funding,              "podcast:funding"           },
        {c.alternate_enclosures, "podcast:alternateEnclosure"},
        {c.sources,              "podcast:source"            },
        {c.soundbites,           "podcast:soundbite"         },
    };
    for (const auto &b : bounds) {
        size_t tags = count_open_tags(text, n, b.tag);
        if (b.have > tags)
            return std::to_string(b.have) + " entries of <" + b.tag + "> in the document, " +
                   std::to_string(tags) + " opening tags in the text";
    }
    return "";
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_MUSIC_H */
