/*
 * props.h - property checks shared by the fuzz targets and the regression
 * replay test.
 *
 * Each check_<target>(data, size) turns one fuzz input into calls of the
 * library, places every input in read-only memory flush against an
 * inaccessible page (so an over-read or a write into the input faults), and
 * checks the results against the library's contract and, where the contract
 * is simple enough, against an independent model written here. It returns the
 * empty string when every property holds, else a description of the first
 * one that failed. The fuzz driver aborts on a non-empty result; the
 * regression test reports it as a test failure.
 *
 * Input layouts (the same bytes replay identically in both users):
 *   parse_feed_json      [mode][k][k bytes feed URL][feed text...]
 *                        mode bit0: pass the text with its exact length
 *                        (else NUL-terminated, up to its first NUL);
 *                        bit1: feed URL null; bit2: when the text holds no
 *                        NUL, also parse it the other way and compare.
 *   discover_slugs_json  [mode][listing...]  mode bit0 as above;
 *                        bit1: also check the "null html" refusal.
 *   parse_duration, parse_rfc2822_date, clean_title, validate_feed_url:
 *                        the text up to its first NUL. The date target also
 *                        builds a valid date of either form from the bytes
 *                        and compares the result with timegm.
 *   format_duration      [8 bytes value][buf_len][flags][...], zero-padded.
 *   build_user_feed_url  [flags] base NUL user_id NUL slug; flags bits 0-2
 *                        pass the base, user id or slug as a null pointer.
 */
#ifndef TALVO_FUZZ_PROPS_H
#define TALVO_FUZZ_PROPS_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <float.h>
#include <string>
#include <vector>

#include <yyjson.h>

#include "talvo.h"
#include "../tests/support/guard.h"

namespace talvo_props {

/* ---------------------------------------------------------------------- */
/* Small tools                                                             */

/* A read-only copy of a byte range; `nul` adds a terminator as the last
 * readable byte. Released on scope exit. */
struct Placed {
    // The mapping owned by this object. Its map_base stays null when placing failed, which is what
    // ok() reports.
    GuardedBytes g;
    Placed(const void *p, size_t n, bool nul) : g{nullptr, 0, nullptr, 0} {
        if (nul) {
            // The bytes and the terminator must lie next to each other before they are placed as
            // one block, so they are joined in a temporary string first.
            std::string tmp(static_cast<const char *>(p), n);
            tmp.push_back('\0');
            g = guard_place(tmp.data(), tmp.size());
        } else {
            g = guard_place(p, n);
        }
    }
    // Releases the mapping, so pointers from c_str() are valid only while the object lives.
    // Copying is deleted below because two owners would release the same mapping twice.
    ~Placed() { guard_release(g); }
    Placed(const Placed &) = delete;
    Placed &operator=(const Placed &) = delete;
    const char *c_str() const { return g.data; }
    // To be asked before c_str() is used: the checks return an empty result, meaning nothing to
    // report, when the memory could not be had.
    bool ok() const { return g.map_base != nullptr; }
};

// Makes bytes fit for a one-line message. The backslash is escaped as well, so that a "\x0A" in
// the output can only stand for a real byte.
inline std::string printable(const char *s, size_t n) {
    std::string out;
    // The limit is tested before a byte is added and an escape takes four characters, so the text
    // ends at 403 characters at most, before the dots.
    for (size_t i = 0; i < n && out.size() < 400; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char tmp[8];
            snprintf(tmp, sizeof tmp, "\\x%02X", c);
            out += tmp;
        }
    }
    if (n > 0 && out.size() >= 400) out += "...";
    return out;
}
inline std::string printable(const std::string &s) { return printable(s.data(), s.size()); }
inline std::string printable(const char *s) {
    // Null and the empty string stay distinct in messages: (null) without quotes against a pair of
    // quotes.
    return s ? "\"" + printable(s, strlen(s)) + "\"" : std::string("(null)");
}

inline std::string dbl(double v) {
    char tmp[64];
    // Seventeen significant digits identify a double exactly, and the hexadecimal form shows the
    // bits when two values differ only in the last place.
    snprintf(tmp, sizeof tmp, "%.17g (%a)", v, v);
    return tmp;
}

/* Campaigns may tolerate defects that are already reported and awaiting a
 * fix, so that they do not stop at the first rediscovery:
 * TALVO_PROPS_TOLERATE=name[,name...]. Regression replays never set it. */
inline bool tolerated(const char *name) {
    // Read from the environment on each call. Without the variable nothing is tolerated and every
    // check is strict.
    const char *e = getenv("TALVO_PROPS_TOLERATE");
    if (!e) return false;
    size_t n = strlen(name);
    // A hit counts only as a whole list entry: it must begin the text or follow a comma, and end
    // at a comma or the terminator. In "xml-pi2,xml-pi" the first hit is passed over and the
    // second accepted.
    for (const char *p = e; (p = strstr(p, name)) != nullptr; p += n)
        if ((p == e || p[-1] == ',') && (p[n] == '\0' || p[n] == ',')) return true;
    return false;
}

// Stricter than ==: it tells 0.0 from -0.0 and finds a NaN equal to itself. The duration and total
// checks rely on it to notice a difference in the last bit.
inline bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// The six blanks that isspace accepts in the C locale, spelled out so that the result does not
// depend on the locale.
inline bool is_ws6(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds ASCII letters only. Bytes from 0x80 on pass unchanged, so the parts of a UTF-8 character
// are not altered.
inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
inline bool eq_fold(const char *a, const char *b) {
    for (;; a++, b++) {
        // The mismatch test comes before the end test: if only one string has ended, its NUL
        // differs from the other's byte and the loop stops there, so neither is read past its end.
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
        if (*a == '\0') return true;
    }
}
// A string shorter than the prefix fails at its own NUL, so no length check is needed beforehand.
inline bool prefix_fold(const char *s, const char *pfx) {
    for (; *pfx; s++, pfx++)
        if (fold(static_cast<unsigned char>(*s)) != fold(static_cast<unsigned char>(*pfx))) return false;
    return true;
}

/* Length of the strict (RFC 3629) UTF-8 sequence starting at s[i], or 0 when
 * none starts there: no overlong forms, no surrogates, nothing above U+10FFFF.
 * This is exactly what the JSON writer accepts. */
inline size_t utf8_seq(const unsigned char *s, size_t n, size_t i) {
    unsigned char c = s[i];
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII characters.
    // The payload bits of the lead byte seed the code point.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the range counts as none, and the bytes beyond n are not
    // read.
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; k++) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For C3 A9 the lead gives 3, then 3 * 64 + 0x29 =
        // 0xE9.
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Three bytes must encode at least U+0800 and no surrogate: E0 80 80 gives 0 and ED A0 80
    // gives U+D800, and both are refused.
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    // Refuses overlong four-byte forms and values past the end of Unicode: F4 90 80 80 would be
    // 0x110000.
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return len;
}
inline bool valid_utf8(const char *p, size_t n) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
    // Moves by whole sequences, so each byte is judged as part of the character it belongs to. An
    // empty range is valid.
    for (size_t i = 0; i < n;) {
        size_t l = utf8_seq(s, n, i);
        if (l == 0) return false;
        i += l;
    }
    return true;
}
/* A URL member of the feed document: valid UTF-8 passes byte for byte, each
 * byte that belongs to no valid sequence is written as %XX (upper-case hex). */
inline std::string url_member(const char *p) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
    // The value is read as a C string, so anything after a first NUL does not reach the output.
    size_t n = strlen(p);
    std::string out;
    for (size_t i = 0; i < n;) {
        size_t l = utf8_seq(s, n, i);
        if (l == 0) {
            char tmp[4];
            // Three characters and the terminator fill the buffer exactly. A lone byte FF between
            // "a" and "b" gives "a%FFb"; a percent sign already in the URL is left alone.
            snprintf(tmp, sizeof tmp, "%%%02X", s[i]);
            out += tmp;
            // Only one byte is consumed, so a valid character that begins right after a bad byte
            // is still recognised.
            i++;
        } else {
            out.append(p + i, l);
            i += l;
        }
    }
    return out;
}

/* ---------------------------------------------------------------------- */
/* Independent models of the simpler functions, written from the contract. */

inline bool model_safe_segment(const char *seg) {
    // The terms are ordered so that a null pointer is not dereferenced. An empty segment is
    // refused like a null one.
    if (seg == nullptr || seg[0] == '\0') return false;
    // Both are relative steps in a URL path and would make the joined address point to another
    // folder. Names such as "..." or ".a" pass.
    if (strcmp(seg, ".") == 0 || strcmp(seg, "..") == 0) return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(seg); *p; p++) {
        unsigned char c = *p;
        // The first term covers the space and the control characters. Bytes from 0x80 on are
        // accepted, so segments may hold UTF-8 or other high bytes.
        if (c <= 0x20 || c == '#' || c == '%' || c == '/' || c == '?' || c == '\\' || c == 0x7F)
            return false;
    }
    return true;
}

// Gives 0 for an accepted URL and -1 otherwise, the same values that check_validate_feed_url
// compares exactly. It also decides which error check_build_user_feed_url expects for the base.
inline int model_validate(const char *url) {
    if (url == nullptr || url[0] == '\0') return -1;
    size_t pfx;
    if (prefix_fold(url, "https://")) pfx = 8;
    else if (prefix_fold(url, "http://")) pfx = 7;
    else return -1;
    // One of these directly after the scheme would mean an empty host.
    char c = url[pfx];
    if (c == '\0' || c == '#' || c == '/' || c == '?') return -1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; p++)
        if (*p <= 0x20 || *p == 0x7F) return -1;
    const char *slash = strchr(url + pfx, '/');
    size_t h = slash ? static_cast<size_t>(slash - (url + pfx)) : strlen(url + pfx);
    return (h >= 1 && h <= 255) ? 0 : -1;
}

/* The eleven bytes between the brackets look generated: drawn from letters,
 * digits, '-' and '_' only, and holding a digit, '-' or '_', or both cases of
 * letters after the first byte. */
inline bool model_generated_id(const std::string &id) {
    static const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
    static const std::string kMarks = "0123456789-_";
    // One byte outside the set, such as a space, settles that this is ordinary bracketed text.
    if (id.find_first_not_of(kUpper + kLower + kMarks) != std::string::npos) return false;
    if (id.find_first_of(kMarks) != std::string::npos) return true;
    // The first letter is left out of the mixed-case test, so a capitalised word is not taken for
    // an identifier: "Performance" has eleven letters, but what follows the P is lower case only.
    // The string must not be empty here; the caller passes eleven bytes.
    const std::string rest = id.substr(1);
    return rest.find_first_of(kUpper) != std::string::npos &&
           rest.find_first_of(kLower) != std::string::npos;
}

