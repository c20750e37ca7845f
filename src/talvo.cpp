/*
 * talvo.cpp - the whole of libhalvren-cadencia-feed-rss-parser.so
 *
 * One translation unit, read top to bottom: every section uses only what
 * stands above it.
 *
 *   MARK: - Frame and helpers        last error, text buffer, ASCII helpers,
 *                                    keyed hash, ordered string set
 *   MARK: - Decoding and attributes  character references, attribute lookup,
 *                                    UTF-8 checks and repairs
 *   MARK: - Titles                   title cleaning, titles from media URLs
 *   MARK: - Durations                parsing and formatting
 *   MARK: - Dates                    RFC 2822 and ISO-8601 publication times
 *   MARK: - Feed road                scanner, capture, document
 *   MARK: - Locations                feed URLs, user feed URLs, slugs
 *   MARK: - Self-test
 *
 * Rules kept everywhere: no exceptions, no RTTI, no C++ runtime calls (the
 * shared object links against the C library and yyjson only), every
 * allocation tested, no global mutable state except the per-thread last
 * error, no read at or past a given length, and numbers read and written the
 * same in every locale (durations through the C locale's strtod, see
 * Durations; everything else with the library's own ASCII readers, integer
 * snprintf conversions and yyjson's own real writer).
 */

#include "talvo.h"

#include <float.h>
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <yyjson.h>

/* The duplicate sets draw their hash keys from arc4random_buf where the C
 * library has it: bionic at every API level, glibc from 2.36, the BSDs and
 * Apple's systems; there it cannot fail. Elsewhere on Linux (musl, older
 * glibc) getrandom is used; should it fail, a set goes without a key and
 * searches its list one by one. Any other system is refused at compile time
 * rather than given a guessable key. TALVO_KEY_GETRANDOM picks getrandom on
 * any Linux (a test does, to run that road). */
#if defined(TALVO_KEY_GETRANDOM)
/* chosen by the build */
#elif defined(__BIONIC__) || defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || \
    defined(__OpenBSD__) || defined(__DragonFly__) ||                                          \
    (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36)))
#define TALVO_KEY_ARC4RANDOM 1
#elif defined(__linux__)
#define TALVO_KEY_GETRANDOM 1
#else
#error "no random source for the duplicate sets' hash key on this system"
#endif
#if defined(TALVO_KEY_GETRANDOM)
#include <errno.h>
#include <sys/random.h>
#include <sys/types.h>
#endif

/* Sixteen-byte searches use SSE2 or NEON where the target has them;
 * TALVO_NO_SIMD builds the portable loops only (tests use it to exercise
 * them on any machine). */
#if !defined(TALVO_NO_SIMD) && defined(__SSE2__)
#define TALVO_SSE2 1
#include <emmintrin.h>
#elif !defined(TALVO_NO_SIMD) && defined(__ARM_NEON) && defined(__aarch64__)
#define TALVO_NEON 1
#include <arm_neon.h>
#endif

/* ========================================================================== */
/* MARK: - Frame and helpers                                                  */
/* ========================================================================== */

namespace {

/* The only mutable state that outlives a call: one zero-filled 256-byte text
 * per thread. Constant-initialised, so no TLS constructor or destructor is
 * involved and the C++ runtime is not needed. */
thread_local char g_last_err[256];

/* Stores msg (at most 255 bytes) as this thread's last error; "" clears it. */
void set_err(const char *msg) {
    size_t n = 0;
    if (msg) {
        while (n < sizeof g_last_err - 1 && msg[n] != '\0') n++;
        memcpy(g_last_err, msg, n);
    }
    g_last_err[n] = '\0';
}

/* ASCII whitespace: space, tab, LF, VT, FF, CR. */
inline bool is_ws(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/* Folds A-Z only; bytes 0x80 and above never fold, the locale is never read. */
inline unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 0x20) : c;
}

/* Index of the first byte in s[from..n) equal to a, b or c, or n when there is
 * none. Sixteen bytes at a time where the target has SSE2 or NEON; never reads
 * at or past n. */
size_t find_any3(const char *s, size_t from, size_t n, char a, char b, char c) {
    size_t i = from;
#if defined(TALVO_SSE2)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i *)(const void *)(s + i));
        __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                 _mm_cmpeq_epi8(x, vc));
        unsigned bits = (unsigned)_mm_movemask_epi8(m);
        if (bits) return i + (size_t)__builtin_ctz(bits);
    }
#elif defined(TALVO_NEON)
    const uint8x16_t va = vdupq_n_u8((uint8_t)a), vb = vdupq_n_u8((uint8_t)b),
                     vc = vdupq_n_u8((uint8_t)c);
    for (; i + 16 <= n; i += 16) {
        uint8x16_t x = vld1q_u8((const uint8_t *)s + i);
        uint8x16_t m = vorrq_u8(vorrq_u8(vceqq_u8(x, va), vceqq_u8(x, vb)), vceqq_u8(x, vc));
        if (vmaxvq_u8(m)) break; /* the scalar loop below finds the byte */
    }
#endif
    for (; i < n; i++)
        if (s[i] == a || s[i] == b || s[i] == c) return i;
    return n;
}

/* Index of the first ASCII whitespace byte in s[from..end), or end. The bytes
 * up to `readable` (at least end) may be loaded, so short spans are searched
 * sixteen bytes at a time too where SSE2 is available; nothing at or past
 * `readable` is ever read. */
size_t find_ws(const char *s, size_t from, size_t end, size_t readable) {
    size_t i = from;
#if defined(TALVO_SSE2)
    const __m128i lim = _mm_set1_epi8(0x20);
    while (i < end && i + 16 <= readable) {
        __m128i x = _mm_loadu_si128((const __m128i *)(const void *)(s + i));
        /* min(x, 0x20) == x marks the bytes 0x00 to 0x20 */
        unsigned bits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, lim), x));
        while (bits) {
            size_t k = i + (size_t)__builtin_ctz(bits);
            if (k >= end) return end;
            if (is_ws((unsigned char)s[k])) return k;
            bits &= bits - 1;
        }
        i += 16;
    }
    if (i >= end) return end;
#else
    (void)readable;
#endif
    for (; i < end; i++)
        if (is_ws((unsigned char)s[i])) return i;
    return end;
}

/* --- text buffer ---------------------------------------------------------- */

/* A growable byte buffer: storage starts at 128 bytes and doubles; every
 * successful append leaves the content NUL-terminated; a failed growth leaves
 * data, len and cap exactly as they were. All zero is the empty buffer. */
struct sbuf_t {
    char *data;
    size_t len;
    size_t cap;
};

/* Makes room for `extra` more bytes plus the terminator. 1 on success, 0 when
 * the storage could not grow (the buffer is then unchanged). */
int sb_reserve(sbuf_t *b, size_t extra) {
    if (extra > SIZE_MAX - 1 - b->len) return 0;
    size_t need = b->len + extra + 1;
    if (need <= b->cap) return 1;
    size_t cap = b->cap ? b->cap : 128;
    if (b->cap) {
        if (cap > SIZE_MAX / 2) return 0;
        cap *= 2;
    }
    while (cap < need) {
        if (cap > SIZE_MAX / 2) return 0;
        cap *= 2;
    }
    char *p = (char *)realloc(b->data, cap);
    if (!p) return 0;
    b->data = p;
    b->cap = cap;
    return 1;
}

/* Appends n bytes (any bytes, NUL included). 1 on success, 0 when growth failed
 * and nothing was appended. */
int sb_append_n(sbuf_t *b, const char *s, size_t n) {
    if (!sb_reserve(b, n)) return 0;
    if (n) memcpy(b->data + b->len, s, n);
    b->len += n;
    b->data[b->len] = '\0';
    return 1;
}

inline int sb_append_ch(sbuf_t *b, char c) { return sb_append_n(b, &c, 1); }

/* Writes cp with the UTF-8 bit layout into out (1 to 4 bytes, returned). The
 * code point is not judged: surrogates encode like their neighbours. */
inline size_t utf8_encode(uint32_t cp, char out[4]) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

/* Appends cp as UTF-8; a failed append drops the character. */
void sb_append_utf8(sbuf_t *b, uint32_t cp) {
    char tmp[4];
    size_t n = utf8_encode(cp, tmp);
    (void)sb_append_n(b, tmp, n);
}

void sb_free(sbuf_t *b) { free(b->data); }

/* Empties a buffer for reuse; its storage stays. */
inline void sb_clear(sbuf_t *b) {
    b->len = 0;
    if (b->data) b->data[0] = '\0';
}

/* A new NUL-terminated copy of exactly n bytes (NUL bytes included); n = 0
 * makes a new empty string. NULL when the allocation fails. */
