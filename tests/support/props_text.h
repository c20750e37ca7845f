/*
 * props_text.h - the tools every property check uses: inputs placed in
 * read-only memory against an inaccessible page, printable texts for the
 * failure messages, ASCII folding, and the two ways the documents carry
 * bytes that are not UTF-8 (text members repaired, URL members
 * percent-encoded).
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_TEXT_H
#define TALVO_TESTS_SUPPORT_PROPS_TEXT_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guard.h"

namespace talvo_props {

/* A read-only copy of a byte range; `nul` adds a terminator as the last
 * readable byte. Released on scope exit. */
struct Placed {
    GuardedBytes g;
    Placed(const void *p, size_t n, bool nul) : g{nullptr, 0, nullptr, 0} {
        if (nul) {
            std::string tmp(static_cast<const char *>(p), n);
            tmp.push_back('\0');
            g = guard_place(tmp.data(), tmp.size());
        } else {
            g = guard_place(p, n);
        }
    }
    ~Placed() { guard_release(g); }
    Placed(const Placed &) = delete;
    Placed &operator=(const Placed &) = delete;
    const char *c_str() const { return g.data; }
    bool ok() const { return g.map_base != nullptr; }
};

inline std::string printable(const char *s, size_t n) {
    std::string out;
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
    return s ? "\"" + printable(s, strlen(s)) + "\"" : std::string("(null)");
}

inline std::string dbl(double v) {
    char tmp[64];
    snprintf(tmp, sizeof tmp, "%.17g (%a)", v, v);
    return tmp;
}

/* Campaigns may tolerate defects that are already reported and awaiting a
 * fix, so that they do not stop at the first rediscovery:
 * TALVO_PROPS_TOLERATE=name[,name...]. Regression replays never set it. */
inline bool tolerated(const char *name) {
    const char *e = getenv("TALVO_PROPS_TOLERATE");
    if (!e) return false;
    size_t n = strlen(name);
    for (const char *p = e; (p = strstr(p, name)) != nullptr; p += n)
        if ((p == e || p[-1] == ',') && (p[n] == '\0' || p[n] == ',')) return true;
    return false;
}

/* The choices of a generator, drawn from the fuzz bytes: the first `width`
 * bytes (or, with from_end, the last ones backwards, so that two generators
 * fed the same input vary independently), over again when used up, zeros
 * past the end of the input. */
struct Draw {
    uint8_t b[32] = {0};
    size_t width, at = 0;
    Draw(const uint8_t *data, size_t size, size_t w, bool from_end = false)
        : width(w < 32 ? w : 32) {
        for (size_t k = 0; k < width && k < size; k++)
            b[k] = from_end ? data[size - 1 - k] : data[k];
    }
    unsigned next() { return b[at++ % width]; }
    unsigned next16() {
        unsigned hi = next();
        return hi << 8 | next();
    }
};

inline bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

inline bool is_ws6(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
inline bool eq_fold(const char *a, const char *b) {
    for (;; a++, b++) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (*a == '\0') return true;
    }
}
inline bool prefix_fold(const char *s, const char *pfx) {
    for (; *pfx; s++, pfx++)
        if (fold(static_cast<unsigned char>(*s)) != fold(static_cast<unsigned char>(*pfx)))
            return false;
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
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else return 0;
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; k++) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return len;
}
inline bool valid_utf8(const char *p, size_t n) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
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
    size_t n = strlen(p);
    std::string out;
    for (size_t i = 0; i < n;) {
        size_t l = utf8_seq(s, n, i);
        if (l == 0) {
            char tmp[4];
            snprintf(tmp, sizeof tmp, "%%%02X", s[i]);
            out += tmp;
            i++;
        } else {
            out.append(p + i, l);
            i += l;
        }
    }
    return out;
}

inline bool contains_fold(const char *s, size_t n, const char *word) {
    size_t w = strlen(word);
    for (size_t i = 0; i + w <= n; i++) {
        size_t k = 0;
        while (k < w &&
               fold(static_cast<unsigned char>(s[i + k])) == static_cast<unsigned char>(word[k]))
            k++;
        if (k == w) return true;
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
        if (l) {
            out.append(in, i, l);
            i += l;
            continue;
        }
        // length of the maximal subpart: a lead byte and the continuation
        // bytes that could still have completed it
        unsigned char c = s[i];
        size_t need = (c >= 0xC2 && c <= 0xDF)   ? 1
                      : (c >= 0xE0 && c <= 0xEF) ? 2
                      : (c >= 0xF0 && c <= 0xF4) ? 3
                                                 : 0;
        size_t bad = 1;
        for (size_t k = 1; k <= need && i + k < n; k++) {
            unsigned char lo = 0x80, hi = 0xBF, d = s[i + k];
            if (k == 1) {
                if (c == 0xE0) lo = 0xA0;
                if (c == 0xED) hi = 0x9F;
                if (c == 0xF0) lo = 0x90;
                if (c == 0xF4) hi = 0x8F;
            }
            if (d < lo || d > hi) break;
            bad = k + 1;
        }
        out += "\xEF\xBF\xBD";
        i += bad;
    }
    return out;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_TEXT_H */