inline std::string model_clean_title(const char *raw) {
    if (raw == nullptr) return std::string();
    // Marks the range that is left, from b up to but not including n. It is narrowed at both ends
    // first so that the bracket test looks at the true end of the title.
    size_t b = 0, n = strlen(raw);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(raw);
    while (n > b && is_ws6(s[n - 1])) n--;
    while (b < n && is_ws6(s[b])) b++;
    size_t len = n - b;
    const unsigned char *t = s + b;
    // Thirteen is eleven identifier bytes plus two brackets, so the opening bracket sits at len -
    // 13 and the identifier begins at len - 12. The length test comes first and keeps both indexes
    // inside the text.
    if (len >= 13 && t[len - 1] == ']' && t[len - 13] == '[' &&
        model_generated_id(std::string(reinterpret_cast<const char *>(t) + len - 12, 11))) {
        // Drops the bracketed part, and the loop below then drops the blanks before it. "Song_One
        // [AbCdEfGhIjK]" has 22 bytes, 9 after the cut and 8 after the trim. A title that is
        // nothing but an identifier ends up empty.
        len -= 13;
        while (len > 0 && is_ws6(t[len - 1])) len--;
    }
    std::string out;
    // Starts as true so that separators at the front produce no space: "__a" gives "a".
    bool prev_space = true;
    for (size_t k = 0; k < len; k++) {
        unsigned char c = t[k];
        // A run of these separators becomes one space. Vertical tab and form feed are not among
        // them: they are trimmed at the ends above but stay inside a title.
        if (c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!prev_space) out.push_back(' ');
            prev_space = true;
        } else {
            out.push_back(static_cast<char>(c));
            prev_space = false;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Reads one to three numbers separated by colons and weighs them by how many there were. Text that
// breaks the form gives 0, the same as a true zero.
inline double model_parse_duration(const char *str) {
    if (str == nullptr) return 0.0;
    const char *p = str;
    while (is_ws6(static_cast<unsigned char>(*p))) p++;
    if (*p == '\0') return 0.0;
    double f[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        char *end = nullptr;
        // strtod sets the grammar of a field: it skips leading blanks and takes signs, fractions
        // and exponents, so "1e2" is 100 seconds.
        double v = strtod(p, &end);
        // Covers no number at all, infinity, NaN and negative values. One bad field voids the
        // whole text instead of being skipped.
        if (end == p || !isfinite(v) || v < 0) return 0.0;
        // The index stays within the three places because the loop ends below once count is 3.
        f[count++] = v;
        p = end;
        while (is_ws6(static_cast<unsigned char>(*p))) p++;
        if (*p == '\0') break;
        // A field may be followed by blanks, a colon or the end, nothing else: "3:44x" gives 0.
        if (*p != ':') return 0.0;
        p++;
        // A colon at the very end is accepted, so "3:" is 3 seconds. After a third field and its
        // colon the remainder is not looked at: "1:2:3:x" is 3723.
        if (*p == '\0' || count == 3) break;
    }
    if (count == 1) return f[0];
    if (count == 2) return f[0] * 60 + f[1];
    // "1:16:26" gives 3600 + 960 + 26 = 4586. The grouping fixes the order of the additions, which
    // matters because the check compares the results bit by bit.
    return (f[0] * 3600 + f[1] * 60) + f[2];
}

inline std::string model_format_text(double seconds) {
    // Infinity, NaN, zero and negative values share one text. The finite test must come first, as
    // the conversion to an integer below is undefined for the others.
    if (!isfinite(seconds) || seconds <= 0) return "0:00";
    double fl = floor(seconds);
    // The constant is 2^63, the first double that no longer fits a signed 64-bit integer. From
    // there on the value is clamped, since casting it would be undefined.
    long long total = fl >= 9223372036854775808.0 ? INT64_MAX : static_cast<long long>(fl);
    long long h = total / 3600, m = (total % 3600) / 60, s = total % 60;
    char tmp[64];
    // Hours appear only from 3600 on, and the leading field is not padded: 224 gives "3:44" and
    // 3600 gives "1:00:00".
    if (total >= 3600) snprintf(tmp, sizeof tmp, "%lld:%02lld:%02lld", h, m, s);
    else snprintf(tmp, sizeof tmp, "%lld:%02lld", m, s);
    return tmp;
}

/* Slug discovery as the contract states it; slugs that are not valid UTF-8
 * are left out. */
/* Playlist name taken from the feed URL when the channel has no title: the
 * path component before the last one, after dropping trailing slashes. */
inline std::string model_fallback_name(const char *url) {
    // Also the name that check_parse_feed_json demands when the word "title" occurs nowhere in the
    // feed text.
    if (url == nullptr || url[0] == '\0') return "Playlist";
    size_t L = strlen(url);
    while (L > 0 && url[L - 1] == '/') L--;
    // The URL consisted of slashes only, so no component is left.
    if (L == 0) return "Playlist";
    size_t s = L;
    while (s > 0 && url[s - 1] != '/') s--;
    if (s == 0) return "Playlist";  // no slash
    s--;                            // index of the last slash
    if (s == 0) return "Playlist";
    size_t b = s;
    while (b > 0 && url[b - 1] != '/') b--;
    if (b == s) return "Playlist";
    return std::string(url + b, s - b);
}

inline bool contains_fold(const char *s, size_t n, const char *word) {
    size_t w = strlen(word);
    // Written as a sum so that a word longer than the text does not wrap the unsigned subtraction.
    // Only the text is folded, so the word must be given in lower case.
    for (size_t i = 0; i + w <= n; i++) {
        size_t k = 0;
        while (k < w && fold(static_cast<unsigned char>(s[i + k])) == static_cast<unsigned char>(word[k])) k++;
        if (k == w) return true;
    }
    return false;
}

// Scans for href values of the form "./name/" in either kind of quote, collects the names in order
// of appearance, and finally brings "all" forward.
inline std::vector<std::string> model_discover(const char *html, size_t n) {
    std::vector<std::string> slugs;
    // A complete match needs eleven bytes: eight for the opening, one for the name, the slash and
    // the closing quote. With fewer left nothing can match, and the fixed reads below stay in
    // range.
    for (size_t i = 0; i + 10 < n;) {
        bool m = true;
        const char *pa = "href=\"./", *pb = "href='./";
        bool ma = true, mb = true;
        for (size_t k = 0; k < 8; k++) {
            unsigned char c = fold(static_cast<unsigned char>(html[i + k]));
            if (c != static_cast<unsigned char>(pa[k])) ma = false;
            if (c != static_cast<unsigned char>(pb[k])) mb = false;
        }
        m = ma || mb;
        if (!m) { i++; continue; }
        // The quote that opened the value. The closing one must be the same, so a name may hold
        // the other kind.
        char q = html[i + 5];
        size_t s = i + 8, p = s;
        while (p < n && html[p] != q && html[p] != '/') p++;
        // The name must be non-empty and the slash must be followed directly by the closing quote.
        // "./a/" yields "a", while "./a/b/" and "./a" yield nothing.
        if (p > s && p + 1 < n && html[p] == '/' && html[p + 1] == q) {
            /* The candidate is copied as bytes but judged, compared and
             * written as a C string, so a NUL byte ends it. */
            std::string slug(std::string(html + s, p - s).c_str());
            // The name has to pass the same segment rule as a slug in a built URL. "video" is left
            // out in any case of its letters.
            bool keep = model_safe_segment(slug.c_str()) &&
                        !eq_fold(slug.c_str(), "video") && valid_utf8(slug.data(), slug.size());
            for (const std::string &k : slugs)
                if (k == slug) keep = false;
            // Duplicates were compared exactly above, so "Rock" and "rock" both stay.
            if (keep) slugs.push_back(slug);
        }
        // Continues behind the byte that stopped the name scan, whether or not the candidate was
        // kept, so the bytes of a name are not searched again.
        i = p + 1;
    }
    if (slugs.size() >= 2) {
        for (size_t k = 1; k < slugs.size(); k++) {
            // Takes the first entry from index 1 on that reads "all" in any case. The others keep
            // their order: worship, all, rock becomes all, worship, rock.
            if (eq_fold(slugs[k].c_str(), "all")) {
                // Copied before erase, which would otherwise destroy the element that is to be
                // inserted again.
                std::string all = slugs[k];
                slugs.erase(slugs.begin() + static_cast<long>(k));
                slugs.insert(slugs.begin(), all);
                break;
            }
        }
    }
    return slugs;
}

/* ---------------------------------------------------------------------- */
/* Feed model: the markup scan, capture rules, decoding, attribute reading  */
/* and document output, written from the contract, for a differential     */
/* check of talvo_parse_feed_json.                                         */

/* windows-1252 to UTF-8, one byte; the five unassigned bytes map to the C1
 * controls of the same value. */
inline void cp1252_append(std::string *out, unsigned char c) {
    static const uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (c < 0x80) { out->push_back(static_cast<char>(c)); return; }
    // From 0xA0 on the byte value is the code point itself; only 0x80 to 0x9F go through the
    // table. 0xE9 becomes U+00E9 and is written as C3 A9.
    uint32_t cp = c < 0xA0 ? kHigh[c - 0x80] : c;
    // Two forms are enough, because no entry of the table and no byte value exceeds 0xFFFF.
    if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
inline std::string cp1252_text(const std::string &in) {
    std::string out;
    // The loop variable is unsigned, so high bytes arrive as 0x80 to 0xFF rather than as negative
    // values.
    for (unsigned char c : in) cp1252_append(&out, c);
    return out;
}

/* Entity decoding and trimming of one element text or attribute value; with
 * `cp1252` the text's own bytes are read as windows-1252 (what references
 * produce is Unicode already). */
inline std::string model_decode_trim(const char *s, size_t len, bool cp1252 = false) {
    std::string out;
    for (size_t i = 0; i < len;) {
        char c = s[i];
        // An ampersand as the last byte cannot start a reference and is copied like ordinary text.
        if (c != '&' || i + 1 == len) {
            if (cp1252) cp1252_append(&out, static_cast<unsigned char>(c));
            else out.push_back(c);
            i++;
            continue;
        }
        size_t stop = 0;
        bool found = false;
        // Looks at most 13 bytes ahead, so a reference name has at most 12 characters. Another
        // ampersand ends the search, since it may start a reference of its own.
        for (size_t j = i + 1; j < len && j - i <= 13; j++)
            if (s[j] == ';' || s[j] == '&') { stop = j; found = true; break; }
        // Only the ampersand is written and reading resumes at the next byte. "&&lt;" therefore
        // gives "&<": the first sign is literal and the second starts a valid reference.
        if (!found || s[stop] != ';') { out.push_back('&'); i++; continue; }
        std::string name(s + i + 1, stop - i - 1);
        const char *rep = nullptr;
        if (name == "lt") rep = "<";
        else if (name == "gt") rep = ">";
        else if (name == "amp") rep = "&";
        else if (name == "quot") rep = "\"";
        else if (name == "apos") rep = "'";
        // Continues after the semicolon, so replaced text is not decoded again: "&amp;lt;" gives
        // "&lt;". The names are case-sensitive, and "&LT;" stays as written.
        if (rep) { out += rep; i = stop + 1; continue; }
        bool ok = false;
        uint64_t v = 0;
        if (name.size() >= 2 && name[0] == '#') {
            if (name[1] == 'x' || name[1] == 'X') {
                // At least one digit must follow the x, so "&#x;" is not a reference.
                ok = name.size() >= 3;
                for (size_t k = 2; k < name.size() && ok; k++) {
                    char d = name[k];
                    int dv = (d >= '0' && d <= '9') ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10
                             : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
                    // The value cannot overflow: a name of at most 12 characters leaves ten
                    // hexadecimal digits, which is 40 bits, or eleven decimal ones.
                    if (dv < 0) ok = false; else v = v * 16 + static_cast<uint64_t>(dv);
                }
            } else {
                ok = true;
                for (size_t k = 1; k < name.size() && ok; k++) {
                    char d = name[k];
                    if (d < '0' || d > '9') ok = false; else v = v * 10 + static_cast<uint64_t>(d - '0');
                }
            }
        }
        // Zero and values beyond Unicode leave the reference as literal text. Surrogates do pass;
        // they come out as three bytes that are not valid UTF-8, which text_member or url_member
        // deals with later.
        if (ok && v != 0 && v <= 0x10FFFF) {
            uint32_t cp = static_cast<uint32_t>(v);
            if (cp < 0x80) out.push_back(static_cast<char>(cp));
            else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
            else if (cp < 0x10000) { out.push_back(static_cast<char>(0xE0 | (cp >> 12))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
            else { out.push_back(static_cast<char>(0xF0 | (cp >> 18))); out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
            i = stop + 1;
            continue;
        }
        // Reached by unknown names and refused numbers: the ampersand is kept and the characters
        // after it are copied in the next rounds.
        out.push_back('&');
        i++;
    }
    // Trimming follows decoding, so a blank written as a reference, such as "&#32;", is removed at
    // the ends as well.
    size_t b = 0, e = out.size();
    while (b < e && is_ws6(static_cast<unsigned char>(out[b]))) b++;
    while (e > b && is_ws6(static_cast<unsigned char>(out[e - 1]))) e--;
    return out.substr(b, e - b);
}

/* The value of attribute `want` in an attribute text, decoded; false when
 * absent. A bare word is passed over by itself. */
inline bool model_attr(const char *a, size_t n, const char *want, std::string *val) {
    // Walks the text attribute by attribute instead of searching for the name, so that a name
    // inside another attribute's quoted value is not mistaken for it.
    size_t wl = strlen(want), i = 0;
    while (i < n) {
        while (i < n && is_ws6(static_cast<unsigned char>(a[i]))) i++;
        if (i >= n) return false;
        size_t ns = i;
        while (i < n && !is_ws6(static_cast<unsigned char>(a[i])) && a[i] != '=' && a[i] != '/') i++;
        // A name that reaches the end of the text has no value, so the attribute counts as absent
        // even if the name is the wanted one.
        if (i >= n) return false;
        size_t ne = i;
        bool at_slash = a[i] == '/';
        while (i < n && is_ws6(static_cast<unsigned char>(a[i]))) i++;
        if (i >= n) return false;
        if (a[i] != '=') {
            // The name scan stops at a slash without passing it. Skipping to the next blank moves
            // the position on; otherwise the loop would stop at the same slash again.
            if (at_slash) while (i < n && !is_ws6(static_cast<unsigned char>(a[i]))) i++;
            continue;  // a bare word: the next attribute starts here
        }
        i++;
        while (i < n && is_ws6(static_cast<unsigned char>(a[i]))) i++;
        if (i >= n) return false;
        size_t vs, ve;
        // Inside quotes, blanks, equals signs and the other kind of quote belong to the value. If
        // the closing quote is missing, the value runs to the end of the text.
        if (a[i] == '"' || a[i] == '\'') {
            char q = a[i++];
            vs = i;
            while (i < n && a[i] != q) i++;
            ve = i;
            if (i < n) i++;
        } else {
            // An unquoted value ends at the next blank, so a slash inside it is kept, as URLs
            // need.
            vs = i;
            while (i < n && !is_ws6(static_cast<unsigned char>(a[i]))) i++;
            ve = i;
        }
        // The value was read past before the name is compared, so the position is right for the
        // next attribute on a mismatch. The first attribute of the wanted name wins, even when its
        // value is empty.
        if (ne - ns == wl) {
            bool same = true;
            for (size_t k = 0; k < wl; k++)
                if (fold(static_cast<unsigned char>(a[ns + k])) != fold(static_cast<unsigned char>(want[k]))) same = false;
            if (same) { *val = model_decode_trim(a + vs, ve - vs); return true; }
        }
    }
    return false;
}

/* Text members: each maximal ill-formed subpart becomes U+FFFD. */
inline std::string text_member(const std::string &in) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(in.data());
    size_t n = in.size();
    std::string out;
    for (size_t i = 0; i < n;) {
        size_t l = utf8_seq(s, n, i);
        // Valid sequences are copied whole; only what follows here handles damaged ones.
        if (l) { out.append(in, i, l); i += l; continue; }
        // length of the maximal subpart: a lead byte and the continuation
        // bytes that could still have completed it
        unsigned char c = s[i];
        // The number of continuation bytes the lead byte calls for. It is 0 for a byte that cannot
        // start a sequence, which is then replaced by itself.
        size_t need = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
        size_t bad = 1;
        for (size_t k = 1; k <= need && i + k < n; k++) {
            // The second byte has a narrower range after four lead bytes, which excludes overlong
            // forms, surrogates and values above U+10FFFF as early as possible.
            unsigned char lo = 0x80, hi = 0xBF, d = s[i + k];
            if (k == 1) {
                if (c == 0xE0) lo = 0xA0;
                if (c == 0xED) hi = 0x9F;
                if (c == 0xF0) lo = 0x90;
                if (c == 0xF4) hi = 0x8F;
            }
            if (d < lo || d > hi) break;
            // Counts the bytes that one replacement stands for. E2 82 followed by "a" gives a
            // single U+FFFD and then "a", while ED A0 80 gives three, because A0 is already out of
            // range after ED.
            bad = k + 1;
        }
        out += "\xEF\xBF\xBD";
        i += bad;
    }
    return out;
}

inline std::string model_stem(const std::string &url) {
    size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Cuts at the last dot only, so "a.b.mp3" gives "a.b". A dot in front is kept, as cutting
    // there would leave nothing.
    if (dot != std::string::npos && dot != 0) name = name.substr(0, dot);
    // Reached with an empty name when the URL ends in a slash.
    return name.empty() ? std::string("Track") : name;
}

inline bool name_eq(const char *p, size_t n, const char *lit) {
    size_t l = strlen(lit);
    // The name in the markup is not NUL-terminated, so the lengths are compared first and only
    // then the bytes, in either case.
    if (n != l) return false;
    for (size_t k = 0; k < l; k++)
        if (fold(static_cast<unsigned char>(p[k])) != fold(static_cast<unsigned char>(lit[k]))) return false;
    return true;
}

/* The expected feed document for exactly n bytes of text; `known` is cleared
 * when the text may be read as windows-1252 and holds bytes that this model
 * does not convert (then the caller compares nothing). */
inline std::string model_feed(const char *x, size_t n, const char *feed_url, bool *known) {
    *known = true;
    // Whether a byte from 0x80 on occurs. Pure ASCII reads the same in both encodings, so the
    // declaration is looked at only when it can make a difference.
    bool high = false;
    for (size_t k = 0; k < n; k++) high = high || static_cast<unsigned char>(x[k]) >= 0x80;
    // An XML declaration at the start (after blanks) naming ISO-8859-1 or
    // windows-1252 makes the titles and authors read as windows-1252. Its
    // attribute text ends before the "?>".
    bool cp = false;
    if (high) {
        size_t p0 = 0;
        while (p0 < n && is_ws6(static_cast<unsigned char>(x[p0]))) p0++;
        const void *gtp = memchr(x + p0, '>', n - p0);
        // Without a closing bracket the attribute text of the declaration runs to the end of the
        // input.
        size_t gt = gtp ? static_cast<size_t>(static_cast<const char *>(gtp) - x) : n;
        // A blank must follow "<?xml", so that "<?xml-stylesheet" is not read as a declaration.
        // The length is tested first and keeps the six bytes in range.
        bool decl = n - p0 >= 6 && memcmp(x + p0, "<?xml", 5) == 0 && is_ws6(static_cast<unsigned char>(x[p0 + 5]));
        if (decl) {
            size_t as = p0 + 5, ae = gt;
            if (ae > as && x[ae - 1] == '?') ae--;
            std::string enc;
            if (model_attr(x + as, ae - as, "encoding", &enc)) {
                static const char *const kNames[] = {"iso-8859-1", "latin1", "l1", "iso_8859-1", "windows-1252", "cp1252"};
                for (const char *nm : kNames) cp = cp || eq_fold(enc.c_str(), nm);
            }
        } else if (tolerated("xml-pi") && n - p0 >= 5 && memcmp(x + p0, "<?xml", 5) == 0) {
            *known = false;  // a processing instruction "<?xml...": see D3
            return "";
        }
    }

    // One finished track. Its strings are already in output form except for JSON escaping, so the
    // writer below only has to copy them.
    struct Tr { std::string title, artist, stream; double dur; bool has_art; std::string art; int64_t ts, len; };
    std::vector<Tr> tracks;
    // The stream URLs taken so far, in output form; a later item with the same one is dropped.
    std::vector<std::string> seen;
    // The only nesting the model tracks. Other elements are recognised by name wherever they occur
    // inside a channel or item.
    bool in_channel = false, in_item = false;
    bool has_ctitle = false, has_cart = false;
    std::string ctitle, cart;
    // Values of the item being read. They are reset at each opening item tag and turned into a
    // track at the closing one.
    bool has_ititle = false, has_iauthor = false, has_iencl = false, has_iart = false;
    std::string ititle, iauthor, iencl, iart;
    double idur = 0;
    int64_t ilen = 0, its = 0;
    // Cuts a value at its first NUL, so that values are judged and compared as C strings.
    auto cstr = [](const std::string &v) { return std::string(v.c_str()); };

    // Handles opening tags, which carry data in their attributes: it sets the two nesting flags
    // and collects the enclosure and image values.
    auto open_tag = [&](const char *nm, size_t nl, const char *at, size_t al) {
        std::string v;
        if (name_eq(nm, nl, "channel")) in_channel = true;
        else if (name_eq(nm, nl, "item")) {
            // Clears everything from the previous item, so that a track cannot inherit a title,
            // length or date from it, even when that item was not closed.
            has_ititle = has_iauthor = has_iencl = has_iart = false;
            ititle.clear(); iauthor.clear(); iencl.clear(); iart.clear();
            idur = 0; ilen = 0; its = 0;
            in_item = true;
        } else if (name_eq(nm, nl, "enclosure") && in_item) {
            // An empty URL does not replace one found earlier in the item; a later non-empty one
            // does.
            if (model_attr(at, al, "url", &v) && !cstr(v).empty()) { iencl = cstr(v); has_iencl = true; }
            // Read independently of the URL, so with several enclosures the length may come from a
            // different one than the URL.
            if (model_attr(at, al, "length", &v)) {
                // Reads leading digits and ignores the rest: "12ab" gives 12 and text without a
                // number gives 0. Negative values become 0 in the next line.
                long long L = strtoll(cstr(v).c_str(), nullptr, 10);
                ilen = L > 0 ? L : 0;
            }
        } else if (name_eq(nm, nl, "itunes:image")) {
            if (model_attr(at, al, "href", &v) && !cstr(v).empty()) {
                // Inside an item the image belongs to that item, otherwise to the channel; outside
                // both it is ignored. The last non-empty one wins.
                if (in_item) { iart = cstr(v); has_iart = true; }
                else if (in_channel) { cart = cstr(v); has_cart = true; }
            }
        }
    };
    auto close_tag = [&](const char *nm, size_t nl, const std::string &text) {
        // Durations and dates use this plain decoding, while titles and authors use dt, the one
        // that may read the bytes as windows-1252.
        std::string d = cstr(model_decode_trim(text.data(), text.size()));
        std::string dt = cp ? cstr(model_decode_trim(text.data(), text.size(), true)) : d;
        if (in_item) {
            // In an item the last title wins, even an empty one. Authors and the channel title
            // instead keep the first non-empty value.
            if (name_eq(nm, nl, "title")) { ititle = dt; has_ititle = true; }
            else if (name_eq(nm, nl, "itunes:author") || name_eq(nm, nl, "author")) {
                if (!has_iauthor || iauthor.empty()) { iauthor = dt; has_iauthor = true; }
            } else if (name_eq(nm, nl, "itunes:duration")) idur = model_parse_duration(d.c_str());
            else if (name_eq(nm, nl, "pubDate")) its = talvo_parse_rfc2822_date(d.c_str());
            else if (name_eq(nm, nl, "item")) {
                // The flag is cleared before the early returns below, so an item that yields no
                // track is still closed.
                in_item = false;
                // An item without a stream URL yields no track and leaves no trace in seen.
                if (!has_iencl || iencl.empty()) return;
                // Duplicates are compared in output form: a raw byte FF and a written "%FF" at the
                // same place give the same key and count as one track.
                std::string key = url_member(iencl.c_str());
                for (const std::string &k : seen)
                    if (k == key) return;
                seen.push_back(key);
                Tr t;
                // Without a title the last part of the stream URL serves as one. It goes through
                // the same cleaning as a real title, so underscores become spaces there too.
                std::string raw = (has_ititle && !ititle.empty()) ? ititle
                                  : cp ? cp1252_text(model_stem(iencl)) : model_stem(iencl);
                t.title = (has_ititle && !ititle.empty()) || cp || valid_utf8(iencl.data(), iencl.size())
                              ? text_member(model_clean_title(raw.c_str()))
                              : std::string("\x01?");  // title from an ill-formed URL: not modelled
                t.artist = text_member(iauthor);
                t.stream = key;
                // Each field of a duration is finite, but multiplying by 3600 can overflow to
                // infinity, as with "1e308:0:0"; the track then gets 0.
                t.dur = isfinite(idur) ? idur : 0.0;
                // The item's own image is preferred, then the channel's as known at this moment. A
                // channel image that follows the item therefore does not reach its track, though
                // it still appears in the root object.
                t.has_art = (has_iart && !iart.empty()) || (has_cart && !cart.empty());
                t.art = t.has_art ? url_member(((has_iart && !iart.empty()) ? iart : cart).c_str()) : "";
                t.ts = its;
                t.len = ilen;
                tracks.push_back(t);
            }
        } else if (in_channel) {
            if (name_eq(nm, nl, "title")) {
                // Takes the first non-empty title, so a later one inside the channel, such as that
                // of a nested image element, does not replace it.
                if (!has_ctitle || ctitle.empty()) { ctitle = dt; has_ctitle = true; }
            } else if (name_eq(nm, nl, "channel")) in_channel = false;
        }
    };

    // Collects character data since the last tag. Comments and CDATA sections do not clear it, so
    // text on both sides of them is joined.
    std::string text;
    size_t i = 0;
    while (i < n) {
        if (x[i] != '<') {
            size_t t0 = i;
            while (i < n && x[i] != '<') i++;
            text.append(x + t0, i - t0);
            continue;
        }
        size_t rem = n - i;
        // Must be tested before the general "<!" case below, which would end a comment at the
        // first ">" inside it.
        if (rem >= 4 && memcmp(x + i, "<!--", 4) == 0) {
            size_t j = i + 4;
            while (j + 3 <= n && memcmp(x + j, "-->", 3) != 0) j++;
            // An unfinished construct ends the scan. Tracks completed so far are kept, and an item
            // still open is lost.
            if (j + 3 > n) break;
            i = j + 3;
            continue;
        }
        if (rem >= 9 && memcmp(x + i, "<![CDATA[", 9) == 0) {
            size_t j = i + 9;
            while (j + 3 <= n && memcmp(x + j, "]]>", 3) != 0) j++;
            if (j + 3 > n) break;
            // The content is added without looking for tags in it. It becomes part of the element
            // text, so close_tag decodes references in it like in the rest.
            text.append(x + i + 9, j - i - 9);
            i = j + 3;
            continue;
        }
        // Processing instructions and declarations such as DOCTYPE are skipped up to the next ">",
        // without regard to quotes.
        if (rem >= 2 && (x[i + 1] == '?' || x[i + 1] == '!')) {
            const void *gt = memchr(x + i, '>', n - i);
            if (!gt) break;
            i = static_cast<size_t>(static_cast<const char *>(gt) - x) + 1;
            continue;
        }
        size_t ts = i + 1, j = ts;
        char q = 0;
        for (; j < n; j++) {
            char c = x[j];
            // A ">" inside a quoted attribute value does not end the tag, so title="a>b" stays in
            // one piece.
            if (q) { if (c == q) q = 0; }
            else if (c == '"' || c == '\'') q = c;
            else if (c == '>') break;
        }
        if (j >= n) break;
        size_t gt = j, te = j;
        bool is_close = false;
        // The slash is passed over so that the name begins right after it. The end of the name is
        // then found the same way for both kinds of tag.
        if (ts < te && x[ts] == '/') { is_close = true; ts++; }
        // The slash of a self-closing tag is cut off so that it does not end up in the name or in
        // an unquoted value. Such a tag goes through open_tag only and has no closing call.
        if (!is_close && ts < te && x[te - 1] == '/') te--;
        size_t ns = ts;
        while (ns < te && is_ws6(static_cast<unsigned char>(x[ns]))) ns++;
        size_t ne = ns;
        while (ne < te && !is_ws6(static_cast<unsigned char>(x[ne]))) ne++;
        if (!is_close) {
            // Text before an opening tag is discarded. With both clears, the title "a<b>c</b>d"
            // yields "d": "a" is lost when b opens and "c" when it closes.
            text.clear();
            open_tag(x + ns, ne - ns, x + ne, te - ne);
        } else {
            // The text is handed over before it is cleared, as it is the content that the closing
            // tag completes.
            close_tag(x + ns, ne - ns, text);
            text.clear();
        }
        i = gt + 1;
    }

    // An empty channel title counts as none, so the name then comes from the feed URL, or is
    // "Playlist" when that yields nothing either.
    std::string name = (has_ctitle && !ctitle.empty()) ? ctitle : model_fallback_name(feed_url);
    double total = 0.0;
    for (const Tr &t : tracks)
        if (t.dur > 0) total += t.dur;
    // Finite durations can still add up to infinity, which JSON cannot express, so the sum is
    // capped at the largest double.
    if (!isfinite(total)) total = DBL_MAX;
    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    yyjson_mut_val *root = yyjson_mut_obj(doc);
    yyjson_mut_doc_set_root(doc, root);
    auto add = [&](yyjson_mut_val *o, const char *k, const std::string &v) {
        // The copying form is needed because some of the values passed in are temporaries that are
        // gone before the document is written.
        yyjson_mut_obj_add_strncpy(doc, o, k, v.data(), v.size());
    };
    add(root, "name", text_member(name));
    add(root, "feedURL", feed_url ? url_member(feed_url) : std::string());
    // The root shows the last channel image of the whole feed, or an explicit null: the member
    // itself is not left out.
    if (has_cart) add(root, "artworkURL", url_member(cart.c_str()));
    else yyjson_mut_obj_add_null(doc, root, "artworkURL");
    yyjson_mut_obj_add_uint(doc, root, "trackCount", tracks.size());
    // Added as a real so that whole numbers keep a fraction in the text, 224.0 rather than 224.
    // The comparison is by bytes, so the number type matters.
    yyjson_mut_obj_add_real(doc, root, "totalDuration", total);
    yyjson_mut_val *arr = yyjson_mut_arr(doc);
    yyjson_mut_obj_add_val(doc, root, "tracks", arr);
    for (const Tr &t : tracks) {
        yyjson_mut_val *o = yyjson_mut_obj(doc);
        add(o, "title", t.title);
        add(o, "artist", t.artist);
        yyjson_mut_obj_add_real(doc, o, "duration", t.dur);
        add(o, "streamURL", t.stream);
        if (t.has_art) add(o, "artworkURL", t.art);
        else yyjson_mut_obj_add_null(doc, o, "artworkURL");
        yyjson_mut_obj_add_sint(doc, o, "publishTimestamp", t.ts);
        yyjson_mut_obj_add_sint(doc, o, "byteLength", t.len);
        yyjson_mut_arr_append(arr, o);
    }
    // The text is allocated separately from the document, which can therefore be freed first. The
    // text itself is released with free after it has been copied.
    char *w = yyjson_mut_write(doc, 0, nullptr);
    yyjson_mut_doc_free(doc);
    // The placeholder is not JSON, so if writing fails the comparison reports a difference instead
    // of passing unnoticed.
    std::string out = w ? w : "<model document not written>";
    free(w);
    return out;
}

/* Compares a document with the model's, letting a title marked "\x01?"
 * (not modelled) match any title. */
inline bool docs_match(const std::string &got, const std::string &want) {
    // The marker is searched in its escaped form, as the JSON writer puts it out. Without one the
    // documents must be equal byte by byte.
    if (want.find("\"\\u0001?\"") == std::string::npos) return got == want;
    size_t g = 0, w = 0;
    const std::string mark = "\"\\u0001?\"";
    while (w < want.size()) {
        if (want.compare(w, mark.size(), mark) == 0) {
            // Where the model has the marker, the other document must have a string. The loop
            // below walks to its closing quote, taking two bytes for an escape so that an escaped
            // quote does not end it.
            if (g >= got.size() || got[g] != '"') return false;
            g++;
            while (g < got.size() && got[g] != '"') g += (got[g] == '\\') ? 2 : 1;
            if (g >= got.size()) return false;
            g++;
            w += mark.size();
            continue;
        }
        if (g >= got.size() || got[g] != want[w]) return false;
        g++, w++;
    }
    // The expected text is used up here, so anything left in the other one is a difference.
    return g == got.size();
}

inline std::string first_difference(const std::string &got, const std::string &want) {
    size_t k = 0;
    while (k < got.size() && k < want.size() && got[k] == want[k]) k++;
    // Shows up to 60 bytes before the difference and clamps at the start. k does not exceed either
    // length, so both substr calls stay in range even when one text is a prefix of the other.
    size_t from = k > 60 ? k - 60 : 0;
    return "at byte " + std::to_string(k) + ": got ..." + printable(got.substr(from, 160)) + "... expected ..." +
           printable(want.substr(from, 160)) + "...";
}

/* ---------------------------------------------------------------------- */
/* Feed document                                                           */

/* Reads a feed document and checks its shape. `strict` demands every member
 * (normal runs); otherwise, as under memory failure, members may be missing
 * but those present keep their order and types. On success fills the
 * stream URLs and track durations for further checks. */
struct FeedDoc {
    size_t track_count = 0;
    size_t track_objects = 0;
    // Each such flag says whether the member was present, so that a missing one is not confused
    // with a value of 0 or an empty string.
    bool have_count = false;
    double total = 0;
    bool have_total = false;
    std::string feed_url;
    bool have_feed_url = false;
    std::string name;
    bool have_name = false;
    // Filled in track order with copies, so both lists remain usable after the parsed document is
    // freed.
    std::vector<std::string> streams;
    std::vector<double> durations;
};

inline std::string check_keys(yyjson_val *obj, const char *const *keys, size_t nkeys, bool strict,
                              const char *what) {
    yyjson_obj_iter it;
    yyjson_obj_iter_init(obj, &it);
    // Index of the first key that may still come. It only grows, which is how order and uniqueness
    // are enforced in a single pass.
    size_t next = 0;
    yyjson_val *key;
    while ((key = yyjson_obj_iter_next(&it)) != nullptr) {
        const char *k = yyjson_get_str(key);
        size_t found = nkeys;
        // The search starts at next, so a repeated key or one that comes too late is not found and
        // is reported.
        for (size_t j = next; j < nkeys; j++)
            if (strcmp(k, keys[j]) == 0) { found = j; break; }
        if (found == nkeys)
            return std::string(what) + ": unexpected or out-of-order member \"" + printable(k, strlen(k)) + "\"";
        // Strict mode allows no gap. If "feedURL" comes first, found is 1 while next is 0, and
        // "name" is reported as missing.
        if (strict && found != next)
            return std::string(what) + ": member \"" + keys[next] + "\" missing before \"" + k + "\"";
        next = found + 1;
    }
    // Catches members missing at the end, which the loop cannot notice because no later key
    // follows them.
    if (strict && next != nkeys) return std::string(what) + ": member \"" + keys[next] + "\" missing";
    return "";
}

inline std::string check_title_text(const char *t, const char *what) {
    size_t n = strlen(t);
    // An empty title passes; the length test keeps t[n - 1] inside the string.
    if (n > 0 && (t[0] == ' ' || t[n - 1] == ' '))
        return std::string(what) + " has a leading or trailing space: \"" + printable(t, n) + "\"";
    if (strstr(t, "  ")) return std::string(what) + " has a doubled space: \"" + printable(t, n) + "\"";
    // These are separators that cleaning turns into spaces, so none may be left, wherever the
    // title came from.
    if (strpbrk(t, "_\t\n\r"))
        return std::string(what) + " keeps an underscore, tab, CR or LF: \"" + printable(t, n) + "\"";
    return "";
}

// Errors are gathered in err instead of being returned at once, because the document must be freed
// at the end. Each step runs only while err is empty, so the first problem is the one reported.
inline std::string read_feed_doc(const char *out, bool strict, FeedDoc *fd) {
    size_t olen = strlen(out);
    yyjson_doc *doc = yyjson_read(out, olen, 0);
    if (!doc) return "feed document is not valid JSON: " + printable(out, olen);
    std::string err;
    yyjson_val *root = yyjson_doc_get_root(doc);
    static const char *const kRoot[] = {"name", "feedURL", "artworkURL", "trackCount", "totalDuration", "tracks"};
    static const char *const kTrack[] = {"title", "artist", "duration", "streamURL",
                                         "artworkURL", "publishTimestamp", "byteLength"};
    if (!yyjson_is_obj(root)) err = "feed document root is not an object";
    // The parser tolerates blanks after the value, so this asks for more: the text must end
    // exactly with the root object.
    if (err.empty() && (olen == 0 || out[olen - 1] != '}')) err = "feed document does not end with '}'";
    if (err.empty()) err = check_keys(root, kRoot, 6, strict, "root");
    if (err.empty()) {
        yyjson_val *v;
        if ((v = yyjson_obj_get(root, "name")) != nullptr) {
            if (!yyjson_is_str(v) || yyjson_get_len(v) == 0) err = "\"name\" is not a non-empty string";
            else { fd->name.assign(yyjson_get_str(v), yyjson_get_len(v)); fd->have_name = true; }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "feedURL")) != nullptr) {
            if (!yyjson_is_str(v)) err = "\"feedURL\" is not a string";
            else { fd->feed_url.assign(yyjson_get_str(v), yyjson_get_len(v)); fd->have_feed_url = true; }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "artworkURL")) != nullptr) {
            if (!yyjson_is_null(v) && !(yyjson_is_str(v) && yyjson_get_len(v) > 0))
                err = "root \"artworkURL\" is neither null nor a non-empty string";
        }
        if (err.empty() && (v = yyjson_obj_get(root, "trackCount")) != nullptr) {
            if (!yyjson_is_uint(v)) err = "\"trackCount\" is not an unsigned integer";
            else { fd->track_count = static_cast<size_t>(yyjson_get_uint(v)); fd->have_count = true; }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "totalDuration")) != nullptr) {
            // An integer such as 224 would fail here: the member must be written with a fraction
            // or an exponent, so that readers see one number type throughout.
            if (!yyjson_is_real(v)) err = "\"totalDuration\" is not a real";
            else { fd->total = yyjson_get_real(v); fd->have_total = true; }
        }
        if (err.empty() && (v = yyjson_obj_get(root, "tracks")) != nullptr) {
            if (!yyjson_is_arr(v)) err = "\"tracks\" is not an array";
            size_t idx, max;
            yyjson_val *tr;
            yyjson_arr_foreach(v, idx, max, tr) {
                if (!err.empty()) break;
                std::string w = "track " + std::to_string(idx);
                if (!yyjson_is_obj(tr)) { err = w + " is not an object"; break; }
                // Order and completeness come first; the type tests below then handle each member
                // on its own and skip those that are absent.
                err = check_keys(tr, kTrack, 7, strict, w.c_str());
                if (!err.empty()) break;
                yyjson_val *m;
                if ((m = yyjson_obj_get(tr, "title")) != nullptr) {
                    if (!yyjson_is_str(m)) err = w + " \"title\" is not a string";
                    else err = check_title_text(yyjson_get_str(m), (w + " title").c_str());
                }
                if (err.empty() && (m = yyjson_obj_get(tr, "artist")) != nullptr && !yyjson_is_str(m))
                    err = w + " \"artist\" is not a string";
                if (err.empty() && (m = yyjson_obj_get(tr, "duration")) != nullptr) {
                    if (!yyjson_is_real(m)) err = w + " \"duration\" is not a real";
                    else if (!(yyjson_get_real(m) >= 0)) err = w + " \"duration\" is negative: " + dbl(yyjson_get_real(m));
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
                if (err.empty() && (m = yyjson_obj_get(tr, "publishTimestamp")) != nullptr && !yyjson_is_int(m))
                    err = w + " \"publishTimestamp\" is not an integer";
                if (err.empty() && (m = yyjson_obj_get(tr, "byteLength")) != nullptr) {
                    if (!yyjson_is_int(m)) err = w + " \"byteLength\" is not an integer";
                    else if (yyjson_is_sint(m) && yyjson_get_sint(m) < 0) err = w + " \"byteLength\" is negative";
                }
                // Counted here instead of taking the array size, so the number compared with
                // trackCount is that of the objects examined.
                fd->track_objects++;
            }
            if (err.empty() && strict && fd->have_count && fd->track_count != fd->track_objects)
                err = "\"trackCount\" " + std::to_string(fd->track_count) + " but " +
                      std::to_string(fd->track_objects) + " track objects";
        }
    }
    if (err.empty() && strict) {
        // Compares every pair, which is quadratic in the number of tracks but names both positions
        // in the message.
        for (size_t a = 0; a < fd->streams.size() && err.empty(); a++)
            for (size_t b = a + 1; b < fd->streams.size(); b++)
                if (fd->streams[a] == fd->streams[b] &&
                    !(tolerated("url-collision") && fd->streams[a].find('%') != std::string::npos)) {
                    err = "tracks " + std::to_string(a) + " and " + std::to_string(b) +
                          " share the stream URL \"" + printable(fd->streams[a]) + "\"";
                    break;
                }
    }
    if (err.empty() && fd->have_total && strict) {
        // Adds in document order, because floating-point sums depend on the order and the result
        // is compared bit by bit.
        double sum = 0.0;
        for (double d : fd->durations)
            if (d > 0) sum += d;
        // The same cap as in model_feed: a sum that overflowed is expected as the largest double.
        if (isinf(sum)) sum = DBL_MAX;
        if (!isfinite(fd->total)) err = "\"totalDuration\" is not finite";
        else if (!same_bits(sum, fd->total))
            err = "\"totalDuration\" " + dbl(fd->total) + " but the positive track durations add up to " + dbl(sum);
    }
    // Must come after the last access to a yyjson value. What the caller needs was copied into fd.
    yyjson_doc_free(doc);
    return err;
}