char *str_dup_n(const char *s, size_t n) {
    if (n == SIZE_MAX) return nullptr;
    char *p = (char *)malloc(n + 1);
    if (!p) return nullptr;
    if (n) memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

/* 0 when the first n bytes match under ASCII folding; stops at the first NUL
 * that both strings share, never reads past n bytes or past either NUL. */
int ascii_strncasecmp(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = fold((unsigned char)a[i]);
        unsigned char cb = fold((unsigned char)b[i]);
        if (ca != cb) return (int)ca - (int)cb;
        if (ca == '\0') return 0;
    }
    return 0;
}

/* Difference of the first differing pair of folded bytes, 0 when equal. */
int ascii_strcasecmp(const char *a, const char *b) {
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    while (*x && *y) {
        unsigned char cx = fold(*x), cy = fold(*y);
        if (cx != cy) return (int)cx - (int)cy;
        x++;
        y++;
    }
    return (int)fold(*x) - (int)fold(*y);
}

/* Name comparison for views into the input: equal length and equal bytes
 * apart from the case of A-Z. */
/* (lit starts with a lower-case or non-letter byte: the first-byte test is a
 * cheap early exit for the common mismatch.) */
inline bool name_is(const char *name, size_t nlen, const char *lit, size_t litlen) {
    return nlen == litlen && fold((unsigned char)name[0]) == (unsigned char)lit[0] &&
           ascii_strncasecmp(name, lit, litlen) == 0;
}

/* --- keyed hash ------------------------------------------------------------ */