/* ---------------------------------------------------------------------- */
/* Targets                                                                 */

inline std::string check_parse_feed_json(const uint8_t *data, size_t size) {
    // Missing bytes count as 0, so even an empty input is a valid case: mode 0, no URL, empty
    // text.
    uint8_t mode = size > 0 ? data[0] : 0;
    size_t k = size > 1 ? data[1] : 0;
    size_t off = size > 2 ? 2 : size;
    // The URL length byte is cut down to what is there. With five bytes and a length byte of 200,
    // off is 2, k becomes 3 and the text is empty.
    if (k > size - off) k = size - off;
    std::string url(reinterpret_cast<const char *>(data + off), k);
    const char *text = reinterpret_cast<const char *>(data + off + k);
    size_t tlen = size - off - k;
    bool explicit_len = (mode & 1) != 0;
    bool url_null = (mode & 2) != 0;
    bool has_nul = memchr(text, 0, tlen) != nullptr;

    // The terminator is added behind all k bytes, but the URL is used as a C string, so a NUL
    // among them ends it earlier.
    Placed purl(url.data(), url.size(), true);
    if (!purl.ok()) return "";  // out of address space: nothing to judge
    const char *feed_url = url_null ? nullptr : purl.c_str();
    // The expected member is derived from the same pointer that the library receives, and is empty
    // for a null URL.
    std::string expect_url = feed_url ? url_member(feed_url) : std::string();

    // Parses the text in one of the two forms and applies every check to the result. It returns
    // the first problem and, on request, hands out the document for comparison.
    auto run = [&](bool exact, std::string *out_doc) -> std::string {
        size_t n = exact ? tlen : strnlen(text, tlen);
        // An empty text needs the terminated form even in exact mode, because a length of 0 makes
        // the library look for a NUL.
        bool as_nul = !exact || n == 0;
        Placed ptext(text, n, as_nul);
        if (!ptext.ok()) return "";
        char *out = talvo_parse_feed_json(ptext.c_str(), as_nul ? 0 : n, feed_url);
        std::string ctx = std::string(exact ? "exact length " : "NUL-terminated, length ") + std::to_string(n);
        if (!out) return ctx + ": talvo_parse_feed_json returned NULL";
        std::string err;
        // A successful call must leave the last error empty. It is read here, before another
        // library call can change it.
        if (talvo_last_error()[0] != '\0') err = "last error not cleared: \"" + std::string(talvo_last_error()) + "\"";
        FeedDoc fd;
        if (err.empty()) err = read_feed_doc(out, true, &fd);
        if (err.empty() && fd.feed_url != expect_url)
            err = "\"feedURL\" is \"" + printable(fd.feed_url) + "\", expected \"" + printable(expect_url) + "\"";
        if (err.empty()) {
            bool known;
            std::string want = model_feed(ptext.c_str(), n, feed_url, &known);
            // The full comparison comes after the shape checks, so a malformed document gets the
            // more telling message. It is skipped when the model declares the text outside its
            // reach.
            if (known && !docs_match(out, want)) err = "document differs from the model " + first_difference(out, want);
        }
        // Without any "title" in the text there is no channel title, so the
        // name comes from the feed URL.
        if (err.empty() && (!feed_url || valid_utf8(feed_url, strlen(feed_url))) && !contains_fold(ptext.c_str(), n, "title")) {
            std::string want = model_fallback_name(feed_url);
            if (fd.name != want)
                err = "\"name\" is \"" + printable(fd.name) + "\", expected \"" + printable(want) + "\" from the feed URL";
        }
        // Copied before the document is released, since the caller compares it after this function
        // has returned.
        if (out_doc) *out_doc = out;
        talvo_free(out);
        return err.empty() ? err : ctx + ": " + err;
    };

    std::string doc1;
    std::string err = run(explicit_len, &doc1);
    if (!err.empty()) return err;
    // The two forms can agree only if the text holds no NUL, as the terminated one would stop
    // there. An empty text is left out because both forms are then the same call.
    if ((mode & 4) && !has_nul && tlen > 0) {
        std::string doc2;
        err = run(!explicit_len, &doc2);
        if (!err.empty()) return err;
        if (doc1 != doc2) return "exact-length and NUL-terminated parses of the same text differ";
    }
    if (tlen == 0) {
        // The mode byte serves as the length, so a null text is tried with changing lengths, 0
        // included, and must be refused for each.
        char *out = talvo_parse_feed_json(nullptr, mode, feed_url);
        if (out) { talvo_free(out); return "NULL xml did not give NULL"; }
        if (strcmp(talvo_last_error(), "null xml") != 0)
            return "NULL xml: last error \"" + std::string(talvo_last_error()) + "\"";
    }
    return "";
}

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
            if (!yyjson_is_str(v)) { err = "slug " + std::to_string(idx) + " is not a string"; break; }
            // Copies the string with its length, so a NUL inside it survives and can be found by
            // check_slug_properties.
            got->emplace_back(yyjson_get_str(v), yyjson_get_len(v));
        }
    }
    yyjson_doc_free(doc);
    return err;
}

// Checks what must hold for any slug list, independently of the model: no repeats, no "video", and
// each entry usable as a path segment.
inline std::string check_slug_properties(const std::vector<std::string> &got) {
    for (size_t a = 0; a < got.size(); a++) {
        const std::string &s = got[a];
        if (s.find('\0') != std::string::npos) return "slug holds a NUL byte";
        if (eq_fold(s.c_str(), "video")) return "slug \"" + printable(s) + "\" is \"video\"";
        for (size_t b = a + 1; b < got.size(); b++)
            if (got[b] == s) return "slug \"" + printable(s) + "\" listed twice";
        Placed ps(s.data(), s.size(), true);
        // Feeds the slug back into the library: what discovery returns must be accepted when a
        // feed URL is built from it.
        char *u = talvo_build_user_feed_url("https://media.cadencia.example/music", "u", ps.c_str());
        if (!u) return "slug \"" + printable(s) + "\" refused as a path segment: " + talvo_last_error();
        talvo_free(u);
    }
    return "";
}

inline std::string check_discover_slugs_json(const uint8_t *data, size_t size) {
    uint8_t mode = size > 0 ? data[0] : 0;
    const char *html = reinterpret_cast<const char *>(data + (size > 0 ? 1 : 0));
    // The mode byte is not part of the listing, so the text is one shorter than the input, or
    // empty when there is no input.
    size_t hlen = size > 0 ? size - 1 : 0;
    bool exact = (mode & 1) != 0;
    size_t n = exact ? hlen : strnlen(html, hlen);
    // As with feeds, a length of 0 means a terminated text, so an empty range has to carry its own
    // NUL.
    bool as_nul = !exact || n == 0;
    Placed ph(html, n, as_nul);
    if (!ph.ok()) return "";
    char *out = talvo_discover_slugs_json(ph.c_str(), as_nul ? 0 : n);
    if (!out) return "talvo_discover_slugs_json returned NULL";
    std::string err;
    if (talvo_last_error()[0] != '\0') err = "last error not cleared: \"" + std::string(talvo_last_error()) + "\"";
    std::vector<std::string> got;
    if (err.empty()) err = check_slug_list(out, &got);
    // Safe to release at this point because check_slug_list has copied the entries and the last
    // error was read before.
    talvo_free(out);
    if (err.empty()) err = check_slug_properties(got);
    if (err.empty()) {
        std::vector<std::string> want = model_discover(ph.c_str(), n);
        // Compares order as well as content, so a list with "all" in the wrong place fails too.
        if (want != got) {
            std::string w, g;
            for (auto &s : want) w += "\"" + printable(s) + "\" ";
            for (auto &s : got) g += "\"" + printable(s) + "\" ";
            err = "slug list [ " + g + "], expected [ " + w + "]";
        }
    }
    if (err.empty() && (mode & 2)) {
        // Adding 1 makes the length non-zero for every n. A null pointer with a length is an
        // error, while null with length 0, tried next, is an empty listing.
        char *o = talvo_discover_slugs_json(nullptr, n + 1);
        if (o) { talvo_free(o); return "NULL html with a length did not give NULL"; }
        if (strcmp(talvo_last_error(), "null html") != 0)
            return "NULL html: last error \"" + std::string(talvo_last_error()) + "\"";
        o = talvo_discover_slugs_json(nullptr, 0);
        if (!o || strcmp(o, "[]") != 0 || talvo_last_error()[0] != '\0') err = "NULL html with length 0 is not \"[]\"";
        talvo_free(o);
    }
    return err;
}