inline uint64_t rotl64(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

/* Eight bytes as a little-endian number, on any host. */
inline uint64_t load_le64(const char *p) {
    uint64_t w;
    memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

inline void sip_rounds(uint64_t v[4], int rounds) {
    for (int r = 0; r < rounds; r++) {
        v[0] += v[1];
        v[1] = rotl64(v[1], 13);
        v[1] ^= v[0];
        v[0] = rotl64(v[0], 32);
        v[2] += v[3];
        v[3] = rotl64(v[3], 16);
        v[3] ^= v[2];
        v[0] += v[3];
        v[3] = rotl64(v[3], 21);
        v[3] ^= v[0];
        v[2] += v[1];
        v[1] = rotl64(v[1], 17);
        v[1] ^= v[2];
        v[2] = rotl64(v[2], 32);
    }
}

/* SipHash with `c` compression and `d` finalisation rounds of the n bytes at
 * p under the 128-bit key (k0, k1). The duplicate sets use SipHash-1-3: a
 * keyed function whose collisions cannot be found without the key. */
uint64_t sip_hash(uint64_t k0, uint64_t k1, const char *p, size_t n, int c, int d) {
    uint64_t v[4] = {0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1,
                     0x6c7967656e657261ULL ^ k0, 0x7465646279746573ULL ^ k1};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m = load_le64(p + i);
        v[3] ^= m;
        sip_rounds(v, c);
        v[0] ^= m;
    }
    uint64_t last = (uint64_t)n << 56;
    for (size_t k = 0; i + k < n; k++) last |= (uint64_t)(unsigned char)p[i + k] << (8 * k);
    v[3] ^= last;
    sip_rounds(v, c);
    v[0] ^= last;
    v[2] ^= 0xff;
    sip_rounds(v, d);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

/* A fresh 128-bit key from the system's random source (chosen at the top of
 * this file); 1 when one was drawn. */
int draw_key(uint64_t key[2]) {
#if defined(TALVO_KEY_ARC4RANDOM)
    arc4random_buf(key, 2 * sizeof key[0]);
    return 1;
#else
    unsigned char *p = (unsigned char *)key;
    size_t got = 0;
    while (got < 2 * sizeof key[0]) {
        ssize_t r = getrandom(p + got, 2 * sizeof key[0] - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        got += (size_t)r;
    }
    return 1;
#endif
}

/* --- ordered set of byte strings -------------------------------------------- */

/* The kept strings of a duplicate test (stream URLs, slugs), in the order they
 * were added, each kept once: exact bytes, the first one wins. The set holds
 * (pointer, length) views of strings owned by its user; they must stay put
 * while the set is in use.
 *
 * `items` is the list itself. Up to kSetLinear items are searched one by one;
 * from then on a table of indices into `items`, hashed with SipHash-1-3 under
 * a key drawn for this set alone, answers lookups, so nobody who writes the
 * input can choose the collisions. The table is rebuilt from `items` whenever
 * it grows. When it cannot be allocated (or no key can be drawn) the set has
 * no table and lookups scan `items`: slower, never wrong; a later insertion
 * tries again. */
struct set_item_t {
    const char *p;
    size_t n;
    uint64_t h; /* meaningful once the set is keyed */
};

struct oset_t {
    set_item_t *items; /* in insertion order */
    size_t count;
    size_t cap;
    size_t *slots;  /* 1 + index into items, 0 for an empty slot; or NULL */
    size_t nslots;  /* power of two; count <= nslots / 2 while slots is set */
    uint64_t key[2];
    int keyed;      /* 1 with a key, -1 when none could be drawn */
};

enum { kSetLinear = 8 };

enum oset_result { kSetAdded, kSetPresent, kSetNoRoom };

/* Tests that include this file may define TALVO_TEST_SET_HASH(s, p, n) to choose
 * the hashes, equal ones for instance. */
inline uint64_t oset_hash(const oset_t *s, const char *p, size_t n) {
#ifdef TALVO_TEST_SET_HASH
    (void)s;
    return TALVO_TEST_SET_HASH(s, p, n);
#else
    return sip_hash(s->key[0], s->key[1], p, n, 1, 3);
#endif
}

/* Replaces the table by one of nslots slots holding every item; without
 * memory the set is left without a table. */
void oset_index(oset_t *s, size_t nslots) {
    free(s->slots);
    s->slots = nullptr;
    s->nslots = 0;
    size_t *t = nslots <= SIZE_MAX / sizeof *t ? (size_t *)calloc(nslots, sizeof *t) : nullptr;
    if (!t) return;
    size_t mask = nslots - 1;
    for (size_t k = 0; k < s->count; k++) {
        size_t j = (size_t)s->items[k].h & mask;
        while (t[j]) j = (j + 1) & mask;
        t[j] = k + 1;
    }
    s->slots = t;
    s->nslots = nslots;
}

inline bool oset_same(const set_item_t *it, const char *p, size_t n, uint64_t h, int keyed) {
    return (keyed <= 0 || it->h == h) && it->n == n && memcmp(it->p, p, n) == 0;
}

/* Adds the n bytes at p unless the set holds them already. kSetNoRoom when
 * the list cannot grow: the string is then not kept, and the caller drops
 * what it stands for, so that a later equal string is not let through. */
oset_result oset_insert(oset_t *s, const char *p, size_t n) {
    if (s->keyed == 0 && s->count >= kSetLinear) {
        if (!draw_key(s->key)) {
            s->keyed = -1;
        } else {
            s->keyed = 1;
            for (size_t k = 0; k < s->count; k++)
                s->items[k].h = oset_hash(s, s->items[k].p, s->items[k].n);
        }
    }
    uint64_t h = s->keyed > 0 ? oset_hash(s, p, n) : 0;
    if (s->keyed > 0 && !s->slots) {
        size_t want = 16;
        while (want / 2 <= s->count && want <= SIZE_MAX / 4) want *= 2;
        oset_index(s, want);
    }
    if (s->slots) {
        size_t mask = s->nslots - 1;
        for (size_t j = (size_t)h & mask; s->slots[j]; j = (j + 1) & mask)
            if (oset_same(&s->items[s->slots[j] - 1], p, n, h, 1)) return kSetPresent;
    } else {
        for (size_t k = 0; k < s->count; k++)
            if (oset_same(&s->items[k], p, n, h, s->keyed)) return kSetPresent;
    }
    if (s->count == s->cap) {
        size_t ncap = s->cap ? s->cap * 2 : 8;
        set_item_t *ni = nullptr;
        if (s->cap <= SIZE_MAX / 2 / sizeof *ni)
            ni = (set_item_t *)realloc(s->items, ncap * sizeof *ni);
        if (!ni) return kSetNoRoom;
        s->items = ni;
        s->cap = ncap;
    }
    s->items[s->count++] = set_item_t{p, n, h};
    if (s->slots) {
        if (s->count > s->nslots / 2) {
            oset_index(s, s->nslots * 2);
        } else {
            size_t mask = s->nslots - 1, j = (size_t)h & mask;
            while (s->slots[j]) j = (j + 1) & mask;
            s->slots[j] = s->count;
        }
    }
    return kSetAdded;
}

/* Ends the lookups: releases the table and hands the list over to the caller,
 * who releases it with free. The set is left empty. */
set_item_t *oset_take_list(oset_t *s, size_t *count) {
    set_item_t *list = s->items;
    *count = s->count;
    free(s->slots);
    *s = oset_t{};
    return list;
}

/* Releases the set's own storage; the strings stay with their owner. */
void oset_free(oset_t *s) {
    free(s->items);
    free(s->slots);
}

}  // namespace

extern "C" {

const char *talvo_version(void) { return "1.0.0"; }

int talvo_abi_version(void) { return 1; }

const char *talvo_last_error(void) { return g_last_err; }

void talvo_free(void *ptr) { free(ptr); }

}  // extern "C"

/* ========================================================================== */
/* MARK: - Decoding and attributes                                            */
/* ========================================================================== */

namespace {

/* Windows-1252 bytes 0x80-0x9F as code points (the WHATWG table, which is how
 * browsers read both windows-1252 and ISO-8859-1); 0xA0-0xFF map to
 * themselves. */
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

/* Appends raw bytes, read as windows-1252 when cp1252 is set. */
void append_raw(sbuf_t *b, const char *s, size_t n, int cp1252) {
    if (!cp1252) {
        (void)sb_append_n(b, s, n);
        return;
    }
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && (unsigned char)s[j] < 0x80) j++;
        if (j > i) (void)sb_append_n(b, s + i, j - i);
        if (j >= n) break;
        unsigned char c = (unsigned char)s[j];
        sb_append_utf8(b, c < 0xA0 ? kCp1252High[c - 0x80] : c);
        i = j + 1;
    }
}

/* Resolves the reference whose name is the nlen bytes at name (between '&' and
 * ';'). Returns the code point, or 0 when the '&' stays literal. */
uint32_t reference_value(const char *name, size_t nlen) {
    switch (nlen) {
    case 2:
        if (name[0] == 'l' && name[1] == 't') return '<';
        if (name[0] == 'g' && name[1] == 't') return '>';
        break;
    case 3:
        if (memcmp(name, "amp", 3) == 0) return '&';
        break;
    case 4:
        if (memcmp(name, "quot", 4) == 0) return '"';
        if (memcmp(name, "apos", 4) == 0) return '\'';
        break;
    default:
        break;
    }
    if (nlen < 2 || name[0] != '#') return 0;
    /* At most 11 digits fit the 12-byte name, so 64 bits never overflow;
     * anything at or above 2^32 is beyond U+10FFFF and stays literal. */
    uint64_t v = 0;
    if (name[1] == 'x' || name[1] == 'X') {
        if (nlen < 3) return 0;
        for (size_t k = 2; k < nlen; k++) {
            unsigned char c = (unsigned char)name[k];
            unsigned d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return 0;
            v = v * 16 + d;
        }
    } else {
        for (size_t k = 1; k < nlen; k++) {
            unsigned char c = (unsigned char)name[k];
            if (!is_digit(c)) return 0;
            v = v * 10 + (c - '0');
        }
    }
    if (v == 0 || v > 0x10FFFF) return 0;
    return (uint32_t)v;
}

/* Decodes the character references of s[0..len) and appends the result to b,
 * which must already have room (see decode_room). Single pass: text produced
 * by a reference is never scanned again. */
void decode_append(sbuf_t *b, const char *s, size_t len, int cp1252) {
    size_t i = 0;    /* start of the bytes not yet appended */
    size_t from = 0; /* where the search for the next '&' resumes */
    while (from < len) {
        /* Runs of '&' are common in hostile text: look at the next byte
         * before paying for a search call. */
        size_t j = from;
        if (s[j] != '&') {
            const char *amp = (const char *)memchr(s + from, '&', len - from);
            if (!amp) break;
            j = (size_t)(amp - s);
        }
        /* A reference ends at the first ';' among the 13 bytes after '&';
         * another '&' or the end of the text first makes the '&' literal,
         * so of a run of '&' only the last can begin one. */
        while (j + 1 < len && s[j + 1] == '&') j++;
        size_t lim = len - j - 1;
        if (lim > 13) lim = 13;
        size_t k = 0;
        while (k < lim && s[j + 1 + k] != ';' && s[j + 1 + k] != '&') k++;
        uint32_t cp = 0;
        if (k < lim && s[j + 1 + k] == ';') cp = reference_value(s + j + 1, k);
        if (cp) {
            if (j > i) append_raw(b, s + i, j - i, cp1252);
            sb_append_utf8(b, cp);
            i = from = j + 1 + k + 1;
        } else {
            /* A literal '&' stays in the run appended as it stands. */
            from = j + 1;
        }
    }
    if (len > i) append_raw(b, s + i, len - i, cp1252);
}

/* Room a decoded text can need: references never grow, but a windows-1252
 * byte can become three UTF-8 bytes. SIZE_MAX when that overflows. */
inline size_t decode_room(size_t len, int cp1252) {
    if (!cp1252) return len;
    return len > SIZE_MAX / 3 ? SIZE_MAX : len * 3;
}

/* Decodes s[0..len) into b (emptied first) and trims ASCII whitespace from the
 * decoded text. On return *start and *n give the trimmed range inside b->data,
 * which is NUL-terminated right after it. Returns 0 when the buffer could not
 * be sized (the text then counts as empty). */
int decode_trim_into(sbuf_t *b, const char *s, size_t len, int cp1252,
                     const char **start, size_t *n) {
    sb_clear(b);
    *start = "";
    *n = 0;
    size_t room = decode_room(len, cp1252);
    if (room == SIZE_MAX || !sb_reserve(b, room)) return 0;
    b->data[0] = '\0';
    decode_append(b, s, len, cp1252);
    size_t a = 0, e = b->len;
    while (a < e && is_ws((unsigned char)b->data[a])) a++;
    while (e > a && is_ws((unsigned char)b->data[e - 1])) e--;
    b->data[e] = '\0';
    *start = b->data + a;
    *n = e - a;
    return 1;
}

/* The text of one element: references resolved, surrounding whitespace
 * removed. Reads exactly len bytes. A new string; the empty string when the
 * working buffer cannot be had, NULL when even that (or the final copy) cannot
 * be allocated. */
char *xml_decode_trim(const char *s, size_t len) {
    sbuf_t b = {};
    const char *start;
    size_t n;
    char *out = decode_trim_into(&b, s, len, 0, &start, &n) ? str_dup_n(start, n)
                                                            : str_dup_n("", 0);
    sb_free(&b);
    return out;
}

/* Finds the first attribute named attr_name (ASCII case ignored, whole name)
 * in the attr_len bytes at attr_s. Returns 1 and the raw value's bounds, or 0
 * when there is none. */
int find_attr(const char *a, size_t n, const char *attr_name, size_t *vstart,
              size_t *vlen) {
    size_t want = strlen(attr_name);
    size_t i = 0;
    while (i < n) {
        while (i < n && is_ws((unsigned char)a[i])) i++;
        if (i >= n) return 0;
        size_t ns = i;
        while (i < n && !is_ws((unsigned char)a[i]) && a[i] != '=' && a[i] != '/') i++;
        size_t nl = i - ns;
        if (i >= n) return 0; /* a name that reaches the end has no value */
        size_t j = i;
        while (j < n && is_ws((unsigned char)a[j])) j++;
        if (j >= n || a[j] != '=') {
            if (a[i] == '/') {
                /* A stray '/' and whatever is glued to it are passed over. */
                while (i < n && !is_ws((unsigned char)a[i])) i++;
            } else {
                /* A bare word is passed over by itself; what follows it is
                 * read as the next attribute. */
                i = j;
            }
            continue;
        }
        j++;
        while (j < n && is_ws((unsigned char)a[j])) j++;
        if (j >= n) return 0;
        size_t vs, ve;
        if (a[j] == '"' || a[j] == '\'') {
            const char *q = (const char *)memchr(a + j + 1, a[j], n - j - 1);
            vs = j + 1;
            ve = q ? (size_t)(q - a) : n;
            i = q ? ve + 1 : n;
        } else {
            vs = j;
            ve = j;
            while (ve < n && !is_ws((unsigned char)a[ve])) ve++;
            i = ve;
        }
        if (nl == want && ascii_strncasecmp(a + ns, attr_name, want) == 0) {
            *vstart = vs;
            *vlen = ve - vs;
            return 1;
        }
    }
    return 0;
}

/* The decoded, trimmed value of the first attribute named attr_name, as a new
 * string; NULL when there is no such attribute or memory ran out. */
char *extract_attr(const char *attr_s, size_t attr_len, const char *attr_name) {
    size_t vs, vl;
    if (!find_attr(attr_s, attr_len, attr_name, &vs, &vl)) return nullptr;
    return xml_decode_trim(attr_s + vs, vl);
}

/* --- UTF-8 checks and repairs ---------------------------------------------- */

/* Length of the well-formed UTF-8 sequence (RFC 3629: no overlongs, no
 * surrogates, nothing above U+10FFFF) starting at s[0], or 0 when it is not
 * one; then *bad is the length of the maximal ill-formed subpart (1 to 3),
 * which is replaced by one U+FFFD. */
size_t utf8_seq(const unsigned char *s, size_t n, size_t *bad) {
    unsigned char c = s[0];
    *bad = 1;
    if (c < 0x80) return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; k++) {
        if (k >= n) return 0;
        unsigned char d = s[k];
        unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
        if (d < l || d > h) return 0;
        *bad = k + 1;
    }
    return need + 1;
}