inline std::string check_parse_duration(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    // strnlen stops at the end of the input when it holds no NUL; the copy then gets its own
    // terminator.
    Placed p(s, strnlen(s, size), true);
    if (!p.ok()) return "";
    double got = talvo_parse_duration(p.c_str());
    double want = model_parse_duration(p.c_str());
    if (isnan(got)) return "duration of " + printable(p.c_str()) + " is NaN";
    if (got < 0) return "duration of " + printable(p.c_str()) + " is negative: " + dbl(got);
    // Results must agree to the last bit, except that 0.0 and -0.0 count as equal; "-0", for
    // example, passes the sign test of the model.
    if (!same_bits(got, want) && !(got == 0 && want == 0))
        return "duration of " + printable(p.c_str()) + " is " + dbl(got) + ", expected " + dbl(want);
    return "";
}

inline std::string check_format_duration(const uint8_t *data, size_t size) {
    // Shorter inputs are filled up with zeros, so every input describes a complete call.
    uint8_t b[16] = {0};
    memcpy(b, data, size < sizeof b ? size : sizeof b);
    uint64_t bits;
    memcpy(&bits, b, 8);
    uint8_t flags = b[9];
    double v;
    switch (flags & 3) {
        case 0: memcpy(&v, &bits, 8); break;                                     // any double
        // Reinterprets the eight bytes, so infinities, NaNs, denormals and negative values all
        // occur.
        case 1: v = static_cast<double>(bits & 0xFFFFFFFFu) / ((bits >> 32 & 0xFF) + 1); break;  // everyday values
        case 2: v = ldexp(static_cast<double>(bits & 0xFFFFFFFFFFFFFull) + 4503599627370496.0,
                          static_cast<int>(bits >> 52 & 0xF) + 2);  // 2^54 .. 2^69: the 2^63 edge
                break;
        default: v = static_cast<double>(static_cast<int64_t>(bits)) / 1024.0; break;
    }
    // One flag chooses between 16 to 271 bytes, which hold any result, and 0 to 39, where many are
    // too short.
    size_t buf_len = (flags & 4) ? b[8] + 16u : b[8] % 40u;
    if (flags & 8) {
        // A null buffer must be reported as too small, whatever length is given with it.
        int r = talvo_format_duration(v, nullptr, buf_len);
        if (r != -1) return "NULL buffer gave " + std::to_string(r);
    }
    const size_t kCanary = 32;
    // The bytes behind buf_len keep a known pattern, so a write past the given length shows even
    // though it stays inside the vector.
    std::vector<unsigned char> buf(buf_len + kCanary, 0xA5);
    int r = talvo_format_duration(v, reinterpret_cast<char *>(buf.data()), buf_len);
    std::string ctx = "format_duration(" + dbl(v) + ", buf_len " + std::to_string(buf_len) + ")";
    for (size_t i = buf_len; i < buf.size(); i++)
        if (buf[i] != 0xA5) return ctx + " wrote past buf_len at offset " + std::to_string(i);
    // Without room for the terminator nothing can be written, and the tests of the buffer's
    // content below would not apply.
    if (buf_len == 0) {
        if (r != -1) return ctx + " returned " + std::to_string(r) + ", expected -1";
        return "";
    }
    if (memchr(buf.data(), 0, buf_len) == nullptr) return ctx + " left the buffer unterminated";
    std::string text = model_format_text(v);
    std::string got(reinterpret_cast<char *>(buf.data()));
    // The text needs one more byte for its terminator, so it fits only if it is strictly shorter
    // than the buffer.
    if (text.size() < buf_len) {
        if (r != static_cast<int>(text.size()) || got != text)
            return ctx + " gave " + std::to_string(r) + " \"" + printable(got) + "\", expected " +
                   std::to_string(text.size()) + " \"" + text + "\"";
    } else {
        // A result that does not fit must be cut, terminated and reported as -1: with 7 bytes,
        // "1:00:00" becomes "1:00:0".
        if (r != -1 || got != text.substr(0, buf_len - 1))
            return ctx + " gave " + std::to_string(r) + " \"" + printable(got) + "\", expected -1 \"" +
                   text.substr(0, buf_len - 1) + "\"";
    }
    return "";
}