/* 1 when the NUL-terminated s is well-formed UTF-8 throughout. */
int utf8_valid(const char *s) {
    const unsigned char *p = (const unsigned char *)s;
    size_t n = strlen(s);
    size_t i = 0, bad;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w;
            memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            i++;
            continue;
        }
        size_t k = utf8_seq(p + i, n - i, &bad);
        if (!k) return 0;
        i += k;
    }
    return 1;
}

/* Returns s itself when it is valid UTF-8; otherwise a repaired copy in b
 * (ill-formed subparts as U+FFFD for text, or each of their bytes as %XX for
 * URLs), or NULL when that copy could not be built. */
const char *utf8_repair(const char *s, sbuf_t *b, int as_url) {
    if (utf8_valid(s)) return s;
    const unsigned char *p = (const unsigned char *)s;
    size_t n = strlen(s);
    sb_clear(b);
    if (n > SIZE_MAX / 3 || !sb_reserve(b, n * 3)) return nullptr;
    size_t i = 0, bad;
    while (i < n) {
        size_t k = utf8_seq(p + i, n - i, &bad);
        if (k) {
            (void)sb_append_n(b, s + i, k);
            i += k;
            continue;
        }
        if (as_url) {
            static const char hex[] = "0123456789ABCDEF";
            for (size_t m = 0; m < bad; m++) {
                char esc[3] = {'%', hex[p[i + m] >> 4], hex[p[i + m] & 15]};
                (void)sb_append_n(b, esc, 3);
            }
        } else {
            sb_append_utf8(b, 0xFFFD);
        }
        i += bad;
    }
    return b->data;
}

}  // namespace

/* ========================================================================== */
/* MARK: - Titles                                                             */
/* ========================================================================== */

namespace {

/* 1 when the 11 bytes at id form a generated identifier, such as the ids
 * that downloaded file names carry: only letters, digits, '-' and '_', and
 * among them a digit, '-' or '_', or else upper- and lower-case letters mixed
 * after the first byte. Ordinary eleven-letter words ("Rebroadcast",
 * "COMPILATION", "documentary") are no identifiers. */
bool is_generated_id(const unsigned char *id) {
    bool mark = false, upper = false, lower = false;
    for (size_t k = 0; k < 11; k++) {
        unsigned char c = id[k];
        if (c >= 'A' && c <= 'Z') {
            upper |= k > 0;
        } else if (c >= 'a' && c <= 'z') {
            lower |= k > 0;
        } else if (is_digit(c) || c == '-' || c == '_') {
            mark = true;
        } else {
            return false;
        }
    }
    return mark || (upper && lower);
}

/* The file name of a media URL without its extension: the part after the last
 * '/', up to its last '.' unless that dot is its first byte. "Track" when that
 * is empty (and for NULL). A new string, or NULL when memory ran out. */
char *filename_stem_from_url(const char *url) {
    if (!url) return str_dup_n("Track", 5);
    const char *slash = strrchr(url, '/');
    const char *name = slash ? slash + 1 : url;
    size_t n = strlen(name);
    const char *dot = strrchr(name, '.');
    if (dot && dot != name) n = (size_t)(dot - name);
    if (n == 0) return str_dup_n("Track", 5);
    return str_dup_n(name, n);
}

}  // namespace

extern "C" {

char *talvo_clean_title(const char *raw) {
    if (!raw) return str_dup_n("", 0);
    size_t n = strlen(raw);
    while (n > 0 && is_ws((unsigned char)raw[n - 1])) n--;
    size_t a = 0;
    while (a < n && is_ws((unsigned char)raw[a])) a++;
    const char *t = raw + a;
    n -= a;

    /* One trailing "[xxxxxxxxxxx]" identifier goes, with the space before it. */
    if (n >= 13 && t[n - 1] == ']' && t[n - 13] == '[' &&
        is_generated_id((const unsigned char *)t + n - 12)) {
        n -= 13;
        while (n > 0 && is_ws((unsigned char)t[n - 1])) n--;
    }

    sbuf_t b = {};
    if (!sb_reserve(&b, n)) return str_dup_n("", 0);
    bool prev_space = true;
    for (size_t k = 0; k < n; k++) {
        unsigned char c = (unsigned char)t[k];
        if (c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!prev_space) b.data[b.len++] = ' ';
            prev_space = true;
        } else {
            b.data[b.len++] = (char)c;
            prev_space = false;
        }
    }
    while (b.len > 0 && b.data[b.len - 1] == ' ') b.len--;
    b.data[b.len] = '\0';
    return b.data;
}

}  // extern "C"

/* ========================================================================== */
/* MARK: - Durations                                                          */
/* ========================================================================== */

namespace {

/* The numbers of durations are read as strtod reads them in the C locale,
 * whatever locale the process or the calling thread has set: '.' is the
 * decimal point, and hexadecimal numbers, exponents, "inf" and "nan" follow
 * the C library's own grammar and rounding, because it is the C library's own
 * reader that runs.
 *
 * Android: bionic has no locale but C and C.UTF-8, its strtod always reads
 * '.', and strtod_l (API 26 on) merely calls strtod; plain strtod is the C
 * locale's reader at every API level.
 *
 * Elsewhere (glibc, musl): strtod_l with the C locale object. For "C" both
 * hand out their built-in, read-only C locale without allocating or taking a
 * lock, and freelocale leaves that object alone, so no state is made or kept
 * and nothing the caller set is touched. */
#if defined(__ANDROID__)
typedef int c_locale_t; /* nothing to hold */
inline bool c_locale_open(c_locale_t *loc) {
    *loc = 0;
    return true;
}
inline void c_locale_close(c_locale_t) {}
inline double c_strtod(const char *p, char **end, c_locale_t) { return strtod(p, end); }
#else
typedef locale_t c_locale_t;
inline bool c_locale_open(c_locale_t *loc) {
    *loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return *loc != (locale_t)0;
}
inline void c_locale_close(c_locale_t loc) { freelocale(loc); }
inline double c_strtod(const char *p, char **end, c_locale_t loc) {
    return strtod_l(p, end, loc);
}
#endif

/* The fields of a duration from p (not blank) on, combined; 0 for a text
 * that is no duration. */
double parse_duration_fields(const char *p, c_locale_t loc) {
    double f[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (;;) {
        char *end = nullptr;
        double v = c_strtod(p, &end, loc);
        if (end == p || !isfinite(v) || v < 0.0) return 0.0;
        f[count++] = v;
        p = end;
        while (is_ws((unsigned char)*p)) p++;
        if (*p == '\0') break;
        if (*p != ':') return 0.0;
        p++;
        if (*p == '\0' || count == 3) break;
    }
    if (count == 1) return f[0];
    if (count == 2) return f[0] * 60.0 + f[1];
    return (f[0] * 3600.0 + f[1] * 60.0) + f[2];
}

}  // namespace

extern "C" {

double talvo_parse_duration(const char *str) {
    if (!str) return 0.0;
    const char *p = str;
    while (is_ws((unsigned char)*p)) p++;
    if (*p == '\0') return 0.0;
    /* Without a C locale object (only a C library that allocates one, out of
     * memory) nothing can be read: the text counts as no duration. */
    c_locale_t loc;
    if (!c_locale_open(&loc)) return 0.0;
    double d = parse_duration_fields(p, loc);
    c_locale_close(loc);
    return d;
}

int talvo_format_duration(double seconds, char *buf, size_t buf_len) {
    if (!buf || buf_len == 0) return -1;
    int n;
    /* snprintf with integer conversions only: digits and ':' in every
     * locale (no ' flag, no I flag), so the text never depends on it. */
    if (!isfinite(seconds) || seconds <= 0.0) {
        n = snprintf(buf, buf_len, "0:00");
    } else {
        /* Whole seconds; from 2^63 on the count saturates at INT64_MAX. */
        double fl = floor(seconds);
        int64_t total = fl >= 9223372036854775808.0 ? INT64_MAX : (int64_t)fl;
        long long h = (long long)(total / 3600);
        long long m = (long long)((total % 3600) / 60);
        long long s = (long long)(total % 60);
        if (total >= 3600)
            n = snprintf(buf, buf_len, "%lld:%02lld:%02lld", h, m, s);
        else
            n = snprintf(buf, buf_len, "%lld:%02lld", m, s);
    }
    if (n < 0 || (size_t)n >= buf_len) return -1;
    return n;
}

}  // extern "C"

/* ========================================================================== */
/* MARK: - Dates                                                              */
/* ========================================================================== */

namespace {

constexpr const char *kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* Month number 1-12 from the first three letters of m (any case), 0 if none. */
int parse_month_name(const char *m) {
    for (int i = 0; i < 12; i++)
        if (ascii_strncasecmp(m, kMonths[i], 3) == 0) return i + 1;
    return 0;
}

/* Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar, counted
 * over 400-year eras that begin on 1 March. */
int64_t days_from_civil(int32_t y, uint32_t m, uint32_t d) {
    int64_t yy = (int64_t)y - (m <= 2 ? 1 : 0);
    int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    uint64_t yoe = (uint64_t)(yy - era * 400);
    uint64_t doy = (153 * (uint64_t)(m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    uint64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}

/* A small reader with the semantics of sscanf's %d, %Ns and literals, which
 * also reports an int overflow instead of leaving it undefined. */
struct scan_t {
    const char *p;
    int overflow;
};

/* %d: whitespace, an optional sign, at least one digit. */
bool scan_int(scan_t *sc, int32_t *out) {
    const char *p = sc->p;
    while (is_ws((unsigned char)*p)) p++;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    if (!is_digit((unsigned char)*p)) return false;
    int64_t v = 0;
    while (is_digit((unsigned char)*p)) {
        v = v * 10 + (*p++ - '0');
        if (v > (int64_t)INT32_MAX + 1) {
            sc->overflow = 1;
            v = (int64_t)INT32_MAX + 1;
        }
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) sc->overflow = 1;
    *out = (int32_t)(v > INT32_MAX ? INT32_MAX : v);
    sc->p = p;
    return true;
}

/* %15s: whitespace, then 1 to 15 non-whitespace bytes into out[16]. */
bool scan_word(scan_t *sc, char out[16]) {
    const char *p = sc->p;
    while (is_ws((unsigned char)*p)) p++;
    size_t n = 0;
    while (n < 15 && *p && !is_ws((unsigned char)*p)) out[n++] = *p++;
    if (n == 0) return false;
    out[n] = '\0';
    sc->p = p;
    return true;
}

bool scan_lit(scan_t *sc, char c) {
    if (*sc->p != c) return false;
    sc->p++;
    return true;
}

/* Zone names with a fixed offset, in minutes east of UTC. */
struct zone_t {
    const char *name;
    int minutes;
};
constexpr zone_t kZones[] = {{"UT", 0},         {"GMT", 0},        {"EST", -5 * 60},
                             {"EDT", -4 * 60},  {"CST", -6 * 60},  {"CDT", -5 * 60},
                             {"MST", -7 * 60},  {"MDT", -6 * 60},  {"PST", -8 * 60},
                             {"PDT", -7 * 60}};

/* Offset in seconds of an RFC 2822 zone word: "+hhmm"/"-hhmm" (five bytes, the
 * four after the sign read as digits without testing), or a named zone; every
 * other word counts as UTC. */
int32_t rfc2822_zone(const char *tz) {
    if ((tz[0] == '+' || tz[0] == '-') && strlen(tz) == 5) {
        const unsigned char *t = (const unsigned char *)tz + 1;
        int32_t off = ((t[0] - 48) * 10 + (t[1] - 48)) * 3600 + ((t[2] - 48) * 10 + (t[3] - 48)) * 60;
        return tz[0] == '-' ? -off : off;
    }
    for (const zone_t &z : kZones)
        if (ascii_strcasecmp(tz, z.name) == 0) return z.minutes * 60;
    return 0;
}

/* Offset in seconds after an ISO time's seconds: an optional fraction, then
 * "+hh:mm", "+hhmm" or "+hh" (or '-'); 'Z', nothing or anything else is UTC. */
int32_t iso_zone(const char *p) {
    if (*p == '.') {
        p++;
        while (is_digit((unsigned char)*p)) p++;
    }
    if (*p != '+' && *p != '-') return 0;
    int sign = (*p == '-') ? -1 : 1;
    p++;
    if (!is_digit((unsigned char)p[0]) || !is_digit((unsigned char)p[1])) return 0;
    int32_t hh = (p[0] - '0') * 10 + (p[1] - '0');
    int32_t mm = 0;
    p += 2;
    if (*p == ':') p++;
    if (is_digit((unsigned char)p[0]) && is_digit((unsigned char)p[1]))
        mm = (p[0] - '0') * 10 + (p[1] - '0');
    return sign * (hh * 3600 + mm * 60);
}

inline int64_t civil_seconds(int32_t y, int32_t mon, int32_t day, int32_t hh, int32_t mm,
                             int32_t ss) {
    return days_from_civil(y, (uint32_t)mon, (uint32_t)day) * 86400 + (int64_t)hh * 3600 +
           (int64_t)mm * 60 + ss;
}

}  // namespace

extern "C" {

int64_t talvo_parse_rfc2822_date(const char *str) {
    if (!str) return 0;
    const char *start = str;
    while (is_ws((unsigned char)*start)) start++;
    if (*start == '\0') return 0;

    /* ISO-8601: "%d-%d-%dT%d:%d:%d", tried when the text opens with "dddd-". */
    if (is_digit((unsigned char)start[0]) && is_digit((unsigned char)start[1]) &&
        is_digit((unsigned char)start[2]) && is_digit((unsigned char)start[3]) &&
        start[4] == '-') {
        scan_t sc = {start, 0};
        int32_t y = 0, mon = 0, day = 0, hh = 0, mm = 0, ss = 0;
        if (scan_int(&sc, &y) && scan_lit(&sc, '-') && scan_int(&sc, &mon) &&
            scan_lit(&sc, '-') && scan_int(&sc, &day) && scan_lit(&sc, 'T') &&
            scan_int(&sc, &hh) && scan_lit(&sc, ':') && scan_int(&sc, &mm) &&
            scan_lit(&sc, ':') && scan_int(&sc, &ss)) {
            if (sc.overflow || mon < 1 || mon > 12 || day < 1 || day > 31) return 0;
            return civil_seconds(y, mon, day, hh, mm, ss) - iso_zone(sc.p);
        }
        if (sc.overflow) return 0;
    }

    /* RFC 2822: an optional "Day," when its comma is within 10 bytes of the
     * start, then "%d %15s %d %d:%d[:%d] %15s". */
    const char *p = start;
    const char *comma = strchr(start, ',');
    if (comma && comma - start <= 10) p = comma + 1;
    scan_t sc = {p, 0};
    char mon_str[16] = {0}, tz_str[16] = {0};
    int32_t day = 0, y = 0, hh = 0, mm = 0, ss = 0;
    if (!scan_int(&sc, &day) || !scan_word(&sc, mon_str) || !scan_int(&sc, &y) ||
        !scan_int(&sc, &hh) || !scan_lit(&sc, ':') || !scan_int(&sc, &mm))
        return 0;
    if (scan_lit(&sc, ':') && !scan_int(&sc, &ss)) return 0;
    bool has_zone = scan_word(&sc, tz_str);
    if (sc.overflow) return 0;
    int mon = parse_month_name(mon_str);
    if (mon < 1 || day < 1 || day > 31 || y < 1970) return 0;
    int32_t off = has_zone ? rfc2822_zone(tz_str) : 0;
    return civil_seconds(y, mon, day, hh, mm, ss) - off;
}

}  // extern "C"

/* ========================================================================== */
/* MARK: - Feed road                                                          */
/* ========================================================================== */

namespace {

/* --- capture ---------------------------------------------------------------- */

/* One captured track. Strings are owned and released by track_free. */
struct track_t {
    char *title;
    char *artist;
    double duration;
    char *stream_url;
    char *artwork_url;
    int64_t publish_ts;
    int64_t byte_length;
};

void track_free(track_t *t) {
    free(t->title);
    free(t->artist);
    free(t->stream_url);
    free(t->artwork_url);
}

/* Everything one parse gathers. Every string is owned here; a rule that
 * replaces one releases the old one first. */
struct capture_t {
    int in_channel;
    int in_item;
    int cp1252; /* the feed declares ISO-8859-1 or windows-1252 */
    char *channel_title;
    char *channel_artwork;
    char *item_title;
    char *item_author;
    char *item_enclosure;
    char *item_artwork;
    double item_duration;
    int64_t item_length;
    int64_t item_pub_ts;
    track_t *tracks;
    size_t track_count;
    size_t track_cap;
    oset_t seen;    /* stream URLs of the stored tracks, in track order */
    sbuf_t scratch; /* reused for values that are parsed, not kept */
};

inline void replace(char **slot, char *value) {
    free(*slot);
    *slot = value;
}

/* The decoded, trimmed text as a new string, decoded in the reused scratch
 * buffer so that only the kept copy is allocated. Empty when the buffer cannot
 * be sized; NULL when the copy cannot be allocated. */
char *capture_text(capture_t *c, const char *s, size_t len, int cp1252) {
    const char *v;
    size_t n;
    if (!decode_trim_into(&c->scratch, s, len, cp1252, &v, &n)) return str_dup_n("", 0);
    return str_dup_n(v, n);
}

/* strtoll-style base-10 reading: whitespace, one sign, digits; saturates at
 * the 64-bit range; no digits reads as 0. */
int64_t read_int64(const char *s) {
    while (is_ws((unsigned char)*s)) s++;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    uint64_t v = 0;
    bool sat = false;
    while (is_digit((unsigned char)*s)) {
        unsigned d = (unsigned)(*s++ - '0');
        if (v > (UINT64_MAX - d) / 10) sat = true;
        else v = v * 10 + d;
    }
    if (neg) return (sat || v > (uint64_t)INT64_MAX) ? INT64_MIN : -(int64_t)v;
    return (sat || v > (uint64_t)INT64_MAX) ? INT64_MAX : (int64_t)v;
}

void capture_open(capture_t *c, const char *name, size_t nlen, const char *attrs,
                  size_t alen) {
    switch (nlen) {
    case 7:
        if (name_is(name, nlen, "channel", 7)) c->in_channel = 1;
        return;
    case 4:
        if (name_is(name, nlen, "item", 4)) {
            replace(&c->item_title, nullptr);
            replace(&c->item_author, nullptr);
            replace(&c->item_enclosure, nullptr);
            replace(&c->item_artwork, nullptr);
            c->item_duration = 0.0;
            c->item_length = 0;
            c->item_pub_ts = 0;
            c->in_item = 1;
        }
        return;
    case 9:
        if (c->in_item && name_is(name, nlen, "enclosure", 9)) {
            size_t vs, vl;
            if (find_attr(attrs, alen, "url", &vs, &vl)) {
                char *url = capture_text(c, attrs + vs, vl, 0);
                if (url && url[0]) replace(&c->item_enclosure, url);
                else free(url);
            }
            if (find_attr(attrs, alen, "length", &vs, &vl)) {
                const char *v;
                size_t n;
                /* A value that cannot be decoded for lack of memory is an
                 * empty text, which reads as 0 (v is then ""). */
                (void)decode_trim_into(&c->scratch, attrs + vs, vl, 0, &v, &n);
                int64_t len = read_int64(v);
                c->item_length = len > 0 ? len : 0;
            }
        }
        return;
    case 12:
        if ((c->in_item || c->in_channel) && name_is(name, nlen, "itunes:image", 12)) {
            size_t vs, vl;
            if (find_attr(attrs, alen, "href", &vs, &vl)) {
                char *href = capture_text(c, attrs + vs, vl, 0);
                if (href && href[0])
                    replace(c->in_item ? &c->item_artwork : &c->channel_artwork, href);
                else
                    free(href);
            }
        }
        return;
    default:
        return;
    }
}

/* Stores the pending item as a track unless it has no usable enclosure or
 * repeats the stream URL of an earlier track. */
void capture_commit(capture_t *c) {
    const char *url = c->item_enclosure;
    if (!url || !url[0]) return;
    /* A URL that is not UTF-8 is stored in the percent-encoded form the
     * document will carry, so that the duplicate test compares what the
     * caller sees: a raw byte 0xE9 and a written "%E9" are one stream. */
    char *fixed = nullptr;
    if (!utf8_valid(url)) {
        const char *r = utf8_repair(url, &c->scratch, 1);
        if (r) fixed = str_dup_n(r, strlen(r));
        /* Without its written form the item cannot be told apart from its
         * twins: drop it, as when the track array cannot grow. */
        if (!fixed) return;
    }
    const char *key = fixed ? fixed : url;
    if (c->track_count == c->track_cap) {
        size_t ncap = c->track_cap ? c->track_cap * 2 : 32;
        track_t *nt = nullptr;
        if (ncap <= SIZE_MAX / sizeof(track_t))
            nt = (track_t *)realloc(c->tracks, ncap * sizeof(track_t));
        if (nt) {
            c->tracks = nt;
            c->track_cap = ncap;
        }
    }
    /* A repeated stream URL is dropped; so is an item that finds no room in
     * the track array or in the set (which could not then hold its URL
     * against a later twin). The set keeps `key`, which becomes the track's
     * stream URL below. */
    if (c->track_count >= c->track_cap || oset_insert(&c->seen, key, strlen(key)) != kSetAdded) {
        free(fixed);
        return;
    }

    track_t *t = &c->tracks[c->track_count];
    if (c->item_title && c->item_title[0]) {
        t->title = talvo_clean_title(c->item_title);
    } else {
        char *stem = filename_stem_from_url(url);
        if (stem && c->cp1252) {
            /* The media URL is part of the feed text: as a title, read its
             * bytes in the feed's character set. */
            size_t sl = strlen(stem);
            sbuf_t b = {};
            if (sb_reserve(&b, decode_room(sl, 1))) {
                b.data[0] = '\0';
                append_raw(&b, stem, sl, 1);
                free(stem);
                stem = b.data;
            }
        }
        t->title = talvo_clean_title(stem);
        free(stem);
    }
    /* The pending item is finished with (nothing can change it before the next
     * item restarts it), so its strings move into the track. */
    t->artist = c->item_author ? c->item_author : str_dup_n("", 0);
    c->item_author = nullptr;
    t->duration = c->item_duration;
    if (fixed) {
        t->stream_url = fixed;
    } else {
        t->stream_url = c->item_enclosure;
        c->item_enclosure = nullptr;
    }
    if (c->item_artwork && c->item_artwork[0]) {
        t->artwork_url = c->item_artwork;
        c->item_artwork = nullptr;
    } else if (c->channel_artwork && c->channel_artwork[0]) {
        t->artwork_url = str_dup_n(c->channel_artwork, strlen(c->channel_artwork));
    } else {
        t->artwork_url = nullptr;
    }
    t->publish_ts = c->item_pub_ts;
    t->byte_length = c->item_length;
    c->track_count++;
}

/* A closing tag with the text collected since the previous tag. Only the rules
 * that keep or read the text decode it. */
void capture_close(capture_t *c, const char *name, size_t nlen, const char *text,
                   size_t tlen) {
    if (c->in_item) {
        switch (nlen) {
        case 5:
            if (name_is(name, nlen, "title", 5))
                replace(&c->item_title, capture_text(c, text, tlen, c->cp1252));
            return;
        case 6:
        case 13:
            if ((!c->item_author || !c->item_author[0]) &&
                (name_is(name, nlen, "author", 6) || name_is(name, nlen, "itunes:author", 13)))
                replace(&c->item_author, capture_text(c, text, tlen, c->cp1252));
            return;
        case 15:
        case 7:
            if (name_is(name, nlen, "itunes:duration", 15) || name_is(name, nlen, "pubDate", 7)) {
                const char *v;
                size_t n;
                bool ok = decode_trim_into(&c->scratch, text, tlen, 0, &v, &n) != 0;
                if (nlen == 15) c->item_duration = ok ? talvo_parse_duration(v) : 0.0;
                else c->item_pub_ts = ok ? talvo_parse_rfc2822_date(v) : 0;
            }
            return;
        case 4:
            if (name_is(name, nlen, "item", 4)) {
                c->in_item = 0;
                capture_commit(c);
            }
            return;
        default:
            return;
        }
    }
    if (!c->in_channel) return;
    if (name_is(name, nlen, "title", 5)) {
        if (!c->channel_title || !c->channel_title[0])
            replace(&c->channel_title, capture_text(c, text, tlen, c->cp1252));
    } else if (name_is(name, nlen, "channel", 7)) {
        c->in_channel = 0;
    }
}

/* 1 when the XML declaration at the start of the text names ISO-8859-1 or
 * windows-1252 (under any of their usual labels). */
int declares_cp1252(const char *xml, size_t n) {
    size_t i = 0;
    while (i < n && is_ws((unsigned char)xml[i])) i++;
    /* "<?xml" then whitespace: "<?xml-stylesheet ..." is another instruction. */
    if (n - i < 6 || memcmp(xml + i, "<?xml", 5) != 0 || !is_ws((unsigned char)xml[i + 5]))
        return 0;
    const char *gt = (const char *)memchr(xml + i, '>', n - i);
    if (!gt) return 0;
    /* The pseudo-attributes run from after "<?xml" up to the closing "?>". */
    size_t as = i + 5, ae = (size_t)(gt - xml);
    if (ae > as && xml[ae - 1] == '?') ae--;
    char *enc = extract_attr(xml + as, ae - as, "encoding");
    if (!enc) return 0;
    static const char *const labels[] = {"iso-8859-1",   "latin1", "l1", "iso_8859-1",
                                         "windows-1252", "cp1252"};
    int found = 0;
    for (const char *lab : labels) found |= ascii_strcasecmp(enc, lab) == 0;
    free(enc);
    return found;
}

/* --- scanner ----------------------------------------------------------------- */

/* Position of the three-byte terminator pat at or after `from` (whole inside
 * the input), or n when there is none. */
size_t find3(const char *s, size_t from, size_t n, const char *pat) {
    while (from + 3 <= n) {
        const char *p = (const char *)memchr(s + from, pat[0], n - from - 2);
        if (!p) return n;
        size_t k = (size_t)(p - s);
        if (s[k + 1] == pat[1] && s[k + 2] == pat[2]) return k;
        from = k + 1;
    }
    return n;
}

/* The character data collected since the last tag. A single run is kept as a
 * view into the input; only when a second piece joins it (around a comment or
 * a CDATA section) are the pieces copied into the buffer. */
struct text_t {
    const char *view;
    size_t view_len;
    int copied; /* the text lives in buf */
    sbuf_t buf;
};

inline void text_clear(text_t *t) {
    t->view = nullptr;
    t->view_len = 0;
    t->copied = 0;
    sb_clear(&t->buf);
}

/* Adds one chunk; when the buffer cannot grow the chunk is dropped. */
void text_add(text_t *t, const char *s, size_t n) {
    if (!t->copied && !t->view) {
        t->view = s;
        t->view_len = n;
        return;
    }
    if (!t->copied) {
        if (!sb_reserve(&t->buf, t->view_len + n)) return;
        (void)sb_append_n(&t->buf, t->view, t->view_len);
        t->copied = 1;
    }
    (void)sb_append_n(&t->buf, s, n);
}

/* Walks the feed once, left to right, handing every tag to the capture. Ends
 * at the end of the input or at the first construct without its terminator. */
void scan_feed(capture_t *c, const char *xml, size_t n) {
    text_t text = {};
    size_t i = 0;
    while (i < n) {
        if (xml[i] != '<') {
            const char *lt = (const char *)memchr(xml + i, '<', n - i);
            size_t j = lt ? (size_t)(lt - xml) : n;
            text_add(&text, xml + i, j - i);
            i = j;
            continue;
        }
        size_t rem = n - i;
        if (rem >= 4 && memcmp(xml + i, "<!--", 4) == 0) {
            size_t e = find3(xml, i + 4, n, "-->");
            if (e >= n) break;
            i = e + 3;
            continue;
        }
        if (rem >= 9 && memcmp(xml + i, "<![CDATA[", 9) == 0) {
            size_t e = find3(xml, i + 9, n, "]]>");
            if (e >= n) break;
            text_add(&text, xml + i + 9, e - (i + 9));
            i = e + 3;
            continue;
        }
        if (rem >= 2 && (xml[i + 1] == '?' || xml[i + 1] == '!')) {
            const char *gt = (const char *)memchr(xml + i, '>', rem);
            if (!gt) break;
            i = (size_t)(gt - xml) + 1;
            continue;
        }

        /* A tag: its end is the first '>' outside a quoted run. */
        size_t tstart = i + 1, tend = n;
        for (size_t p = tstart; p < n;) {
            p = find_any3(xml, p, n, '>', '"', '\'');
            if (p >= n) break;
            if (xml[p] == '>') {
                tend = p;
                break;
            }
            const char *q = (const char *)memchr(xml + p + 1, xml[p], n - p - 1);
            if (!q) break;
            p = (size_t)(q - xml) + 1;
        }
        if (tend >= n) break;
        i = tend + 1;

        bool is_close = false;
        if (tstart < tend && xml[tstart] == '/') {
            is_close = true;
            tstart++;
        } else if (tstart < tend && xml[tend - 1] == '/') {
            tend--;
        }
        size_t nstart = tstart;
        while (nstart < tend && is_ws((unsigned char)xml[nstart])) nstart++;
        size_t nend = find_ws(xml, nstart, tend, n);

        if (!is_close) {
            text_clear(&text);
            capture_open(c, xml + nstart, nend - nstart, xml + nend, tend - nend);
        } else {
            const char *t = text.copied ? text.buf.data : (text.view ? text.view : "");
            size_t tl = text.copied ? text.buf.len : text.view_len;
            capture_close(c, xml + nstart, nend - nstart, t, tl);
            text_clear(&text);
        }
    }
    sb_free(&text.buf);
}

/* --- document ---------------------------------------------------------------- */

/* The playlist name from a feed URL: the path component before the last one
 * (trailing slashes dropped first), else "Playlist". NULL when out of memory. */
char *fallback_name_from_url(const char *url) {
    static const char kDefault[] = "Playlist";
    if (!url || !url[0]) return str_dup_n(kDefault, 8);
    size_t L = strlen(url);
    while (L > 0 && url[L - 1] == '/') L--;
    if (L == 0) return str_dup_n(kDefault, 8);
    size_t s = L;
    while (s > 0 && url[s - 1] != '/') s--;
    if (s == 0) return str_dup_n(kDefault, 8); /* no '/' at all */
    s--;                                       /* index of the last '/' */
    if (s == 0) return str_dup_n(kDefault, 8);
    size_t b = s;
    while (b > 0 && url[b - 1] != '/') b--;
    if (b == s) return str_dup_n(kDefault, 8);
    return str_dup_n(url + b, s - b);
}

/* Adds a string member: text members with ill-formed UTF-8 repaired to
 * U+FFFD, URL members with the bytes of ill-formed sequences percent-encoded.
 * A member whose repair cannot be allocated is left out. */
void add_str(yyjson_mut_doc *doc, yyjson_mut_val *obj, const char *key, const char *val,
             int as_url, sbuf_t *scratch) {
    const char *v = utf8_repair(val ? val : "", scratch, as_url);
    if (v) yyjson_mut_obj_add_strcpy(doc, obj, key, v);
}

/* Builds and writes the playlist document, releasing the capture as it goes.
 * Returns the written text or NULL when the writer failed. */
char *build_feed_document(capture_t *c, const char *feed_url) {
    replace(&c->item_title, nullptr);
    replace(&c->item_author, nullptr);
    replace(&c->item_enclosure, nullptr);
    replace(&c->item_artwork, nullptr);
    oset_free(&c->seen);

    char *name = c->channel_title;
    c->channel_title = nullptr;
    if (!name || !name[0]) {
        free(name);
        name = fallback_name_from_url(feed_url);
    }

    /* Positive finite durations only; the sum saturates instead of becoming
     * infinite. */
    double total = 0.0;
    for (size_t k = 0; k < c->track_count; k++) {
        double d = c->tracks[k].duration;
        if (d > 0.0 && isfinite(d)) total += d;
    }
    if (!isfinite(total)) total = DBL_MAX;

    sbuf_t *sc = &c->scratch;
    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    yyjson_mut_val *root = yyjson_mut_obj(doc);
    yyjson_mut_doc_set_root(doc, root);
    if (name) add_str(doc, root, "name", name, 0, sc);
    add_str(doc, root, "feedURL", feed_url, 1, sc);
    if (c->channel_artwork) add_str(doc, root, "artworkURL", c->channel_artwork, 1, sc);
    else yyjson_mut_obj_add_null(doc, root, "artworkURL");
    yyjson_mut_obj_add_uint(doc, root, "trackCount", (uint64_t)c->track_count);
    yyjson_mut_obj_add_real(doc, root, "totalDuration", total);
    yyjson_mut_val *arr = yyjson_mut_arr(doc);
    yyjson_mut_obj_add_val(doc, root, "tracks", arr);
    for (size_t k = 0; k < c->track_count; k++) {
        track_t *t = &c->tracks[k];
        yyjson_mut_val *o = yyjson_mut_obj(doc);
        add_str(doc, o, "title", t->title, 0, sc);
        add_str(doc, o, "artist", t->artist, 0, sc);
        yyjson_mut_obj_add_real(doc, o, "duration", isfinite(t->duration) ? t->duration : 0.0);
        /* Stream URLs were made valid UTF-8 at commit, for the duplicate test. */
        yyjson_mut_obj_add_strcpy(doc, o, "streamURL", t->stream_url ? t->stream_url : "");
        if (t->artwork_url) add_str(doc, o, "artworkURL", t->artwork_url, 1, sc);
        else yyjson_mut_obj_add_null(doc, o, "artworkURL");
        yyjson_mut_obj_add_sint(doc, o, "publishTimestamp", t->publish_ts);
        yyjson_mut_obj_add_sint(doc, o, "byteLength", t->byte_length);
        yyjson_mut_arr_append(arr, o);
        track_free(t);
    }
    free(c->tracks);
    free(name);
    free(c->channel_artwork);
    sb_free(sc);

    char *out = yyjson_mut_write(doc, 0, nullptr);
    yyjson_mut_doc_free(doc);
    set_err("");
    return out;
}

}  // namespace

extern "C" {

char *talvo_parse_feed_json(const char *xml, size_t xml_len, const char *feed_url) {
    if (!xml) {
        set_err("null xml");
        return nullptr;
    }
    if (xml_len == 0) xml_len = strlen(xml);
    capture_t c = {};
    if (xml_len) {
        c.cp1252 = declares_cp1252(xml, xml_len);
        scan_feed(&c, xml, xml_len);
    }
    return build_feed_document(&c, feed_url);
}

}  // extern "C"

/* ========================================================================== */
/* MARK: - Locations                                                          */
/* ========================================================================== */

namespace {

/* 1 when seg may stand as one URL path segment: not empty, not "." or "..",
 * and free of control bytes, space, '#', '%', '/', '?', '\\' and DEL. */
int is_safe_path_segment(const char *seg) {
    if (!seg || !seg[0]) return 0;
    if (strcmp(seg, ".") == 0 || strcmp(seg, "..") == 0) return 0;
    for (const unsigned char *p = (const unsigned char *)seg; *p; p++) {
        unsigned char ch = *p;
        if (ch <= 0x20 || ch == '#' || ch == '%' || ch == '/' || ch == '?' || ch == '\\' ||
            ch == 0x7F)
            return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

int talvo_validate_feed_url(const char *url) {
    if (!url || !url[0]) return -1;
    size_t pre;
    if (ascii_strncasecmp(url, "https://", 8) == 0) pre = 8;
    else if (ascii_strncasecmp(url, "http://", 7) == 0) pre = 7;
    else return -1;
    char first = url[pre];
    if (first == '\0' || first == '#' || first == '/' || first == '?') return -1;
    size_t host = 0;
    bool in_host = true;
    for (size_t k = 0; url[k]; k++) {
        unsigned char ch = (unsigned char)url[k];
        if (ch <= 0x20 || ch == 0x7F) return -1;
        if (k >= pre && in_host) {
            if (ch == '/') in_host = false;
            else host++;
        }
    }
    return (host >= 1 && host <= 255) ? 0 : -1;
}

char *talvo_build_user_feed_url(const char *base_url, const char *user_id, const char *slug) {
    if (talvo_validate_feed_url(base_url) != 0) {
        set_err("invalid base_url");
        return nullptr;
    }
    if (!is_safe_path_segment(user_id)) {
        set_err("invalid user_id");
        return nullptr;
    }
    if (!is_safe_path_segment(slug)) {
        set_err("invalid slug");
        return nullptr;
    }
    size_t blen = strlen(base_url);
    while (blen > 0 && base_url[blen - 1] == '/') blen--;
    size_t ulen = strlen(user_id), slen = strlen(slug);
    size_t size = blen + ulen + slen + 12;
    char *out = (char *)malloc(size);
    if (!out) {
        set_err("out of memory");
        return nullptr;
    }
    /* base (blen bytes), '/', user, '/', slug, "/feed.xml": assembled with
     * memcpy, so no length has to fit a printf precision. */
    char *p = out;
    memcpy(p, base_url, blen);
    p += blen;
    *p++ = '/';
    memcpy(p, user_id, ulen);
    p += ulen;
    *p++ = '/';
    memcpy(p, slug, slen);
    p += slen;
    memcpy(p, "/feed.xml", 10);
    set_err("");
    return out;
}

char *talvo_discover_slugs_json(const char *html, size_t html_len) {
    if (!html && html_len != 0) {
        set_err("null html");
        return nullptr;
    }
    if (html && html_len == 0) html_len = strlen(html);

    /* The slug list: owned copies, in order of first appearance. */
    oset_t slugs = {};
    for (size_t i = 0; i + 10 < html_len;) {
        if (fold((unsigned char)html[i]) != 'h' ||
            (ascii_strncasecmp(html + i, "href=\"./", 8) != 0 &&
             ascii_strncasecmp(html + i, "href='./", 8) != 0)) {
            i++;
            continue;
        }
        char q = html[i + 5];
        size_t s = i + 8, p = s;
        while (p < html_len && html[p] != q && html[p] != '/') p++;
        bool candidate = p > s && p + 1 < html_len && html[p] == '/' && html[p + 1] == q;
        i = p + 1;
        if (!candidate) continue;

        char *slug = str_dup_n(html + s, p - s);
        if (!slug) continue;
        /* A name that is not UTF-8 could not be carried in the JSON text. A
         * slug the list cannot hold is dropped; a later link tries again. */
        if (!is_safe_path_segment(slug) || ascii_strcasecmp(slug, "video") == 0 ||
            !utf8_valid(slug) || oset_insert(&slugs, slug, strlen(slug)) != kSetAdded)
            free(slug);
    }
    /* No lookups from here on: the table goes, the list is reordered. */
    size_t count;
    set_item_t *list = oset_take_list(&slugs, &count);

    /* The first "all" after the first entry moves to the front. */
    for (size_t k = 1; k < count; k++) {
        if (ascii_strcasecmp(list[k].p, "all") == 0) {
            set_item_t all = list[k];
            memmove(list + 1, list, k * sizeof *list);
            list[0] = all;
            break;
        }
    }

    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    yyjson_mut_val *arr = yyjson_mut_arr(doc);
    yyjson_mut_doc_set_root(doc, arr);
    for (size_t k = 0; k < count; k++) {
        yyjson_mut_arr_add_strcpy(doc, arr, list[k].p);
        free((char *)list[k].p);
    }
    free(list);
    char *out = yyjson_mut_write(doc, 0, nullptr);
    yyjson_mut_doc_free(doc);
    set_err("");
    return out;
}

}  // extern "C"

/* ========================================================================== */
/* MARK: - Self-test                                                          */
/* ========================================================================== */

namespace {

#define SELFTEST_HOST "https://feeds.example.org"
constexpr char kSelftestBase[] = "https://media.cadencia.example/music";
constexpr char kSelftestListing[] =
    "<a href=\"./worship/\">w</a><a href=\"./video/\">v</a><a href=\"./all/\">a</a>";
constexpr char kSelftestFeed[] =
    "<rss><channel><title>Test &amp; Mix</title>"
    "<itunes:image href=\"" SELFTEST_HOST "/ch.jpg\"/>"
    "<item><title>Song_One [AbCdEfGhIjK]</title>"
    "<enclosure url=\"" SELFTEST_HOST "/s1.m4a\" length=\"1234\"/>"
    "<itunes:duration>3:44</itunes:duration>"
    "<itunes:image href=\"" SELFTEST_HOST "/t1.jpg\"/>"
    "<itunes:author>Artist A</itunes:author></item></channel></rss>";

bool contains(const char *hay, const char *needle) { return hay && strstr(hay, needle); }

}  // namespace

extern "C" {

int talvo_selftest(void) {
    if (fabs(talvo_parse_duration("1:16:26") - 4586.0) > 0.01) return 1;
    if (fabs(talvo_parse_duration("3:44") - 224.0) > 0.01) return 2;

    char buf[32];
    if (talvo_format_duration(4586.0, buf, sizeof buf) <= 0 || strcmp(buf, "1:16:26") != 0)
        return 3;

    char *title = talvo_clean_title("O_Holy_Night [4hjgkvuKES8]");
    bool ok = title && strcmp(title, "O Holy Night") == 0;
    talvo_free(title);
    if (!ok) return 4;

    if (talvo_validate_feed_url("https://media.cadencia.example/music/u/all/feed.xml") != 0)
        return 5;
    if (talvo_validate_feed_url("ftp://files.example.net/feed.xml") == 0) return 6;

    char *url = talvo_build_user_feed_url(kSelftestBase, "../etc", "all");
    ok = url == nullptr;
    talvo_free(url);
    if (!ok) return 7;

    url = talvo_build_user_feed_url(kSelftestBase, "user-123", "all");
    ok = url && strcmp(url, "https://media.cadencia.example/music/user-123/all/feed.xml") == 0;
    talvo_free(url);
    if (!ok) return 8;

    char *slugs = talvo_discover_slugs_json(kSelftestListing, sizeof kSelftestListing - 1);
    ok = slugs && strcmp(slugs, "[\"all\",\"worship\"]") == 0;
    talvo_free(slugs);
    if (!ok) return 9;

    char *doc = talvo_parse_feed_json(kSelftestFeed, sizeof kSelftestFeed - 1,
                                      SELFTEST_HOST "/all/feed.xml");
    ok = contains(doc, "\"name\":\"Test & Mix\"") && contains(doc, SELFTEST_HOST "/t1.jpg");
    talvo_free(doc);
    if (!ok) return 10;
    return 0;
}

}  // extern "C"