/* Days from 1970-01-01 to a proleptic Gregorian date (month 1..12), by
 * counting whole years and months: independent of the era formula. */
inline int64_t model_days(int64_t y, int64_t m, int64_t d) {
    auto leap = [](int64_t yy) { return (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0; };
    static const int kCum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // days before year y, relative to 1970, via 400-year cycles of 146097 days
    int64_t q = (y >= 1970) ? (y - 1970) / 400 : -((1970 - y + 399) / 400);
    // Whole cycles are counted first, rounded down for years before 1970, so the loop below only
    // runs forward and at most 399 times. For 1969 it starts at 1570 with q = -1.
    int64_t days = q * 146097;
    for (int64_t yy = 1970 + q * 400; yy < y; yy++) days += leap(yy) ? 366 : 365;
    // The leap day is added only after February. For 2024-01-15 the years give 54 * 365 + 13 =
    // 19723 days, and 14 more make 19737. A day past the end of its month simply counts on into
    // the next.
    days += kCum[m - 1] + (m > 2 && leap(y) ? 1 : 0) + d - 1;
    return days;
}

/* The date reader as the contract states it, on the C library's sscanf, with
 * the decisions taken on top of it: named US zones, ISO offsets, RFC 2822
 * times without seconds, fields beyond 32 bits refused. *known is cleared
 * for the one reading the contract leaves open (a colon after the minutes
 * that starts no seconds field). */
inline int64_t model_date(const char *str, bool *known) {
    *known = true;
    if (!str) return 0;
    const char *st = str;
    while (is_ws6(static_cast<unsigned char>(*st))) st++;
    if (*st == '\0') return 0;
    // The fields are read as 64-bit numbers so that an oversized one can be recognised and refused
    // instead of wrapping.
    auto in32 = [](long long v) { return v >= INT32_MIN && v <= INT32_MAX; };
    bool iso_shape = true;
    for (int k = 0; k < 4; k++) iso_shape = iso_shape && st[k] >= '0' && st[k] <= '9';
    // Each step runs only if the earlier bytes matched, so a short text is not read past its
    // terminator.
    iso_shape = iso_shape && st[4] == '-';
    if (iso_shape) {
        long long f[6];
        // Receives the offset behind the seconds, where the fraction and the zone begin. %n is not
        // included in sscanf's count, so a full match is 6.
        int pos = -1;
        int got = sscanf(st, "%lld-%lld-%lldT%lld:%lld:%lld%n", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &pos);
        if (got == 6) {
            for (long long v : f)
                if (!in32(v)) return 0;
            // Only month and day have limits. Hours, minutes and seconds count on, so 25:00 is one
            // o'clock on the following day.
            if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31) return 0;
            const char *z = st + pos;
            int64_t off = 0;
            // A fraction is passed over, not rounded, so that the zone behind it can be found.
            if (*z == '.') { z++; while (*z >= '0' && *z <= '9') z++; }
            if ((*z == '+' || *z == '-') && z[1] >= '0' && z[1] <= '9' && z[2] >= '0' && z[2] <= '9') {
                int64_t hh = (z[1] - '0') * 10 + (z[2] - '0'), mm = 0;
                const char *q = z + 3;
                if (*q == ':') q++;
                if (q[0] >= '0' && q[0] <= '9' && q[1] >= '0' && q[1] <= '9') mm = (q[0] - '0') * 10 + (q[1] - '0');
                // "+05:30" gives 5 * 3600 + 30 * 60 = 19800. Without two digits for the minutes
                // they count as 0, and a zone in another form, such as "Z", leaves the offset at
                // 0.
                off = (*z == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
            }
            // The fields are local time and the offset is east of UTC, hence the subtraction.
            return model_days(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5] - off;
        }
        // An incomplete match falls through to the RFC 2822 reader, but an oversized number among
        // the fields already read still refuses the text.
        for (int k = 0; k < got && k < 6; k++)
            if (!in32(f[k])) return 0;
    }
    const char *r = st;
    const char *comma = strchr(st, ',');
    // The day name is skipped without being checked. The limit fits the longest English one,
    // "Wednesday", whose comma is at offset 9; a later comma is not treated as its end.
    if (comma && comma - st <= 10) {
        r = comma + 1;
        while (is_ws6(static_cast<unsigned char>(*r))) r++;
    }
    long long day = 0, y = 0, hh = 0, mm = 0, ss = 0;
    // The width 15 in the format below leaves room for the terminator, so overlong words cannot
    // overflow these arrays.
    char mon_str[16] = {0}, tz[16] = {0};
    int pos_mm = -1;
    int matched = sscanf(r, "%lld %15s %lld %lld:%lld%n:%lld %15s", &day, mon_str, &y, &hh, &mm, &pos_mm, &ss, tz);
    // %n is not counted; matched counts day, month, year, hours, minutes, seconds, zone
    long long vals[5] = {day, y, hh, mm, ss};
    // Turns the number of conversions into the number of numeric fields read, as the month is
    // text: 3 conversions are day, month and year, so two numbers. At 7 the zone is text as well,
    // which leaves five.
    int nums = matched >= 6 ? 5 : matched == 5 ? 4 : matched >= 3 ? matched - 1 : matched >= 1 ? 1 : 0;
    for (int k = 0; k < nums; k++)
        if (!in32(vals[k])) return 0;
    // Day, month, year, hours and minutes are the least a date must have.
    if (matched < 5) return 0;
    if (matched == 5) {
        // hours and minutes only: the zone is read after the minutes
        ss = 0;
        const char *after = r + pos_mm;
        if (*after == ':') { *known = false; return 0; }
        // Cleared before the second attempt, so that a text without a zone leaves it empty and is
        // read as UTC.
        memset(tz, 0, sizeof tz);
        sscanf(after, " %15s", tz);
    }
    int mon = 0;
    static const char *const kM[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int k = 0; k < 12 && !mon; k++) {
        bool same = true;
        for (int c = 0; c < 3; c++) {
            // Three letters decide, in either case, so "September" and "SEP" both match. A shorter
            // word fails at its terminator.
            if (fold(static_cast<unsigned char>(mon_str[c])) != fold(static_cast<unsigned char>(kM[k][c]))) same = false;
            if (mon_str[c] == '\0') break;
        }
        if (same) mon = k + 1;
    }
    // The RFC 2822 form refuses years before 1970, unlike the ISO form above, which can give
    // negative results.
    if (mon == 0 || day < 1 || day > 31 || y < 1970) return 0;
    int64_t off = 0;
    // A numeric zone is exactly a sign and four characters. "+05:30" has six and goes to the name
    // table, where it matches nothing and counts as UTC.
    if ((tz[0] == '+' || tz[0] == '-') && strlen(tz) == 5) {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(tz) + 1;
        // "+0530" gives (0 * 10 + 5) * 3600 + (3 * 10 + 0) * 60 = 19800.
        off = (((t[0] - 48) * 10 + (t[1] - 48)) * 3600 + ((t[2] - 48) * 10 + (t[3] - 48)) * 60);
        if (tz[0] == '-') off = -off;
    } else {
        struct Z { const char *n; int h; };
        static const Z kZ[] = {{"UT", 0}, {"GMT", 0}, {"EST", -5}, {"EDT", -4}, {"CST", -6},
                               {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
        for (const Z &z : kZ)
            if (eq_fold(tz, z.n)) off = z.h * 3600;
    }
    return model_days(y, mon, day) * 86400 + hh * 3600 + mm * 60 + ss - off;
}

/* A valid date of either form built from the fuzz bytes, with the value
 * that timegm gives for it. */
struct GenDate {
    std::string text;
    // Seconds since 1970 in UTC, or 0 where gen_date_edge expects the text to be refused.
    int64_t want;
};

inline GenDate gen_date(const uint8_t *data, size_t size) {
    uint8_t b[24] = {0};
    memcpy(b, data, size < sizeof b ? size : sizeof b);
    size_t bi = 0;
    // Wraps around after 24 bytes, so the number of bytes drawn is not limited by the input.
    auto next = [&]() -> unsigned { return b[bi++ % sizeof b]; };
    // Drawn in two statements to fix which byte is the high one; in a single expression the order
    // of the two calls would be open.
    auto next16 = [&]() -> unsigned { unsigned hi = next(); return hi << 8 | next(); };
    static const int kDim[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static const char *const kMon[12] = {"January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December"};
    // Mixes short and full day names. The day is chosen without regard to the date, as the reader
    // does not check it.
    static const char *const kDay[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Saturday", "Sunday"};
    struct Zone { const char *name; int hours; };
    static const Zone kZones[] = {{"UT", 0}, {"GMT", 0}, {"EST", -5}, {"EDT", -4}, {"CST", -6},
                                  {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7},
                                  {"Z", 0}, {"A", 0}, {"XYZ", 0}};
    unsigned form = next();
    bool iso = form & 1;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // The ISO form covers the years 0 to 9999. The other starts at 1970, because earlier years are
    // refused there and this generator builds accepted dates only.
    int y = iso ? static_cast<int>(next16() % 10000) : 1970 + static_cast<int>(next16() % 8030);
    int mon = static_cast<int>(next() % 12) + 1;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Keeps the day within its month, so the want value does not depend on how an overlong day is
    // carried over.
    int dim = kDim[mon - 1] + (mon == 2 && leap ? 1 : 0);
    int day = static_cast<int>(next() % static_cast<unsigned>(dim)) + 1;
    int hh = static_cast<int>(next() % 24), mm = static_cast<int>(next() % 60), ss = static_cast<int>(next() % 60);
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    std::string t;
    unsigned lead = next();
    static const char *const kLead[4] = {"", " ", "\t ", "\n"};
    t += kLead[lead & 3];
    int offset = 0;  // seconds east of UTC
    char tmp[96];
    unsigned zsel = next();
    int zh = static_cast<int>(next() % 15), zm = static_cast<int>(next() % 60);
    int sign = (zsel & 0x80) ? -1 : 1;
    if (iso) {
        snprintf(tmp, sizeof tmp, "%04d-%02d-%02dT%02d:%02d:%02d", y, mon, day, hh, mm, ss);
        t += tmp;
        unsigned frac = next();
        if (frac & 1) {
            // The digits do not enter the expected value, as the reader ignores fractions of a
            // second.
            snprintf(tmp, sizeof tmp, ".%u", frac >> 1);
            t += tmp;
        }
        switch (zsel % 5) {
            case 0: break;
            case 1: t += "Z"; break;
            case 2: snprintf(tmp, sizeof tmp, "%c%02d:%02d", sign < 0 ? '-' : '+', zh, zm); t += tmp; offset = sign * (zh * 3600 + zm * 60); break;
            case 3: snprintf(tmp, sizeof tmp, "%c%02d%02d", sign < 0 ? '-' : '+', zh, zm); t += tmp; offset = sign * (zh * 3600 + zm * 60); break;
            default: snprintf(tmp, sizeof tmp, "%c%02d", sign < 0 ? '-' : '+', zh); t += tmp; offset = sign * zh * 3600; break;
        }
    } else {
        unsigned opts = next();
        // The fields of the RFC 2822 form may be separated by one or two spaces, which must make
        // no difference.
        const char *sep = (opts & 0x40) ? "  " : " ";
        if (opts & 1) { t += kDay[(opts >> 1) % 7]; t += (opts & 0x10) ? ", " : ","; }
        snprintf(tmp, sizeof tmp, (opts & 0x20) ? "%02d" : "%d", day);
        t += tmp;
        t += sep;
        std::string mname = (opts & 8) ? kMon[mon - 1] : std::string(kMon[mon - 1], 3);
        unsigned cs = next();
        for (size_t i = 0; i < mname.size(); i++)
            if (cs >> (i % 8) & 1) mname[i] = static_cast<char>(mname[i] ^ 0x20);
        t += mname;
        t += sep;
        bool with_secs = (opts & 0x80) == 0 || (zsel & 0x40);
        // Without a seconds field tm_sec has to be reset below, or the expected value would
        // contain seconds the text does not show.
        if (with_secs) snprintf(tmp, sizeof tmp, "%d%s%02d:%02d:%02d", y, sep, hh, mm, ss);
        else { snprintf(tmp, sizeof tmp, "%d%s%02d:%02d", y, sep, hh, mm); tm.tm_sec = 0; }
        t += tmp;
        switch (zsel % 4) {
            case 0: break;  // no zone: UTC
            case 1:
                snprintf(tmp, sizeof tmp, " %c%02d%02d", sign < 0 ? '-' : '+', zh, zm);
                t += tmp;
                offset = sign * (zh * 3600 + zm * 60);
                break;
            case 2:  // a colon in the zone makes it six characters: read as UTC
                snprintf(tmp, sizeof tmp, " %c%02d:%02d", sign < 0 ? '-' : '+', zh, zm);
                t += tmp;
                break;
            default: {
                const Zone &z = kZones[(zsel >> 2) % (sizeof kZones / sizeof kZones[0])];
                std::string zn = z.name;
                for (size_t i = 0; i < zn.size(); i++)
                    if (cs >> ((i + 3) % 8) & 1) zn[i] = static_cast<char>(tolower(static_cast<unsigned char>(zn[i])));
                t += " " + zn;
                offset = z.hours * 3600;
                break;
            }
        }
    }
    GenDate g;
    g.text = t;
    // timegm reads the fields as UTC. Subtracting the zone's offset, counted east, gives the true
    // instant: 10:30 at +0200 is 08:30 UTC.
    g.want = static_cast<int64_t>(timegm(&tm)) - offset;
    return g;
}

/* A date text at the edges of the rules, built from the fuzz bytes: fields
 * without padding or with a sign, whitespace where the readers skip it,
 * hours, minutes and seconds beyond their usual range (never tested, so
 * they count on), months and days just outside their range, years before
 * 1970 in the RFC 2822 form and fields that overflow a 32-bit int (refused).
 * The expected value is timegm of the fields, or 0 when a rule refuses. */
inline GenDate gen_date_edge(const uint8_t *data, size_t size) {
    uint8_t b[24] = {0};
    // read the bytes from the end, so that this generator varies
    // independently of gen_date for the same input
    for (size_t k = 0; k < sizeof b && k < size; k++) b[k] = data[size - 1 - k];
    size_t bi = 0;
    auto next = [&]() -> unsigned { return b[bi++ % sizeof b]; };
    static const char *const kMon[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "December"};
    unsigned form = next();
    bool iso = form & 1;
    // Collects whether each rule accepts the date. Any refusal makes the expected result 0,
    // whatever the other fields say.
    bool ok = true;
    // The other form draws 1960 to 2100, so that some years fall before 1970 and must be refused.
    int y = iso ? static_cast<int>((next() << 8 | next()) % 10000) : 1960 + static_cast<int>(next() % 141);
    if (!iso && y < 1970) ok = false;
    int mon = static_cast<int>(next() % 14);  // 0 and 13 are refused
    if (mon < 1 || mon > 12) ok = false;
    int day = static_cast<int>(next() % 33);  // 0 and 32 are refused
    if (day < 1 || day > 31) ok = false;
    // Ranges up to 99 on purpose; both timegm and the reader carry the excess over, so 90 seconds
    // count as a minute and a half.
    int hh = static_cast<int>(next() % 100), mm = static_cast<int>(next() % 100), ss = static_cast<int>(next() % 100);
    unsigned style = next(), style2 = next();
    // Values 1 to 5 name the field to overflow and the rest leave the text intact, so about a
    // quarter of the cases are of this kind.
    int overflow = static_cast<int>(style2 % 20);  // 1..5: that field overflows
    if (overflow >= 1 && overflow <= 5) ok = false;
    auto field = [&](int which, int v, bool pad) {
        // Eleven nines exceed the 32-bit range but fit the 64-bit one, so the reader must notice
        // the size by itself.
        if (overflow == which) return std::string("99999999999");
        char tmp[16];
        snprintf(tmp, sizeof tmp, pad ? "%02d" : "%d", v);
        std::string f = tmp;
        // Only the hours get a plus sign. It is part of the number and leaves the expected value
        // as it is.
        if (style2 & 0x80 && which == 3) f = "+" + f;  // a sign is part of a number
        return f;
    };
    bool pad = style & 1;
    const char *after_colon = (style & 2) ? " " : "";  // a number skips leading whitespace
    std::string t;
    int offset = 0;
    bool secs = true;
    bool month_named = true;
    char tmp[64];
    if (iso) {
        snprintf(tmp, sizeof tmp, "%04d-", y);
        t = tmp;
        // In this form field 1 is the month. In the RFC 2822 form below the same number stands for
        // the year, since the month is a word there.
        t += field(1, mon, pad) + "-" + field(2, day, pad) + "T" + after_colon + field(3, hh, pad) + ":" + after_colon +
             field(4, mm, pad) + ":" + after_colon + field(5, ss, pad);
        unsigned z = next();
        int zh = static_cast<int>(next() % 24), zm = static_cast<int>(next() % 60);
        char sg = (z & 0x10) ? '-' : '+';
        int sign = sg == '-' ? -1 : 1;
        // A fraction before the zone, to show that the zone is still found behind it.
        if (z & 0x20) t += ".25";
        switch (z % 4) {
            case 0: break;
            case 1: t += "Z"; break;
            case 2: snprintf(tmp, sizeof tmp, "%c%02d:%02d", sg, zh, zm); t += tmp; offset = sign * (zh * 3600 + zm * 60); break;
            default: snprintf(tmp, sizeof tmp, "%c%02d%02d", sg, zh, zm); t += tmp; offset = sign * (zh * 3600 + zm * 60); break;
        }
    } else {
        static const char *const kSep[4] = {" ", "\t", "  ", ""};
        if (style & 4) t += (style & 8) ? "Thu, " : "Wednesday,";
        t += field(2, day, pad);
        t += kSep[(style >> 4) & 3];  // blanks of the format match any whitespace, or none
        unsigned mw = next();
        // An out-of-range month has no name to index, so it also takes the branch that writes a
        // wrong word.
        if (mon >= 1 && mon <= 12 && !(mw & 0x40)) {
            std::string m = kMon[mon - 1];
            if (mw & 1) for (char &c : m) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            t += m;
        } else {
            // "Ja" is too short for a match on three letters and "Foo" matches no month. The text
            // is refused even if the number drawn was valid.
            t += (mw & 2) ? "Ja" : "Foo";  // names no month
            ok = false;
            month_named = false;
        }
        t += " ";
        snprintf(tmp, sizeof tmp, "%d", y);
        // The overflowing year is put in by hand, because field would write the year under another
        // number.
        t += (overflow == 1 ? std::string("99999999999") : std::string(tmp)) + " ";
        secs = !(style & 0x40);
        t += field(3, hh, pad) + ":" + after_colon + field(4, mm, pad);
        if (secs) t += std::string(":") + after_colon + field(5, ss, pad);
        unsigned z = next();
        int zh = static_cast<int>(next() % 24), zm = static_cast<int>(next() % 60);
        char sg = (z & 0x10) ? '-' : '+';
        switch (z % 4) {
            case 0: break;
            case 1: snprintf(tmp, sizeof tmp, " %c%02d%02d", sg, zh, zm); t += tmp; offset = (sg == '-' ? -1 : 1) * (zh * 3600 + zm * 60); break;
            // Names in both cases: "pdt" is seven hours behind UTC and "EST" five, hence the
            // negative offsets.
            case 2: t += (z & 0x20) ? " pdt" : " EST"; offset = (z & 0x20) ? -7 * 3600 : -5 * 3600; break;
            default: t += (z & 0x20) ? " +05:30" : " CEST"; break;  // read as UTC
        }
    }
    if (!secs) {
        // The seconds were drawn but not written, so they must not enter the expected value.
        ss = 0;
        if (overflow == 5) {
            // no seconds field, so nothing overflows: only the other rules refuse
            ok = (iso || y >= 1970) && mon >= 1 && mon <= 12 && day >= 1 && day <= 31 && month_named;
        }
    }
    GenDate g;
    g.text = t;
    // Returns before timegm, whose arguments would describe a date the text does not contain when
    // a field was replaced.
    if (!ok) { g.want = 0; return g; }
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    // timegm normalises the fields, so a day past the end of a month moves on: 30 February 2023 is
    // 2 March, as the reader is expected to count it.
    g.want = static_cast<int64_t>(timegm(&tm)) - offset;
    return g;
}

// Uses one input three times: as raw text against the model, then as the seed of a regular date
// and of an edge case against timegm.
inline std::string check_parse_rfc2822_date(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    {
        Placed p(s, strnlen(s, size), true);
        if (!p.ok()) return "";
        int64_t got = talvo_parse_rfc2822_date(p.c_str());  // any text: no crash, over-read or write
        bool known;
        int64_t want = model_date(p.c_str(), &known);
        // When the model leaves the reading open, the call itself is still exercised; only the
        // comparison is dropped.
        if (known && got != want)
            return "date " + printable(p.c_str()) + " gave " + std::to_string(got) + ", expected " + std::to_string(want);
    }
    for (int k = 0; k < 2; k++) {
        GenDate g = k == 0 ? gen_date(data, size) : gen_date_edge(data, size);
        Placed p(g.text.data(), g.text.size(), true);
        if (!p.ok()) return "";
        int64_t got = talvo_parse_rfc2822_date(p.c_str());
        if (got != g.want)
            return std::string(k ? "edge " : "") + "date \"" + printable(g.text) + "\" gave " + std::to_string(got) +
                   ", expected " + std::to_string(g.want) + (g.want ? " (timegm)" : " (refused)");
    }
    return "";
}

inline std::string check_clean_title(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    // Kept for the length test below: cleaning only removes bytes or replaces one by one, so the
    // result cannot be longer than this.
    size_t n = strnlen(s, size);
    Placed p(s, n, true);
    if (!p.ok()) return "";
    char *out = talvo_clean_title(p.c_str());
    if (!out) return "talvo_clean_title returned NULL";
    std::string got(out);
    talvo_free(out);
    // The general rules are tested before the model's exact answer, so a message names the broken
    // rule when there is one.
    std::string err = check_title_text(got.c_str(), "cleaned title");
    if (err.empty() && got.size() > n)
        err = "cleaned title is longer than its input";
    std::string want = model_clean_title(p.c_str());
    if (err.empty() && got != want)
        err = "cleaned title \"" + printable(got) + "\", expected \"" + printable(want) + "\"";
    return err.empty() ? err : "title " + printable(p.c_str()) + ": " + err;
}

inline std::string check_validate_feed_url(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    Placed p(s, strnlen(s, size), true);
    if (!p.ok()) return "";
    int got = talvo_validate_feed_url(p.c_str());
    int want = model_validate(p.c_str());
    // The exact value counts: a refusal has to be -1, not just some non-zero number.
    if (got != want)
        return "validate " + printable(p.c_str()) + " gave " + std::to_string(got) + ", expected " + std::to_string(want);
    return "";
}

inline std::string check_build_user_feed_url(const uint8_t *data, size_t size) {
    uint8_t flags = size > 0 ? data[0] : 0;
    std::string part[3];
    size_t at = size > 0 ? 1 : 0;
    for (int k = 0; k < 3; k++) {
        // Each part ends at the next NUL or at the end of the input. The bytes "a", NUL, "b" after
        // the flags give base "a", user "b" and an empty slug.
        const void *z = at < size ? memchr(data + at, 0, size - at) : nullptr;
        size_t end = z ? static_cast<size_t>(static_cast<const uint8_t *>(z) - data) : size;
        if (at < size) part[k].assign(reinterpret_cast<const char *>(data + at), end - at);
        // Steps over the NUL but not past the end; once at equals size, the remaining parts stay
        // empty.
        at = end < size ? end + 1 : size;
    }
    Placed pb(part[0].data(), part[0].size(), true), pu(part[1].data(), part[1].size(), true),
        ps(part[2].data(), part[2].size(), true);
    if (!pb.ok() || !pu.ok() || !ps.ok()) return "";
    // The flags replace a part by null regardless of its bytes, so null can be combined with valid
    // and invalid neighbours.
    const char *base = (flags & 1) ? nullptr : pb.c_str();
    const char *user = (flags & 2) ? nullptr : pu.c_str();
    const char *slug = (flags & 4) ? nullptr : ps.c_str();
    std::string want_err, want;
    // The order is part of the expectation: with several bad arguments the error must name the
    // first of base, user and slug.
    if (model_validate(base) != 0) want_err = "invalid base_url";
    else if (!model_safe_segment(user)) want_err = "invalid user_id";
    else if (!model_safe_segment(slug)) want_err = "invalid slug";
    else {
        size_t blen = strlen(base);
        while (blen > 0 && base[blen - 1] == '/') blen--;
        // The slashes at the end of the base were dropped, so exactly one separates it from the
        // user, however many it had.
        want = std::string(base, blen) + "/" + user + "/" + slug + "/feed.xml";
    }
    char *out = talvo_build_user_feed_url(base, user, slug);
    std::string ctx = "build(" + printable(base) + ", " + printable(user) + ", " + printable(slug) + ")";
    std::string err;
    if (!want_err.empty()) {
        if (out) err = "returned \"" + printable(out, strlen(out)) + "\", expected NULL";
        else if (want_err != talvo_last_error())
            err = "last error \"" + std::string(talvo_last_error()) + "\", expected \"" + want_err + "\"";
    } else if (!out) {
        err = "returned NULL (" + std::string(talvo_last_error()) + "), expected \"" + printable(want) + "\"";
    } else {
        if (want != out) err = "returned \"" + printable(out, strlen(out)) + "\", expected \"" + printable(want) + "\"";
        else if (talvo_last_error()[0] != '\0') err = "last error not cleared";
        else if (talvo_validate_feed_url(out) != 0) err = "result refused by talvo_validate_feed_url";
    }
    // Comes after the last use of out and of the last error; out may be null here.
    talvo_free(out);
    return err.empty() ? err : ctx + ": " + err;
}

/* Name-to-check table, used by the regression replay. */
typedef std::string (*CheckFn)(const uint8_t *, size_t);
// Pairs the name of a target with its check. The functions share one signature, so a caller can
// run any of them on the same bytes.
struct Target { const char *name; CheckFn fn; };
inline const Target *targets(size_t *count) {
    static const Target kTargets[] = {
        {"parse_feed_json", check_parse_feed_json},
        {"discover_slugs_json", check_discover_slugs_json},
        {"parse_duration", check_parse_duration},
        {"format_duration", check_format_duration},
        {"parse_rfc2822_date", check_parse_rfc2822_date},
        {"clean_title", check_clean_title},
        {"validate_feed_url", check_validate_feed_url},
        {"build_user_feed_url", check_build_user_feed_url},
    };
    *count = sizeof kTargets / sizeof kTargets[0];
    // The table is static, so the pointer stays valid for the whole run, and the number of entries
    // goes out through count.
    return kTargets;
}

}  // namespace talvo_props

#endif /* TALVO_FUZZ_PROPS_H */
