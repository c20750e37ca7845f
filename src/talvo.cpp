/*
 * talvo.cpp - the whole of libhalvren-cadencia-feed-rss-parser.so
 *
 * One translation unit, read top to bottom: every section uses only what
 * stands above it.
 *
 *   MARK: - Frame and helpers        last error, text buffer, ASCII helpers,
 *                                    keyed hash, ordered string set, names
 *                                    packed into words, arena, the feed URL
 *                                    rule
 *   MARK: - Decoding and attributes  character references, attribute lookup,
 *                                    UTF-8 checks and repairs
 *   MARK: - Titles                   title cleaning, titles from media URLs
 *   MARK: - Durations                parsing and formatting
 *   MARK: - Dates                    RFC 2822 and ISO-8601 publication times
 *   MARK: - Feed                     scanner (structural bytes, tag names),
 *                                    capture (the member table and its
 *                                    interpreters), the walk, document
 *   MARK: - URLs and slugs           feed URLs, user feed URLs, slugs
 *   MARK: - Self-test                the fixed checks; the build's facts
 *                                    (talvo_info)
 *
 * Rules kept everywhere: no exceptions, no RTTI, no C++ runtime calls (the
 * shared object links against the C library and yyjson only), every
 * allocation tested, no global mutable state except the per-thread last
 * error, no read at or past a given length, and numbers read and written the
 * same in every locale (durations through the C locale's strtod, see
 * Durations; everything else with the library's own ASCII readers, integer
 * snprintf conversions and yyjson's own real writer).
 *
 * Compile-time switches (define with -D; none is needed for a normal build):
 *   TALVO_NO_SIMD              portable byte loops only: no SSE2, NEON or AVX2 code
 *   TALVO_NO_AVX2              x86-64 without the AVX2 block classification (SSE2 only)
 *   TALVO_KEY_GETRANDOM        the sets' hash keys from getrandom on any Linux, never arc4random
 *   TALVO_TEST_SET_HASH(s,p,n) tests that include this file: the sets' hash, not SipHash-1-3
 *   TALVO_PACKAGE_VERSION      the package version text that talvo_info reports (the CMake
 *                              build sets it from the project version; "unknown" without)
 * TALVO_SSE2, TALVO_AVX2, TALVO_NEON, TALVO_NEON32 and TALVO_KEY_ARC4RANDOM are
 * derived from these and the target below, never set by a build. Big-endian targets are
 * refused.
 */

#include "talvo.h"

#if !defined(TALVO_PACKAGE_VERSION)
#define TALVO_PACKAGE_VERSION "unknown"
#endif

#include <float.h>
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Every multi-byte load (load_le64, the names, months and zones read as
 * words) takes the target's byte order for little-endian; no build of the
 * library targets a big-endian machine, so none is accepted untested. */
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "talvo builds for little-endian targets only"
#endif

#include <yyjson.h>

/* The duplicate sets draw their hash keys from arc4random_buf where the C
 * library has it: bionic at every API level, glibc from 2.36, the BSDs and
 * Apple's systems; there it cannot fail. Elsewhere on Linux (musl, older
 * glibc) the getrandom system call is made through syscall(), which every
 * glibc has, not through the getrandom wrapper (glibc 2.25 on), so that one
 * build loads on any glibc; should the call fail (a kernel before 3.17, a
 * sandbox that refuses it), a set goes without a key, and a search tree
 * takes over from its table should the input collide (see the ordered set).
 * Any other system is refused at compile time rather than given
 * a guessable key. TALVO_KEY_GETRANDOM picks getrandom on any Linux (the
 * Python wheel's build does, to need no newer glibc; tests do, to run that
 * road). */
#if defined(TALVO_KEY_GETRANDOM)
/* chosen by the build */
#elif defined(__BIONIC__) || defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || \
    defined(__OpenBSD__) || defined(__DragonFly__) ||                                             \
    (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36)))
#define TALVO_KEY_ARC4RANDOM 1
#elif defined(__linux__)
#define TALVO_KEY_GETRANDOM 1
#else
#error "no random source for the duplicate sets' hash key on this system"
#endif
#if defined(TALVO_KEY_GETRANDOM)
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>
#if !defined(SYS_getrandom)
#error "the system headers do not define SYS_getrandom"
#endif
#endif

/* Sixteen-byte searches use SSE2 or NEON where the target has them;
 * TALVO_NO_SIMD builds the portable loops only (tests use it to exercise
 * them on any machine). On x86-64 the feed scan's block classification also
 * has an AVX2 form, taken at run time on processors (and systems) that
 * support it; TALVO_NO_AVX2 leaves it out. */
#if !defined(TALVO_NO_SIMD) && defined(__SSE2__)
#define TALVO_SSE2 1
#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if !defined(TALVO_NO_AVX2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TALVO_AVX2 1
#include <immintrin.h>
#endif
#elif !defined(TALVO_NO_SIMD) && defined(__ARM_NEON)
#define TALVO_NEON 1
#if !defined(__aarch64__)
/* 32-bit ARM (ARMv7-A with NEON, Android's armeabi-v7a): no across-lane
 * reductions, no 16-byte table lookups and no pairwise adds of whole
 * registers; those steps are made on 8-byte halves instead. */
#define TALVO_NEON32 1
#endif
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
constexpr bool is_ws(unsigned char c) {
    return c <= ' ' && (0x100003E00ULL >> c & 1); /* ' ', \t, \n, \v, \f, \r */
}

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/* Folds A-Z only; bytes 0x80 and above never fold, the locale is never read. */
constexpr unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 0x20) : c;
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

/* Makes room for `extra` more bytes plus the terminator. False when
 * the storage could not grow (the buffer is then unchanged). */
bool sb_reserve(sbuf_t *b, size_t extra) {
    if (extra > SIZE_MAX - 1 - b->len) return false;
    size_t need = b->len + extra + 1;
    if (need <= b->cap) return true;
    size_t cap = b->cap ? b->cap : 128;
    if (b->cap) {
        if (cap > SIZE_MAX / 2) return false;
        cap *= 2;
    }
    while (cap < need) {
        if (cap > SIZE_MAX / 2) return false;
        cap *= 2;
    }
    char *p = (char *)realloc(b->data, cap);
    if (!p) return false;
    b->data = p;
    b->cap = cap;
    return true;
}

/* Appends n bytes (any bytes, NUL included). False when growth failed
 * and nothing was appended. */
bool sb_append_n(sbuf_t *b, const char *s, size_t n) {
    if (!sb_reserve(b, n)) return false;
    if (n) memcpy(b->data + b->len, s, n);
    b->len += n;
    b->data[b->len] = '\0';
    return true;
}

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

/* --- keyed hash ------------------------------------------------------------ */

inline uint64_t rotl64(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

/* Eight bytes as a little-endian number (the only byte order built). */
inline uint64_t load_le64(const char *p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

/* The four words of SipHash's state. */
struct sip_t {
    uint64_t v0, v1, v2, v3;
};

/* One SipRound. */
__attribute__((always_inline)) inline void sip_round(sip_t &s) {
    s.v0 += s.v1;
    s.v1 = rotl64(s.v1, 13);
    s.v1 ^= s.v0;
    s.v0 = rotl64(s.v0, 32);
    s.v2 += s.v3;
    s.v3 = rotl64(s.v3, 16);
    s.v3 ^= s.v2;
    s.v0 += s.v3;
    s.v3 = rotl64(s.v3, 21);
    s.v3 ^= s.v0;
    s.v2 += s.v1;
    s.v1 = rotl64(s.v1, 17);
    s.v1 ^= s.v2;
    s.v2 = rotl64(s.v2, 32);
}

/* SipHash's last word of a message of n bytes at p: its final n % 8 bytes
 * (little-endian) under the length's low byte in the top byte. Read with
 * loads that stay inside the n bytes: from 8 bytes on one eight-byte load
 * that ends at the message's end, shifted down; below that two four-byte
 * loads that overlap, or three single bytes. */
inline uint64_t sip_last_word(const char *p, size_t n) {
    size_t r = n & 7;
    uint64_t w = 0;
    if (r != 0 && n >= 8) {
        w = load_le64(p + n - 8) >> (64 - 8 * r);
    } else if (r >= 4) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + r - 4, 4);
        w = (uint64_t)lo | (uint64_t)hi << (8 * (r - 4));
    } else if (r != 0) {
        w = (uint64_t)(unsigned char)p[0] | (uint64_t)(unsigned char)p[r / 2] << (8 * (r / 2)) |
            (uint64_t)(unsigned char)p[r - 1] << (8 * (r - 1));
    }
    return w | (uint64_t)n << 56;
}

/* SipHash's state under the 128-bit key (k0, k1) before the first block. */
inline sip_t sip_init(uint64_t k0, uint64_t k1) {
    return sip_t{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
                 0x7465646279746573ULL ^ k1};
}

/* Absorbs the eight-byte block m with `c` compression rounds. */
__attribute__((always_inline)) inline void sip_block(sip_t &s, uint64_t m, int c) {
    s.v3 ^= m;
    for (int r = 0; r < c; r++) sip_round(s);
    s.v0 ^= m;
}

/* The hash from the state s after the whole blocks of the n bytes at p: the
 * last word with `c` rounds, then `d` finalisation rounds. */
__attribute__((always_inline)) inline uint64_t sip_finish(sip_t s, const char *p, size_t n, int c,
                                                          int d) {
    sip_block(s, sip_last_word(p, n), c);
    s.v2 ^= 0xff;
    for (int r = 0; r < d; r++) sip_round(s);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

/* What sip_hash13_memo remembers of the message it hashed last, under one
 * key: its first `blocks` (at most kSipMemoBlocks) eight-byte blocks and the
 * state after each of them. All zero remembers nothing. */
constexpr size_t kSipMemoBlocks = 16;
struct sip_memo_t {
    uint64_t block[kSipMemoBlocks];
    sip_t state[kSipMemoBlocks];
    size_t blocks;
};

/* SipHash-1-3, the hash of the duplicate sets (a keyed function whose
 * collisions cannot be found without the key), of the n bytes at p, for a
 * caller that hashes many messages under the key (k0, k1) which m was filled
 * with: a message that opens with the same whole blocks as the last one
 * resumes from the state after the last block they share instead of
 * absorbing them again. The stream URLs of one feed share long leading runs
 * (scheme, host, path), so most of their blocks are compared rather than
 * hashed. Whatever the bytes are, the result is the keyed hash of all of
 * them. */
__attribute__((always_inline)) inline uint64_t sip_hash13_memo(sip_memo_t *m, uint64_t k0,
                                                               uint64_t k1, const char *p,
                                                               size_t n) {
    size_t whole = n / 8, b = 0;
    size_t known = whole < m->blocks ? whole : m->blocks;
    while (b < known && load_le64(p + 8 * b) == m->block[b]) b++;
    sip_t s = b ? m->state[b - 1] : sip_init(k0, k1);
    for (size_t k = b; k < whole; k++) {
        uint64_t w = load_le64(p + 8 * k);
        sip_block(s, w, 1);
        if (k < kSipMemoBlocks) {
            m->block[k] = w;
            m->state[k] = s;
        }
    }
    m->blocks = whole < kSipMemoBlocks ? whole : kSipMemoBlocks;
    return sip_finish(s, p, n, 1, 3);
}

/* A fresh 128-bit key from the system's random source (chosen at the top of
 * this file); true when one was drawn. */
bool draw_key(uint64_t key[2]) {
#if defined(TALVO_KEY_ARC4RANDOM)
    arc4random_buf(key, 2 * sizeof key[0]);
    return true;
#else
    unsigned char *p = (unsigned char *)key;
    size_t got = 0;
    while (got < 2 * sizeof key[0]) {
        long r = syscall(SYS_getrandom, p + got, 2 * sizeof key[0] - got, 0u);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += (size_t)r;
    }
    return true;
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
 * it grows. When it cannot be allocated the set has no table and lookups scan
 * `items`: slower, never wrong; a later insertion tries again.
 *
 * When no key can be drawn, the hash is SipHash under a fixed key, which
 * anyone can compute: a feed's author could then give many stream URLs one
 * slot. The table still serves such a set, but no probe may pass more than
 * kSetProbeMax slots: the first that would (in a lookup or a rebuild) moves
 * the set into a splay tree (`kids`) for good, ordered by hash, then length,
 * then bytes. That is a total order of distinct strings, so the tree never
 * depends on the hash being good: equal hashes only send the comparisons on
 * to the bytes. A splay tree costs O(log n) comparisons per operation
 * amortised over any sequence of operations, whatever the order of the keys;
 * before the move every operation costs at most kSetProbeMax probes. So n
 * insertions take O(n log n) comparisons for any input. A feed not made to
 * collide never has such a probe run (at a load of at most one half, a run of
 * 128 slots is some 10^-11 likely per slot) and keeps the table. */
struct set_item_t {
    const char *p;
    size_t n;
    uint64_t h; /* meaningful once the set is keyed, or without a key */
};

struct oset_t {
    set_item_t *items; /* in insertion order */
    size_t count;
    size_t cap;
    uint32_t *slots; /* per slot 0 (empty), or 1 + index into items in the
                      * low ibits bits and above them as many of the top bits
                      * of the item's hash as are left, so that most probes
                      * settle without loading the item; or NULL */
    size_t nslots;   /* 2^ibits; count <= nslots / 2 while slots is set */
    unsigned ibits;
    uint64_t key[2];
    int keyed;       /* 1 with a key, -1 when none could be drawn */
    sip_memo_t memo; /* of the last string hashed under key */
    /* without a key, once a probe ran too long: the tree */
    bool tree;
    uint32_t (*kids)[2]; /* per item its smaller and larger child: 0 (none) or 1 + index */
    size_t kids_cap;
    size_t in_tree; /* items linked into the tree: items[0 .. in_tree) */
    uint32_t root;  /* 1 + index of the tree's root, 0 while it is empty */
};

enum { kSetLinear = 8 };

/* Below this many slots the table grows fourfold, beyond it twofold: small
 * tables are rebuilt half as often (the rebuilds, not the slots, are what
 * they cost); large ones keep at most four slots per item. */
enum { kSetQuickGrowth = 4096 };

/* The longest probe a set without a key takes before it moves into its tree. */
enum { kSetProbeMax = 128 };

enum oset_result { kSetAdded, kSetPresent, kSetNoRoom };

/* Tests that include this file may define TALVO_TEST_SET_HASH(s, p, n) to choose
 * the hashes, equal ones for instance. */
inline uint64_t oset_hash(oset_t *s, const char *p, size_t n) {
#ifdef TALVO_TEST_SET_HASH
    return TALVO_TEST_SET_HASH(s, p, n);
#else
    return sip_hash13_memo(&s->memo, s->key[0], s->key[1], p, n);
#endif
}

/* The slot of the item at index k with hash h in a table of 2^ibits slots
 * (k + 1 < 2^ibits). */
inline uint32_t oset_slot(size_t k, uint64_t h, unsigned ibits) {
    return ((uint32_t)(h >> 32) & ~((1u << ibits) - 1)) | (uint32_t)(k + 1);
}

/* Replaces the table by one of nslots slots holding every item; without
 * memory (or beyond 2^31 slots, which the slots cannot address) the set is
 * left without a table. A set without a key whose items would need a probe
 * of more than kSetProbeMax slots is left without a table and moves into its
 * tree. */
void oset_index(oset_t *s, size_t nslots) {
    free(s->slots);
    s->slots = nullptr;
    s->nslots = 0;
    uint32_t *t =
        (uint64_t)nslots <= 0x80000000ULL ? (uint32_t *)calloc(nslots, sizeof *t) : nullptr;
    if (!t) return;
    unsigned ibits = (unsigned)__builtin_ctzll((unsigned long long)nslots);
    size_t mask = nslots - 1;
    const size_t most = s->keyed < 0 ? (size_t)kSetProbeMax : SIZE_MAX;
    for (size_t k = 0; k < s->count; k++) {
        size_t j = (size_t)s->items[k].h & mask, probes = 0;
        for (; t[j]; j = (j + 1) & mask)
            if (++probes > most) {
                free(t);
                s->tree = true;
                return;
            }
        t[j] = oset_slot(k, s->items[k].h, ibits);
    }
    s->slots = t;
    s->nslots = nslots;
    s->ibits = ibits;
}

inline bool oset_same(const set_item_t *it, const char *p, size_t n, uint64_t h, int keyed) {
    return (keyed <= 0 || it->h == h) && it->n == n && memcmp(it->p, p, n) == 0;
}

/* Draws the set's key once it holds kSetLinear items and hashes those items
 * under it; when none can be drawn, under the fixed key 0 (the set's probes
 * are then bounded, see the ordered set). */
__attribute__((noinline)) void oset_key(oset_t *s) {
    if (draw_key(s->key)) {
        s->keyed = 1;
    } else {
        s->keyed = -1;
        s->key[0] = s->key[1] = 0; /* a failed draw may have written part of it */
    }
    for (size_t k = 0; k < s->count; k++)
        s->items[k].h = oset_hash(s, s->items[k].p, s->items[k].n);
}

/* The hash under which the n bytes at p are looked up and kept: the set's
 * hash once it has drawn its key (or failed to), else 0 (the key is drawn
 * here, see oset_key). A caller may take the hash ahead of the insertion, to
 * fetch the slot it leads to for instance, and hand it to
 * oset_insert_hashed, provided nothing is inserted in between. */
inline uint64_t oset_hash_for(oset_t *s, const char *p, size_t n) {
    if (s->keyed == 0 && s->count >= kSetLinear) oset_key(s);
    return s->keyed != 0 ? oset_hash(s, p, n) : 0;
}

/* The order of the tree: the n bytes at p with hash h against an item, by
 * hash, then length, then bytes (negative, 0 or positive). */
inline int oset_order(const set_item_t *it, const char *p, size_t n, uint64_t h) {
    if (h != it->h) return h < it->h ? -1 : 1;
    if (n != it->n) return n < it->n ? -1 : 1;
    return n ? memcmp(p, it->p, n) : 0;
}

/* Top-down splay: brings the item nearest to (p, n, h) to the root of the
 * non-empty tree and returns the order of (p, n, h) against it (0: found).
 * The nodes passed on the way hang off two side trees, of the items below
 * and above the probe, which become the root's subtrees. */
int oset_splay(oset_t *s, const char *p, size_t n, uint64_t h) {
    uint32_t(*kid)[2] = s->kids;
    uint32_t t = s->root;
    uint32_t side[2] = {0, 0};                /* roots of the smaller and larger side trees */
    uint32_t *hook[2] = {&side[0], &side[1]}; /* where each side tree takes its next node */
    int c;
    for (;;) {
        c = oset_order(&s->items[t - 1], p, n, h);
        if (c == 0) break;
        const int d = c > 0; /* the child towards the probe */
        uint32_t u = kid[t - 1][d];
        if (!u) break;
        const int cu = oset_order(&s->items[u - 1], p, n, h);
        if (cu != 0 && (cu > 0) == d) { /* two steps the same way: rotate first */
            kid[t - 1][d] = kid[u - 1][!d];
            kid[u - 1][!d] = t;
            t = u;
            u = kid[t - 1][d];
            if (!u) {
                c = cu;
                break;
            }
        }
        *hook[!d] = t; /* t and its far subtree lie on the other side of the probe */
        hook[!d] = &kid[t - 1][d];
        t = u;
    }
    *hook[0] = kid[t - 1][0];
    *hook[1] = kid[t - 1][1];
    kid[t - 1][0] = side[0];
    kid[t - 1][1] = side[1];
    s->root = t;
    return c;
}

/* Makes the item at index k the tree's root; c is its order against the
 * root that oset_splay left (non-zero), or anything for an empty tree. */
void oset_tree_root(oset_t *s, size_t k, int c) {
    uint32_t(*kid)[2] = s->kids;
    const uint32_t r = s->root;
    if (!r) {
        kid[k][0] = kid[k][1] = 0;
    } else {
        const int d = c > 0; /* the side of the old root beyond which k lies */
        kid[k][d] = kid[r - 1][d];
        kid[k][!d] = r;
        kid[r - 1][d] = 0;
    }
    s->root = (uint32_t)(k + 1);
}

/* Room in the item list for one more item, growing it by doubling; false
 * when it cannot grow (the list is then as it was). */
inline bool oset_item_room(oset_t *s) {
    if (s->count < s->cap) return true;
    size_t ncap = s->cap ? s->cap * 2 : 8;
    set_item_t *ni = nullptr;
    if (s->cap <= SIZE_MAX / 2 / sizeof *ni)
        ni = (set_item_t *)realloc(s->items, ncap * sizeof *ni);
    if (!ni) return false;
    s->items = ni;
    s->cap = ncap;
    return true;
}

/* oset_insert_hashed for a set in its tree. The items kept before the set
 * moved into it are linked into the tree here. Lookups need no memory
 * once the tree has room for the items it holds, which it has from its
 * first allocation on (before it, the few items of the list are searched);
 * a refusal (kSetNoRoom) leaves the set as it was. */
oset_result oset_tree_insert(oset_t *s, const char *p, size_t n, uint64_t h) {
    if (s->kids_cap <= s->count) {
        size_t ncap = s->kids_cap ? s->kids_cap : 16;
        while (ncap <= s->count && ncap <= SIZE_MAX / 2) ncap *= 2;
        uint32_t(*nk)[2] = nullptr;
        if (ncap <= SIZE_MAX / sizeof *nk) nk = (uint32_t(*)[2])realloc(s->kids, ncap * sizeof *nk);
        if (nk) {
            s->kids = nk;
            s->kids_cap = ncap;
        }
    }
    if (s->kids_cap < s->count) { /* the list before the tree */
        for (size_t k = 0; k < s->count; k++)
            if (oset_order(&s->items[k], p, n, h) == 0) return kSetPresent;
        return kSetNoRoom;
    }
    for (; s->in_tree < s->count; s->in_tree++) {
        const set_item_t &it = s->items[s->in_tree];
        oset_tree_root(s, s->in_tree, s->root ? oset_splay(s, it.p, it.n, it.h) : 0);
    }
    const int c = s->root ? oset_splay(s, p, n, h) : 1;
    if (c == 0) return kSetPresent;
    /* room for its links, which are 32 bits */
    if (s->kids_cap <= s->count || s->count >= 0xFFFFFFFEu) return kSetNoRoom;
    if (!oset_item_room(s)) return kSetNoRoom;
    s->items[s->count] = set_item_t{p, n, h};
    oset_tree_root(s, s->count, c);
    s->in_tree = ++s->count;
    return kSetAdded;
}

/* Adds the n bytes at p, whose oset_hash_for is h, unless the set holds them
 * already. kSetNoRoom when the list cannot grow: the string is then not kept,
 * and the caller drops what it stands for, so that a later equal string is
 * not let through. */
inline oset_result oset_insert_hashed(oset_t *s, const char *p, size_t n, uint64_t h) {
    if (s->keyed != 0 && !s->slots && !s->tree) {
        size_t want = 16;
        while (want / 2 <= s->count && want <= SIZE_MAX / 4) want *= 2;
        oset_index(s, want);
    }
    if (s->tree) return oset_tree_insert(s, p, n, h);
    size_t free_slot = 0; /* where the probe ended: the new item's slot */
    if (s->slots) {
        size_t mask = s->nslots - 1, j = (size_t)h & mask, probes = 0;
        for (; s->slots[j]; j = (j + 1) & mask) {
            if (++probes > kSetProbeMax && s->keyed < 0) {
                free(s->slots);
                s->slots = nullptr;
                s->nslots = 0;
                s->tree = true;
                return oset_tree_insert(s, p, n, h);
            }
            uint32_t sl = s->slots[j];
            if ((sl ^ (uint32_t)(h >> 32)) >> s->ibits) continue; /* another hash */
            if (oset_same(&s->items[(sl & (uint32_t)mask) - 1], p, n, h, 1)) return kSetPresent;
        }
        free_slot = j;
    } else {
        for (size_t k = 0; k < s->count; k++)
            if (oset_same(&s->items[k], p, n, h, s->keyed)) return kSetPresent;
    }
    if (!oset_item_room(s)) return kSetNoRoom;
    s->items[s->count++] = set_item_t{p, n, h};
    if (s->slots) {
        if (s->count > s->nslots / 2)
            oset_index(s, s->nslots * (s->nslots < kSetQuickGrowth ? 4 : 2));
        else s->slots[free_slot] = oset_slot(s->count - 1, h, s->ibits);
    }
    return kSetAdded;
}

/* oset_insert_hashed with the hash taken here. */
oset_result oset_insert(oset_t *s, const char *p, size_t n) {
    return oset_insert_hashed(s, p, n, oset_hash_for(s, p, n));
}

/* Ends the lookups: releases the table and hands the list over to the caller,
 * who releases it with free. The set is left empty. */
set_item_t *oset_take_list(oset_t *s, size_t *count) {
    set_item_t *list = s->items;
    *count = s->count;
    free(s->slots);
    free(s->kids);
    *s = oset_t{};
    return list;
}

/* Releases the set's own storage; the strings stay with their owner. */
void oset_free(oset_t *s) {
    free(s->items);
    free(s->slots);
    free(s->kids);
}

/* --- sixteen bytes at a time ----------------------------------------------- */

/* Every byte scan of the library (titles, tag names, terminators, kept
 * strings, the writer's test) is written once over v16_t: sixteen bytes in an
 * SSE2 or NEON register where the target has one, else in two 64-bit words
 * whose eight lanes are worked on without carries between them. A lane test
 * (v16_eq, v16_lt, v16_outside, v16_high) gives a lane mask; only the
 * high bit of each of its lanes counts (the words set that bit alone, NEON
 * whole lanes), and v16_or, v16_and and v16_andnot keep it so. v16_any and
 * v16_mask read a lane mask. Constants are splatted where they are used; the
 * compiler hoists them out of the loops. */
#if defined(TALVO_SSE2)
struct v16_t {
    __m128i v;
};
inline v16_t v16_load(const char *p) { return {_mm_loadu_si128((const __m128i *)(const void *)p)}; }
inline v16_t v16_splat(unsigned char c) { return {_mm_set1_epi8((char)c)}; }
inline v16_t v16_or(v16_t a, v16_t b) { return {_mm_or_si128(a.v, b.v)}; }
inline v16_t v16_and(v16_t a, v16_t b) { return {_mm_and_si128(a.v, b.v)}; }
/* a and not b */
inline v16_t v16_andnot(v16_t a, v16_t b) { return {_mm_andnot_si128(b.v, a.v)}; }
inline v16_t v16_eq(v16_t x, unsigned char c) {
    return {_mm_cmpeq_epi8(x.v, _mm_set1_epi8((char)c))};
}
/* lanes below c (c at least 1), unsigned */
inline v16_t v16_lt(v16_t x, unsigned char c) {
    return {_mm_cmpeq_epi8(_mm_min_epu8(x.v, _mm_set1_epi8((char)(c - 1))), x.v)};
}
/* lanes outside lo..hi (lo <= hi): x - lo moved by 0x80 is, as a signed
 * byte, above hi - lo - 0x80 exactly then */
inline v16_t v16_outside(v16_t x, unsigned char lo, unsigned char hi) {
    __m128i t = _mm_add_epi8(x.v, _mm_set1_epi8((char)(0x80 - lo)));
    return {_mm_cmpgt_epi8(t, _mm_set1_epi8((char)(hi - lo - 0x80)))};
}
/* lanes from 0x80 on: the byte carries its own high bit */
inline v16_t v16_high(v16_t x) { return x; }
inline bool v16_any(v16_t m) { return _mm_movemask_epi8(m.v) != 0; }
/* bit k for lane k */
inline unsigned v16_mask(v16_t m) { return (unsigned)_mm_movemask_epi8(m.v); }
#elif defined(TALVO_NEON)
struct v16_t {
    uint8x16_t v;
};
inline v16_t v16_load(const char *p) { return {vld1q_u8((const uint8_t *)p)}; }
inline v16_t v16_splat(unsigned char c) { return {vdupq_n_u8(c)}; }
inline v16_t v16_or(v16_t a, v16_t b) { return {vorrq_u8(a.v, b.v)}; }
inline v16_t v16_and(v16_t a, v16_t b) { return {vandq_u8(a.v, b.v)}; }
inline v16_t v16_andnot(v16_t a, v16_t b) { return {vbicq_u8(a.v, b.v)}; }
inline v16_t v16_eq(v16_t x, unsigned char c) { return {vceqq_u8(x.v, vdupq_n_u8(c))}; }
inline v16_t v16_lt(v16_t x, unsigned char c) { return {vcltq_u8(x.v, vdupq_n_u8(c))}; }
inline v16_t v16_outside(v16_t x, unsigned char lo, unsigned char hi) {
    return {vcgtq_u8(vsubq_u8(x.v, vdupq_n_u8(lo)), vdupq_n_u8((uint8_t)(hi - lo)))};
}
inline v16_t v16_high(v16_t x) {
    return {vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(x.v), 7))};
}
#if defined(TALVO_NEON32)
/* the two halves joined, read as one 64-bit word */
inline bool v16_any(v16_t m) {
    return vget_lane_u64(vreinterpret_u64_u8(vorr_u8(vget_low_u8(m.v), vget_high_u8(m.v))), 0) != 0;
}
inline unsigned v16_mask(v16_t m) {
    const uint8x8_t bit = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    /* lane k's bit, then sums of pairs until lane 0 holds the low eight
     * lanes' bits and lane 1 the high eight's */
    uint8x8_t s = vpadd_u8(vand_u8(vget_low_u8(m.v), bit), vand_u8(vget_high_u8(m.v), bit));
    s = vpadd_u8(s, s);
    s = vpadd_u8(s, s);
    return vget_lane_u16(vreinterpret_u16_u8(s), 0);
}
#else
inline bool v16_any(v16_t m) { return vmaxvq_u8(m.v) != 0; }
inline unsigned v16_mask(v16_t m) {
    const uint8x16_t bit = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80,
                            0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    uint8x16_t s = vandq_u8(m.v, bit);
    s = vpaddq_u8(s, s);
    s = vpaddq_u8(s, s);
    s = vpaddq_u8(s, s);
    return vgetq_lane_u16(vreinterpretq_u16_u8(s), 0);
}
#endif
#else
struct v16_t {
    uint64_t lo, hi;
};
constexpr uint64_t kLanes1 = 0x0101010101010101ULL, kLanesHigh = 0x8080808080808080ULL;
/* The high bit of each lane of w that is zero, exactly. */
inline uint64_t lanes_zero(uint64_t w) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
}
/* The high bit of each lane of w that is at least c: below 0x80 a lane's
 * own high bit or the carry of adding 0x80 - c to its low seven bits, from
 * 0x80 on both. */
inline uint64_t lanes_ge(uint64_t w, unsigned char c) {
    uint64_t low = (w & ~kLanesHigh) + kLanes1 * (c <= 0x80 ? 0x80u - c : 0x100u - c);
    return (c <= 0x80 ? low | w : low & w) & kLanesHigh;
}
/* The high bits of the eight lanes of m, as bits 0-7 in lane order. */
inline unsigned gather_bits(uint64_t m) {
    return (unsigned)((((m & kLanesHigh) >> 7) * 0x0102040810204080ULL) >> 56);
}
inline v16_t v16_load(const char *p) { return {load_le64(p), load_le64(p + 8)}; }
inline v16_t v16_splat(unsigned char c) { return {kLanes1 * c, kLanes1 * c}; }
inline v16_t v16_or(v16_t a, v16_t b) { return {a.lo | b.lo, a.hi | b.hi}; }
inline v16_t v16_and(v16_t a, v16_t b) { return {a.lo & b.lo, a.hi & b.hi}; }
inline v16_t v16_andnot(v16_t a, v16_t b) { return {a.lo & ~b.lo, a.hi & ~b.hi}; }
inline v16_t v16_eq(v16_t x, unsigned char c) {
    return {lanes_zero(x.lo ^ kLanes1 * c), lanes_zero(x.hi ^ kLanes1 * c)};
}
inline v16_t v16_lt(v16_t x, unsigned char c) {
    return {~lanes_ge(x.lo, c) & kLanesHigh, ~lanes_ge(x.hi, c) & kLanesHigh};
}
inline v16_t v16_outside(v16_t x, unsigned char lo, unsigned char hi) {
    const unsigned char above = (unsigned char)(hi + 1); /* hi below 0xFF */
    return v16_or(v16_lt(x, lo), v16_t{lanes_ge(x.lo, above), lanes_ge(x.hi, above)});
}
inline v16_t v16_high(v16_t x) { return {x.lo & kLanesHigh, x.hi & kLanesHigh}; }
inline bool v16_any(v16_t m) { return ((m.lo | m.hi) & kLanesHigh) != 0; }
inline unsigned v16_mask(v16_t m) { return gather_bits(m.lo) | gather_bits(m.hi) << 8; }
#endif

/* No lane set. */
inline v16_t v16_none() { return v16_splat(0); }

/* Lanes 0 .. n - 1 set (n at most 16). */
inline v16_t v16_first(size_t n) {
    /* 0xFF in lanes 0 .. n - 1 of the 16 bytes at kLaneMask + 16 - n */
    alignas(16) static constexpr signed char kLaneMask[32] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                              -1, -1, -1, -1, -1, -1, -1, -1};
    return v16_load((const char *)kLaneMask + 16 - n);
}

/* --- byte classes ------------------------------------------------------------ */

/* What the byte scans' byte-at-a-time tails ask of a byte, one table for all
 * of them. The first three are the kinds a kept string reports (span_kinds).
 * A plain byte (json_plain) is printable ASCII other than '"' and '\\': the
 * writer copies it as it is. A literal byte (span_flags) is a plain byte
 * other than '&': it also stands for itself in the feed, with no character
 * reference to resolve. */
constexpr unsigned kByteAmp = 1;         /* '&' */
constexpr unsigned kByteNul = 2;         /* NUL */
constexpr unsigned kByteHigh = 4;        /* from 0x80 on */
constexpr unsigned kByteNotPlain = 8;    /* not plain */
constexpr unsigned kByteNotLiteral = 16; /* not literal */
constexpr unsigned kByteTitleStop = 32;  /* up to 0x20 or '_': a title's gaps and controls */

struct byte_classes_t {
    uint8_t c[256];
};

constexpr byte_classes_t make_byte_classes() {
    byte_classes_t t{};
    for (unsigned b = 0; b < 256; b++) {
        bool plain = b >= 0x20 && b <= 0x7E && b != '"' && b != '\\';
        t.c[b] = (uint8_t)((b == '&' ? kByteAmp : 0) | (b == 0 ? kByteNul : 0) |
                           (b >= 0x80 ? kByteHigh : 0) | (plain ? 0 : kByteNotPlain) |
                           (plain && b != '&' ? 0 : kByteNotLiteral) |
                           (b <= 0x20 || b == '_' ? kByteTitleStop : 0));
    }
    return t;
}

constexpr byte_classes_t kByteClasses = make_byte_classes();

inline unsigned byte_class(char c) { return kByteClasses.c[(unsigned char)c]; }

/* --- names packed into words ------------------------------------------------ */

/* A name of at most kNameMax bytes packed for comparison eight bytes at a
 * time: `w` holds its bytes in little-endian order with A-Z folded to a-z,
 * `m` has 0x20 at each letter, so that a candidate's words c (its bytes from
 * `len` on zero) match when (c | m) == w: a letter then matches in either
 * case, any other byte only itself. Made at compile time from the name as
 * written. Names of up to 16 bytes leave the last word zero. */
constexpr size_t kNameWords = 4;
constexpr size_t kNameMax = 8 * kNameWords;

struct packed_name_t {
    uint64_t w[kNameWords];
    uint64_t m[kNameWords];
    size_t len;
};

constexpr packed_name_t pack_name(const char *s) {
    packed_name_t r{{}, {}, 0};
    size_t n = 0;
    while (s[n]) n++;
    r.len = n;
    for (size_t k = 0; k < n && k < kNameMax; k++) {
        unsigned c = (unsigned char)s[k];
        bool letter = (c | 0x20u) >= 'a' && (c | 0x20u) <= 'z';
        r.w[k / 8] |= (uint64_t)(letter ? (c | 0x20u) : c) << (8 * (k % 8));
        if (letter) r.m[k / 8] |= (uint64_t)0x20 << (8 * (k % 8));
    }
    return r;
}

/* For each length up to kNameMax, the masks of the words that keep that
 * many bytes. */
struct keep_masks_t {
    uint64_t m[kNameMax + 1][kNameWords];
};

constexpr keep_masks_t make_keep_masks() {
    keep_masks_t k{};
    for (size_t len = 0; len <= kNameMax; len++)
        for (size_t b = 0; b < len; b++) k.m[len][b / 8] |= (uint64_t)0xFF << (8 * (b % 8));
    return k;
}

constexpr keep_masks_t kKeepMasks = make_keep_masks();

/* Keeps the first len (at most 8 * K) bytes of the K words w. */
template <size_t K = kNameWords>
inline void keep_bytes(uint64_t w[], size_t len) {
    for (size_t k = 0; k < K; k++) w[k] &= kKeepMasks.m[len][k];
}

/* The len (at most 8 * K) bytes at p as K words for packed_is; `readable`
 * bytes from p may be loaded (at least len). Names of up to 16 bytes, all
 * that a parse without flags looks for, take two words (K = 2); the words
 * after them are loaded only for a longer name. */
template <size_t K = kNameWords>
inline void load_name(const char *p, size_t len, size_t readable, uint64_t w[]) {
    static_assert(K >= 2 && K <= kNameWords, "two to kNameWords words");
    if (readable >= 16) {
        w[0] = load_le64(p);
        w[1] = load_le64(p + 8);
    } else {
        char buf[16] = {0};
        memcpy(buf, p, len);
        w[0] = load_le64(buf);
        w[1] = load_le64(buf + 8);
    }
    for (size_t k = 2; k < K; k++) {
        w[k] = 0;
        if (len > 8 * k) {
            char buf[8] = {0};
            memcpy(buf, p + 8 * k, len - 8 * k < 8 ? len - 8 * k : 8);
            w[k] = load_le64(buf);
        }
    }
    keep_bytes<K>(w, len);
}

/* True when the K words w of a name match `name`; with K = 2 the name must
 * have at most 16 bytes. */
template <size_t K = kNameWords>
inline bool packed_is(const packed_name_t &name, const uint64_t w[]) {
    bool same = ((w[0] | name.m[0]) == name.w[0]) & ((w[1] | name.m[1]) == name.w[1]);
    for (size_t k = 2; k < K; k++) same = same & ((w[k] | name.m[k]) == name.w[k]);
    return same;
}

/* --- arena ------------------------------------------------------------------ */

/* Storage for the strings one call keeps and that cannot stay views into its
 * input: a chain of chunks from malloc, released together at the end of the
 * call. A failed allocation returns NULL and leaves the arena usable. */
struct arena_chunk_t {
    arena_chunk_t *next;
};

struct arena_t {
    char *cur;
    size_t left;
    size_t next_size;
    arena_chunk_t *chunks;
};

/* Chunks double from 1 KiB up to this size: a small feed's arena stays
 * small, a large one's (its document's strings, see add_str) takes a few
 * dozen allocations rather than hundreds. */
constexpr size_t kArenaChunkMax = (size_t)1 << 20;

char *arena_grow(arena_t *a, size_t n) {
    const size_t hdr = sizeof(arena_chunk_t);
    size_t size = a->next_size ? a->next_size : 1024;
    bool own = n > size / 4; /* a large string gets a chunk of its own */
    if (own) {
        if (n > SIZE_MAX - hdr) return nullptr;
        size = n + hdr;
    }
    arena_chunk_t *ch = (arena_chunk_t *)malloc(size);
    if (!ch) return nullptr;
    ch->next = a->chunks;
    a->chunks = ch;
    char *p = (char *)(ch + 1);
    if (own) return p;
    a->cur = p + n;
    a->left = size - hdr - n;
    if (a->next_size < kArenaChunkMax) a->next_size = size * 2;
    return p;
}

/* n bytes of arena storage, or NULL when the storage could not be had. Zero
 * bytes too are a valid (non-NULL) pointer: before the first chunk exists
 * `cur` is NULL, so such a request takes the first chunk rather than answer
 * NULL, which callers read as a failed allocation. */
inline char *arena_alloc(arena_t *a, size_t n) {
    if (n <= a->left && a->cur) {
        char *p = a->cur;
        a->cur += n;
        a->left -= n;
        return p;
    }
    return arena_grow(a, n);
}

void arena_free(arena_t *a) {
    for (arena_chunk_t *ch = a->chunks; ch;) {
        arena_chunk_t *next = ch->next;
        free(ch);
        ch = next;
    }
    *a = arena_t{};
}

/* A string as (pointer, length): a view into the input or a copy in an
 * arena. `hi` is set when it may hold bytes from 0x80 on, which are checked
 * for UTF-8 once, when the document is written. `plain` is set only when
 * every byte is known to be printable ASCII other than '"' and '\\', so that
 * the writer may copy the string as it is (see add_str); clear means "not
 * known", never "not plain". */
struct str_t {
    const char *p;
    size_t n;
    bool hi;
    bool plain = false;
};

/* True when url is an acceptable feed URL: "http://" or "https://" (any
 * case), then a host of 1 to 255 bytes up to the first '/', and no control
 * byte, space or DEL anywhere. talvo_validate_feed_url answers with it, and
 * the feed's moved-to and next-page URLs are kept only when it holds. */
bool feed_url_ok(const char *url) {
    if (!url || !url[0]) return false;
    size_t pre;
    if (ascii_strncasecmp(url, "https://", 8) == 0) pre = 8;
    else if (ascii_strncasecmp(url, "http://", 7) == 0) pre = 7;
    else return false;
    char first = url[pre];
    if (first == '\0' || first == '#' || first == '/' || first == '?') return false;
    size_t host = 0;
    bool in_host = true;
    for (size_t k = 0; url[k]; k++) {
        unsigned char ch = (unsigned char)url[k];
        if (ch <= 0x20 || ch == 0x7F) return false;
        if (k >= pre && in_host) {
            if (ch == '/') in_host = false;
            else host++;
        }
    }
    return host >= 1 && host <= 255;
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
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

/* Writes n raw bytes read as windows-1252 to out, as UTF-8 (at most three
 * bytes each); returns the bytes written. */
size_t raw_to_cp1252(char *out, const char *s, size_t n) {
    size_t o = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) out[o++] = (char)c;
        else o += utf8_encode(c < 0xA0 ? kCp1252High[c - 0x80] : c, out + o);
    }
    return o;
}

/* Copies n raw bytes to out, read as windows-1252 when cp1252 is set (out
 * has room for decode_room(n, cp1252) bytes); returns the bytes written. */
inline size_t raw_to(char *out, const char *s, size_t n, bool cp1252) {
    if (cp1252) return raw_to_cp1252(out, s, n);
    if (n) memcpy(out, s, n);
    return n;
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
    default: break;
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

/* Room a decoded text can need: references never grow, but a windows-1252
 * byte can become three UTF-8 bytes. SIZE_MAX when that overflows. */
inline size_t decode_room(size_t len, bool cp1252) {
    if (!cp1252) return len;
    return len > SIZE_MAX / 3 ? SIZE_MAX : len * 3;
}

/* Decodes the character references of s[0..len) into out, which has room for
 * decode_room(len, cp1252) bytes; returns the decoded length. Single pass:
 * text produced by a reference is never scanned again. When `high` is given,
 * it is set if a reference stood for a character from U+0080 on (the other
 * bytes from 0x80 on in the result come from such bytes in s). */
size_t decode_to(char *out, const char *s, size_t len, bool cp1252, bool *high = nullptr) {
    size_t i = 0;    /* start of the bytes not yet written */
    size_t from = 0; /* where the search for the next '&' resumes */
    size_t o = 0;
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
            if (j > i) o += raw_to(out + o, s + i, j - i, cp1252);
            if (cp >= 0x80 && high) *high = true;
            o += utf8_encode(cp, out + o);
            i = from = j + 1 + k + 1;
        } else {
            /* A literal '&' stays in the run written as it stands. */
            from = j + 1;
        }
    }
    if (len > i) o += raw_to(out + o, s + i, len - i, cp1252);
    return o;
}

/* Bounds of s[0..n) without the ASCII whitespace at either end. */
inline void trim_span(const char *s, size_t *a, size_t *e) {
    while (*a < *e && is_ws((unsigned char)s[*a])) (*a)++;
    while (*e > *a && is_ws((unsigned char)s[*e - 1])) (*e)--;
}

/* Decodes s[0..len) into b (emptied first) and trims ASCII whitespace from the
 * decoded text. On return *start and *n give the trimmed range inside b->data,
 * which is NUL-terminated right after it. False when the buffer could not
 * be sized (the text then counts as empty). */
bool decode_trim_into(sbuf_t *b, const char *s, size_t len, bool cp1252, const char **start,
                      size_t *n) {
    sb_clear(b);
    *start = "";
    *n = 0;
    size_t room = decode_room(len, cp1252);
    if (room == SIZE_MAX || !sb_reserve(b, room)) return false;
    b->len = decode_to(b->data, s, len, cp1252);
    size_t a = 0, e = b->len;
    trim_span(b->data, &a, &e);
    b->data[e] = '\0';
    *start = b->data + a;
    *n = e - a;
    return true;
}

/* The text of one element: references resolved, surrounding whitespace
 * removed. Reads exactly len bytes. A new string, or NULL when the working
 * buffer or the copy cannot be allocated. */
char *xml_decode_trim(const char *s, size_t len) {
    sbuf_t b = {};
    const char *start;
    size_t n;
    char *out = decode_trim_into(&b, s, len, false, &start, &n) ? str_dup_n(start, n) : nullptr;
    sb_free(&b);
    return out;
}

/* Bytes that end an attribute name: ASCII whitespace, '=' and '/'. */
inline bool ends_attr_name(unsigned char c) {
    /* whitespace, '/' (0x2F) and '=' (0x3D): all below 0x40 */
    return c < 0x40 && (0x2000800100003E00ULL >> c & 1);
}

/* One walk over the attribute text a[0..n) looking for up to `k` (at most
 * 32) names (ASCII case ignored, whole names). For each name found, bit j of
 * the result is set and vs[j], vl[j] give its raw value's bounds; the first
 * attribute of a name wins. `readable` bytes from a may be loaded (at least
 * n). */
__attribute__((always_inline)) inline uint32_t find_attrs(const char *a, size_t n, size_t readable,
                                                          const packed_name_t *const *want, int k,
                                                          size_t *vs, size_t *vl) {
    uint32_t got = 0;
    const uint32_t all = k < 32 ? ((uint32_t)1 << k) - 1 : ~(uint32_t)0;
    size_t i = 0;
    while (i < n) {
        while (i < n && is_ws((unsigned char)a[i])) i++;
        if (i >= n) return got;
        size_t ns = i;
        while (i < n && !ends_attr_name((unsigned char)a[i])) i++;
        size_t nl = i - ns;
        if (i >= n) return got; /* a name that reaches the end has no value */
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
        if (j >= n) return got;
        size_t s0, e0;
        if (a[j] == '"' || a[j] == '\'') {
            const char *q = (const char *)memchr(a + j + 1, a[j], n - j - 1);
            s0 = j + 1;
            e0 = q ? (size_t)(q - a) : n;
            i = q ? e0 + 1 : n;
        } else {
            s0 = j;
            e0 = j;
            while (e0 < n && !is_ws((unsigned char)a[e0])) e0++;
            i = e0;
        }
        if (nl > 16) continue;
        uint64_t w[2] = {0, 0};
        bool loaded = false;
        for (int x = 0; x < k; x++) {
            if ((got >> x & 1) || want[x]->len != nl) continue;
            if (!loaded) load_name<2>(a + ns, nl, readable - ns, w); /* at most 16 bytes */
            loaded = true;
            if (!packed_is<2>(*want[x], w)) continue;
            got |= (uint32_t)1 << x;
            vs[x] = s0;
            vl[x] = e0 - s0;
            if (got == all) return got;
        }
    }
    return got;
}

/* Finds the first attribute named attr_name (packed by pack_name in a
 * constant expression; at most 16 bytes; ASCII case ignored, whole name) in
 * the n bytes at a: true and the raw value's bounds, or false when there is
 * none. */
bool find_attr(const char *a, size_t n, const packed_name_t &attr_name, size_t *vstart,
               size_t *vlen) {
    const packed_name_t *list[1] = {&attr_name};
    return find_attrs(a, n, n, list, 1, vstart, vlen) != 0;
}

/* The decoded, trimmed value of the first attribute named attr_name, as a new
 * string; NULL when there is no such attribute or memory ran out. */
char *extract_attr(const char *attr_s, size_t attr_len, const packed_name_t &attr_name) {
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

/* True when the n bytes at s are well-formed UTF-8 throughout. */
bool utf8_valid_n(const char *s, size_t n) {
    const unsigned char *p = (const unsigned char *)s;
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
        if (!k) return false;
        i += k;
    }
    return true;
}

/* True when the NUL-terminated s is well-formed UTF-8 throughout. */
bool utf8_valid(const char *s) { return utf8_valid_n(s, strlen(s)); }

/* The n bytes at s as well-formed UTF-8: s itself when it is, else a repaired
 * copy in the arena (ill-formed subparts as U+FFFD for text, or each of their
 * bytes as %XX for URLs). False when that copy could not be allocated. With
 * `repaired`, the bytes of the ill-formed subparts are added to it. */
bool utf8_repair_n(const char *s, size_t n, bool as_url, arena_t *a, str_t *out,
                   uint64_t *repaired = nullptr) {
    *out = str_t{s, n, false};
    if (utf8_valid_n(s, n)) return true;
    if (n > SIZE_MAX / 3) return false;
    char *o = arena_alloc(a, n * 3); /* at most three bytes for each one */
    if (!o) return false;
    const unsigned char *p = (const unsigned char *)s;
    size_t i = 0, w = 0, bad;
    while (i < n) {
        size_t k = utf8_seq(p + i, n - i, &bad);
        if (k) {
            memcpy(o + w, s + i, k);
            w += k;
            i += k;
            continue;
        }
        if (as_url) {
            static const char hex[] = "0123456789ABCDEF";
            for (size_t m = 0; m < bad; m++) {
                o[w++] = '%';
                o[w++] = hex[p[i + m] >> 4];
                o[w++] = hex[p[i + m] & 15];
            }
        } else {
            w += utf8_encode(0xFFFD, o + w);
        }
        i += bad;
        if (repaired) *repaired += bad;
    }
    *out = str_t{o, w, false};
    return true;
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

/* The part of a title that cleaning keeps: the n bytes at t without the ASCII
 * whitespace around them and without one trailing "[xxxxxxxxxxx]" identifier
 * (with the whitespace before it). Sets *start and returns the length. */
inline size_t title_span(const char *t, size_t n, const char **start) {
    while (n > 0 && is_ws((unsigned char)t[n - 1])) n--;
    size_t a = 0;
    while (a < n && is_ws((unsigned char)t[a])) a++;
    t += a;
    n -= a;
    /* One trailing "[xxxxxxxxxxx]" identifier goes, with the space before it. */
    if (n >= 13 && t[n - 1] == ']' && t[n - 13] == '[' &&
        is_generated_id((const unsigned char *)t + n - 12)) {
        n -= 13;
        while (n > 0 && is_ws((unsigned char)t[n - 1])) n--;
    }
    *start = t;
    return n;
}

/* Bytes that cleaning turns into (one) space. */
inline bool title_gap(unsigned char c) {
    return c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* True when cleaning leaves the n bytes of a title span as they are: no byte
 * from 0x00 to 0x20 but single spaces, and no underscore (the span has no
 * whitespace at either end). */
inline bool title_is_clean(const char *t, size_t n) {
    size_t k = 0;
    bool prev_space = false;
    if (n >= 17) {
        /* sixteen bytes a block, the last block overlapping the one before;
         * each byte b, next to the byte after it (the same block loaded one
         * byte on), is bad when it is '_', at most 0x20 and no space, or a
         * space before a space. The blocks cover bytes 0 .. n - 2 as b, the
         * last byte only as the byte after: it is looked at by itself. */
        v16_t bad = v16_none();
        for (;; k += 16) {
            if (k > n - 17) k = n - 17;
            v16_t b = v16_load(t + k), sp = v16_eq(b, ' ');
            bad = v16_or(bad, v16_or(v16_andnot(v16_lt(b, 0x21), sp), v16_eq(b, '_')));
            bad = v16_or(bad, v16_and(sp, v16_eq(v16_load(t + k + 1), ' ')));
            if (k == n - 17) break;
        }
        if (v16_any(bad)) return false;
        k = n - 1;
        prev_space = t[n - 2] == ' ';
    }
    for (; k < n; k++) {
        char c = t[k];
        if (!(byte_class(c) & kByteTitleStop)) {
            prev_space = false;
            continue;
        }
        if (c != ' ' || prev_space) return false;
        prev_space = true;
    }
    return true;
}

/* Writes the cleaned form of the n bytes of a title span to out (room for n
 * bytes): every run of underscores, spaces, tabs, LFs and CRs becomes one
 * space, none at either end. Returns its length. */
size_t title_collapse(const char *t, size_t n, char *out) {
    size_t o = 0;
    bool prev_space = true;
    for (size_t k = 0; k < n; k++) {
        unsigned char c = (unsigned char)t[k];
        if (title_gap(c)) {
            if (!prev_space) out[o++] = ' ';
            prev_space = true;
        } else {
            out[o++] = (char)c;
            prev_space = false;
        }
    }
    while (o > 0 && out[o - 1] == ' ') o--;
    return o;
}

/* The file name of the n-byte media URL at url without its extension: the
 * part after the last '/', up to its last '.' unless that dot is its first
 * byte; "Track" when that is empty. Sets *start, returns the length. */
size_t stem_span(const char *url, size_t n, const char **start) {
    size_t b = n;
    while (b > 0 && url[b - 1] != '/') b--;
    size_t e = n;
    while (e > b && url[e - 1] != '.') e--;
    if (e > b + 1) n = e - 1; /* a dot that is not the name's first byte */
    if (n == b) {
        *start = "Track";
        return 5;
    }
    *start = url + b;
    return n - b;
}

}  // namespace

extern "C" {

char *talvo_clean_title(const char *raw) {
    if (!raw) return str_dup_n("", 0);
    const char *t;
    size_t n = title_span(raw, strlen(raw), &t);
    sbuf_t b = {};
    if (!sb_reserve(&b, n)) return nullptr;
    b.len = title_collapse(t, n, b.data);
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
inline double c_strtod(const char *p, char **end, c_locale_t loc) { return strtod_l(p, end, loc); }
#endif

/* A duration of digits only, in one to three fields joined by single
 * colons, with nothing but whitespace after, in p[0..n) (not blank at its
 * start): each field is a whole number of at most 15 digits, which the
 * general reading gives exactly, so it is read here directly and combined
 * the same way (the duration fuzz target holds the two to the same value).
 * Only p[0..n) is read. False for any other text, which goes to the general
 * reading; such a text has no '&' and no NUL byte, so a feed's value of this
 * shape needs no decoding before it is read here. */
__attribute__((always_inline)) inline bool duration_digits(const char *p, size_t n, double *out) {
    if (n - 1 < 15) { /* the usual single field: the whole text is digits */
        int64_t v = 0;
        size_t i = 0;
        for (; i < n; i++) {
            unsigned d = (unsigned)(unsigned char)p[i] - '0';
            if (d > 9) break;
            v = v * 10 + d;
        }
        if (i == n) {
            *out = (double)v;
            return true;
        }
    }
    const char *end = p + n;
    double g[3] = {0.0, 0.0, 0.0};
    int fields = 0;
    for (;;) {
        int64_t v = 0;
        int digits = 0;
        while (p != end && is_digit((unsigned char)*p) && digits < 16) {
            v = v * 10 + (*p++ - '0');
            digits++;
        }
        if (digits == 0 || digits > 15) return false;
        g[fields++] = (double)v;
        if (p != end && *p == ':' && fields < 3 && end - p > 1 && is_digit((unsigned char)p[1])) {
            p++;
            continue;
        }
        while (p != end && is_ws((unsigned char)*p)) p++;
        if (p != end) return false;
        if (fields == 1) *out = g[0];
        else if (fields == 2) *out = g[0] * 60.0 + g[1];
        else *out = (g[0] * 3600.0 + g[1] * 60.0) + g[2];
        return true;
    }
}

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

/* Seconds of the duration at str, 0 when it is none. */
double parse_duration(const char *str) {
    if (!str) return 0.0;
    const char *p = str;
    while (is_ws((unsigned char)*p)) p++;
    if (*p == '\0') return 0.0;
    double digits_only;
    if (duration_digits(p, strlen(p), &digits_only)) return digits_only;
    /* Without a C locale object (only a C library that allocates one, out of
     * memory) nothing can be read: the text counts as no duration. */
    c_locale_t loc;
    if (!c_locale_open(&loc)) return 0.0;
    double d = parse_duration_fields(p, loc);
    c_locale_close(loc);
    return d;
}

}  // namespace

extern "C" {

double talvo_parse_duration(const char *str) { return parse_duration(str); }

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
        if (total >= 3600) n = snprintf(buf, buf_len, "%lld:%02lld:%02lld", h, m, s);
        else n = snprintf(buf, buf_len, "%lld:%02lld", m, s);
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

/* Three bytes, A-Z folded, as one number. */
constexpr uint32_t fold3(const char *m) {
    return (uint32_t)fold((unsigned char)m[0]) | (uint32_t)fold((unsigned char)m[1]) << 8 |
           (uint32_t)fold((unsigned char)m[2]) << 16;
}

struct month_words_t {
    uint32_t w[12];
};
constexpr month_words_t make_month_words() {
    month_words_t r{};
    for (int i = 0; i < 12; i++) r.w[i] = fold3(kMonths[i]);
    return r;
}
constexpr month_words_t kMonthWords = make_month_words();
constexpr bool all_lower_letters(const month_words_t &m) {
    for (uint32_t w : m.w)
        if ((w | 0x202020u) != w) return false;
    return true;
}
static_assert(all_lower_letters(kMonthWords), "month_of3 compares words of lower-case letters");

/* The three bytes at p with 0x20 set in each: for a comparison with a
 * word of three lower-case letters this is the same as folding A-Z, since
 * no byte but a letter of either case becomes a lower-case letter so. */
inline uint32_t lower3(const char *p) {
    return ((uint32_t)(unsigned char)p[0] | (uint32_t)(unsigned char)p[1] << 8 |
            (uint32_t)(unsigned char)p[2] << 16) |
           0x202020u;
}

/* Month number 1-12 of three bytes w (little-endian, 0x20 set in each as
 * lower3 sets it), 0 if none. */
inline int month_of_word(uint32_t w) {
    switch (w) {
    case kMonthWords.w[0]: return 1;
    case kMonthWords.w[1]: return 2;
    case kMonthWords.w[2]: return 3;
    case kMonthWords.w[3]: return 4;
    case kMonthWords.w[4]: return 5;
    case kMonthWords.w[5]: return 6;
    case kMonthWords.w[6]: return 7;
    case kMonthWords.w[7]: return 8;
    case kMonthWords.w[8]: return 9;
    case kMonthWords.w[9]: return 10;
    case kMonthWords.w[10]: return 11;
    case kMonthWords.w[11]: return 12;
    default: return 0;
    }
}

/* Month number 1-12 of the three bytes at m (any case), 0 if none. */
inline int month_of3(const char *m) { return month_of_word(lower3(m)); }

/* Month number 1-12 from the first three letters of m (any case), 0 if none:
 * a word shorter than three bytes names no month. */
int parse_month_name(const char *m) {
    if (!m[0] || !m[1] || !m[2]) return 0;
    return month_of3(m);
}

/* Days from 1 March to the first of month m (1-12) of a year that begins on
 * 1 March: (153 * (m - 3) + 2) / 5 counted round the year. */
struct month_starts_t {
    uint16_t d[12];
};
constexpr month_starts_t make_month_starts() {
    month_starts_t r{};
    for (unsigned m = 1; m <= 12; m++)
        r.d[m - 1] = (uint16_t)((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5);
    return r;
}
constexpr month_starts_t kMonthStarts = make_month_starts();

/* Days from 1970-01-01 to y-m-d (m 1-12) of the proleptic Gregorian
 * calendar, counted over 400-year eras that begin on 1 March. The year is
 * first moved on by kEraShift whole eras, which leaves the day of the week
 * and of the era alone and makes it positive for every 32-bit year, so that
 * the eras come out of plain unsigned divisions; the shift is taken off the
 * days at the end. */
inline int64_t days_from_civil(int32_t y, uint32_t m, uint32_t d) {
    const int64_t kEraShift = 5368710; /* 400 * kEraShift > 2^31 */
    uint64_t yy = (uint64_t)((int64_t)y - (m <= 2 ? 1 : 0) + 400 * kEraShift);
    uint64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + kMonthStarts.d[m - 1] + d - 1;
    return (int64_t)(days - (uint64_t)(kEraShift * 146097 + 719468));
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

/* Offset in seconds of a three-byte zone word w (little-endian, 0x20 set in
 * each byte as lower3 sets it): EST, EDT, CST, CDT, MST, MDT, PST, PDT (any
 * case); every other word counts as UTC. */
inline int32_t zone_of_word(uint32_t w) {
    switch (w) { /* daylight time: one hour later */
    case fold3("EST"): return -5 * 3600;
    case fold3("EDT"): return -4 * 3600;
    case fold3("CST"): return -6 * 3600;
    case fold3("CDT"): return -5 * 3600;
    case fold3("MST"): return -7 * 3600;
    case fold3("MDT"): return -6 * 3600;
    case fold3("PST"): return -8 * 3600;
    case fold3("PDT"): return -7 * 3600;
    default: return 0;
    }
}

/* Offset in seconds of an RFC 2822 zone word of n bytes at tz:
 * "+hhmm"/"-hhmm" (five bytes, the four after the sign read as digits
 * without testing), or one of the North American zones EST, EDT, CST, CDT,
 * MST, MDT, PST, PDT (any case); every other word (UT and GMT among them)
 * counts as UTC. */
inline int32_t rfc2822_zone(const char *tz, size_t n) {
    if (n == 5 && (tz[0] == '+' || tz[0] == '-')) {
        const unsigned char *t = (const unsigned char *)tz + 1;
        int32_t off =
            ((t[0] - 48) * 10 + (t[1] - 48)) * 3600 + ((t[2] - 48) * 10 + (t[3] - 48)) * 60;
        return tz[0] == '-' ? -off : off;
    }
    return n == 3 ? zone_of_word(lower3(tz)) : 0;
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

/* The positions of a byte class in the eight bytes of a word, as a mask of
 * 0xFF bytes; the pattern holds one character per byte, `c` marking it. */
constexpr uint64_t byte_mask(const char *pattern, char c) {
    uint64_t m = 0;
    for (int k = 0; k < 8; k++)
        if (pattern[k] == c) m |= (uint64_t)0xFF << (8 * k);
    return m;
}

/* The pattern's other bytes (neither `d` nor `?`) as a word, for comparison
 * under byte_mask of the literal positions. */
constexpr uint64_t byte_literals(const char *pattern) {
    uint64_t w = 0;
    for (int k = 0; k < 8; k++)
        if (pattern[k] != 'd' && pattern[k] != '?')
            w |= (uint64_t)(unsigned char)pattern[k] << (8 * k);
    return w;
}

/* A pattern of eight bytes for word_misfit, 'd' a decimal digit, '?' any
 * byte, every other character itself, as the masks the test reads. Made
 * from the pattern's text only in constant expressions (the kShape*
 * constants below), so that a test costs its few operations and no loop
 * over the pattern in any build. */
struct word_shape_t {
    uint64_t want; /* the literal bytes, and 3 in each digit's high nibble */
    uint64_t test; /* the literal bytes and the digits' high nibbles */
    uint64_t dig;  /* the digits' bytes */
};

constexpr word_shape_t word_shape(const char *pattern) {
    const uint64_t dig = byte_mask(pattern, 'd');
    const uint64_t lit = ~(dig | byte_mask(pattern, '?'));
    return word_shape_t{byte_literals(pattern) | (dig & 0x3030303030303030ULL),
                        lit | (dig & 0xF0F0F0F0F0F0F0F0ULL), dig};
}

constexpr word_shape_t kShapeDayComma = word_shape("???, dd "), kShapeYear = word_shape("??? dddd"),
                       kShapeClock = word_shape(" dd:dd:d"), kShapeZone = word_shape("????dddd"),
                       kShapeDigits = word_shape("dddddddd");

/* Nonzero unless the eight bytes w (little-endian) fit the shape. A byte is
 * a digit when its high nibble is 3 both as it is and with 6 added (0x30 to
 * 0x39); the addition cannot carry out of a byte whose high nibble is 3 (a
 * carry out of any other digit byte comes with that byte's own misfit). The
 * literal bytes and the digits' high nibbles are tested by one comparison. */
constexpr uint64_t word_misfit(uint64_t w, const word_shape_t &shape) {
    const uint64_t hi = shape.dig & 0xF0F0F0F0F0F0F0F0ULL,
                   three = shape.dig & 0x3030303030303030ULL;
    return ((w ^ shape.want) & shape.test) |
           (((w + (shape.dig & 0x0606060606060606ULL)) ^ three) & hi);
}
static_assert(!word_misfit(0x3130202C6E7553ULL | (uint64_t)0x20 << 56, kShapeDayComma) &&
                  word_misfit(0x3130202C6E7553ULL | (uint64_t)0x41 << 56, kShapeDayComma) &&
                  !word_misfit(0x3938373635343332ULL, kShapeDigits) &&
                  word_misfit(0x3938373635343A32ULL, kShapeDigits) &&
                  word_misfit(0x39383736352F3332ULL, kShapeDigits),
              "word_misfit: the shapes' literal bytes and digits");

/* The value of the two digits in bytes k and k + 1 of w. */
constexpr int32_t word_digits2(uint64_t w, int k) {
    return (int32_t)((w >> (8 * k)) & 0x0F) * 10 + (int32_t)((w >> (8 * k + 8)) & 0x0F);
}

/* Nonzero unless the three low bytes of w are ASCII letters (either case):
 * with 0x20 set in each, every one must lie in 'a'..'z'. Each byte's low
 * seven bits are tested by two additions that cannot carry out of it. */
constexpr uint32_t letters3_misfit(uint64_t w) {
    const uint32_t x = ((uint32_t)w & 0xFFFFFFu) | 0x202020u, t = x & 0x7F7F7Fu;
    return (x & 0x808080u) | (((t + 0x1F1F1Fu) & 0x808080u) ^ 0x808080u) |
           ((t + 0x050505u) & 0x808080u);
}
static_assert(!letters3_misfit(0x657554) && !letters3_misfit(0x7A615A) &&
                  letters3_misfit(0x60757A) && letters3_misfit(0x7B7574) &&
                  letters3_misfit(0xE57554) && letters3_misfit(0x2C7554),
              "letters3_misfit takes A-Z and a-z only");

/* The common shape "Ddd, DD Mon YYYY HH:MM:SS" (three letters for the day
 * name, a month name), then the end, or one whitespace byte and a zone of
 * three letters ("GMT") or of a sign and four digits ("+0000"), in exactly
 * the n bytes at s; only s[0..n) is read. False when s has another shape
 * (the general reading then takes it); for every text of this shape the
 * general reading gives the same value (the date fuzz target holds the two
 * to that). A text of this shape has no '&' and no NUL byte, so a feed's
 * value of this shape needs no decoding before it is read here. */
__attribute__((always_inline)) inline bool rfc2822_common(const char *s, size_t n, int64_t *out) {
    if (n != 25 && n != 29 && n != 31) return false;
    uint64_t w0 = load_le64(s), w1 = load_le64(s + 8), w2 = load_le64(s + 16);
    if (word_misfit(w0, kShapeDayComma) | word_misfit(w1, kShapeYear) |
            word_misfit(w2, kShapeClock) | letters3_misfit(w0) ||
        !is_digit((unsigned char)s[24]))
        return false;
    /* The zone word as the general reading takes it: the bytes after the
     * whitespace, up to the end. */
    int32_t off = 0;
    if (n > 25) {
        if (!is_ws((unsigned char)s[25])) return false;
        if (n == 29) {
            uint64_t z = load_le64(s + 21) >> 40;
            if (letters3_misfit(z)) return false;
            off = zone_of_word((uint32_t)z | 0x202020u);
        } else {
            if ((s[26] != '+' && s[26] != '-') || word_misfit(load_le64(s + 23), kShapeZone))
                return false;
            off = rfc2822_zone(s + 26, 5);
        }
    }
    /* A month name is letters, so the month word of the general reading is
     * these three bytes; anything else is left to that reading. */
    int mon = month_of_word(((uint32_t)w1 & 0xFFFFFFu) | 0x202020u);
    if (mon == 0) return false;
    int32_t day = word_digits2(w0, 5);
    uint32_t yd = (uint32_t)(w1 >> 32) & 0x0F0F0F0Fu; /* the year's digits */
    yd = (yd * 10 + (yd >> 8)) & 0x00FF00FFu;
    int32_t y = (int32_t)((yd * 100 + (yd >> 16)) & 0xFFFFu);
    if (day < 1 || day > 31 || y < 1970) {
        *out = 0;
        return true;
    }
    /* hours in byte 0, minutes in byte 3 of t */
    uint64_t t = (w2 >> 8) & 0x0F0F000F0FULL;
    t = t * 10 + (t >> 8);
    int32_t hh = (int32_t)(t & 0xFF), mm = (int32_t)((t >> 24) & 0xFF);
    int32_t ss = (int32_t)((w2 >> 56) & 0x0F) * 10 + (s[24] - '0');
    *out = civil_seconds(y, mon, day, hh, mm, ss) - off;
    return true;
}

/* Unix seconds of the date at str (ISO-8601 or RFC 2822), 0 when it is none. */
int64_t parse_date(const char *str) {
    if (!str) return 0;
    const char *start = str;
    while (is_ws((unsigned char)*start)) start++;
    if (*start == '\0') return 0;

    /* ISO-8601: "%d-%d-%dT%d:%d:%d", tried when the text opens with "dddd-". */
    if (is_digit((unsigned char)start[0]) && is_digit((unsigned char)start[1]) &&
        is_digit((unsigned char)start[2]) && is_digit((unsigned char)start[3]) && start[4] == '-') {
        scan_t sc = {start, 0};
        int32_t y = 0, mon = 0, day = 0, hh = 0, mm = 0, ss = 0;
        if (scan_int(&sc, &y) && scan_lit(&sc, '-') && scan_int(&sc, &mon) && scan_lit(&sc, '-') &&
            scan_int(&sc, &day) && scan_lit(&sc, 'T') && scan_int(&sc, &hh) && scan_lit(&sc, ':') &&
            scan_int(&sc, &mm) && scan_lit(&sc, ':') && scan_int(&sc, &ss)) {
            if (sc.overflow || mon < 1 || mon > 12 || day < 1 || day > 31) return 0;
            return civil_seconds(y, mon, day, hh, mm, ss) - iso_zone(sc.p);
        }
        if (sc.overflow) return 0;
    }

    int64_t common;
    if (rfc2822_common(start, strlen(start), &common)) return common;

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
    int32_t off = has_zone ? rfc2822_zone(tz_str, strlen(tz_str)) : 0;
    return civil_seconds(y, mon, day, hh, mm, ss) - off;
}

}  // namespace

extern "C" {

int64_t talvo_parse_rfc2822_date(const char *str) { return parse_date(str); }

}  // extern "C"

/* ========================================================================== */
/* MARK: - Feed                                                               */
/* ========================================================================== */

/* How the text of a feed becomes its document. talvo_parse_feed_json (at the
 * end of this section) first reads the XML declaration: ISO-8859-1 or
 * windows-1252 there make titles and authors read as windows-1252
 * (declares_cp1252). Then the text flows through three stages, in one pass:
 *
 *  1. The scanner (scan_feed) walks the text from structural byte to
 *     structural byte. It collects character data and CDATA contents as the
 *     text of the element at hand (text_t: a view into the input while that
 *     text is one run, else pieces in a buffer), skips comments,
 *     declarations and processing instructions, and hands every tag, its
 *     name packed into two words, to the capture together with the text
 *     collected since the previous tag.
 *  2. The member table (kMembers) says, member by member, which element's
 *     opening or closing tag gives the value of which member of the root or
 *     of a track, and how a later value meets an earlier one; the capture
 *     reads the table's rows, flattened and indexed at compile time, and
 *     keeps each value in the place the table gives it. A kept value is a view into the input when
 *     it needs no decoding, else a copy in the call's arena (keep_text). A
 *     closing item commits the pending item (capture_commit): a track, once
 *     its stream URL is new to the ordered set of stream URLs, its title
 *     cleaned or taken from the file name of its media URL; the track goes
 *     straight into the JSON document as its object (push_track), its
 *     duration into the total, and its strings, copied into the arena
 *     while they are still in the caches, are referred to without a copy
 *     into the document.
 *  3. The document (build_feed_document) adds the root object with its
 *     members, the track list among them, and writes it once. A track's
 *     object and the root are written by the same interpreter of the table
 *     (emit_members), member by member in the table's order.
 *
 * talvo_parse_feed_json_ex takes parse flags: with them the table's rows of
 * those flags apply too, and the track objects and the root take their
 * members after those of every parse. Without them it is the parse above,
 * code and document alike.
 *
 * The values inside the fields (durations, dates, cleaned titles) come from
 * the sections above. */

namespace {

/* --- scanner: structural bytes and tag names --------------------------------- */

/* The scanner looks at the input 64 bytes at a time: a block becomes one bit
 * mask of its structural bytes, '<', '>', '"' and '\'', and no others. The
 * masks of a window of 64 blocks (4 KiB) are made in one call of the
 * classifier picked for the parse (SSE2, NEON,
 * the portable loops, or AVX2 on x86-64 processors that have it), and the
 * walk (scan_feed) goes from set bit to set bit, reading the byte at each to
 * tell which it is, rather than from byte to byte. Character data, attribute
 * values and tag names in between are never looked at one by one. */

#if defined(TALVO_NEON)
/* The structural-byte mask of a block loaded de-interleaved (vld4q_u8: lane k
 * of mj is byte 4 * k + j): bit 4 * k + j set when lane k of the compare
 * result mj is 0xFF. Shift-right-and-insert gathers the four results into
 * one nibble a lane (bit j from mj), and a narrowing shift packs two lanes
 * into a byte; ARMv7-A NEON has every step. The four results are four
 * values, not an array, which some compilers would keep in memory. */
inline uint64_t neon_mask64(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
    const uint8x16_t t0 = vsriq_n_u8(m1, m0, 1); /* bit 7: m1, bit 6: m0 */
    const uint8x16_t t1 = vsriq_n_u8(m3, m2, 1);
    const uint8x16_t t2 = vsriq_n_u8(t1, t0, 2); /* bits 7-4: m3, m2, m1, m0 */
    const uint8x16_t t3 = vsriq_n_u8(t2, t2, 4); /* and bits 3-0 the same */
    const uint8x8_t t4 = vshrn_n_u16(vreinterpretq_u16_u8(t3), 4);
    return vget_lane_u64(vreinterpret_u64_u8(t4), 0);
}
#endif

/* Structural bytes of the 64 readable bytes at p: bit k for byte k. With
 * SSSE3 and NEON a table lookup of each byte's low nibble (see
 * classify64_avx2); with SSE2 and the words, setting bit 1 makes '<' (0x3C)
 * and '>' (0x3E) both 0x3E, so one compare finds both. SSE2 compares each
 * quote on its own. The words, where a compare costs five operations, set
 * bits 0 and 2, which makes '"' (0x22) and '\'' (0x27) both 0x27, and so
 * also mark '#' (0x23) and '&' (0x26): the walk passes over those. The
 * other forms mark the four bytes exactly, which keeps '#' and '&', common in
 * URLs and text, out of the walk. */
inline uint64_t classify64(const char *p) {
#if defined(TALVO_SSE2) && defined(__SSSE3__)
    /* with a table of the low nibbles, as classify64_avx2 (SSSE3: Android's
     * x86-64 targets and any build for processors that have it) */
    const __m128i table =
        _mm_setr_epi8(1, 2, '"', 4, 5, 6, 7, '\'', 9, 10, 11, 12, '<', 14, '>', 0);
    uint64_t m = 0;
    for (int k = 0; k < 4; k++) {
        __m128i x = _mm_loadu_si128((const __m128i *)(const void *)(p + 16 * k));
        m |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_shuffle_epi8(table, x), x))
             << (16 * k);
    }
    return m;
#elif defined(TALVO_SSE2)
    const __m128i two = _mm_set1_epi8(2), angle = _mm_set1_epi8('>');
    const __m128i dquote = _mm_set1_epi8('"'), squote = _mm_set1_epi8('\'');
    uint64_t m = 0;
    for (int k = 0; k < 4; k++) {
        __m128i x = _mm_loadu_si128((const __m128i *)(const void *)(p + 16 * k));
        __m128i r =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, two), angle),
                         _mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, squote)));
        m |= (uint64_t)(unsigned)_mm_movemask_epi8(r) << (16 * k);
    }
    return m;
#elif defined(TALVO_NEON32)
    /* the same table, looked up eight bytes at a time (vtbl2: two 8-byte
     * registers as one 16-entry table), on the block loaded de-interleaved */
    const uint8x8x2_t table = {
        {{1, 2, '"', 4, 5, 6, 7, '\''}, {9, 10, 11, 12, '<', 14, '>', 0}}
    };
    const uint8x16_t low = vdupq_n_u8(0x0F);
    const uint8x16x4_t x = vld4q_u8((const uint8_t *)p);
    auto structural = [&](uint8x16_t v) {
        const uint8x16_t i = vandq_u8(v, low);
        return vceqq_u8(
            vcombine_u8(vtbl2_u8(table, vget_low_u8(i)), vtbl2_u8(table, vget_high_u8(i))), v);
    };
    return neon_mask64(structural(x.val[0]), structural(x.val[1]), structural(x.val[2]),
                       structural(x.val[3]));
#elif defined(TALVO_NEON)
    /* with a table of the low nibbles, as classify64_avx2, on the block
     * loaded de-interleaved; a byte from 0x80 on never equals an entry of
     * the table */
    const uint8x16_t table = {1, 2, '"', 4, 5, 6, 7, '\'', 9, 10, 11, 12, '<', 14, '>', 0};
    const uint8x16_t low = vdupq_n_u8(0x0F);
    const uint8x16x4_t x = vld4q_u8((const uint8_t *)p);
    auto structural = [&](uint8x16_t v) {
        return vceqq_u8(vqtbl1q_u8(table, vandq_u8(v, low)), v);
    };
    return neon_mask64(structural(x.val[0]), structural(x.val[1]), structural(x.val[2]),
                       structural(x.val[3]));
#else
    uint64_t m = 0;
    for (int k = 0; k < 8; k++) {
        uint64_t w = load_le64(p + 8 * k);
        uint64_t hit = lanes_zero((w | 0x0202020202020202ULL) ^ 0x3E3E3E3E3E3E3E3EULL) |
                       lanes_zero((w | 0x0505050505050505ULL) ^ 0x2727272727272727ULL);
        m |= (uint64_t)gather_bits(hit) << (8 * k);
    }
    return m;
#endif
}

/* A classifier fills m[0..count) with the structural bytes of `count`
 * consecutive blocks from base; a block that runs past n is copied into a
 * zero-padded buffer first, so nothing at or past n is ever read. The walk
 * classifies a window of blocks at a time with the classifier picked for the
 * call (pick_classifier). */
typedef void (*classify_fn)(const char *s, size_t n, size_t base, uint64_t *m, size_t count);

/* The blocks of the window that lie whole inside the input (all but a
 * partial last one). */
inline size_t whole_blocks(size_t n, size_t base, size_t count) {
    return n - base >= 64 * count ? count : count - 1;
}

/* The one window driver of the block classifiers: Block classifies 64
 * readable bytes. Inlined into each classifier, so that its block function
 * is inlined too under that classifier's target. */
template <uint64_t (*Block)(const char *)>
__attribute__((always_inline)) inline void classify_window(const char *s, size_t n, size_t base,
                                                           uint64_t *m, size_t count) {
    size_t whole = whole_blocks(n, base, count);
    for (size_t k = 0; k < whole; k++) m[k] = Block(s + base + 64 * k);
    if (whole < count) {
        char pad[64] = {0};
        memcpy(pad, s + base + 64 * whole, n - base - 64 * whole);
        m[whole] = Block(pad);
    }
}

void classify_blocks(const char *s, size_t n, size_t base, uint64_t *m, size_t count) {
    classify_window<classify64>(s, n, base, m, count);
}

#if defined(TALVO_AVX2)
/* classify64 with 32-byte shuffles: the four structural bytes have four
 * different low nibbles, 2 ('"'), 7 ('\''), C ('<') and E ('>'), so a byte
 * is structural exactly when the 16-byte table at its low nibble holds the
 * byte itself. The table's other entries hold a byte of another low nibble;
 * a byte from 0x80 on shuffles to 0, which it is not. */
__attribute__((target("avx2"))) inline uint64_t classify64_avx2(const char *p) {
    const __m256i table =
        _mm256_setr_epi8(1, 2, '"', 4, 5, 6, 7, '\'', 9, 10, 11, 12, '<', 14, '>', 0, 1, 2, '"', 4,
                         5, 6, 7, '\'', 9, 10, 11, 12, '<', 14, '>', 0);
    __m256i a = _mm256_loadu_si256((const __m256i *)(const void *)p);
    __m256i b = _mm256_loadu_si256((const __m256i *)(const void *)(p + 32));
    __m256i ra = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, a), a);
    __m256i rb = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b), b);
    return (uint64_t)(uint32_t)_mm256_movemask_epi8(ra) |
           (uint64_t)(uint32_t)_mm256_movemask_epi8(rb) << 32;
}

__attribute__((target("avx2"))) void classify_blocks_avx2(const char *s, size_t n, size_t base,
                                                          uint64_t *m, size_t count) {
    classify_window<classify64_avx2>(s, n, base, m, count);
}
#endif

/* The classifier for this processor: AVX2 where the processor and the system
 * support it (the compiler's run-time library reads that once, at load), else
 * the compile-time one. */
inline classify_fn pick_classifier() {
#if defined(TALVO_AVX2)
    if (__builtin_cpu_supports("avx2")) return classify_blocks_avx2;
#endif
    return classify_blocks;
}

/* The name of the byte scan pick_classifier takes here, for talvo_info. */
inline const char *scan_name() {
#if defined(TALVO_AVX2)
    if (pick_classifier() == classify_blocks_avx2) return "avx2";
#endif
#if defined(TALVO_SSE2)
    return "sse2";
#elif defined(TALVO_NEON)
    return "neon";
#else
    return "portable";
#endif
}

/* Bits 0-15: which of the 16 bytes at p are 0x20 or below. */
inline unsigned low_bytes16(const char *p) { return v16_mask(v16_lt(v16_load(p), 0x21)); }

/* What tag_name returns for a name that no capture rule can match. */
constexpr size_t kNoName = kNameMax + 1;

/* The name of a tag, which starts at ns and ends at the first whitespace
 * byte or at tend: its length, which is returned, and its last byte (*last);
 * load_name(x + ns, len, n - ns, w) then packs it for comparison. kNoName
 * means that no element of the capture rules can match: the name is longer
 * than kMax bytes (16, or kNameMax for a parse with flags, whose rules name
 * longer elements), or holds a control byte. Reads nothing at or past n. */
template <size_t kMax = kNameMax>
inline size_t tag_name(const char *x, size_t ns, size_t tend, size_t n, unsigned *last) {
    static_assert(kMax == 16 || kMax == kNameMax, "16 or kNameMax bytes");
    constexpr size_t kPad = kMax > 16 ? 32 : 16;
    const char *p = x + ns;
    char pad[kPad];
    if (n - ns < kPad) {
        memset(pad, 0, sizeof pad);
        memcpy(pad, p, n - ns);
        p = pad;
    }
    size_t span = tend - ns;
    /* the first byte up to 0x20, or the end of the span (or of the 16 bytes) */
    size_t len = (size_t)__builtin_ctz(low_bytes16(p) | 1u << (span < 16 ? span : 16));
    if (kMax > 16 && len == 16 && span > 16) /* the next sixteen bytes */
        len += (size_t)__builtin_ctz(low_bytes16(p + 16) | 1u << (span < 32 ? span - 16 : 16));
    if (kMax > 16 && len > kMax) return kNoName;
    if (len < span) {
        /* a byte after the name inside the span can be read */
        unsigned char end = (unsigned char)(len < kPad ? p[len] : x[ns + len]);
        if (!is_ws(end)) return kNoName;
    }
    *last = (unsigned char)p[len ? len - 1 : 0];
    return len;
}

/* Position of the three-byte terminator pat at or after `from` (whole inside
 * the input), or n when there is none. The first byte is searched with
 * memchr; once eight of its occurrences have failed (a run of '-' or ']'), the
 * rest is searched sixteen candidate positions at a time, so no text costs a
 * call per byte. Never reads at or past n. */
size_t find3(const char *s, size_t from, size_t n, const char *pat) {
    size_t i = from;
    for (int misses = 0; misses < 8; misses++) {
        if (i + 3 > n) return n;
        const char *q = (const char *)memchr(s + i, pat[0], n - i - 2);
        if (!q) return n;
        size_t k = (size_t)(q - s);
        if (s[k + 1] == pat[1] && s[k + 2] == pat[2]) return k;
        i = k + 1;
    }
    const unsigned char p0 = (unsigned char)pat[0], p1 = (unsigned char)pat[1],
                        p2 = (unsigned char)pat[2];
    for (; i + 18 <= n; i += 16) {
        v16_t m = v16_and(v16_and(v16_eq(v16_load(s + i), p0), v16_eq(v16_load(s + i + 1), p1)),
                          v16_eq(v16_load(s + i + 2), p2));
        if (v16_any(m)) return i + (size_t)__builtin_ctz(v16_mask(m));
    }
    for (; i + 3 <= n; i++)
        if (s[i] == pat[0] && s[i + 1] == pat[1] && s[i + 2] == pat[2]) return i;
    return n;
}

/* The character data collected since the last tag. A single run is kept as a
 * view into the input; only when a second piece joins it (around a comment or
 * a CDATA section) are the pieces copied into the buffer.
 *
 * Descriptions read a CDATA section's contents literally, where every other
 * field decodes them like character data. For them a parse that keeps
 * descriptions (`literal`) also writes the text into `lit` once a CDATA
 * section with a '&' joins it: the same pieces, with each '&' of a CDATA
 * section written "&amp;", so that decoding `lit` gives the character data
 * decoded and the CDATA contents as they stand. */
struct text_t {
    const char *view;
    size_t view_len;
    bool copied;  /* the text lives in buf */
    bool failed;  /* a chunk was lost: buf (or lit) could not grow */
    bool literal; /* lit is kept (a parse with TALVO_FEED_TEXTS) */
    bool has_lit; /* lit holds the text */
    sbuf_t buf;
    sbuf_t lit;
};

inline void text_clear(text_t *t) {
    t->view = nullptr;
    t->view_len = 0;
    if (t->copied) sb_clear(&t->buf);
    t->copied = false;
}

/* text_clear, and for a parse with flags (kWithFlags) the literal form too. */
template <bool kWithFlags>
inline void text_reset(text_t *t) {
    text_clear(t);
    if (kWithFlags && t->has_lit) {
        sb_clear(&t->lit);
        t->has_lit = false;
    }
}

/* Adds one chunk; when the buffer cannot grow the chunk is dropped and the
 * text marked as failed (the parse then has no document to give). */
void text_join(text_t *t, const char *s, size_t n) {
    if (!t->copied) {
        if (!sb_reserve(&t->buf, t->view_len + n)) {
            t->failed = true;
            return;
        }
        (void)sb_append_n(&t->buf, t->view, t->view_len);
        t->copied = true; /* view stays set: the text is not empty of pieces */
    }
    if (!sb_append_n(&t->buf, s, n)) t->failed = true;
}

inline void text_add(text_t *t, const char *s, size_t n) {
    if (!t->copied && !t->view) {
        t->view = s;
        t->view_len = n;
        return;
    }
    text_join(t, s, n);
}

/* text_add, and for a parse with flags (kWithFlags) into the literal form too. */
template <bool kWithFlags>
inline void text_add_both(text_t *t, const char *s, size_t n) {
    if (kWithFlags && t->has_lit && !sb_append_n(&t->lit, s, n)) t->failed = true;
    text_add(t, s, n);
}

/* Adds the contents s[0..n) of a CDATA section: as character data, and for
 * a parse that keeps descriptions into `lit` with each '&' escaped, the text
 * before it copied there first. */
void text_add_cdata(text_t *t, const char *s, size_t n) {
    const char *amp = t->literal ? (const char *)memchr(s, '&', n) : nullptr;
    bool ok = true;
    if (amp && !t->has_lit) {
        sb_clear(&t->lit);
        if (t->copied) ok = sb_append_n(&t->lit, t->buf.data, t->buf.len);
        else if (t->view) ok = sb_append_n(&t->lit, t->view, t->view_len);
        t->has_lit = true;
    }
    if (t->has_lit) {
        for (const char *p = s, *end = s + n; p < end;) {
            const char *a = (const char *)memchr(p, '&', (size_t)(end - p));
            size_t k = a ? (size_t)(a - p) : (size_t)(end - p);
            ok = sb_append_n(&t->lit, p, k) && ok;
            if (!a) break;
            ok = sb_append_n(&t->lit, "&amp;", 5) && ok;
            p = a + 1;
        }
    }
    if (!ok) t->failed = true;
    text_add(t, s, n);
}

/* --- capture: the member table ---------------------------------------------- */

/* kMembers describes every member of the document once: its JSON key, the
 * object it belongs to (its scope), its kind, the parse flag it needs, what
 * it writes when the feed gives no value, and where in the feed its value
 * comes from. The capture (apply_value, apply_frame, capture_open,
 * capture_close) and the document (emit_members) are its interpreters: they
 * know scopes, kinds and policies, never a member.
 *
 * Scopes: kRoot, the document's root object, whose values the channel gives
 * (read inside a channel while no item is open, so that item rows take
 * precedence); kTrack, a track object, whose values the pending item gives
 * (read while an item is open); object scopes, the members of a kObject
 * member, written from what the parse counted and reading nothing: kReport
 * and kDropped, the root's "report" and its "dropped"; and entry scopes, the
 * objects of a list member (kList, kStrings) or of an object member read
 * from the feed (kFirst): kTranscript, the entries of a track's
 * "transcripts", and the music members' entries. An entry scope's values are
 * read where its list's scope is read; each entry is started by its scope's
 * first source on an opening tag (kAppend, kBegin or kSrcset), and its
 * other sources fill the entry last started. A list may itself be a member
 * of an entry scope (a value block's "recipients"): each of its entries
 * belongs to the entry of that scope last started, and is written in it.
 *
 * Blocks: an entry scope whose sources read inside its element (another
 * element, or the text at its closing tag) or that holds a list is a block:
 * an entry started by an opening tag that is not self-closing is open until
 * the element's closing tag (a row make_rules adds, kEnd), or until an item
 * opens or closes or the channel closes. Every source of an entry scope
 * reads only where the open blocks are exactly its list's blocks (its
 * element's direct children are the block's), with its own block open as
 * well for a source inside it: a podcast:remoteItem inside a time split is
 * no entry of the channel's list. (An entry scope whose list needs none of
 * the blocks' flags reads in any block, kBlockFlags.) A kBlockFrame row names an element whose
 * content no entry scope reads (podcast:podroll). The element of an open
 * block opened again inside it (a podcast:value in a podcast:value, a
 * podroll in a podroll) starts no entry, nothing inside it is read, and its
 * closing tag closes it rather than the block (kNestBlock). The entries of the scope
 * started at the live item's element (kLiveFrame) read inside the live item,
 * where the scan is out of the channel.
 *
 * A row without a key writes nothing: kChannelFrame says where a
 * channel begins and ends, kLiveFrame where a podcast:liveItem does; the
 * "tracks" member (kTrackList) says the same of an item, whose close commits
 * it as a track. A live item's elements belong to the live item, never to
 * the channel or a track: while it is open the scan is out of the channel
 * (where only the frames' rows apply besides the one that closes it, and the
 * rows of the live item's entry), and an opening item closes it too (a live
 * item holds no item, and one left unclosed then costs no track).
 *
 * Kinds: kText (decoded text, in the feed's character set), kMarkup (as
 * kText, but a CDATA section's contents stand as written, references and
 * all: descriptions, which carry HTML; parse flags only), kURL (decoded,
 * read as bytes), kTitle (the track title: the text, else the file name of
 * the stream URL, cleaned), kName (the playlist name: the text, else a name
 * from the feed URL), kStreamURL (the URL under which a track is stored; an
 * item without one is no track), kFeedURL (the caller's feed URL), kLength
 * (a byte count, negative values 0), kDuration (seconds), kDate (Unix
 * seconds), kCount (a season or episode number), kMark (an explicit mark),
 * kWord (one of the row's words, the first when absent or unknown),
 * kTrackCount, kTotalDuration, kList (the entries of the row's entry
 * scope), kObject (an object of the row's object scope), kCounter (one of
 * the report's counts, report_t), kRootKind (what the text's first element
 * makes it, first_element_kind), kCharset (the character set the parse read
 * texts in). Parse flags only: kFolded (kText in ASCII lower case, the
 * member's one word when absent), kReal and kPercent (a decimal number with
 * an optional unit, read_real; kPercent 100 when absent or refused), kUint
 * (an unsigned integer with an optional unit, read_uint), kBool (true when
 * the value is one of the member's words, ASCII case ignored), kSrcWidth (the
 * width descriptor of a kSrcset entry; no source of its own), kFirst (an
 * object|null: the first entry of the row's entry scope), kStrings (an
 * array of the one string member of the row's entry scope), kBlockFrame.
 *
 * Absent values: kAbsentNull writes null, kAbsentEmpty the empty string (or
 * false, 0), kAbsentInherit the value of the root's member of the same key;
 * kKeepEmpty and kKeepNull write as the first two, and an entry whose
 * kKeep* members are all absent is left out of its list.
 * A member with several sources either keeps one value that all of them
 * set (kOneValue: whichever their policies let in) or one value per source
 * (kFirstSet: the first source in row order that has a value wins).
 *
 * A source: the element (matched in full, ASCII case ignored, prefix
 * included), opening or closing tag, the attribute of the opening tag it
 * reads (none: the element's text, read at the closing tag), and the
 * policy: kFirstNonEmpty keeps the first non-empty value, kLast takes every
 * value (an empty one too), kLastNonEmpty every non-empty one (for a mark:
 * every value that reads as one); kEnter and kLeave open and close a frame.
 * Policies for rows with parse flags only: kFirstAccepted keeps the first
 * value that talvo_validate_feed_url accepts; kAppend starts an entry of the
 * row's scope with each non-empty value; kBegin starts one at every opening
 * tag, with the attribute's value or none; kSrcset one for each candidate of
 * an HTML srcset attribute (read_srcset); kAlongside goes with the source of
 * the member `with` of the same scope and tag: whenever that one takes a
 * value, this one takes its own attribute of the same tag, none when absent
 * or empty. A source with a condition (`when`, `is`, parse flags only)
 * applies only to a tag whose attribute `when` reads `is` (ASCII case
 * ignored). kEnd, the close of a block, is made by make_rules. Every closing
 * tag not named here only empties the collected text.
 *
 * Members of a scope are written in row order, those of a flag after those
 * of lower flags; a parse without flags reads and writes only the rows
 * without flags. */
enum rule_tag_t : uint8_t { kOpenTag, kCloseTag };
enum scope_t : uint8_t {
    kRoot,
    kTrack,
    kReport,
    kDropped,
    kTranscript,
    kRemoteItem,
    kLiveItem,
    kValue,
    kRecipient,
    kTimeSplit,
    kSplitItem,
    kPerson,
    kImage,
    kFunding,
    kTrackValue,
    kTrackRecipient,
    kTrackTimeSplit,
    kTrackSplitItem,
    kAltEnclosure,
    kSource,
    kTrackPerson,
    kTrackImage,
    kSoundbite,
    kScopeCount
};
constexpr scope_t kFirstEntryScope = kTranscript;
static_assert(kScopeCount < 30,
              "a bit of the open blocks for each scope, the frames' bit and the nested bit");
enum kind_t : uint8_t {
    kChannelFrame,
    kLiveFrame,
    kBlockFrame,
    kTrackList,
    kText,
    kMarkup,
    kURL,
    kTitle,
    kName,
    kStreamURL,
    kFeedURL,
    kLength,
    kDuration,
    kDate,
    kCount,
    kMark,
    kWord,
    kTrackCount,
    kTotalDuration,
    kList,
    kObject,
    kCounter,
    kRootKind,
    kCharset,
    kFolded,
    kReal,
    kPercent,
    kUint,
    kBool,
    kSrcWidth,
    kFirst,
    kStrings
};
enum policy_t : uint8_t {
    kEnter,
    kLeave,
    kFirstNonEmpty,
    kLast,
    kLastNonEmpty,
    kFirstAccepted,
    kAppend,
    kBegin,
    kSrcset,
    kAlongside,
    kEnd
};
enum absent_t : uint8_t { kAbsentNull, kAbsentEmpty, kAbsentInherit, kKeepEmpty, kKeepNull };
enum join_t : uint8_t { kOneValue, kFirstSet };

constexpr size_t kMaxSources = 3;

/* The counts a parse with TALVO_FEED_REPORT keeps (report_t), which kCounter
 * members write. */
enum counter_t : uint8_t {
    kItemsSeen,
    kNoEnclosure,
    kNoStreamURL,
    kDuplicateStreamURL,
    kUnclosed,
    kRepairedBytes,
    kCounterCount
};

struct source_t {
    const char *element = nullptr;
    rule_tag_t tag = kCloseTag;
    policy_t policy = kLast;
    const char *attribute = nullptr;
    const char *when = nullptr; /* the condition's attribute */
    const char *is = nullptr;   /* and its value */
    const char *with = nullptr; /* kAlongside: the member it goes with */
};

struct member_t {
    const char *key; /* nullptr: a frame, no member */
    scope_t scope;
    kind_t kind;
    unsigned flags; /* the parse flags the member needs */
    absent_t absent;
    join_t join;
    source_t src[kMaxSources];
    const char *const *words = nullptr; /* kWord */
    size_t word_count = 0;
    scope_t entries = kRoot;           /* kList, kObject: the scope of its entries or members */
    counter_t counter = kCounterCount; /* kCounter */
};

constexpr unsigned kExt = TALVO_FEED_EXTENDED, kTxt = TALVO_FEED_TEXTS;
constexpr unsigned kMus = TALVO_FEED_MUSIC, kRep = TALVO_FEED_REPORT;
constexpr unsigned kAllFlags = kExt | kTxt | kMus | kRep; /* the flags that add rows */

/* The rule index of a set of parse flags (kRuleIndex): the bits of kAllFlags. */
constexpr unsigned rule_set_of(unsigned flags) { return flags & kAllFlags; }
constexpr unsigned kRuleSets = kAllFlags + 1;

/* The values of itunes:episodeType, the first being the default. */
constexpr const char *kEpisodeTypes[] = {"full", "trailer", "bonus"};
/* The words of the kFolded and kBool members of the music members. */
constexpr const char *kHost[] = {"host"};
constexpr const char *kCast[] = {"cast"};
constexpr const char *kYes[] = {"yes"};
constexpr const char *kTrueYes[] = {"true", "yes"};

/* The table is kept in hand-set columns: its rows differ in length. */
// clang-format off
constexpr member_t kMembers[] = {
    /* key             scope        kind            flags absent          join       sources */
    {nullptr,          kRoot,       kChannelFrame,  0,    kAbsentNull,    kOneValue,
     {{"channel", kOpenTag, kEnter}, {"channel", kCloseTag, kLeave}}},
    {nullptr,          kRoot,       kLiveFrame,     0,    kAbsentNull,    kOneValue,
     {{"podcast:liveItem", kOpenTag, kEnter}, {"podcast:liveItem", kCloseTag, kLeave}}},
    {"name",           kRoot,       kName,          0,    kAbsentNull,    kOneValue,
     {{"title", kCloseTag, kFirstNonEmpty}}},
    {"feedURL",        kRoot,       kFeedURL,       0,    kAbsentEmpty,   kOneValue, {}},
    {"artworkURL",     kRoot,       kURL,           0,    kAbsentNull,    kOneValue,
     {{"itunes:image", kOpenTag, kLastNonEmpty, "href"}}},
    {"trackCount",     kRoot,       kTrackCount,    0,    kAbsentEmpty,   kOneValue, {}},
    {"totalDuration",  kRoot,       kTotalDuration, 0,    kAbsentEmpty,   kOneValue, {}},
    {"tracks",         kRoot,       kTrackList,     0,    kAbsentEmpty,   kOneValue,
     {{"item", kOpenTag, kEnter}, {"item", kCloseTag, kLeave}}},
    {"author",         kRoot,       kText,          kExt, kAbsentEmpty,   kOneValue,
     {{"itunes:author", kCloseTag, kFirstNonEmpty}}},
    {"link",           kRoot,       kURL,           kExt, kAbsentNull,    kOneValue,
     {{"link", kCloseTag, kFirstNonEmpty}}},
    {"newFeedURL",     kRoot,       kURL,           kExt, kAbsentNull,    kOneValue,
     {{"itunes:new-feed-url", kCloseTag, kFirstAccepted}}},
    {"nextPageURL",    kRoot,       kURL,           kExt, kAbsentNull,    kOneValue,
     {{"atom:link", kOpenTag, kFirstAccepted, "href", /* when */ "rel", /* is */ "next"}}},
    {"podcastGuid",    kRoot,       kText,          kExt, kAbsentNull,    kOneValue,
     {{"podcast:guid", kCloseTag, kFirstNonEmpty}}},
    {"explicit",       kRoot,       kMark,          kExt, kAbsentEmpty,   kOneValue,
     {{"itunes:explicit", kCloseTag, kLastNonEmpty}}},
    {"description",    kRoot,       kMarkup,        kTxt, kAbsentNull,    kFirstSet,
     {{"itunes:summary", kCloseTag, kFirstNonEmpty}, {"description", kCloseTag, kFirstNonEmpty}}},
    {nullptr,          kRoot,       kBlockFrame,    kMus, kAbsentNull,    kOneValue,
     {{"podcast:podroll", kOpenTag, kEnter}, {"podcast:podroll", kCloseTag, kLeave}}},
    {"medium",         kRoot,       kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:medium", kCloseTag, kFirstNonEmpty}}},
    {"remoteItems",    kRoot,       kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRemoteItem},
    {"liveItems",      kRoot,       kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kLiveItem},
    {"value",          kRoot,       kFirst,         kMus, kAbsentNull,    kOneValue,
     {}, nullptr, 0, kValue},
    {"persons",        kRoot,       kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kPerson},
    {"images",         kRoot,       kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kImage},
    {"funding",        kRoot,       kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kFunding},
    {"blocked",        kRoot,       kBool,          kMus, kAbsentEmpty,   kOneValue,
     {{"itunes:block", kCloseTag, kLast}}, kYes, 1},
    {"generator",      kRoot,       kText,          kRep, kAbsentNull,    kOneValue,
     {{"generator", kCloseTag, kFirstNonEmpty}}},
    {"report",         kRoot,       kObject,        kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kReport},

    {"root",           kReport,     kRootKind,      kRep, kAbsentEmpty,   kOneValue, {}},
    {"charset",        kReport,     kCharset,       kRep, kAbsentEmpty,   kOneValue, {}},
    {"itemsSeen",      kReport,     kCounter,       kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRoot, kItemsSeen},
    {"tracksKept",     kReport,     kTrackCount,    kRep, kAbsentEmpty,   kOneValue, {}},
    {"dropped",        kReport,     kObject,        kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kDropped},
    {"repairedBytes",  kReport,     kCounter,       kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRoot, kRepairedBytes},

    {"noEnclosure",    kDropped,    kCounter,       kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRoot, kNoEnclosure},
    {"noStreamURL",    kDropped,    kCounter,       kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRoot, kNoStreamURL},
    {"duplicateStreamURL", kDropped, kCounter,      kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRoot, kDuplicateStreamURL},
    {"unclosed",       kDropped,    kCounter,       kRep, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRoot, kUnclosed},

    {"title",          kTrack,      kTitle,         0,    kAbsentEmpty,   kOneValue,
     {{"title", kCloseTag, kLast}}},
    {"artist",         kTrack,      kText,          0,    kAbsentEmpty,   kOneValue,
     {{"itunes:author", kCloseTag, kFirstNonEmpty}, {"author", kCloseTag, kFirstNonEmpty}}},
    {"duration",       kTrack,      kDuration,      0,    kAbsentEmpty,   kOneValue,
     {{"itunes:duration", kCloseTag, kLast}}},
    {"streamURL",      kTrack,      kStreamURL,     0,    kAbsentEmpty,   kOneValue,
     {{"enclosure", kOpenTag, kLastNonEmpty, "url"}}},
    {"artworkURL",     kTrack,      kURL,           0,    kAbsentInherit, kOneValue,
     {{"itunes:image", kOpenTag, kLastNonEmpty, "href"}}},
    {"publishTimestamp", kTrack,    kDate,          0,    kAbsentEmpty,   kOneValue,
     {{"pubDate", kCloseTag, kLast}}},
    {"byteLength",     kTrack,      kLength,        0,    kAbsentEmpty,   kOneValue,
     {{"enclosure", kOpenTag, kLast, "length"}}},
    {"guid",           kTrack,      kText,          kExt, kAbsentNull,    kOneValue,
     {{"guid", kCloseTag, kFirstNonEmpty}}},
    {"streamType",     kTrack,      kText,          kExt, kAbsentNull,    kOneValue,
     {{"enclosure", kOpenTag, kAlongside, "type", nullptr, nullptr, /* with */ "streamURL"}}},
    {"link",           kTrack,      kURL,           kExt, kAbsentNull,    kOneValue,
     {{"link", kCloseTag, kFirstNonEmpty}}},
    {"season",         kTrack,      kCount,         kExt, kAbsentEmpty,   kFirstSet,
     {{"itunes:season", kCloseTag, kLast}, {"podcast:season", kCloseTag, kLast}}},
    {"episode",        kTrack,      kCount,         kExt, kAbsentEmpty,   kFirstSet,
     {{"itunes:episode", kCloseTag, kLast}, {"podcast:episode", kCloseTag, kLast}}},
    {"episodeType",    kTrack,      kWord,          kExt, kAbsentEmpty,   kOneValue,
     {{"itunes:episodeType", kCloseTag, kLast}}, kEpisodeTypes, 3},
    {"explicit",       kTrack,      kMark,          kExt, kAbsentInherit, kOneValue,
     {{"itunes:explicit", kCloseTag, kLastNonEmpty}}},
    {"chaptersURL",    kTrack,      kURL,           kExt, kAbsentNull,    kOneValue,
     {{"podcast:chapters", kOpenTag, kFirstNonEmpty, "url"}}},
    {"transcripts",    kTrack,      kList,          kExt, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kTranscript},
    {"description",    kTrack,      kMarkup,        kTxt, kAbsentNull,    kFirstSet,
     {{"content:encoded", kCloseTag, kFirstNonEmpty}, {"description", kCloseTag, kFirstNonEmpty},
      {"itunes:summary", kCloseTag, kFirstNonEmpty}}},
    {"value",          kTrack,      kFirst,         kMus, kAbsentNull,    kOneValue,
     {}, nullptr, 0, kTrackValue},
    {"alternateEnclosures", kTrack, kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kAltEnclosure},
    {"persons",        kTrack,      kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kTrackPerson},
    {"images",         kTrack,      kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kTrackImage},
    {"soundbites",     kTrack,      kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kSoundbite},
    {"blocked",        kTrack,      kBool,          kMus, kAbsentEmpty,   kOneValue,
     {{"itunes:block", kCloseTag, kLast}}, kYes, 1},

    {"url",            kTranscript, kURL,           kExt, kAbsentEmpty,   kOneValue,
     {{"podcast:transcript", kOpenTag, kAppend, "url"}}},
    {"type",           kTranscript, kText,          kExt, kAbsentNull,    kOneValue,
     {{"podcast:transcript", kOpenTag, kAlongside, "type", nullptr, nullptr, /* with */ "url"}}},
    {"language",       kTranscript, kText,          kExt | kMus, kAbsentNull,    kOneValue,
     {{"podcast:transcript", kOpenTag, kAlongside, "language", nullptr, nullptr, /* with */ "url"}}},
    {"rel",            kTranscript, kText,          kExt | kMus, kAbsentNull,    kOneValue,
     {{"podcast:transcript", kOpenTag, kAlongside, "rel", nullptr, nullptr, /* with */ "url"}}},

    {"feedGuid",       kRemoteItem, kText,          kMus, kKeepEmpty,     kOneValue,
     {{"podcast:remoteItem", kOpenTag, kBegin, "feedGuid"}}},
    {"itemGuid",       kRemoteItem, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "itemGuid"}}},
    {"feedURL",        kRemoteItem, kURL,           kMus, kKeepNull,      kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "feedUrl"}}},
    {"medium",         kRemoteItem, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "medium"}}},

    {"status",         kLiveItem,   kFolded,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:liveItem", kOpenTag, kBegin, "status"}}},
    {"start",          kLiveItem,   kDate,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:liveItem", kOpenTag, kLast, "start"}}},
    {"end",            kLiveItem,   kDate,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:liveItem", kOpenTag, kLast, "end"}}},
    {"title",          kLiveItem,   kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"title", kCloseTag, kFirstNonEmpty}}},
    {"guid",           kLiveItem,   kText,          kMus, kAbsentNull,    kOneValue,
     {{"guid", kCloseTag, kFirstNonEmpty}}},
    {"streamURL",      kLiveItem,   kURL,           kMus, kAbsentEmpty,   kOneValue,
     {{"enclosure", kOpenTag, kLastNonEmpty, "url"}}},
    {"streamType",     kLiveItem,   kText,          kMus, kAbsentNull,    kOneValue,
     {{"enclosure", kOpenTag, kAlongside, "type", nullptr, nullptr, /* with */ "streamURL"}}},
    {"artworkURL",     kLiveItem,   kURL,           kMus, kAbsentNull,    kOneValue,
     {{"itunes:image", kOpenTag, kFirstNonEmpty, "href"}}},

    {"type",           kValue,      kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:value", kOpenTag, kBegin, "type"}}},
    {"method",         kValue,      kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:value", kOpenTag, kLast, "method"}}},
    {"suggested",      kValue,      kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:value", kOpenTag, kLast, "suggested"}}},
    {"recipients",     kValue,      kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kRecipient},
    {"timeSplits",     kValue,      kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kTimeSplit},

    {"name",           kRecipient,  kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kBegin, "name"}}},
    {"type",           kRecipient,  kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "type"}}},
    {"address",        kRecipient,  kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "address"}}},
    {"split",          kRecipient,  kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "split"}}},
    {"fee",            kRecipient,  kBool,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "fee"}}, kTrueYes, 2},
    {"customKey",      kRecipient,  kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "customKey"}}},
    {"customValue",    kRecipient,  kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "customValue"}}},

    {"startTime",      kTimeSplit,  kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueTimeSplit", kOpenTag, kBegin, "startTime"}}},
    {"duration",       kTimeSplit,  kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueTimeSplit", kOpenTag, kLast, "duration"}}},
    {"remotePercentage", kTimeSplit,  kPercent,     kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueTimeSplit", kOpenTag, kLast, "remotePercentage"}}},
    {"remoteItem",     kTimeSplit,  kFirst,         kMus, kAbsentNull,    kOneValue,
     {}, nullptr, 0, kSplitItem},

    {"feedGuid",       kSplitItem,  kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:remoteItem", kOpenTag, kBegin, "feedGuid"}}},
    {"itemGuid",       kSplitItem,  kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "itemGuid"}}},
    {"feedURL",        kSplitItem,  kURL,           kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "feedUrl"}}},
    {"medium",         kSplitItem,  kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "medium"}}},

    {"name",           kPerson,     kText,          kMus, kKeepEmpty,     kOneValue,
     {{"podcast:person", kCloseTag, kLast}}},
    {"role",           kPerson,     kFolded,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:person", kOpenTag, kBegin, "role"}}, kHost, 1},
    {"group",          kPerson,     kFolded,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:person", kOpenTag, kLast, "group"}}, kCast, 1},
    {"img",            kPerson,     kURL,           kMus, kAbsentNull,    kOneValue,
     {{"podcast:person", kOpenTag, kLast, "img"}}},
    {"href",           kPerson,     kURL,           kMus, kAbsentNull,    kOneValue,
     {{"podcast:person", kOpenTag, kLast, "href"}}},

    {"url",            kImage,      kURL,           kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:images", kOpenTag, kSrcset, "srcset"}}},
    {"width",          kImage,      kSrcWidth,      kMus, kAbsentEmpty,   kOneValue, {}},

    {"url",            kFunding,    kURL,           kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:funding", kOpenTag, kAppend, "url"}}},
    {"title",          kFunding,    kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:funding", kCloseTag, kLast}}},

    {"type",           kTrackValue, kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:value", kOpenTag, kBegin, "type"}}},
    {"method",         kTrackValue, kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:value", kOpenTag, kLast, "method"}}},
    {"suggested",      kTrackValue, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:value", kOpenTag, kLast, "suggested"}}},
    {"recipients",     kTrackValue, kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kTrackRecipient,},
    {"timeSplits",     kTrackValue, kList,          kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kTrackTimeSplit,},

    {"name",           kTrackRecipient, kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kBegin, "name"}}},
    {"type",           kTrackRecipient, kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "type"}}},
    {"address",        kTrackRecipient, kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "address"}}},
    {"split",          kTrackRecipient, kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "split"}}},
    {"fee",            kTrackRecipient, kBool,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "fee"}}, kTrueYes, 2},
    {"customKey",      kTrackRecipient, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "customKey"}}},
    {"customValue",    kTrackRecipient, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:valueRecipient", kOpenTag, kLast, "customValue"}}},

    {"startTime",      kTrackTimeSplit, kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueTimeSplit", kOpenTag, kBegin, "startTime"}}},
    {"duration",       kTrackTimeSplit, kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueTimeSplit", kOpenTag, kLast, "duration"}}},
    {"remotePercentage", kTrackTimeSplit, kPercent,     kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:valueTimeSplit", kOpenTag, kLast, "remotePercentage"}}},
    {"remoteItem",     kTrackTimeSplit, kFirst,         kMus, kAbsentNull,    kOneValue,
     {}, nullptr, 0, kTrackSplitItem,},

    {"feedGuid",       kTrackSplitItem, kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:remoteItem", kOpenTag, kBegin, "feedGuid"}}},
    {"itemGuid",       kTrackSplitItem, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "itemGuid"}}},
    {"feedURL",        kTrackSplitItem, kURL,           kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "feedUrl"}}},
    {"medium",         kTrackSplitItem, kText,          kMus, kAbsentNull,    kOneValue,
     {{"podcast:remoteItem", kOpenTag, kLast, "medium"}}},

    {"type",           kAltEnclosure, kText,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kBegin, "type"}}},
    {"length",         kAltEnclosure, kUint,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "length"}}},
    {"bitrate",        kAltEnclosure, kReal,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "bitrate"}}},
    {"height",         kAltEnclosure, kUint,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "height"}}},
    {"lang",           kAltEnclosure, kText,        kMus, kAbsentNull,    kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "lang"}}},
    {"title",          kAltEnclosure, kText,        kMus, kAbsentNull,    kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "title"}}},
    {"rel",            kAltEnclosure, kText,        kMus, kAbsentNull,    kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "rel"}}},
    {"codecs",         kAltEnclosure, kText,        kMus, kAbsentNull,    kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "codecs"}}},
    {"default",        kAltEnclosure, kBool,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:alternateEnclosure", kOpenTag, kLast, "default"}}, kTrueYes, 2},
    {"sources",        kAltEnclosure, kStrings,     kMus, kAbsentEmpty,   kOneValue,
     {}, nullptr, 0, kSource},

    {"url",            kSource,     kURL,           kMus, kKeepEmpty,     kFirstSet,
     {{"podcast:source", kOpenTag, kBegin, "uri"}, {"podcast:source", kOpenTag, kLast, "url"}}},

    {"name",           kTrackPerson, kText,          kMus, kKeepEmpty,     kOneValue,
     {{"podcast:person", kCloseTag, kLast}}},
    {"role",           kTrackPerson, kFolded,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:person", kOpenTag, kBegin, "role"}}, kHost, 1},
    {"group",          kTrackPerson, kFolded,        kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:person", kOpenTag, kLast, "group"}}, kCast, 1},
    {"img",            kTrackPerson, kURL,           kMus, kAbsentNull,    kOneValue,
     {{"podcast:person", kOpenTag, kLast, "img"}}},
    {"href",           kTrackPerson, kURL,           kMus, kAbsentNull,    kOneValue,
     {{"podcast:person", kOpenTag, kLast, "href"}}},

    {"url",            kTrackImage, kURL,           kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:images", kOpenTag, kSrcset, "srcset"}}},
    {"width",          kTrackImage, kSrcWidth,      kMus, kAbsentEmpty,   kOneValue, {}},

    {"startTime",      kSoundbite,  kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:soundbite", kOpenTag, kBegin, "startTime"}}},
    {"duration",       kSoundbite,  kReal,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:soundbite", kOpenTag, kLast, "duration"}}},
    {"title",          kSoundbite,  kText,          kMus, kAbsentEmpty,   kOneValue,
     {{"podcast:soundbite", kCloseTag, kLast}}},
};
// clang-format on
constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

/* The parse flags of the kMarkup members: a parse with one of them keeps
 * the literal form of texts with CDATA sections (text_t). */
constexpr unsigned make_markup_flags() {
    unsigned f = 0;
    for (const member_t &m : kMembers)
        if (m.kind == kMarkup) f |= m.flags;
    return f;
}
constexpr unsigned kMarkupFlags = make_markup_flags();

constexpr bool same_name(const char *a, const char *b) {
    size_t k = 0;
    while (a[k] && a[k] == b[k]) k++;
    return a[k] == b[k];
}

/* Where a kind's values are kept while the feed is read: strings, 64-bit
 * integers (lengths, dates, counts, marks, word indexes, unsigned integers,
 * booleans, kPercent's bits) or doubles (durations, kReal); kNoValue for
 * kinds made elsewhere. */
enum store_t : uint8_t { kNoValue, kInStr, kInNum, kInReal };

constexpr store_t store_of(kind_t k) {
    return k == kText || k == kMarkup || k == kURL || k == kTitle || k == kName ||
                   k == kStreamURL || k == kFolded
               ? kInStr
           : k == kLength || k == kDate || k == kCount || k == kMark || k == kWord ||
                   k == kPercent || k == kUint || k == kBool || k == kSrcWidth
               ? kInNum
           : k == kDuration || k == kReal ? kInReal
                                          : kNoValue;
}

constexpr size_t source_count(const member_t &m) {
    size_t n = 0;
    while (n < kMaxSources && m.src[n].element) n++;
    return n;
}

/* The place of each member's values in its scope's arrays of strings,
 * integers and doubles: slot[m][j] for source j (all of a kOneValue member's
 * sources share one). The members of every parse come first in each array,
 * so that a parse without flags starts an item by clearing those alone
 * (every_*). */
struct layout_t {
    uint8_t slot[kMemberCount][kMaxSources];
    uint8_t strs[kScopeCount], nums[kScopeCount], reals[kScopeCount];
    uint8_t every_strs[kScopeCount], every_nums[kScopeCount], every_reals[kScopeCount];
};

constexpr layout_t make_layout() {
    layout_t l{};
    for (int pass = 0; pass < 2; pass++) {
        for (size_t i = 0; i < kMemberCount; i++) {
            const member_t &m = kMembers[i];
            if ((m.flags == 0) != (pass == 0)) continue;
            const store_t st = store_of(m.kind);
            if (st == kNoValue) continue;
            uint8_t *count = st == kInStr   ? &l.strs[m.scope]
                             : st == kInNum ? &l.nums[m.scope]
                                            : &l.reals[m.scope];
            const size_t ns = source_count(m);
            for (size_t j = 0; j < (ns ? ns : 1); j++) /* kSrcWidth: a slot, no source */
                l.slot[i][j] = (uint8_t)(*count + (m.join == kOneValue ? 0 : j));
            *count = (uint8_t)(*count + (m.join == kOneValue || ns == 0 ? 1 : ns));
        }
        if (pass == 0)
            for (size_t s = 0; s < kScopeCount; s++) {
                l.every_strs[s] = l.strs[s];
                l.every_nums[s] = l.nums[s];
                l.every_reals[s] = l.reals[s];
            }
    }
    return l;
}

constexpr layout_t kLayout = make_layout();

/* The one member of scope s and kind k, or kMemberCount. */
constexpr size_t member_of_kind(scope_t s, kind_t k) {
    for (size_t i = 0; i < kMemberCount; i++)
        if (kMembers[i].scope == s && kMembers[i].kind == k) return i;
    return kMemberCount;
}

/* The member of scope s with the key, or kMemberCount. */
constexpr size_t member_of_key(scope_t s, const char *key) {
    for (size_t i = 0; i < kMemberCount; i++)
        if (kMembers[i].scope == s && kMembers[i].key && same_name(kMembers[i].key, key)) return i;
    return kMemberCount;
}

/* True for the kinds of members written from the entries of an entry scope. */
constexpr bool entries_kind(kind_t k) { return k == kList || k == kFirst || k == kStrings; }

/* The list member (kList, kFirst, kStrings) whose entries have scope s, or
 * kMemberCount. */
constexpr size_t list_of(scope_t s) {
    for (size_t i = 0; i < kMemberCount; i++)
        if (entries_kind(kMembers[i].kind) && kMembers[i].entries == s) return i;
    return kMemberCount;
}

/* The list or kObject member whose entries or members have scope s, or
 * kMemberCount. */
constexpr size_t owner_of(scope_t s) {
    for (size_t i = 0; i < kMemberCount; i++)
        if ((entries_kind(kMembers[i].kind) || kMembers[i].kind == kObject) &&
            kMembers[i].entries == s)
            return i;
    return kMemberCount;
}

/* True for the scopes of kObject members: objects written from what the
 * parse counted, whose members read nothing. */
constexpr bool object_scope(scope_t s) { return s > kTrack && s < kFirstEntryScope; }

/* The scope whose values an entry scope's sources are read with: its
 * list's, up to a root or track. */
constexpr scope_t reading_scope(scope_t s) {
    for (int depth = 0; depth < kScopeCount && s >= kFirstEntryScope; depth++) {
        size_t l = list_of(s);
        if (l == kMemberCount) return kScopeCount;
        s = kMembers[l].scope;
    }
    return s;
}

/* The entry scope that holds the list of the entry scope s (a value block
 * for its recipients), or kScopeCount when that list is a root's or a
 * track's member. */
constexpr scope_t parent_of(scope_t s) {
    size_t l = s >= kFirstEntryScope ? list_of(s) : kMemberCount;
    return l < kMemberCount && kMembers[l].scope >= kFirstEntryScope ? kMembers[l].scope
                                                                     : kScopeCount;
}

/* True for the policies that start an entry. */
constexpr bool starts_entry(policy_t p) { return p == kAppend || p == kBegin || p == kSrcset; }

/* The source that starts the entries of scope s: its first source on an
 * opening tag in row order (member * kMaxSources + source), or SIZE_MAX. */
constexpr size_t start_of(scope_t s) {
    for (size_t i = 0; i < kMemberCount; i++)
        for (size_t j = 0; kMembers[i].scope == s && j < source_count(kMembers[i]); j++)
            if (kMembers[i].src[j].tag == kOpenTag) return i * kMaxSources + j;
    return SIZE_MAX;
}

/* The element that starts the entries of scope s ("" for none). */
constexpr const char *start_element(scope_t s) {
    size_t k = start_of(s);
    return k == SIZE_MAX ? "" : kMembers[k / kMaxSources].src[k % kMaxSources].element;
}

/* True when source j of member i reads inside the element that starts its
 * entry scope's entries (another element, or the text at its closing tag). */
constexpr bool reads_inside(size_t i, size_t j) {
    const source_t &s = kMembers[i].src[j];
    return s.tag == kCloseTag || !same_name(s.element, start_element(kMembers[i].scope));
}

/* The blocks: bit s for each entry scope s that reads inside its element or
 * holds a list (see kMembers). */
constexpr uint32_t make_blocks() {
    uint32_t b = 0;
    for (size_t i = 0; i < kMemberCount; i++) {
        const member_t &m = kMembers[i];
        if (m.scope < kFirstEntryScope) continue;
        for (size_t j = 0; j < source_count(m); j++)
            if (reads_inside(i, j)) b |= 1u << m.scope;
        if (entries_kind(m.kind)) b |= 1u << m.scope;
    }
    return b;
}
constexpr uint32_t kBlocks = make_blocks();
/* The open-block bit of the kBlockFrame elements, whose content no entry
 * scope reads. */
constexpr uint32_t kFrameBlock = 1u << 31;
/* The open-block bit of an element of a block inside that open block (a
 * podcast:value in a podcast:value): no entry, and no entry scope reads its
 * content, which is none of the outer block's. */
constexpr uint32_t kNestBlock = 1u << 30;
/* A row's `need` when it reads whatever blocks are open. */
constexpr uint32_t kAnyBlocks = ~0u;

/* The parse flags of the blocks' lists: an entry scope whose list needs
 * none of them (kTranscript) reads whatever blocks are open, as it did
 * before there were blocks, so that its parse without those flags finds
 * the same entries. */
constexpr unsigned make_block_flags() {
    unsigned f = 0;
    for (size_t s = kFirstEntryScope; s < kScopeCount; s++)
        if ((kBlocks >> s & 1) && list_of((scope_t)s) < kMemberCount)
            f |= kMembers[list_of((scope_t)s)].flags;
    return f;
}
constexpr unsigned kBlockFlags = make_block_flags();

/* The blocks of the entry scopes that hold the list of s, up to the root or
 * track. */
constexpr uint32_t blocks_above(scope_t s) {
    uint32_t b = 0;
    for (int depth = 0; depth < kScopeCount && parent_of(s) != kScopeCount; depth++) {
        s = parent_of(s);
        b |= 1u << s;
    }
    return b;
}

/* Bit s and the bits of every entry scope whose list lies below s: what the
 * close of a block s closes. */
constexpr uint32_t blocks_below(scope_t s) {
    uint32_t b = 0;
    for (size_t t = kFirstEntryScope; t < kScopeCount; t++)
        if (t == s || (blocks_above((scope_t)t) >> s & 1)) b |= 1u << t;
    return b;
}

/* The entry scope started at the live item's element, whose sources inside
 * it read in the live item (out of the channel), or kScopeCount. */
constexpr scope_t make_live_scope() {
    const char *live = nullptr;
    for (const member_t &m : kMembers)
        if (m.kind == kLiveFrame) live = m.src[0].element;
    for (size_t s = kFirstEntryScope; live && s < kScopeCount; s++)
        if (start_of((scope_t)s) != SIZE_MAX && same_name(start_element((scope_t)s), live))
            return (scope_t)s;
    return kScopeCount;
}
constexpr scope_t kLiveScope = make_live_scope();

/* True when s is the live item's scope or one whose list lies in it. */
constexpr bool in_live(scope_t s) {
    return kLiveScope != kScopeCount && (s == kLiveScope || (blocks_above(s) >> kLiveScope & 1));
}

/* One row of the capture: a source of a member, with what the build of the
 * indexes needs (names, tag, states); the capture reads its row_t. `states`
 * are the scope states (scope_state) in which it applies: bit 0 outside a
 * channel (in a live item too), 1 in a channel, 2 and 3 in an item. */
struct rule_t {
    const char *element;
    const char *attribute;
    const char *when;
    const char *is;
    rule_tag_t tag;
    policy_t policy;
    scope_t scope;
    kind_t kind;
    store_t store;
    uint8_t slot;
    uint8_t states;
    uint8_t member;
    uint8_t along; /* kAlongside: the row it goes with; else 0xFF */
    bool text;     /* read in the feed's character set */
    unsigned flags;
    uint32_t need;  /* the open blocks it reads in (kAnyBlocks: any) */
    uint32_t close; /* kEnd: the blocks it closes; a start: its block, if it is one */
};

/* The rows of kMembers, and a kEnd row for each block. */
constexpr size_t kMaxRules = kMemberCount * kMaxSources + kScopeCount;

struct rule_table_t {
    rule_t row[kMaxRules];
    size_t count;
    unsigned misfits; /* kMisfit* of the rows that make_rules refuses */
};

/* What make_rules refuses, each with its own message below. */
constexpr unsigned kMisfitName = 1, kMisfitFlagsOnly = 2, kMisfitOrder = 4, kMisfitAlongside = 8,
                   kMisfitKind = 16, kMisfitEntry = 32;

/* The rows of kMembers, member by member, source by source, then the close
 * of each block; misfits says which of the members and sources are none the
 * interpreters can read:
 * - (kMisfitName) names of 1 to kNameMax bytes (attributes and conditions 16), known
 *   flags, a condition both `when` and `is` and only on an attribute;
 *   attributes on opening tags, texts on closing ones, kEnter and kLeave
 *   on frames only, and frames only those;
 * - (kMisfitFlagsOnly) the policies kFirstAccepted, kAppend, kBegin, kSrcset
 *   and kAlongside, conditions, kMarkup, the kinds of the music members,
 *   kBlockFrame and entry scopes on rows with flags only (a parse without
 *   flags runs a capture that has none of them);
 * - (kMisfitAlongside) a kAlongside source after the source of its member `with`, of the same
 *   scope, element and tag, in every parse that has it, neither of them
 *   conditional;
 * - (kMisfitKind) kFirstAccepted on URLs; every kStreamURL, kTitle, kName,
 *   kDuration, kTrackCount, kTotalDuration and kTrackList where the
 *   interpreters look for it, once;
 *   a kAbsentInherit member with a root member of the same key and kind;
 *   an entry scope's members in need of its list's flags, with sources of
 *   their own (but kSrcWidth) and read in a root or track; words for kBool
 *   and kWord, at most one for kFolded;
 * - (kMisfitEntry) each entry scope's first source on an opening tag starts
 *   its entries, and only it: kAppend on a URL or text, kSrcset on a URL of
 *   a scope that has one kSrcWidth member (and kSrcWidth only there), kBegin
 *   on any kind; kKeepEmpty and kKeepNull only on strings of entry scopes;
 *   a kStrings list of a scope with one member, a string; kBlockFrame only
 *   of the root or a track; kEnd never in the table;
 * - (kMisfitOrder) the members of each scope in the order of their flags. */
constexpr rule_table_t make_rules() {
    rule_table_t t{};
    unsigned last_flags[kScopeCount] = {};
    for (size_t i = 0; i < kMemberCount; i++) {
        const member_t &m = kMembers[i];
        const size_t ns = source_count(m);
        const bool frame = m.kind == kChannelFrame || m.kind == kLiveFrame ||
                           m.kind == kBlockFrame || m.kind == kTrackList;
        const bool music_kind = m.kind == kFolded || m.kind == kReal || m.kind == kPercent ||
                                m.kind == kUint || m.kind == kBool || m.kind == kSrcWidth ||
                                m.kind == kFirst || m.kind == kStrings || m.kind == kBlockFrame;
        if (m.flags & ~kAllFlags) t.misfits |= kMisfitName;
        if (m.kind == kObject && (!object_scope(m.entries) || ns)) t.misfits |= kMisfitKind;
        if (object_scope(m.scope) && (ns || owner_of(m.scope) == kMemberCount ||
                                      (kMembers[owner_of(m.scope)].flags & ~m.flags)))
            t.misfits |= kMisfitKind;
        if ((m.kind == kCounter) != (m.counter != kCounterCount)) t.misfits |= kMisfitKind;
        if (m.flags < last_flags[m.scope]) t.misfits |= kMisfitOrder;
        last_flags[m.scope] = m.flags;
        if ((m.key == nullptr) !=
            (m.kind == kChannelFrame || m.kind == kLiveFrame || m.kind == kBlockFrame))
            t.misfits |= kMisfitKind;
        if ((m.kind == kMarkup || music_kind) && !m.flags) t.misfits |= kMisfitFlagsOnly;
        if ((store_of(m.kind) != kNoValue) != (ns > 0) && !entries_kind(m.kind) && !frame &&
            m.kind != kSrcWidth)
            t.misfits |= kMisfitKind;
        if (entries_kind(m.kind) && (m.entries < kFirstEntryScope || ns || !m.flags))
            t.misfits |= kMisfitKind;
        if ((m.kind == kWord || m.kind == kBool) && m.word_count == 0) t.misfits |= kMisfitKind;
        if (m.kind == kFolded && m.word_count > 1) t.misfits |= kMisfitKind;
        if (m.absent == kAbsentInherit) {
            size_t p = member_of_key(kRoot, m.key);
            if (m.scope == kRoot || p == kMemberCount || kMembers[p].kind != m.kind ||
                (kMembers[p].flags & ~m.flags))
                t.misfits |= kMisfitKind;
        }
        if ((m.absent == kKeepEmpty || m.absent == kKeepNull) &&
            (m.scope < kFirstEntryScope || store_of(m.kind) != kInStr))
            t.misfits |= kMisfitEntry;
        if (m.kind == kBlockFrame && m.scope != kRoot && m.scope != kTrack)
            t.misfits |= kMisfitEntry;
        if (m.kind == kStrings) {
            size_t n = 0;
            for (const member_t &e : kMembers)
                if (e.scope == m.entries) n += store_of(e.kind) == kInStr ? 1 : 2;
            if (n != 1) t.misfits |= kMisfitEntry;
        }
        if (m.kind == kSrcWidth) {
            bool srcset = false;
            for (const member_t &e : kMembers)
                for (size_t j = 0; e.scope == m.scope && j < source_count(e); j++)
                    srcset = srcset || (e.src[j].policy == kSrcset && e.kind == kURL);
            if (!srcset || ns || m.scope < kFirstEntryScope) t.misfits |= kMisfitEntry;
        }
        const scope_t reads = reading_scope(m.scope);
        if (reads == kScopeCount) t.misfits |= kMisfitKind;
        if (m.scope >= kFirstEntryScope &&
            (list_of(m.scope) == kMemberCount || (kMembers[list_of(m.scope)].flags & ~m.flags) ||
             (!ns && m.kind != kSrcWidth && !entries_kind(m.kind))))
            t.misfits |= kMisfitKind;
        for (size_t j = 0; j < ns; j++) {
            const source_t &s = m.src[j];
            rule_t &r = t.row[t.count];
            r.element = s.element;
            r.attribute = s.attribute;
            r.when = s.when;
            r.is = s.is;
            r.tag = s.tag;
            r.policy = s.policy;
            r.scope = m.scope;
            r.kind = m.kind;
            r.store = store_of(m.kind);
            r.slot = kLayout.slot[i][j];
            r.member = (uint8_t)i;
            r.along = 0xFF;
            r.text = m.kind == kText || m.kind == kMarkup || m.kind == kTitle || m.kind == kName ||
                     m.kind == kFolded;
            r.flags = m.flags;
            /* frames: a channel opens anywhere and closes in a channel, a
             * live item opens in a channel and closes out of it (where its
             * opening put the scan), an item opens anywhere and closes in an
             * item, a block frame opens and closes in a channel; the
             * sources of the live item's entries inside it read out of the
             * channel */
            const bool enter = s.policy == kEnter, leave = s.policy == kLeave;
            const bool entry = m.scope >= kFirstEntryScope;
            const bool inside = entry && reads_inside(i, j);
            if (frame != (enter || leave) || (frame && enter != (s.tag == kOpenTag)))
                t.misfits |= kMisfitName;
            r.states = enter && m.kind == kLiveFrame      ? 0x02
                       : enter && m.kind == kBlockFrame   ? 0x02
                       : enter                            ? 0x0F
                       : leave && m.kind == kChannelFrame ? 0x02
                       : leave && m.kind == kLiveFrame    ? 0x01
                       : leave && m.kind == kBlockFrame   ? 0x02
                       : leave || reads == kTrack         ? 0x0C
                       : inside && in_live(m.scope)       ? 0x01
                       : reads == kRoot                   ? 0x02
                                                          : 0;
            const bool blind =
                !entry || list_of(m.scope) == kMemberCount ||
                !(kMembers[list_of(m.scope)].flags & kBlockFlags); /* see kBlockFlags */
            r.need = blind    ? kAnyBlocks
                     : inside ? blocks_above(m.scope) | 1u << m.scope
                              : blocks_above(m.scope);
            const bool starting = entry && start_of(m.scope) == i * kMaxSources + j;
            r.close = starting ? kBlocks & 1u << m.scope : 0;
            const packed_name_t e = pack_name(s.element);
            if (e.len == 0 || e.len > kNameMax ||
                (s.attribute && pack_name(s.attribute).len > 16) ||
                (s.when && pack_name(s.when).len > 16) ||
                (s.when == nullptr) != (s.is == nullptr) || (s.when && !s.attribute) ||
                (s.attribute != nullptr) != (s.tag == kOpenTag && !enter))
                t.misfits |= kMisfitName;
            const bool flagged_only = s.policy == kFirstAccepted || starts_entry(s.policy) ||
                                      s.policy == kAlongside || s.when != nullptr;
            if (flagged_only && m.flags == 0) t.misfits |= kMisfitFlagsOnly;
            if (m.flags == 0 && m.scope >= kFirstEntryScope) t.misfits |= kMisfitFlagsOnly;
            if (s.policy == kFirstAccepted && m.kind != kURL) t.misfits |= kMisfitKind;
            if (starts_entry(s.policy) != starting || (s.policy == kAppend && r.store != kInStr) ||
                (s.policy == kSrcset && m.kind != kURL) || s.policy == kEnd)
                t.misfits |= kMisfitEntry;
            if (s.policy == kSrcset) {
                size_t widths = 0;
                for (const member_t &e : kMembers)
                    widths += e.scope == m.scope && e.kind == kSrcWidth;
                if (widths != 1) t.misfits |= kMisfitEntry;
            }
            if ((s.policy == kAlongside) != (s.with != nullptr)) t.misfits |= kMisfitAlongside;
            if (s.policy == kAlongside) {
                size_t w = member_of_key(m.scope, s.with);
                bool found = false;
                for (size_t k = 0; w < i && k < t.count; k++) {
                    const rule_t &a = t.row[k];
                    if (a.member == w && same_name(a.element, s.element) && a.tag == s.tag &&
                        !(a.flags & ~m.flags) && !a.when && !s.when) {
                        r.along = (uint8_t)k;
                        found = true;
                    }
                }
                if (!found) t.misfits |= kMisfitAlongside;
            }
            t.count++;
        }
    }
    /* every entry scope has its start; each block its close, at its
     * element's closing tag, after every other row of that tag */
    for (size_t sc = kFirstEntryScope; sc < kScopeCount; sc++) {
        const scope_t s = (scope_t)sc;
        if (list_of(s) == kMemberCount) continue;
        const size_t st = start_of(s);
        if (st == SIZE_MAX) {
            t.misfits |= kMisfitEntry;
            continue;
        }
        if (!(kBlocks >> s & 1)) continue;
        const member_t &m = kMembers[st / kMaxSources];
        rule_t &r = t.row[t.count++];
        r = rule_t{};
        r.element = m.src[st % kMaxSources].element;
        r.tag = kCloseTag;
        r.policy = kEnd;
        r.scope = s;
        r.kind = m.kind;
        r.store = kNoValue;
        r.member = (uint8_t)(st / kMaxSources);
        r.along = 0xFF;
        r.flags = kMembers[list_of(s)].flags;
        r.states = in_live(s) ? 0x01 : reading_scope(s) == kTrack ? 0x0C : 0x02;
        r.need = blocks_above(s) | 1u << s;
        r.close = blocks_below(s);
    }
    const kind_t once[] = {kStreamURL, kTitle, kDuration};
    for (kind_t k : once)
        if (member_of_kind(kTrack, k) == kMemberCount || kMembers[member_of_kind(kTrack, k)].flags)
            t.misfits |= kMisfitKind;
    const kind_t root_once[] = {kName, kTrackCount, kTotalDuration, kTrackList};
    for (kind_t k : root_once)
        if (member_of_kind(kRoot, k) == kMemberCount || kMembers[member_of_kind(kRoot, k)].flags)
            t.misfits |= kMisfitKind;
    return t;
}

constexpr rule_table_t kRuleTable = make_rules();
static_assert(!(kRuleTable.misfits & kMisfitName),
              "member table: a name, tag or attribute the capture cannot read (make_rules)");
static_assert(
    !(kRuleTable.misfits & kMisfitFlagsOnly),
    "member table: a policy, condition, kind or scope of parse flags only on a flags-0 row");
static_assert(!(kRuleTable.misfits & kMisfitOrder),
              "member table: a member of a lower flag after one of a higher flag in its scope");
static_assert(!(kRuleTable.misfits & kMisfitAlongside),
              "member table: a kAlongside source without its member's source before it");
static_assert(!(kRuleTable.misfits & kMisfitKind),
              "member table: a kind, list, entry or absent value that does not fit (make_rules)");
static_assert(!(kRuleTable.misfits & kMisfitEntry),
              "member table: an entry's start, block, kept value or width that does not fit");
constexpr size_t kRuleCount = kRuleTable.count;
constexpr const rule_t *kRules = kRuleTable.row;
/* Rows of one tag kind, scope state and element, at most (the nine
 * attributes of podcast:alternateEnclosure and what goes with them). */
constexpr size_t kRowsPerName = 15;

/* The rows' names packed into words, shared by every rule index. */
struct rule_names_t {
    packed_name_t element[kRuleCount];
    packed_name_t attribute[kRuleCount];
    packed_name_t when[kRuleCount];
};

constexpr rule_names_t make_rule_names() {
    rule_names_t n{};
    for (size_t r = 0; r < kRuleCount; r++) {
        n.element[r] = pack_name(kRules[r].element);
        n.attribute[r] = pack_name(kRules[r].attribute ? kRules[r].attribute : "");
        n.when[r] = pack_name(kRules[r].when ? kRules[r].when : "");
    }
    return n;
}

constexpr rule_names_t kRuleNames = make_rule_names();

/* --- the name probe ---------------------------------------------------------- */

/* A tag's name is looked up by one probe: its length and its first sixteen
 * bytes, with 0x20 cleared in every byte (which a letter's two cases differ
 * in, and so all matching forms of a name share), hash to one slot of a
 * table that holds the number of the one element name of the rows that can
 * be there. The multiplier is searched at compile time for a table in which
 * the element names of all the rows take different slots, so a name either
 * is the one in its slot (one comparison of its words) or is named by no
 * row. The slots no name takes hold kNoElement, whose name's words are all
 * zero, which no tag name's words are: the probe needs no test for an empty
 * slot, and kNoElement's lists of rows are empty. The filters of the first
 * and last bytes (rule_index_t) pass only the tags worth the probe. */
constexpr size_t kProbeBits = 9;
constexpr size_t kProbeSlots = (size_t)1 << kProbeBits;

/* The key of a name from its first two words (bytes from len on zero). */
constexpr uint64_t probe_key(uint64_t w0, uint64_t w1, size_t len) {
    constexpr uint64_t kCase = 0x2020202020202020ULL;
    return (w0 ^ (w1 << 8 | w1 >> 56) ^ (uint64_t)len) & ~kCase;
}

constexpr size_t probe_slot(uint64_t key, uint64_t mul) {
    return (size_t)((key * mul) >> (64 - kProbeBits));
}

/* An element name, padded to 64 bytes, so that its place is a shift. */
struct alignas(64) element_name_t {
    packed_name_t name;
};

/* The distinct element names of the rows (kElements), each row's number
 * among them, and the probe's table. */
struct elements_t {
    element_name_t name[kRuleCount + 1]; /* and kNoElement's, at `count` */
    uint8_t of_row[kRuleCount];
    size_t count;
    uint64_t mul;              /* 0: no multiplier separates the names */
    uint8_t slot[kProbeSlots]; /* element number, or `count` for none */
};

constexpr bool same_packed(const packed_name_t &a, const packed_name_t &b) {
    bool same = a.len == b.len;
    for (size_t k = 0; k < kNameWords; k++) same = same && a.w[k] == b.w[k] && a.m[k] == b.m[k];
    return same;
}

constexpr elements_t make_elements() {
    elements_t e{};
    for (size_t r = 0; r < kRuleCount; r++) {
        size_t k = 0;
        while (k < e.count && !same_packed(e.name[k].name, kRuleNames.element[r])) k++;
        if (k == e.count) e.name[e.count++].name = kRuleNames.element[r];
        e.of_row[r] = (uint8_t)k;
    }
    const uint8_t none = (uint8_t)e.count; /* kNoElement: its name stays all zero */
    /* odd multipliers from a fixed sequence, the first that separates them */
    uint64_t mul = 0x9E3779B97F4A7C15ULL;
    for (int tries = 0; tries < 4096 && e.count < 0xFF; tries++) {
        for (size_t s = 0; s < kProbeSlots; s++) e.slot[s] = none;
        bool apart = true;
        for (size_t k = 0; k < e.count && apart; k++) {
            const packed_name_t &name = e.name[k].name;
            const size_t s = probe_slot(probe_key(name.w[0], name.w[1], name.len), mul);
            apart = e.slot[s] == none;
            e.slot[s] = (uint8_t)k;
        }
        if (apart) {
            e.mul = mul;
            return e;
        }
        mul = (mul * 6364136223846793005ULL + 1442695040888963407ULL) | 1;
    }
    return e;
}

constexpr elements_t kElements = make_elements();
static_assert(kElements.mul != 0, "member table: no probe multiplier separates the element names");
constexpr size_t kElementCount = kElements.count;
constexpr uint8_t kNoElement = (uint8_t)kElementCount;

/* The element number of the tag name of length len (from tag_name, so
 * without a NUL byte) whose K words are w (bytes from len on zero), or
 * kNoElement. The words alone decide: a name's bytes are never zero and
 * those after it are, in the tag's words and the element's alike, so words
 * that match are of names of one length. */
template <size_t K>
inline uint8_t probe_element(const uint64_t w[], size_t len) {
    const uint8_t e = kElements.slot[probe_slot(probe_key(w[0], w[1], len), kElements.mul)];
    return packed_is<K>(kElements.name[e].name, w) ? e : kNoElement;
}

/* Room for the lists of rows of one rule index: each row in up to four
 * scope states, each list ended by 0xFF, and the empty list first. */
constexpr size_t kRowListRoom = 1 + kRuleCount * 4 + kElementCount * 2 * 4;

/* What the lookup of one set of parse flags needs, derived from the rows at
 * compile time: for each element, tag kind and scope state (scope_state) the
 * place in `rows` of the list of rows to apply, in row order (0xFF ends a
 * list), among the rows that apply with those flags in that state; the
 * elements without such rows, kNoElement among them, have the empty list
 * at 0. */
struct rule_index_t {
    uint16_t list[kElementCount + 1][2][4];
    uint8_t rows[kRowListRoom];
    /* ends[t][l] bit b: some row of tag kind t has a name of length l whose
     * last byte is b modulo 32 (the same for both cases of a letter); none
     * for the length kNoName */
    uint32_t ends[2][kNoName + 1];
    /* firsts[t] bit b: some row of tag kind t has a name whose first byte is
     * b modulo 32 */
    uint32_t firsts[2];
    bool fits; /* every list has room; without flags, every name has two words */
};

constexpr rule_index_t make_rule_index(unsigned flags) {
    rule_index_t ix{};
    ix.fits = kRuleCount < 0xFF;
    ix.rows[0] = 0xFF;
    size_t used = 1;
    for (size_t r = 0; r < kRuleCount; r++) {
        const rule_t &row = kRules[r];
        if (row.flags & ~flags) continue;
        const size_t len = kRuleNames.element[r].len;
        /* a parse without flags compares two words (kWordsOf) */
        if (flags == 0 && len > 16) ix.fits = false;
        ix.ends[row.tag][len] |= (uint32_t)1 << (row.element[len - 1] & 31);
        ix.firsts[row.tag] |= (uint32_t)1 << (row.element[0] & 31);
    }
    /* the rows of each list counted, the lists placed, then filled in row
     * order: a few steps a row, within any compiler's budget for constant
     * expressions */
    uint8_t count[kElementCount][2][4] = {};
    for (size_t r = 0; r < kRuleCount; r++) {
        const rule_t &row = kRules[r];
        if (row.flags & ~flags) continue;
        for (size_t st = 0; st < 4; st++)
            if (row.states >> st & 1) count[kElements.of_row[r]][row.tag][st]++;
    }
    uint16_t fill[kElementCount][2][4] = {};
    for (size_t e = 0; e < kElementCount; e++)
        for (size_t t = 0; t < 2; t++)
            for (size_t st = 0; st < 4; st++) {
                const size_t k = count[e][t][st];
                if (k == 0) continue; /* the empty list at 0 */
                if (k > kRowsPerName || used + k + 1 > kRowListRoom) {
                    ix.fits = false;
                    continue;
                }
                ix.list[e][t][st] = fill[e][t][st] = (uint16_t)used;
                ix.rows[used + k] = 0xFF;
                used += k + 1;
            }
    for (size_t r = 0; r < kRuleCount && ix.fits; r++) {
        const rule_t &row = kRules[r];
        if (row.flags & ~flags) continue;
        for (size_t st = 0; st < 4; st++)
            if (row.states >> st & 1)
                ix.rows[fill[kElements.of_row[r]][row.tag][st]++] = (uint8_t)r;
    }
    return ix;
}

/* One index for each set of parse flags: a parse looks only at the rows it
 * applies, so a parse without flags tries only the rows of every parse. */
constexpr rule_index_t kRuleIndex[kRuleSets] = {
    make_rule_index(0),  make_rule_index(1),  make_rule_index(2),  make_rule_index(3),
    make_rule_index(4),  make_rule_index(5),  make_rule_index(6),  make_rule_index(7),
    make_rule_index(8),  make_rule_index(9),  make_rule_index(10), make_rule_index(11),
    make_rule_index(12), make_rule_index(13), make_rule_index(14), make_rule_index(15)};
static_assert(kRuleSets == 16, "an index for each set of parse flags");
constexpr bool rule_indexes_fit() {
    for (const rule_index_t &ix : kRuleIndex)
        if (!ix.fits) return false;
    return true;
}
static_assert(
    rule_indexes_fit(),
    "member table: more rows share a tag kind, scope state and element than " "kRowsPerName, or a row without flags names an element of more than 16 bytes");

/* A row as the capture reads it: rule_t without the names, which kRuleNames
 * holds packed. */
struct row_t {
    const char *is;           /* the condition's value, or NULL for none */
    const char *const *words; /* kWord, kBool: the member's words */
    uint8_t word_count;
    policy_t policy;
    scope_t scope;
    kind_t kind;
    store_t store;
    uint8_t slot;
    uint8_t along;  /* kAlongside: the row it goes with */
    bool text;      /* read in the feed's character set */
    bool attribute; /* reads an attribute of an opening tag */
    unsigned flags;
    uint32_t need;  /* rule_t */
    uint32_t close; /* rule_t */
};

struct rows_t {
    row_t r[kRuleCount];
};

constexpr rows_t make_rows() {
    rows_t t{};
    for (size_t k = 0; k < kRuleCount; k++) {
        const rule_t &a = kRules[k];
        const member_t &m = kMembers[a.member];
        t.r[k] = row_t{
            a.is,    m.words, (uint8_t)m.word_count,  a.policy, a.scope, a.kind, a.store, a.slot,
            a.along, a.text,  a.attribute != nullptr, a.flags,  a.need,  a.close};
    }
    return t;
}

constexpr rows_t kRows = make_rows();

/* The values of one object while the feed is read, in the places kLayout
 * gives: the root's (c->channel), the pending item's (c->item), an entry's.
 * An empty string (n == 0) stands for an absent one too: the rules treat
 * both alike. Integers and doubles are 0 when absent; a mark holds 0 while
 * no value was recognised, else 1 + read_explicit. */
template <size_t S, size_t N, size_t R>
struct values_of_t {
    str_t str[S ? S : 1];
    int64_t num[N ? N : 1];
    double real[R ? R : 1];
};

template <scope_t S>
using values_t = values_of_t<kLayout.strs[S], kLayout.nums[S], kLayout.reals[S]>;

constexpr size_t max_of_entries(const uint8_t *v) {
    size_t m = 0;
    for (size_t s = kFirstEntryScope; s < kScopeCount; s++) m = v[s] > m ? v[s] : m;
    return m;
}

/* An entry of a list member: room for the values of any entry scope, and
 * for a list of an entry scope (parent_of) the index of the entry it belongs
 * to, the last one of that scope when it started. */
struct entry_t : values_of_t<max_of_entries(kLayout.strs), max_of_entries(kLayout.nums),
                             max_of_entries(kLayout.reals)> {
    size_t parent;
};

/* The entries of one entry scope, in order; a track's lists are emptied when
 * an item starts. An entry's list of a nested scope is the run of that
 * scope's entries whose parent is its index: the runs follow each other in
 * the order of their parents, and `emit`, where the document's interpreter
 * has got to, only moves forward while one root or track is written. */
struct entries_t {
    entry_t *v;
    size_t n, cap;
    size_t emit;
};

constexpr size_t kEntryScopes = kScopeCount - kFirstEntryScope;

/* What the document's interpreters read one object's values from. */
struct view_t {
    const str_t *str;
    const int64_t *num;
    const double *real;
    size_t index; /* an entry's index in its scope's entries; 0 for a root or track */
};

/* Inputs from this size on have their document's strings copied out of the
 * input as the tracks are committed (see add_str): about the size of a
 * last-level cache, from which on the copies save more time in the writer
 * than they cost. */
constexpr size_t kCompactFrom = (size_t)4 << 20;

/* What a parse with TALVO_FEED_REPORT counts: the items opened and, of those
 * that gave no track, why (each item opened is a track or one drop), and the
 * bytes of ill-formed UTF-8 that the document's values had repaired (with
 * any flags). */
struct report_t {
    /* kItemsSeen: opening item tags, each starting an item; kNoEnclosure:
     * closed without an enclosure tag; kNoStreamURL: with enclosure tags,
     * none with a non-empty url; kDuplicateStreamURL: the stream URL of an
     * earlier track; kUnclosed: opened again, or at the end, before their
     * closing tag; kRepairedBytes: see add_str, capture_commit */
    uint64_t count[kCounterCount];
    bool enclosure; /* the pending item has an enclosure tag */
};

/* Everything one parse gathers. Each track becomes its object in the
 * document as it is committed (push_track); only the root object waits for
 * the end of the scan. */
struct capture_t {
    unsigned scope;          /* bit 0: inside a channel; bit 1: inside an item */
    uint32_t open;           /* the open blocks (kBlocks, kFrameBlock, kNestBlock) */
    bool live;               /* inside a live item, out of the channel meanwhile */
    bool cp1252;             /* the feed declares ISO-8859-1 or windows-1252 */
    bool compact;            /* the document's strings are copied out of the input (add_str) */
    values_t<kRoot> channel; /* the root's values, as the channel gives them */
    values_t<kTrack> item;   /* the pending item's */
    entries_t entries[kEntryScopes]; /* each entry scope's, from kFirstEntryScope on */
    size_t nested[kEntryScopes];     /* kNestBlock elements open, by the block they are in */
    size_t frames;                   /* kBlockFrame elements open inside the open one */
    yyjson_mut_doc *doc;             /* NULL when it could not be created */
    yyjson_mut_val *list;            /* the "tracks" array; NULL when it could not be made */
    bool oom;                /* an allocation failed: no document (see build_feed_document) */
    size_t track_count;      /* tracks committed */
    double total;            /* their positive finite durations, added in order */
    oset_t seen;             /* stream URLs of the stored tracks, in track order */
    arena_t arena;           /* kept strings that are not views into the input */
    sbuf_t scratch;          /* long values that are parsed, not kept */
    const char *begin, *end; /* the input */
    const char *feed_url;    /* the caller's, or NULL */
    unsigned flags;          /* TALVO_FEED_EXTENDED, TALVO_FEED_TEXTS */
    const rule_index_t *ix;  /* the rules of those flags */
    const sbuf_t *lit;       /* the literal form of a closing tag's text (text_t) */
    report_t report;         /* with flags */
};

/* The slots of the members the commit reads (make_rules makes sure of them). */
constexpr size_t kNameSlot = kLayout.slot[member_of_kind(kRoot, kName)][0];
constexpr size_t kStreamSlot = kLayout.slot[member_of_kind(kTrack, kStreamURL)][0];
constexpr size_t kTitleSlot = kLayout.slot[member_of_kind(kTrack, kTitle)][0];
constexpr size_t kDurationSlot = kLayout.slot[member_of_kind(kTrack, kDuration)][0];

inline view_t view_of(const values_t<kRoot> &v) { return view_t{v.str, v.num, v.real, 0}; }
inline view_t view_of(const values_t<kTrack> &v) { return view_t{v.str, v.num, v.real, 0}; }
inline view_t view_of(const entry_t &v, size_t k) { return view_t{v.str, v.num, v.real, k}; }

/* kLiteral: every byte is literal (printable ASCII other than '"', '&' and
 * '\\', see the byte classes): nothing to decode, nothing to cut, nothing for
 * the writer to escape or check. It excludes the other three, which are the
 * byte classes of the same names. */
constexpr unsigned kHasAmp = kByteAmp, kHasNul = kByteNul, kHasHigh = kByteHigh, kLiteral = 8;

/* Which of '&', NUL and bytes from 0x80 on occur in s[0..n); the bytes up to
 * `readable` (at least s + n) may be loaded. */
inline unsigned span_kinds(const char *s, size_t n, const char *readable) {
    unsigned f = 0;
    size_t i = 0;
    /* Each kind gathered in a lane mask of its own over whole blocks, then the
     * last partial block where 16 bytes can be loaded; only a tail that
     * cannot is looked at byte by byte below. */
    v16_t amps = v16_none(), nuls = amps, highs = amps;
    for (; i + 16 <= n; i += 16) {
        v16_t x = v16_load(s + i);
        amps = v16_or(amps, v16_eq(x, '&'));
        nuls = v16_or(nuls, v16_eq(x, 0));
        highs = v16_or(highs, v16_high(x));
    }
    if (i < n && (size_t)(readable - (s + i)) >= 16) {
        /* the bytes of the last block past n count for nothing */
        v16_t x = v16_load(s + i), keep = v16_first(n - i);
        amps = v16_or(amps, v16_and(v16_eq(x, '&'), keep));
        nuls = v16_or(nuls, v16_and(v16_eq(x, 0), keep));
        highs = v16_or(highs, v16_and(v16_high(x), keep));
        i = n;
    }
    if (v16_any(v16_or(v16_or(amps, nuls), highs)))
        f = (v16_any(amps) ? kHasAmp : 0) | (v16_any(nuls) ? kHasNul : 0) |
            (v16_any(highs) ? kHasHigh : 0);
    for (; i < n; i++) f |= byte_class(s[i]) & (kHasAmp | kHasNul | kHasHigh);
    return f;
}

/* The lanes of x that hold no literal byte: outside the printable range,
 * '"' or '&' (x | 4 == 0x26), '\\'. */
inline v16_t not_literal16(v16_t x) {
    v16_t qa = v16_eq(v16_or(x, v16_splat(4)), 0x26);
    return v16_or(v16_or(v16_outside(x, 0x20, 0x7E), qa), v16_eq(x, '\\'));
}

/* True when the bytes s[i..n) are literal, one at a time. */
inline bool literal_bytes(const char *s, size_t i, size_t n) {
    for (; i < n; i++)
        if (byte_class(s[i]) & kByteNotLiteral) return false;
    return true;
}

/* kLiteral when s[0..n) is literal, else which of '&', NUL and bytes from
 * 0x80 on it holds (span_kinds); the bytes up to `readable` (at least s + n)
 * may be loaded. Nearly every kept string is literal: one pass tells, and
 * only the others are looked at again. */
inline unsigned span_flags(const char *s, size_t n, const char *readable) {
    v16_t bad;
    if (n >= 16) {
        bad = v16_none();
        for (size_t i = 0; i + 16 < n; i += 16) bad = v16_or(bad, not_literal16(v16_load(s + i)));
        /* the last block overlaps the one before */
        bad = v16_or(bad, not_literal16(v16_load(s + n - 16)));
    } else if (n && (size_t)(readable - s) >= 16) {
        /* the bytes past n count for nothing */
        bad = v16_and(not_literal16(v16_load(s)), v16_first(n));
    } else {
        return literal_bytes(s, 0, n) ? kLiteral : span_kinds(s, n, readable);
    }
    return v16_any(bad) ? span_kinds(s, n, readable) : kLiteral;
}

/* Length of s[0..n) up to its first NUL byte. */
inline size_t up_to_nul(const char *s, size_t n) {
    const char *z = (const char *)memchr(s, 0, n);
    return z ? (size_t)(z - s) : n;
}

/* Length of s[0..n) without the ASCII whitespace at its end. */
inline size_t trim_end(const char *s, size_t n) {
    while (n > 0 && is_ws((unsigned char)s[n - 1])) n--;
    return n;
}

/* The NUL-terminated text t of n bytes cut at its first NUL byte and trimmed
 * at the end there, in place (t starts trimmed). */
inline char *cut_at_nul(char *t, size_t n) {
    size_t m = up_to_nul(t, n);
    if (m < n) t[trim_end(t, m)] = '\0';
    return t;
}

/* keep_text past its common case, a literal view: s[0..n) is trimmed, f its
 * span_flags. A value cut at a NUL byte is trimmed again after the cut. Out
 * of line, so that the common case stays a short path. */
__attribute__((noinline)) str_t keep_copy(capture_t *c, const char *s, size_t n, unsigned f,
                                          bool cp1252, bool stable) {
    if (!(f & kHasAmp) && !((f & kHasHigh) && cp1252)) {
        if (f & kHasNul) n = trim_end(s, up_to_nul(s, n));
        const bool hi = (f & kHasHigh) != 0, plain = (f & kLiteral) != 0;
        if (stable) return str_t{s, n, hi, plain};
        char *o = arena_alloc(&c->arena, n);
        if (!o) {
            c->oom = true;
            return str_t{"", 0, false};
        }
        if (n) memcpy(o, s, n);
        return str_t{o, n, hi, plain};
    }
    size_t room = decode_room(n, cp1252);
    char *o = room == SIZE_MAX ? nullptr : arena_alloc(&c->arena, room);
    if (!o) {
        c->oom = true;
        return str_t{"", 0, false};
    }
    bool made_high = false;
    size_t m = decode_to(o, s, n, cp1252, &made_high);
    size_t da = 0, de = m;
    trim_span(o, &da, &de);
    size_t len = trim_end(o + da, up_to_nul(o + da, de - da));
    return str_t{o + da, len, (f & kHasHigh) != 0 || made_high};
}

/* The kept form of the n collected bytes at s: character references
 * resolved, read as windows-1252 when cp1252 is set, ASCII whitespace
 * trimmed. A kept string ends at its first NUL byte, and is trimmed again
 * there: everything downstream (titles, the duplicate test, the document)
 * takes it as a C string. A view into s when nothing needs decoding and s
 * is the input itself (`stable`), else a copy in the arena; the empty string
 * when that copy cannot be allocated, with the capture marked (c->oom). */
__attribute__((always_inline)) inline str_t keep_text(capture_t *c, const char *s, size_t n,
                                                      bool cp1252, bool stable) {
    size_t a = 0, e = n;
    trim_span(s, &a, &e);
    s += a;
    n = e - a;
    unsigned f = span_flags(s, n, stable ? c->end : s + n);
    if ((f & kLiteral) && stable) return str_t{s, n, false, true};
    return keep_copy(c, s, n, f, cp1252, stable);
}

/* The decoded, trimmed text of s[0..n) as a NUL-terminated string for the
 * number readers, cut at its first NUL byte and trimmed there: in buf (cap bytes)
 * when it fits, else in the scratch buffer; "" when that cannot be had, with
 * the capture marked (c->oom). */
const char *value_text(capture_t *c, const char *s, size_t n, char *buf, size_t cap) {
    size_t a = 0, e = n;
    trim_span(s, &a, &e);
    s += a;
    n = e - a;
    bool amp = memchr(s, '&', n) != nullptr;
    if (n < cap) {
        if (!amp) { /* already trimmed */
            memcpy(buf, s, n);
            buf[n] = '\0';
            return cut_at_nul(buf, n);
        }
        size_t da = 0, de = decode_to(buf, s, n, false);
        trim_span(buf, &da, &de); /* references can stand for whitespace */
        buf[de] = '\0';
        return cut_at_nul(buf + da, de - da);
    }
    const char *v;
    size_t vn;
    if (!decode_trim_into(&c->scratch, s, n, false, &v, &vn)) {
        c->oom = true;
        return "";
    }
    return cut_at_nul(c->scratch.data + (v - c->scratch.data), vn);
}

/* strtoll-style base-10 reading: whitespace, one sign, digits; saturates at
 * the 64-bit range; no digits reads as 0. */
int64_t read_int64(const char *s) {
    while (is_ws((unsigned char)*s)) s++;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    uint64_t v = 0;
    bool sat = false;
    /* nineteen digits always fit; after them, v * 10 + d fits while v < top,
     * or v == top and d <= 5 */
    const uint64_t top = UINT64_MAX / 10;
    int digits = 0;
    for (; is_digit((unsigned char)*s); s++, digits++) {
        unsigned d = (unsigned)(*s - '0');
        if (digits >= 19 && (v > top || (v == top && d > UINT64_MAX % 10))) sat = true;
        else if (!sat) v = v * 10 + d;
    }
    if (neg) return (sat || v > (uint64_t)INT64_MAX) ? INT64_MIN : -(int64_t)v;
    return (sat || v > (uint64_t)INT64_MAX) ? INT64_MAX : (int64_t)v;
}

/* The value of the eight decimal digits of w, the first in its low byte:
 * pairs, then fours, then all eight combined in place. */
inline uint64_t digits8(uint64_t w) {
    w -= 0x3030303030303030ULL;
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFULL;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFULL;
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFULL;
}

/* read_int64 of a text that is exactly one sign at most and 1 to 19 digits,
 * s[0..n) (only those bytes are read); false for any other text. Nineteen
 * digits never saturate, and such a text has no '&' and no NUL byte, so a
 * feed's value of this shape needs no decoding before it is read here. */
__attribute__((always_inline)) inline bool int64_whole(const char *s, size_t n, int64_t *out) {
    const char *end = s + n;
    bool neg = false;
    if (s != end && (*s == '+' || *s == '-')) neg = (*s++ == '-');
    size_t len = (size_t)(end - s);
    if (len == 0 || len > 19) return false;
    uint64_t v = 0;
    for (const char *head = len >= 8 ? end - 8 : end; s != head; s++) {
        unsigned d = (unsigned)(unsigned char)*s - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    if (len >= 8) { /* the last eight digits at once */
        uint64_t w = load_le64(end - 8);
        if (word_misfit(w, kShapeDigits)) return false;
        v = v * 100000000 + digits8(w);
    }
    if (neg) *out = v > (uint64_t)INT64_MAX ? INT64_MIN : -(int64_t)v;
    else *out = v > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)v;
    return true;
}

/* The stream URL under which the pending item is stored: its kStreamURL
 * value in the written form (bytes of ill-formed UTF-8 as %XX), so that the
 * duplicate test compares what the caller sees: a raw byte 0xE9 and a
 * written "%E9" are one stream. False when the item has none, or when that form
 * cannot be allocated (the capture is then marked, c->oom). */
bool commit_key(capture_t *c, str_t *key, uint64_t *repaired) {
    const str_t &url = c->item.str[kStreamSlot];
    if (!url.n) return false;
    if (!url.hi) {
        *key = url;
        return true;
    }
    if (utf8_repair_n(url.p, url.n, true, &c->arena, key, repaired)) return true;
    c->oom = true;
    return false;
}

/* The track title: the item's kTitle value, else the file name of its
 * stream URL (read in the feed's character set), cleaned. A view when
 * cleaning changes nothing; the empty string, the capture marked (c->oom),
 * when a copy cannot be allocated. */
__attribute__((always_inline)) inline str_t commit_title(capture_t *c) {
    str_t raw = c->item.str[kTitleSlot];
    if (!raw.n) {
        const str_t &url = c->item.str[kStreamSlot];
        const char *st;
        size_t sn = stem_span(url.p, url.n, &st);
        raw = str_t{st, sn, url.hi, url.plain}; /* or "Track" */
        if (raw.hi && c->cp1252) {
            char *o = arena_alloc(&c->arena, decode_room(sn, true));
            if (!o) {
                c->oom = true;
                return str_t{"", 0, false};
            }
            raw = str_t{o, raw_to(o, st, sn, true), true};
        }
    }
    const char *t;
    size_t n = title_span(raw.p, raw.n, &t);
    /* a part of a plain string is plain, and cleaning only drops bytes or
     * writes spaces */
    if (title_is_clean(t, n)) return str_t{t, n, raw.hi, raw.plain};
    char *o = arena_alloc(&c->arena, n);
    if (!o) {
        c->oom = true;
        return str_t{"", 0, false};
    }
    return str_t{o, title_collapse(t, n, o), raw.hi, raw.plain};
}

/* True when the n bytes at p are printable ASCII without '"' and '\\': the
 * writer may then copy them as they are, with neither escapes to make nor
 * UTF-8 to check (yyjson_mut_set_str_noesc). */
inline bool json_plain(const char *p, size_t n) {
    if (n >= 16) {
        v16_t bad = v16_none();
        for (size_t i = 0;; i += 16) {
            if (i > n - 16) i = n - 16; /* the last block overlaps the one before */
            v16_t x = v16_load(p + i);
            bad = v16_or(
                bad, v16_or(v16_outside(x, 0x20, 0x7E), v16_or(v16_eq(x, '"'), v16_eq(x, '\\'))));
            if (i == n - 16) break;
        }
        return !v16_any(bad);
    }
    for (size_t i = 0; i < n; i++)
        if (byte_class(p[i]) & kByteNotPlain) return false;
    return true;
}

/* A string of the document, made without copying it into the document (for
 * add_str and the strings of a kStrings list): texts with ill-formed UTF-8
 * repaired to U+FFFD, URLs with the bytes of ill-formed sequences
 * percent-encoded. NULL, the capture marked (c->oom), when it cannot be
 * allocated.
 *
 * Adds a string member without copying it into the document: text members
 * with ill-formed UTF-8 repaired to U+FFFD, URL members with the bytes of
 * ill-formed sequences percent-encoded. A member that cannot be allocated
 * (its repair, its key or value) marks the capture (c->oom), which then
 * gives no document. The key, one of the document's own names of klen
 * bytes, is marked as needing no escapes; so is a value known to be plain
 * (str_t) or that json_plain finds plain.
 *
 * In a large input (c->compact) a value that is a view into the input is
 * first copied into the arena (when `copy`), next to the values of the
 * tracks before it: the writer then reads the document's strings from a few
 * compact chunks instead of from all over an input that has long left the
 * caches, where a view costs a miss to main memory per string. In a smaller
 * input the views are still cached when the document is written, and the
 * copies would only cost time. Should a copy fail, the view serves. The
 * root's values, which are written once and which tracks that inherit them
 * share, stay where they are. */
__attribute__((always_inline)) inline yyjson_mut_val *str_value(capture_t *c, str_t v, bool as_url,
                                                                bool copy) {
    str_t w = v;
    /* the repairs are counted for the report (see emit_uncounted) */
    if (v.hi && !utf8_repair_n(v.p, v.n, as_url, &c->arena, &w, &c->report.count[kRepairedBytes])) {
        c->oom = true;
        return nullptr;
    }
    uintptr_t at = (uintptr_t)w.p - (uintptr_t)c->begin;
    if (copy && c->compact && w.n && at < (uintptr_t)c->end - (uintptr_t)c->begin) {
        char *o = arena_alloc(&c->arena, w.n);
        if (o) {
            memcpy(o, w.p, w.n);
            w.p = o;
        }
    }
    yyjson_mut_val *s = yyjson_mut_strn(c->doc, w.p, w.n);
    if (!s) {
        c->oom = true;
        return nullptr;
    }
    if (w.plain || json_plain(w.p, w.n)) yyjson_mut_set_str_noesc(s, true);
    return s;
}

__attribute__((always_inline)) inline void add_str(capture_t *c, yyjson_mut_val *obj,
                                                   const char *key, size_t klen, str_t v,
                                                   bool as_url, bool copy) {
    if (!obj) return; /* marked where the object failed */
    yyjson_mut_val *k = yyjson_mut_strn(c->doc, key, klen);
    yyjson_mut_val *s = str_value(c, v, as_url, copy);
    if (!k || !s) {
        c->oom = true;
        return;
    }
    yyjson_mut_set_str_noesc(k, true);
    yyjson_mut_obj_add(obj, k, s);
}

/* The playlist name from the n-byte feed URL: the path component before the
 * last one (trailing slashes dropped first), else "Playlist". Sets *start and
 * returns the length. */
size_t fallback_name_span(const char *url, size_t L, const char **start) {
    *start = "Playlist";
    while (L > 0 && url[L - 1] == '/') L--;
    if (L == 0) return 8;
    size_t s = L;
    while (s > 0 && url[s - 1] != '/') s--;
    if (s == 0) return 8; /* no '/' at all */
    s--;                  /* index of the last '/' */
    if (s == 0) return 8;
    size_t b = s;
    while (b > 0 && url[b - 1] != '/') b--;
    if (b == s) return 8;
    *start = url + b;
    return s - b;
}

/* The kinds of text that the report tells apart by their first element. */
enum root_kind_t : uint8_t { kRootEmpty, kRootRss, kRootAtom, kRootHtml, kRootOther };
constexpr const char *kRootKinds[] = {"empty", "rss", "atom", "html", "other"};

/* The kind of the n bytes of text at xml by its first element: the first tag
 * that is not a closing tag, passing over comments, CDATA sections,
 * declarations and processing instructions as the scan does; its name, from
 * the first byte after '<' and any ASCII whitespace up to the next ASCII
 * whitespace, '/' or '>', compared as the rules compare names. "rss" and
 * "rdf:RDF" (RSS 1.0) are RSS, "feed" Atom, "html", "head" and "body" an HTML
 * page; any other name (an unfinished tag's too) is another kind. A text
 * without an element is empty when it holds nothing but ASCII whitespace,
 * comments, declarations and processing instructions, else (character data,
 * a CDATA section, a closing tag) another kind. */
root_kind_t first_element_kind(const char *xml, size_t n) {
    bool blank = true;
    size_t i = 0;
    while (i < n) {
        const char *lt = (const char *)memchr(xml + i, '<', n - i);
        size_t at = lt ? (size_t)(lt - xml) : n;
        for (size_t k = i; blank && k < at; k++) blank = is_ws((unsigned char)xml[k]);
        if (!lt) break;
        size_t rem = n - at;
        if (rem >= 4 && memcmp(xml + at, "<!--", 4) == 0) {
            size_t e = find3(xml, at + 4, n, "-->");
            i = e >= n ? n : e + 3;
            continue;
        }
        if (rem >= 9 && memcmp(xml + at, "<![CDATA[", 9) == 0) {
            blank = false;
            size_t e = find3(xml, at + 9, n, "]]>");
            i = e >= n ? n : e + 3;
            continue;
        }
        if (rem >= 2 && (xml[at + 1] == '!' || xml[at + 1] == '?' || xml[at + 1] == '/')) {
            blank = blank && xml[at + 1] != '/';
            const char *gt = (const char *)memchr(xml + at, '>', rem);
            i = gt ? (size_t)(gt - xml) + 1 : n;
            continue;
        }
        size_t ns = at + 1;
        while (ns < n && is_ws((unsigned char)xml[ns])) ns++;
        size_t ne = ns;
        while (ne < n && !is_ws((unsigned char)xml[ne]) && xml[ne] != '/' && xml[ne] != '>') ne++;
        const char *name = xml + ns;
        const size_t len = ne - ns;
        auto is = [name, len](const char *want) {
            return strlen(want) == len && ascii_strncasecmp(name, want, len) == 0;
        };
        if (is("rss") || is("rdf:RDF")) return kRootRss;
        if (is("feed")) return kRootAtom;
        if (is("html") || is("head") || is("body")) return kRootHtml;
        return kRootOther;
    }
    return blank ? kRootEmpty : kRootOther;
}

/* The numbers of the music members: the trimmed, decoded text t (NUL-
 * terminated) is an ASCII decimal number, D+, D+.D* or .D+ (no sign, no
 * exponent), then optionally ASCII whitespace and a unit of ASCII letters
 * ("128 kbps", "60s"), and nothing else. The number part's end, or NULL for
 * any other text. */
inline const char *number_end(const char *t, bool fraction) {
    const char *p = t;
    while (is_digit((unsigned char)*p)) p++;
    const bool whole = p != t;
    if (fraction && *p == '.') {
        const char *f = ++p;
        while (is_digit((unsigned char)*p)) p++;
        if (!whole && p == f) return nullptr;
    } else if (!whole) {
        return nullptr;
    }
    const char *end = p;
    while (is_ws((unsigned char)*p)) p++;
    while (((unsigned char)*p | 0x20) >= 'a' && ((unsigned char)*p | 0x20) <= 'z') p++;
    return *p ? nullptr : end;
}

/* A real number of the music members (number_end), read as strtod reads it
 * in the C locale; `refused` for any other text or a value that is not
 * finite. t is a buffer of value_text, which the reading may write in. */
double read_real(char *t, double refused) {
    const char *end = *t ? number_end(t, true) : nullptr;
    if (!end) return refused;
    char *e = t + (end - t);
    const char keep = *e;
    *e = '\0';
    c_locale_t loc;
    double d = refused;
    if (c_locale_open(&loc)) {
        d = c_strtod(t, nullptr, loc);
        c_locale_close(loc);
    }
    *e = keep;
    return isfinite(d) ? d : refused;
}

/* An unsigned integer of the music members: digits (number_end without a
 * fraction) of a value up to 2^53; 0 for any other text or a larger value. */
int64_t read_uint(const char *t) {
    const char *end = number_end(t, false);
    uint64_t v = 0;
    for (const char *p = t; end && p != end; p++) {
        v = v * 10 + (unsigned)(*p - '0');
        if (v > ((uint64_t)1 << 53)) return 0;
    }
    return end ? (int64_t)v : 0;
}

/* kPercent keeps the bits of its value XOR those of 100.0, so that the
 * absent value, 0, reads 100. */
inline int64_t percent_bits(double d) {
    uint64_t b, h;
    const double hundred = 100.0;
    memcpy(&b, &d, sizeof b);
    memcpy(&h, &hundred, sizeof h);
    return (int64_t)(b ^ h);
}

inline double percent_of(int64_t bits) {
    const double hundred = 100.0;
    uint64_t h;
    memcpy(&h, &hundred, sizeof h);
    const uint64_t b = (uint64_t)bits ^ h;
    double d;
    memcpy(&d, &b, sizeof d);
    return d;
}

/* The string value of member M in the values v: for kFirstSet the first of
 * its sources' values that is not empty. */
template <size_t M>
__attribute__((always_inline)) inline str_t member_str(const view_t &v) {
    constexpr size_t ns = source_count(kMembers[M]);
    if (kMembers[M].join == kFirstSet)
        for (size_t j = 0; j + 1 < ns; j++)
            if (v.str[kLayout.slot[M][j]].n) return v.str[kLayout.slot[M][j]];
    return v.str[kLayout.slot[M][kMembers[M].join == kFirstSet ? ns - 1 : 0]];
}

/* The integer value of member M: for kFirstSet the first that is not 0. */
template <size_t M>
__attribute__((always_inline)) inline int64_t member_num(const view_t &v) {
    constexpr size_t ns = source_count(kMembers[M]);
    if (kMembers[M].join == kFirstSet)
        for (size_t j = 0; j + 1 < ns; j++)
            if (v.num[kLayout.slot[M][j]]) return v.num[kLayout.slot[M][j]];
    return v.num[kLayout.slot[M][kMembers[M].join == kFirstSet ? ns - 1 : 0]];
}

/* The lengths of the kWord members' words. */
constexpr size_t kMaxWords = 8;

struct word_lens_t {
    uint8_t len[kMemberCount][kMaxWords];
    bool fits; /* every list has at most kMaxWords words */
};

constexpr word_lens_t make_word_lens() {
    word_lens_t l{};
    l.fits = true;
    for (size_t i = 0; i < kMemberCount; i++) {
        if (kMembers[i].word_count > kMaxWords) l.fits = false;
        for (size_t k = 0; k < kMembers[i].word_count && k < kMaxWords; k++)
            l.len[i][k] = (uint8_t)__builtin_strlen(kMembers[i].words[k]);
    }
    return l;
}

constexpr word_lens_t kWordLens = make_word_lens();
static_assert(kWordLens.fits, "member table: a kWord member has more than kMaxWords words");

/* The string slots of the kKeepEmpty and kKeepNull members of each scope:
 * an entry whose slots are all empty is left out of its list. */
constexpr size_t kMaxKeeps = 4;

struct keeps_t {
    uint8_t slot[kScopeCount][kMaxKeeps];
    uint8_t n[kScopeCount];
    bool fits;
};

constexpr keeps_t make_keeps() {
    keeps_t k{};
    k.fits = true;
    for (size_t i = 0; i < kMemberCount; i++) {
        const member_t &m = kMembers[i];
        if (m.absent != kKeepEmpty && m.absent != kKeepNull) continue;
        for (size_t j = 0; j < source_count(m); j++) {
            if (k.n[m.scope] == kMaxKeeps) k.fits = false;
            else k.slot[m.scope][k.n[m.scope]++] = kLayout.slot[i][j];
        }
    }
    return k;
}

constexpr keeps_t kKeeps = make_keeps();
static_assert(kKeeps.fits, "member table: more than kMaxKeeps kept values in a scope");

/* True when the entry x of scope S is written in its list (kKeeps). */
template <scope_t S>
inline bool entry_kept(const entry_t &x) {
    if constexpr (kKeeps.n[S] == 0) {
        return true;
    } else {
        for (size_t k = 0; k < kKeeps.n[S]; k++)
            if (x.str[kKeeps.slot[S][k]].n) return true;
        return false;
    }
}

/* Where the entries of e that belong to the entry `parent` begin (see
 * entries_t): `emit` moved past the entries of earlier parents. */
inline size_t first_child(entries_t &e, size_t parent) {
    while (e.emit < e.n && e.v[e.emit].parent < parent) e.emit++;
    return e.emit;
}

/* The one member of scope s, or kMemberCount. */
constexpr size_t only_member(scope_t s) {
    size_t found = kMemberCount;
    for (size_t i = 0; i < kMemberCount; i++)
        if (kMembers[i].scope == s) found = found == kMemberCount ? i : kMemberCount + 1;
    return found < kMemberCount ? found : kMemberCount;
}

/* Member M's string s, with the key's length and the value's reading known
 * at compile time. */
template <size_t M>
__attribute__((always_inline)) inline void emit_str(capture_t *c, yyjson_mut_val *o, str_t s,
                                                    bool copy) {
    constexpr member_t m = kMembers[M];
    constexpr size_t klen = __builtin_strlen(m.key);
    constexpr bool as_url = m.kind == kURL || m.kind == kStreamURL || m.kind == kFeedURL;
    add_str(c, o, m.key, klen, s, as_url, copy);
}

/* emit_str of a value whose repairs the report does not count: the root's
 * value that a track inherits (counted once, at the root), the caller's feed
 * URL and a name taken from it (not the feed's). */
template <size_t M>
__attribute__((always_inline)) inline void emit_uncounted(capture_t *c, yyjson_mut_val *o, str_t s,
                                                          bool copy) {
    if (!s.hi) return emit_str<M>(c, o, s, copy);
    const uint64_t repaired = c->report.count[kRepairedBytes];
    emit_str<M>(c, o, s, copy);
    c->report.count[kRepairedBytes] = repaired;
}

/* Which members of a scope emit_members writes: those whose flags are
 * exactly kPart (0: those of every parse), or, for the entries of a list
 * (kEntries), all of them, each in a parse with the flags it needs beyond
 * its list's. */
constexpr int kEntries = -1;

/* The members with a key of each scope, in row order: what emit_members
 * unrolls, so that each scope's code is made from its own rows only. */
struct scope_members_t {
    uint8_t of[kScopeCount][kMemberCount];
    uint8_t n[kScopeCount];
};

constexpr scope_members_t make_scope_members() {
    scope_members_t t{};
    for (size_t i = 0; i < kMemberCount; i++)
        if (kMembers[i].key) t.of[kMembers[i].scope][t.n[kMembers[i].scope]++] = (uint8_t)i;
    return t;
}

constexpr scope_members_t kScopeMembers = make_scope_members();
static_assert(kMemberCount < 0xFF, "member table: a member's number fits a byte");

template <scope_t S, int kPart, size_t K = 0>
inline void emit_members(capture_t *c, yyjson_mut_val *o, const view_t &v, const str_t *stream);

/* The members of one entry (or kObject object) of scope S, out of line: each
 * scope's code a function of its own, not all of them inlined into the
 * root's and the track's (which the compilers would take long to build). */
template <scope_t S>
__attribute__((noinline)) void emit_entry(capture_t *c, yyjson_mut_val *o, const view_t &v,
                                          const str_t *stream);

/* Adds member M to the object o from the values v of its scope; `stream` is
 * a track's stored stream URL. */
template <size_t M>
__attribute__((always_inline)) inline void emit_member(capture_t *c, yyjson_mut_val *o,
                                                       const view_t &v, const str_t *stream) {
    constexpr member_t m = kMembers[M];
    yyjson_mut_doc *doc = c->doc;
    if constexpr (m.kind == kText || m.kind == kMarkup || m.kind == kURL) {
        str_t s = member_str<M>(v);
        if (s.n) {
            emit_str<M>(c, o, s, m.scope != kRoot);
        } else if constexpr (m.absent == kAbsentInherit) {
            str_t p = member_str<member_of_key(kRoot, m.key)>(view_of(c->channel));
            if (p.n) emit_uncounted<M>(c, o, p, false);
            else c->oom |= !yyjson_mut_obj_add_null(doc, o, m.key);
        } else if constexpr (m.absent == kAbsentEmpty || m.absent == kKeepEmpty) {
            emit_str<M>(c, o, str_t{"", 0, false, true}, false);
        } else {
            c->oom |= !yyjson_mut_obj_add_null(doc, o, m.key);
        }
    } else if constexpr (m.kind == kFolded) {
        str_t s = member_str<M>(v);
        if (s.n) emit_str<M>(c, o, s, m.scope != kRoot);
        else if constexpr (m.word_count > 0)
            emit_str<M>(c, o, str_t{m.words[0], kWordLens.len[M][0], false, true}, false);
        else emit_str<M>(c, o, str_t{"", 0, false, true}, false);
    } else if constexpr (m.kind == kReal) {
        double d = v.real[kLayout.slot[M][0]];
        c->oom |= !yyjson_mut_obj_add_real(doc, o, m.key, isfinite(d) ? d : 0.0);
    } else if constexpr (m.kind == kPercent) {
        c->oom |= !yyjson_mut_obj_add_real(doc, o, m.key, percent_of(v.num[kLayout.slot[M][0]]));
    } else if constexpr (m.kind == kUint || m.kind == kSrcWidth) {
        c->oom |= !yyjson_mut_obj_add_uint(doc, o, m.key, (uint64_t)v.num[kLayout.slot[M][0]]);
    } else if constexpr (m.kind == kBool) {
        c->oom |= !yyjson_mut_obj_add_bool(doc, o, m.key, v.num[kLayout.slot[M][0]] != 0);
    } else if constexpr (m.kind == kFirst) {
        entries_t &e = c->entries[m.entries - kFirstEntryScope];
        const size_t k = first_child(e, v.index);
        if (k == e.n || e.v[k].parent != v.index) {
            c->oom |= !yyjson_mut_obj_add_null(doc, o, m.key);
            return;
        }
        yyjson_mut_val *x = yyjson_mut_obj(doc);
        if (!x) {
            c->oom = true;
            return;
        }
        emit_entry<m.entries>(c, x, view_of(e.v[k], k), stream);
        c->oom |= !yyjson_mut_obj_add_val(doc, o, m.key, x);
    } else if constexpr (m.kind == kStrings) {
        constexpr size_t one = only_member(m.entries);
        constexpr bool as_url = kMembers[one].kind == kURL;
        yyjson_mut_val *list = yyjson_mut_arr(doc);
        entries_t &e = c->entries[m.entries - kFirstEntryScope];
        size_t k = first_child(e, v.index);
        for (; list && k < e.n && e.v[k].parent == v.index; k++) {
            if (!entry_kept<m.entries>(e.v[k])) continue;
            yyjson_mut_val *x = str_value(c, member_str<one>(view_of(e.v[k], k)), as_url, true);
            if (!x) break;
            yyjson_mut_arr_append(list, x);
        }
        e.emit = k;
        c->oom |= !yyjson_mut_obj_add_val(doc, o, m.key, list);
    } else if constexpr (m.kind == kTitle) {
        emit_str<M>(c, o, commit_title(c), true);
    } else if constexpr (m.kind == kStreamURL) {
        emit_str<M>(c, o, *stream, true); /* valid UTF-8 already, for the duplicate test */
    } else if constexpr (m.kind == kName) {
        str_t name = v.str[kLayout.slot[M][0]];
        if (name.n) {
            emit_str<M>(c, o, name, false);
        } else {
            const char *u = c->feed_url, *st;
            size_t len = fallback_name_span(u ? u : "", u ? strlen(u) : 0, &st);
            emit_uncounted<M>(c, o, str_t{st, len, true}, false);
        }
    } else if constexpr (m.kind == kFeedURL) {
        const char *u = c->feed_url;
        emit_uncounted<M>(c, o, str_t{u ? u : "", u ? strlen(u) : 0, true}, false);
    } else if constexpr (m.kind == kDuration) {
        double d = v.real[kLayout.slot[M][0]];
        c->oom |= !yyjson_mut_obj_add_real(doc, o, m.key, isfinite(d) ? d : 0.0);
    } else if constexpr (m.kind == kDate || m.kind == kLength) {
        c->oom |= !yyjson_mut_obj_add_sint(doc, o, m.key, member_num<M>(v));
    } else if constexpr (m.kind == kCount) {
        c->oom |= !yyjson_mut_obj_add_uint(doc, o, m.key, (uint64_t)member_num<M>(v));
    } else if constexpr (m.kind == kMark) {
        int64_t mark = member_num<M>(v);
        if constexpr (m.absent == kAbsentInherit) {
            if (!mark) mark = member_num<member_of_key(kRoot, m.key)>(view_of(c->channel));
        }
        c->oom |= !yyjson_mut_obj_add_bool(doc, o, m.key, mark == 2);
    } else if constexpr (m.kind == kWord) {
        const int64_t w = member_num<M>(v);
        emit_str<M>(c, o, str_t{m.words[w], kWordLens.len[M][w], false, true}, false);
    } else if constexpr (m.kind == kTrackCount) {
        c->oom |= !yyjson_mut_obj_add_uint(doc, o, m.key, (uint64_t)c->track_count);
    } else if constexpr (m.kind == kTotalDuration) {
        /* the sum saturates instead of becoming infinite */
        c->oom |= !yyjson_mut_obj_add_real(doc, o, m.key, isfinite(c->total) ? c->total : DBL_MAX);
    } else if constexpr (m.kind == kTrackList) {
        c->oom |= !yyjson_mut_obj_add_val(doc, o, m.key, c->list);
    } else if constexpr (m.kind == kObject) {
        yyjson_mut_val *x = yyjson_mut_obj(doc);
        if (!x) {
            c->oom = true;
            return;
        }
        emit_entry<m.entries>(c, x, v, stream);
        c->oom |= !yyjson_mut_obj_add_val(doc, o, m.key, x);
    } else if constexpr (m.kind == kCounter) {
        c->oom |= !yyjson_mut_obj_add_uint(doc, o, m.key, c->report.count[m.counter]);
    } else if constexpr (m.kind == kRootKind) {
        const root_kind_t kind = first_element_kind(c->begin, (size_t)(c->end - c->begin));
        c->oom |= !yyjson_mut_obj_add_str(doc, o, m.key, kRootKinds[kind]);
    } else if constexpr (m.kind == kCharset) {
        c->oom |= !yyjson_mut_obj_add_str(doc, o, m.key, c->cp1252 ? "windows-1252" : "utf-8");
    } else if constexpr (m.kind == kList) {
        yyjson_mut_val *list = yyjson_mut_arr(doc);
        entries_t &e = c->entries[m.entries - kFirstEntryScope];
        size_t k = first_child(e, v.index);
        for (; list && k < e.n && e.v[k].parent == v.index; k++) {
            if (!entry_kept<m.entries>(e.v[k])) continue;
            yyjson_mut_val *t = yyjson_mut_obj(doc);
            if (!t) {
                c->oom = true;
                break;
            }
            /* the entry's own lists move the cursors of other scopes only */
            emit_entry<m.entries>(c, t, view_of(e.v[k], k), stream);
            yyjson_mut_arr_append(list, t);
        }
        e.emit = k;
        c->oom |= !yyjson_mut_obj_add_val(doc, o, m.key, list);
    }
}

/* Adds the members of scope S (of kPart) to the object o, in row order: the
 * scope's rows (kScopeMembers, from its K-th on) unrolled at compile time, so
 * that every member's key and kind are constants in its code. */
template <scope_t S, int kPart, size_t K>
__attribute__((always_inline)) inline void emit_members(capture_t *c, yyjson_mut_val *o,
                                                        const view_t &v, const str_t *stream) {
    if constexpr (K < kScopeMembers.n[S]) {
        constexpr size_t I = kScopeMembers.of[S][K];
        constexpr unsigned flags = kMembers[I].flags;
        if constexpr (kPart == kEntries) {
            constexpr unsigned more = flags & ~kMembers[owner_of(S)].flags;
            if (more == 0 || (c->flags & more) == more) emit_member<I>(c, o, v, stream);
        } else if constexpr (flags == (unsigned)kPart) {
            emit_member<I>(c, o, v, stream);
        }
        emit_members<S, kPart, K + 1>(c, o, v, stream);
    }
}

template <scope_t S>
__attribute__((noinline)) void emit_entry(capture_t *c, yyjson_mut_val *o, const view_t &v,
                                          const str_t *stream) {
    emit_members<S, kEntries>(c, o, v, stream);
}

/* True when scope s has members of exactly the flags f. */
constexpr bool has_members(scope_t s, unsigned f) {
    for (const member_t &m : kMembers)
        if (m.scope == s && m.key && m.flags == f) return true;
    return false;
}

/* The members of scope S of parse flags, a flag set at a time in the order
 * of the flags (the table's order in each scope), each set that the parse
 * has. */
template <scope_t S, unsigned F = 1>
__attribute__((always_inline)) inline void emit_flagged(capture_t *c, yyjson_mut_val *o,
                                                        const view_t &v, const str_t *stream) {
    if constexpr (F <= kAllFlags) {
        if constexpr (has_members(S, F)) {
            if ((c->flags & F) == F) emit_members<S, (int)F>(c, o, v, stream);
        }
        emit_flagged<S, F + 1>(c, o, v, stream);
    }
}

/* The members of parse flags of a track, after those of every parse. */
__attribute__((noinline)) void emit_flagged_track(capture_t *c, yyjson_mut_val *o,
                                                  const str_t *stream) {
    emit_flagged<kTrack>(c, o, view_of(c->item), stream);
}

/* Counts the track and appends its object, with the stored stream URL, to
 * the document's track list. An object or member that cannot be allocated
 * marks the capture (c->oom): the parse then returns no document rather
 * than one without it. kWithFlags: see scan_feed. */
template <bool kWithFlags>
void push_track(capture_t *c, const str_t *stream) {
    c->track_count++;
    const double d = c->item.real[kDurationSlot];
    if (d > 0.0 && isfinite(d)) c->total += d;
    if (!c->list) return;
    yyjson_mut_doc *doc = c->doc;
    /* yyjson doubles each new chunk of the value pool. Past kValChunk values
     * (some 17 a track) the chunk size is set back to kValChunk every 1,024
     * tracks, so the unused tail of the last chunk stays under kValChunk
     * values instead of up to half the document. */
    constexpr size_t kValChunk = (size_t)1 << 16;
    if ((c->track_count & 1023) == 0 && c->track_count * 17 >= kValChunk)
        c->oom |= !yyjson_mut_doc_set_val_pool_size(doc, kValChunk);
    yyjson_mut_val *o = yyjson_mut_obj(doc);
    if (!o) {
        c->oom = true;
        return;
    }
    emit_members<kTrack, 0>(c, o, view_of(c->item), stream);
    if (kWithFlags) emit_flagged_track(c, o, stream);
    yyjson_mut_arr_append(c->list, o);
}

/* Stores the pending item as a track unless it has no usable stream URL or
 * repeats the stream URL of an earlier track. */
template <bool kWithFlags>
void capture_commit(capture_t *c) {
    str_t key;
    uint64_t repaired = 0;
    if (!commit_key(c, &key, kWithFlags ? &repaired : nullptr)) {
        /* no enclosure, or none with a url (a failed repair fails the parse) */
        if (kWithFlags && (c->flags & kRep))
            c->report.count[c->report.enclosure ? kNoStreamURL : kNoEnclosure]++;
        return;
    }
    /* A repeated stream URL is dropped; a set without room for a new one
     * fails the parse. */
    oset_result seen = oset_insert(&c->seen, key.p, key.n);
    if (seen != kSetAdded) {
        c->oom |= seen == kSetNoRoom;
        if (kWithFlags) c->report.count[kDuplicateStreamURL] += seen == kSetPresent;
        return;
    }
    if (kWithFlags)
        c->report.count[kRepairedBytes] += repaired; /* of the stream URL the track keeps */
    push_track<kWithFlags>(c, &key);
}

/* The scan's state for the scopes: bit 0 inside a channel, bit 1 inside an
 * item. A live item clears bit 0 while it is open (capture_t::live). */
inline unsigned scope_state(const capture_t *c) { return c->scope; }

/* Where the values of one scope are set. */
struct slots_t {
    str_t *str;
    int64_t *num;
    double *real;
};

/* The values a row of scope s sets: the root's, the pending item's, or for
 * an entry scope the entry last started (none while there is none). A
 * parse without flags reads only rows of the root and of tracks. */
template <bool kWithFlags>
__attribute__((always_inline)) inline slots_t slots_of(capture_t *c, scope_t s) {
    if (!kWithFlags || s < kFirstEntryScope) {
        if (s == kRoot) return slots_t{c->channel.str, c->channel.num, c->channel.real};
        return slots_t{c->item.str, c->item.num, c->item.real};
    }
    entries_t &e = c->entries[s - kFirstEntryScope];
    if (!e.n) return slots_t{nullptr, nullptr, nullptr};
    entry_t &x = e.v[e.n - 1];
    return slots_t{x.str, x.num, x.real};
}

/* A season or episode number: the decoded, trimmed text s is 1 to
 * 2,147,483,647 written in ASCII digits only (leading zeros allowed); 0 for
 * any other text. */
uint32_t read_count(const char *s) {
    if (!*s) return 0;
    uint64_t v = 0;
    for (; *s; s++) {
        if (!is_digit((unsigned char)*s)) return 0;
        v = v * 10 + (unsigned)(*s - '0');
        if (v > 0x7FFFFFFF) return 0;
    }
    return (uint32_t)v;
}

/* An explicit mark: 1 for "true", "yes" or "explicit", 0 for "false", "no"
 * or "clean" (ASCII case ignored), -1 for any other text. */
int8_t read_explicit(const char *s) {
    static const char *const words[] = {"no", "yes", "true", "false", "clean", "explicit"};
    static const int8_t marks[] = {0, 1, 1, 0, 0, 1};
    char low[9];
    size_t n = 0;
    for (; s[n] && n < 8; n++) low[n] = (char)fold((unsigned char)s[n]);
    if (s[n]) return -1; /* longer than every word */
    low[n] = '\0';
    for (size_t k = 0; k < sizeof words / sizeof words[0]; k++)
        if (strcmp(low, words[k]) == 0) return marks[k];
    return -1;
}

/* read_count of a trimmed value v[0..n) that is 1 to 10 ASCII digits and
 * nothing else (only those bytes are read); false for any other value. Such
 * a value holds no reference and no NUL byte: it is its own decoded text. */
inline bool count_whole(const char *v, size_t n, uint32_t *out) {
    if (n == 0 || n > 10) return false;
    uint64_t x = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned d = (unsigned)(unsigned char)v[i] - '0';
        if (d > 9) return false;
        x = x * 10 + d;
    }
    *out = x > 0x7FFFFFFF ? 0 : (uint32_t)x;
    return true;
}

/* A trimmed value v[0..n) of 1 to 8 ASCII letters, folded into low (NUL-
 * terminated); false for any other value. Such a value is its own decoded
 * text, and every word an explicit mark or an episode type can be is one. */
inline bool letters_whole(const char *v, size_t n, char low[9]) {
    if (n == 0 || n > 8) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = (unsigned char)(v[i] | 0x20);
        if (b < 'a' || b > 'z') return false;
        low[i] = (char)b;
    }
    low[n] = '\0';
    return true;
}

/* A word of row r's list: the index of the text s (ASCII case ignored),
 * 0 (the first word) for any other text. */
int64_t read_word(const row_t &r, const char *s) {
    for (size_t k = 1; k < r.word_count; k++)
        if (ascii_strcasecmp(s, r.words[k]) == 0) return (int64_t)k;
    return 0;
}

/* kBool: 1 when the text s is one of row r's words (ASCII case ignored),
 * else 0. */
int64_t read_bool(const row_t &r, const char *s) {
    for (size_t k = 0; k < r.word_count; k++)
        if (ascii_strcasecmp(s, r.words[k]) == 0) return 1;
    return 0;
}

/* Sets the counts, marks and words of rows with flags (at *slot) from the
 * trimmed value v[0..n). A kLastNonEmpty row's mark is set only by a value
 * that reads as one. Counts of digits only and words of letters only, the
 * usual values, are read straight from the trimmed view; any other value is
 * decoded into a NUL-terminated copy first. */
void apply_word(capture_t *c, const row_t &r, int64_t *slot, const char *v, size_t n) {
    char buf[64];
    if (r.kind == kUint || r.kind == kPercent || r.kind == kBool) {
        char *t = const_cast<char *>(value_text(c, v, n, buf, sizeof buf)); /* buf or scratch */
        if (r.kind == kUint) *slot = read_uint(t);
        else if (r.kind == kPercent) *slot = percent_bits(read_real(t, 100.0));
        else *slot = read_bool(r, t);
        return;
    }
    if (r.kind == kCount) {
        uint32_t count;
        if (!count_whole(v, n, &count)) count = read_count(value_text(c, v, n, buf, sizeof buf));
        *slot = count;
        return;
    }
    char low[9];
    const char *t = letters_whole(v, n, low) ? low : value_text(c, v, n, buf, sizeof buf);
    if (r.kind == kWord) {
        *slot = read_word(r, t);
    } else if (r.kind == kMark) {
        int8_t mark = read_explicit(t);
        if (mark < 0 && r.policy == kLastNonEmpty) return;
        *slot = mark + 1;
    }
}

/* Sets the number of row r from the value v[0..n). The common shapes (a
 * digits-only duration, the usual RFC 2822 date, a plain integer) are read
 * straight from the trimmed value: they hold no reference and no NUL, so the
 * value is their decoded text as it stands. Any other value is decoded into
 * a NUL-terminated copy for the general readers. */
template <bool kWithFlags>
__attribute__((always_inline)) inline void apply_number(capture_t *c, const row_t &r, const char *v,
                                                        size_t n) {
    size_t a = 0, e = n;
    trim_span(v, &a, &e);
    v += a;
    n = e - a;
    const slots_t s = slots_of<kWithFlags>(c, r.scope);
    if (kWithFlags && !s.num) return;
    char buf[64];
    if (r.kind == kDuration) {
        double d;
        s.real[r.slot] =
            duration_digits(v, n, &d) ? d : parse_duration(value_text(c, v, n, buf, sizeof buf));
    } else if (r.kind == kDate) {
        int64_t ts;
        s.num[r.slot] =
            rfc2822_common(v, n, &ts) ? ts : parse_date(value_text(c, v, n, buf, sizeof buf));
    } else if (r.kind == kLength) {
        int64_t len;
        if (!int64_whole(v, n, &len)) len = read_int64(value_text(c, v, n, buf, sizeof buf));
        s.num[r.slot] = len > 0 ? len : 0;
    } else if (kWithFlags && r.kind == kReal) {
        s.real[r.slot] = read_real(const_cast<char *>(value_text(c, v, n, buf, sizeof buf)), 0.0);
    } else if (kWithFlags) {
        apply_word(c, r, s.num + r.slot, v, n);
    }
}

/* True when talvo_validate_feed_url accepts the kept URL v as the document
 * will hold it: the bytes of ill-formed UTF-8 percent-encoded (add_str),
 * which lengthens the host part. */
bool url_accepted(capture_t *c, str_t v) {
    str_t w = v;
    if (!v.n) return false;
    sb_clear(&c->scratch);
    if ((v.hi && !utf8_repair_n(v.p, v.n, true, &c->arena, &w)) ||
        !sb_append_n(&c->scratch, w.p, w.n)) {
        c->oom = true;
        return false;
    }
    return feed_url_ok(c->scratch.data);
}

/* The entry scope that holds each entry scope's list (parent_of). */
struct parents_t {
    scope_t of[kScopeCount];
};

constexpr parents_t make_parents() {
    parents_t p{};
    for (size_t s = 0; s < kScopeCount; s++) p.of[s] = parent_of((scope_t)s);
    return p;
}

constexpr parents_t kParents = make_parents();

/* Starts an entry of the entry scope s, its values empty, belonging to the
 * last entry of the scope that holds its list; its strings, or NULL when
 * the list cannot grow (which marks the capture) or has no entry to belong
 * to. */
str_t *add_entry(capture_t *c, scope_t s) {
    const scope_t up = kParents.of[s];
    size_t parent = 0;
    if (up != kScopeCount) {
        const entries_t &p = c->entries[up - kFirstEntryScope];
        if (!p.n) return nullptr;
        parent = p.n - 1;
    }
    entries_t &e = c->entries[s - kFirstEntryScope];
    if (e.n == e.cap) {
        size_t cap = e.cap ? 2 * e.cap : 4;
        entry_t *grown = cap <= SIZE_MAX / sizeof *grown
                             ? (entry_t *)realloc(e.v, cap * sizeof *grown)
                             : nullptr;
        if (!grown) {
            c->oom = true;
            return nullptr;
        }
        e.v = grown;
        e.cap = cap;
    }
    entry_t &x = e.v[e.n++];
    x = entry_t{};
    x.parent = parent;
    return x.str;
}

/* The width slot (kSrcWidth) of each scope with a kSrcset source. */
struct width_slots_t {
    uint8_t of[kScopeCount];
};

constexpr width_slots_t make_width_slots() {
    width_slots_t w{};
    for (size_t i = 0; i < kMemberCount; i++)
        if (kMembers[i].kind == kSrcWidth) w.of[kMembers[i].scope] = kLayout.slot[i][0];
    return w;
}

constexpr width_slots_t kWidthSlots = make_width_slots();

/* The width of a srcset descriptor d[0..n): ASCII digits then 'w' or 'W', a
 * value of 1 to 2147483647; 0 for any other descriptor. */
int64_t srcset_width(const char *d, size_t n) {
    if (n < 2 || (d[n - 1] | 0x20) != 'w') return 0;
    uint64_t v = 0;
    for (size_t i = 0; i + 1 < n; i++) {
        if (!is_digit((unsigned char)d[i])) return 0;
        v = v * 10 + (unsigned)(d[i] - '0');
        if (v > 0x7FFFFFFF) return 0;
    }
    return (int64_t)v;
}

/* Starts an entry of row r's scope for each candidate of the srcset k
 * (kept: decoded, trimmed): HTML's reading, simplified. ASCII whitespace and
 * commas before a candidate are passed over; its URL is the run of bytes up
 * to the next ASCII whitespace, less the commas that end it (which end the
 * candidate too); else its descriptors run up to the next comma, and the
 * first that reads as a width gives the entry's width. True when an entry
 * was started. */
bool read_srcset(capture_t *c, const row_t &r, str_t k) {
    const char *p = k.p;
    const size_t n = k.n;
    bool any = false;
    size_t i = 0;
    while (i < n) {
        while (i < n && (is_ws((unsigned char)p[i]) || p[i] == ',')) i++;
        if (i == n) break;
        const size_t u = i;
        while (i < n && !is_ws((unsigned char)p[i])) i++;
        size_t ue = i;
        int64_t width = 0;
        if (p[ue - 1] == ',') {
            while (ue > u && p[ue - 1] == ',') ue--;
        } else {
            while (i < n && p[i] != ',') {
                while (i < n && is_ws((unsigned char)p[i])) i++;
                const size_t d = i;
                while (i < n && p[i] != ',' && !is_ws((unsigned char)p[i])) i++;
                if (!width) width = srcset_width(p + d, i - d);
            }
        }
        if (!add_entry(c, r.scope)) return any;
        entries_t &e = c->entries[r.scope - kFirstEntryScope];
        e.v[e.n - 1].str[r.slot] = str_t{p + u, ue - u, k.hi, k.plain};
        e.v[e.n - 1].num[kWidthSlots.of[r.scope]] = width;
        any = true;
    }
    return any;
}

/* Row r's kept text k in ASCII lower case: k itself when it has no upper-
 * case letter, else a copy in the arena (the empty string, the capture
 * marked, when it cannot be had). */
str_t fold_kept(capture_t *c, str_t k) {
    size_t i = 0;
    while (i < k.n && !((unsigned char)k.p[i] >= 'A' && (unsigned char)k.p[i] <= 'Z')) i++;
    if (i == k.n) return k;
    char *o = arena_alloc(&c->arena, k.n);
    if (!o) {
        c->oom = true;
        return str_t{"", 0, false};
    }
    for (size_t j = 0; j < k.n; j++) o[j] = (char)fold((unsigned char)k.p[j]);
    return str_t{o, k.n, k.hi, k.plain};
}

/* Applies row r to the value v[0..n) (a tag's collected text, or an
 * attribute's raw value); `stable` tells whether v lies in the input, v NULL
 * stands for an absent attribute (of a kAlongside row). True when the row
 * took a value (for a kAlongside row that goes with it). The one path of
 * every string row: texts are read in the feed's character set, URLs as
 * bytes. The copy without flags (kWithFlags false) leaves out the policies
 * that only rows with flags have (make_rules). */
template <bool kWithFlags>
__attribute__((always_inline)) inline bool apply_row(capture_t *c, const row_t &r, const char *v,
                                                     size_t n, bool stable) {
    if (kWithFlags && r.policy == kBegin && !add_entry(c, r.scope)) return false;
    if (r.store != kInStr) {
        if (!kWithFlags || v) apply_number<kWithFlags>(c, r, v, n);
        return true;
    }
    const bool cp = c->cp1252 && r.text;
    if (kWithFlags && r.policy == kAppend) {
        str_t k = keep_text(c, v, n, cp, stable);
        str_t *entry = k.n ? add_entry(c, r.scope) : nullptr;
        if (!entry) return false;
        entry[r.slot] = k;
        return true;
    }
    if (kWithFlags && r.policy == kSrcset)
        return v && read_srcset(c, r, keep_text(c, v, n, cp, stable));
    str_t *str = slots_of<kWithFlags>(c, r.scope).str;
    if (kWithFlags && !str) return false;
    str_t *slot = str + r.slot;
    if ((r.policy == kFirstNonEmpty || (kWithFlags && r.policy == kFirstAccepted)) && slot->n)
        return false;
    str_t k = !kWithFlags || v ? keep_text(c, v, n, cp, stable) : str_t{"", 0, false};
    if (r.policy == kLastNonEmpty && !k.n) return false;
    if (kWithFlags && r.policy == kFirstAccepted && !url_accepted(c, k)) return false;
    if (kWithFlags && r.kind == kFolded) k = fold_kept(c, k);
    *slot = k;
    return k.n != 0 || (kWithFlags && r.policy == kBegin);
}

/* apply_row for a row with flags, out of line: the rows of every parse keep
 * their short path in a parse with flags too. */
__attribute__((noinline)) bool apply_flagged_row(capture_t *c, const row_t &r, const char *v,
                                                 size_t n, bool stable) {
    return apply_row<true>(c, r, v, n, stable);
}

template <bool kWithFlags>
inline bool apply_value(capture_t *c, const row_t &r, const char *v, size_t n, bool stable) {
    if (kWithFlags && r.flags) return apply_flagged_row(c, r, v, n, stable);
    return apply_row<false>(c, r, v, n, stable);
}

/* Bit s: the entry scope s is read in a track (its list starts empty with
 * each item). */
constexpr unsigned make_track_lists() {
    unsigned m = 0;
    for (size_t s = kFirstEntryScope; s < kScopeCount; s++)
        if (reading_scope((scope_t)s) == kTrack) m |= 1u << s;
    return m;
}
constexpr unsigned kTrackLists = make_track_lists();

/* Starts the pending item afresh: a parse without flags clears only the
 * values of every parse, which come first (kLayout); one with flags clears
 * them all and empties the lists of a track. */
template <bool kWithFlags>
__attribute__((always_inline)) inline void item_start(capture_t *c) {
    if (kWithFlags) {
        c->item = values_t<kTrack>{};
        for (size_t s = kFirstEntryScope; s < kScopeCount; s++)
            if (kTrackLists >> s & 1) {
                c->entries[s - kFirstEntryScope].n = 0;
                c->entries[s - kFirstEntryScope].emit = 0;
            }
        return;
    }
    for (size_t k = 0; k < kLayout.every_strs[kTrack]; k++)
        c->item.str[k] = str_t{nullptr, 0, false};
    for (size_t k = 0; k < kLayout.every_nums[kTrack]; k++) c->item.num[k] = 0;
    for (size_t k = 0; k < kLayout.every_reals[kTrack]; k++) c->item.real[k] = 0.0;
}

/* Closes every open block: an item opens or closes, or the channel closes. */
inline void close_blocks(capture_t *c) {
    if (c->open & kNestBlock) memset(c->nested, 0, sizeof c->nested);
    c->open = 0;
    c->frames = 0;
}

/* Applies a kEnter or kLeave row: a channel's, a live item's, or an
 * item's (whose close commits it). Inlined into the capture of tags, with
 * the commit left a call. */
template <bool kWithFlags>
__attribute__((always_inline)) inline void apply_frame(capture_t *c, const row_t &r) {
    if (r.kind == kChannelFrame) {
        c->scope = r.policy == kEnter ? c->scope | 1u : c->scope & ~1u;
        if (kWithFlags && r.policy == kLeave) close_blocks(c);
    } else if (kWithFlags && r.kind == kBlockFrame) {
        /* a frame inside the open one closes at its own closing tag */
        if (r.policy == kEnter) c->frames += (c->open & kFrameBlock) != 0;
        if (r.policy == kEnter) c->open |= kFrameBlock;
        else if (c->frames) c->frames--;
        else c->open &= ~kFrameBlock;
    } else if (r.kind == kLiveFrame) {
        /* entered from the channel: back in it when the live item closes */
        if (r.policy == kEnter) c->scope &= ~1u;
        else if (c->live) c->scope |= 1u;
        c->live = r.policy == kEnter;
    } else if (r.policy == kEnter) {
        item_start<kWithFlags>(c);
        if (kWithFlags) close_blocks(c); /* an item closes the channel's blocks */
        if (kWithFlags && (c->flags & kRep)) {
            c->report.count[kItemsSeen]++;
            c->report.count[kUnclosed] += (c->scope & 2u) != 0; /* the item before it */
            c->report.enclosure = false;
        }
        if (c->live) c->scope |= 1u; /* an item closes a live item */
        c->live = false;
        c->scope |= 2u;
    } else {
        c->scope &= ~2u;
        if (kWithFlags) close_blocks(c);
        capture_commit<kWithFlags>(c);
    }
}

/* True when the raw attribute value v[0..n), decoded and trimmed, is the
 * text `is` (ASCII case ignored). */
bool attr_value_is(capture_t *c, const char *v, size_t n, const char *is) {
    char buf[64];
    return ascii_strcasecmp(value_text(c, v, n, buf, sizeof buf), is) == 0;
}

/* The rules a parse looks at: those of its flags (c->ix), and for a parse
 * without flags those of kRuleIndex[0], known at compile time. */
template <bool kWithFlags>
inline const rule_index_t &rules_of(const capture_t *c) {
    return kWithFlags ? *c->ix : kRuleIndex[0];
}

/* Words of a tag name as the parse compares them: kNameWords with flags, whose
 * rules name elements of up to kNameMax bytes; two without. */
template <bool kWithFlags>
constexpr size_t kWordsOf = kWithFlags ? kNameWords : 2;

/* An opening tag (a self-closing one included) whose name the rows at `rows`
 * (a list of the rule index, not empty) read, with the attribute text
 * attrs[0..alen), of which `readable` bytes may be loaded; attrs[alen] is the tag's '/' when it is self-closing, else
 * its '>'. A self-closing live item has no content: it opens nothing, and
 * the channel's elements after it stay the channel's. */
template <bool kWithFlags>
__attribute__((noinline)) void capture_open(capture_t *c, const uint8_t *rows, const char *attrs,
                                            size_t alen, size_t readable) {
    const uint32_t open = kWithFlags ? c->open : 0; /* the blocks open before the tag */
    const bool empty = attrs[alen] == '/';          /* self-closing */
    const packed_name_t *want[2 * kRowsPerName];
    uint8_t attr_rows[kRowsPerName];
    int k = 0;
    for (const uint8_t *r = rows; *r != 0xFF; r++) {
        const row_t &row = kRows.r[*r];
        if (!row.attribute) {
            if (!((row.kind == kLiveFrame || (kWithFlags && row.kind == kBlockFrame)) && empty))
                apply_frame<kWithFlags>(c, row);
            continue;
        }
        if (kWithFlags && row.need != kAnyBlocks && row.need != open) {
            /* the element of an open block, inside it: open until its own
             * closing tag, as kNestBlock (a live item's is its frame's) */
            if (!empty && starts_entry(row.policy) && (row.close >> row.scope & 1) &&
                (open >> row.scope & 1) && row.scope != kLiveScope) {
                c->nested[row.scope - kFirstEntryScope]++;
                c->open |= kNestBlock;
            }
            continue;
        }
        if (kWithFlags && row.kind == kStreamURL) c->report.enclosure = true;
        want[k] = &kRuleNames.attribute[*r];
        attr_rows[k++] = *r;
    }
    if (!k) return;
    /* then the attributes of the rows' conditions */
    int cond[kRowsPerName];
    int nw = k;
    for (int j = 0; kWithFlags && j < k; j++) {
        cond[j] = -1;
        if (kRows.r[attr_rows[j]].is) {
            cond[j] = nw;
            want[nw++] = &kRuleNames.when[attr_rows[j]];
        }
    }
    size_t vs[2 * kRowsPerName], vl[2 * kRowsPerName];
    uint32_t found = find_attrs(attrs, alen, readable, want, nw, vs, vl);
    if (!kWithFlags) {
        for (int j = 0; j < k; j++)
            if (found >> j & 1)
                (void)apply_value<false>(c, kRows.r[attr_rows[j]], attrs + vs[j], vl[j], true);
        return;
    }
    bool took[kRowsPerName]; /* row j took a value */
    for (int j = 0; j < k; j++) {
        const row_t &row = kRows.r[attr_rows[j]];
        const bool has = found >> j & 1;
        took[j] = false;
        if (row.policy == kAlongside) {
            /* the row it goes with comes before it in the list */
            bool with = false;
            for (int a = 0; a < j; a++) with = with || (attr_rows[a] == row.along && took[a]);
            if (with)
                (void)apply_value<true>(c, row, has ? attrs + vs[j] : nullptr, has ? vl[j] : 0,
                                        true);
            continue;
        }
        if (!has && row.policy != kBegin) continue;
        if (cond[j] >= 0 &&
            !((found >> cond[j] & 1) && attr_value_is(c, attrs + vs[cond[j]], vl[cond[j]], row.is)))
            continue;
        took[j] = apply_value<true>(c, row, has ? attrs + vs[j] : nullptr, has ? vl[j] : 0, true);
        if (took[j] && !empty) c->open |= row.close; /* a block's entry started */
    }
}

/* The closing tag of the open block of the kEnd row r: it closes the
 * element of the block opened last inside it, if any (kNestBlock), else the
 * block and those left open inside it. */
void end_block(capture_t *c, const row_t &r) {
    if (!(c->open & kNestBlock)) {
        c->open &= ~r.close;
        return;
    }
    size_t &inner = c->nested[r.scope - kFirstEntryScope];
    if (inner) {
        inner--;
    } else {
        c->open &= ~r.close;
        for (size_t s = kFirstEntryScope; s < kScopeCount; s++)
            if (r.close >> s & 1) c->nested[s - kFirstEntryScope] = 0;
    }
    bool any = false;
    for (size_t k = 0; k < kEntryScopes; k++) any = any || c->nested[k];
    if (!any) c->open &= ~kNestBlock;
}

/* A closing tag whose name the rows at `rows` read (a list of the rule
 * index, not empty), with the text collected since the previous tag; with flags,
 * c->lit, when not NULL, is that text with the '&' of its CDATA sections
 * escaped (text_t), which the kMarkup rows take instead. */
template <bool kWithFlags>
__attribute__((noinline)) void capture_close(capture_t *c, const uint8_t *rows, const char *text,
                                             size_t tlen, bool stable) {
    const uint32_t open = kWithFlags ? c->open : 0; /* the blocks open before the tag */
    for (const uint8_t *r = rows; *r != 0xFF; r++) {
        const row_t &row = kRows.r[*r];
        if (kWithFlags && row.policy == kEnd) {
            /* the block's entry, with whatever was left open inside it; or
             * the last of its elements opened inside it (kNestBlock) */
            if (open >> row.scope & 1) end_block(c, row);
            continue;
        }
        if (kWithFlags && row.need != kAnyBlocks && row.need != open) continue;
        if (row.policy == kEnter || row.policy == kLeave) apply_frame<kWithFlags>(c, row);
        else if (kWithFlags && c->lit && row.kind == kMarkup)
            (void)apply_value<kWithFlags>(c, row, c->lit->data, c->lit->len, false);
        else (void)apply_value<kWithFlags>(c, row, text, tlen, stable);
    }
}

/* True when the XML declaration at the start of the text names ISO-8859-1 or
 * windows-1252 (under any of their usual labels). Sets *oom when the label
 * could not be read for lack of memory. */
bool declares_cp1252(const char *xml, size_t n, bool *oom) {
    size_t i = 0;
    while (i < n && is_ws((unsigned char)xml[i])) i++;
    /* "<?xml" then whitespace: "<?xml-stylesheet ..." is another instruction. */
    if (n - i < 6 || memcmp(xml + i, "<?xml", 5) != 0 || !is_ws((unsigned char)xml[i + 5]))
        return false;
    const char *gt = (const char *)memchr(xml + i, '>', n - i);
    if (!gt) return false;
    /* The pseudo-attributes run from after "<?xml" up to the closing "?>". */
    size_t as = i + 5, ae = (size_t)(gt - xml);
    if (ae > as && xml[ae - 1] == '?') ae--;
    constexpr packed_name_t kEncoding = pack_name("encoding");
    char *enc = extract_attr(xml + as, ae - as, kEncoding);
    if (!enc) {
        size_t vs, vl;
        *oom = find_attr(xml + as, ae - as, kEncoding, &vs, &vl); /* there, not read */
        return false;
    }
    static const char *const labels[] = {"iso-8859-1", "latin1",       "l1",
                                         "iso_8859-1", "windows-1252", "cp1252"};
    bool found = false;
    for (const char *lab : labels) found = found || ascii_strcasecmp(enc, lab) == 0;
    free(enc);
    return found;
}

/* --- scanner: the walk ------------------------------------------------------- */

/* A tag from the '<' at lt to the '>' at gt, handed to the capture. The text
 * collected since the previous tag is the pieces in `text` (character data
 * before comments, declarations and CDATA sections, and their contents)
 * followed by the character data xml[run..lt); mostly there are no pieces,
 * and the text is that one run, a view into the input. */
template <bool kWithFlags>
inline void scan_tag(capture_t *c, const rule_index_t &ix, text_t *text, const char *xml, size_t n,
                     size_t run, size_t lt, size_t gt) {
    /* xml[lt + 1] and xml[gt - 1] can be read without a test: at worst they
     * are the '>' and the '<' themselves (an empty tag), neither a '/'. */
    size_t tstart = lt + 1, tend = gt;
    bool is_close = false;
    if (xml[tstart] == '/') {
        is_close = true;
        tstart++;
    } else if (xml[tend - 1] == '/') {
        tend--;
    }
    size_t ns = tstart;
    if ((unsigned char)xml[ns] <= ' ')
        while (ns < tend && is_ws((unsigned char)xml[ns])) ns++;
    bool pieces = text->view != nullptr; /* also set once copied */
    /* Most tags are named by no rule: their first byte alone tells (xml[ns]
     * is at worst the '>' or '/' that ends the tag). */
    if (!(ix.firsts[is_close] >> ((unsigned char)xml[ns] & 31) & 1)) {
        if (pieces) text_reset<kWithFlags>(text);
        return;
    }
    uint64_t w[kWordsOf<kWithFlags>];
    unsigned last = 0;
    size_t len = tag_name<kWithFlags ? kNameMax : 16>(xml, ns, tend, n, &last);
    if (!is_close) {
        if (pieces) text_reset<kWithFlags>(text);
        if (ix.ends[kOpenTag][len] >> (last & 31) & 1) {
            load_name<kWordsOf<kWithFlags>>(xml + ns, len, n - ns, w);
            const uint8_t e = probe_element<kWordsOf<kWithFlags>>(w, len);
            const uint8_t *rows = ix.rows + ix.list[e][kOpenTag][scope_state(c)];
            if (*rows != 0xFF)
                capture_open<kWithFlags>(c, rows, xml + ns + len, tend - ns - len, n - ns - len);
        }
        return;
    }
    if (ix.ends[kCloseTag][len] >> (last & 31) & 1) {
        load_name<kWordsOf<kWithFlags>>(xml + ns, len, n - ns, w);
        const uint8_t e = probe_element<kWordsOf<kWithFlags>>(w, len);
        const uint8_t *rows = ix.rows + ix.list[e][kCloseTag][scope_state(c)];
        if (*rows == 0xFF) {
            /* no row reads it */
        } else if (!pieces) {
            capture_close<kWithFlags>(c, rows, xml + run, lt - run, true);
        } else {
            if (lt > run) text_add_both<kWithFlags>(text, xml + run, lt - run);
            if (kWithFlags) c->lit = text->has_lit ? &text->lit : nullptr;
            if (text->copied)
                capture_close<kWithFlags>(c, rows, text->buf.data, text->buf.len, false);
            else capture_close<kWithFlags>(c, rows, text->view, text->view_len, true);
            if (kWithFlags) c->lit = nullptr;
        }
    }
    if (pieces) text_reset<kWithFlags>(text);
}

/* A comment, CDATA section or other "<!" or "<?" construct at lt (the
 * character data since `run` before it): adds the character data and a CDATA
 * section's contents to the text, and returns where the character data
 * resumes after the construct, or n when it has no terminator. */
__attribute__((noinline)) size_t skip_construct(text_t *text, const char *xml, size_t n, size_t run,
                                                size_t lt) {
    size_t rem = n - lt;
    if (lt > run) text_add_both<true>(text, xml + run, lt - run);
    if (rem >= 4 && xml[lt + 1] == '!' && xml[lt + 2] == '-' && xml[lt + 3] == '-') {
        size_t e = find3(xml, lt + 4, n, "-->");
        return e >= n ? n : e + 3;
    }
    if (rem >= 9 && memcmp(xml + lt, "<![CDATA[", 9) == 0) {
        size_t e = find3(xml, lt + 9, n, "]]>");
        if (e >= n) return n;
        text_add_cdata(text, xml + lt + 9, e - (lt + 9));
        return e + 3;
    }
    /* another "<!" or "<?" construct: up to its first '>', quotes do not count */
    const char *gt = (const char *)memchr(xml + lt, '>', rem);
    return gt ? (size_t)(gt - xml) + 1 : n;
}

/* The walk's view of the structural bits: a window of up to kWindow blocks
 * classified at once (4 KiB of input per classifier call), the block being
 * walked and its bits not yet passed. */
constexpr size_t kWindow = 64;

struct walk_t {
    const char *xml;
    size_t n;
    classify_fn classify;
    size_t base;         /* offset of the window's first block */
    size_t count;        /* blocks in the window */
    const uint64_t *end; /* m + count */
    uint64_t m[kWindow];
};

/* Classifies the window of blocks that starts at the block of `at` (at < n). */
inline void walk_fill(walk_t *w, size_t at) {
    size_t base = at & ~(size_t)63, blocks = (w->n - base + 63) / 64;
    w->base = base;
    w->count = blocks < kWindow ? blocks : kWindow;
    w->end = w->m + w->count;
    w->classify(w->xml, w->n, base, w->m, w->count);
}

/* Moves the walk to `at`: blk, mk and bits become its block, that block's
 * mask in the window and its bits from `at` on. False when at is the end of
 * the input. */
inline bool walk_seek(walk_t *w, size_t at, size_t &blk, const uint64_t *&mk, uint64_t &bits) {
    if (at >= w->n) return false;
    if (at < w->base || at - w->base >= 64 * w->count) walk_fill(w, at);
    blk = at & ~(size_t)63;
    mk = w->m + (blk - w->base) / 64;
    bits = *mk & (~(uint64_t)0 << (at - blk));
    return true;
}

/* One step of the walk to the next structural byte: `bits` holds the bits of
 * the block at `blk` (its mask at mk) not yet passed; sets p and ch to the
 * byte's position and value. False at the end of the input. */
__attribute__((always_inline)) inline bool walk_next(walk_t *w, size_t &blk, const uint64_t *&mk,
                                                     uint64_t &bits, size_t &p, char &ch) {
    while (!bits) {
        blk += 64;
        if (__builtin_expect(++mk == w->end, 0)) {
            if (blk >= w->n) return false;
            walk_fill(w, blk);
            mk = w->m;
        }
        bits = *mk;
    }
    p = blk + (size_t)__builtin_ctzll(bits);
    bits &= bits - 1;
    ch = w->xml[p];
    return true;
}

/* Walks the feed once, left to right, handing every tag to the capture. Ends
 * at the end of the input or at the first construct without its terminator.
 *
 * The walk goes from structural byte to structural byte of each block: in
 * character data it waits for '<', inside a tag for '>' or a quote, inside a
 * quoted run for the same quote. Comments, CDATA sections and the other "<!"
 * and "<?" constructs are searched for their terminators directly, and the
 * walk resumes after them.
 *
 * kWithFlags, here and in the capture functions above, picks one of two
 * copies of the walk and the capture: the copy for a parse with flags reads
 * every row of the member table; the copy for a parse without flags has
 * only the rows of every parse, compares names of up to 16 bytes and never
 * tests a flag, which keeps the 1.0 document's parse on its shortest path.
 * Out of line: with one walk for each kind of parse, inlining both into
 * parse_feed leaves the walk without flags slower than on its own. */
template <bool kWithFlags>
__attribute__((noinline)) void scan_feed(capture_t *c, const char *xml, size_t n,
                                         classify_fn classify) {
    text_t text = {};
    text.literal = kWithFlags && (c->flags & kMarkupFlags);
    const rule_index_t &ix =
        rules_of<kWithFlags>(c); /* read once: the parse's flags never change */
    walk_t w;
    w.xml = xml;
    w.n = n;
    w.classify = classify;
    walk_fill(&w, 0);
    size_t run = 0;           /* start of the character data since the last construct */
    size_t blk = 0;           /* the block whose structural bits are in `bits` */
    const uint64_t *mk = w.m; /* and its mask in the window */
    uint64_t bits = w.m[0];
    size_t p = 0; /* the structural byte last stepped to, and its value */
    char ch = 0;
    for (;;) {
        /* character data: up to the next '<' */
        do {
            if (!walk_next(&w, blk, mk, bits, p, ch)) goto done;
        } while (ch != '<');
        size_t lt = p;
        if (__builtin_expect(n - p >= 2 && (xml[p + 1] == '!' || xml[p + 1] == '?'), 0)) {
            run = skip_construct(&text, xml, n, run, p);
            if (!walk_seek(&w, run, blk, mk, bits)) goto done;
            continue;
        }
        /* a tag: up to the first '>' outside a quoted run */
        for (;;) {
            if (!walk_next(&w, blk, mk, bits, p, ch)) goto done;
            if (ch == '>') break;
            if (ch != '"' && ch != '\'') continue;
            char quote = ch;
            do {
                if (!walk_next(&w, blk, mk, bits, p, ch)) goto done;
            } while (ch != quote);
        }
        scan_tag<kWithFlags>(c, ix, &text, xml, n, run, lt, p);
        run = p + 1;
    }
done:
    c->oom |= text.failed;
    sb_free(&text.buf);
    sb_free(&text.lit);
}

/* --- document ---------------------------------------------------------------- */

/* The members of parse flags of the root, after those of every parse. */
__attribute__((noinline)) void emit_flagged_root(capture_t *c, yyjson_mut_val *root) {
    emit_flagged<kRoot>(c, root, view_of(c->channel), nullptr);
}

/* Completes and writes the playlist document: the root object with its
 * members, the track list built during the scan among them. The document
 * refers to the capture's strings (views into the input, or the arena)
 * until it is written; then everything is released. Returns the written
 * text, or NULL when an allocation of the parse failed (c->oom, or the
 * writer's own): never a document that lacks what the allocation was for.
 * Out of line, so that the walk, inlined into parse_feed, keeps its
 * registers. */
__attribute__((noinline)) char *build_feed_document(capture_t *c) {
    oset_free(&c->seen);
    yyjson_mut_doc *doc = c->doc;
    yyjson_mut_val *root = c->oom ? nullptr : yyjson_mut_obj(doc);
    c->oom |= !root;
    yyjson_mut_doc_set_root(doc, root);
    emit_members<kRoot, 0>(c, root, view_of(c->channel), nullptr);
    if (c->flags) emit_flagged_root(c, root);

    char *out = c->oom ? nullptr : yyjson_mut_write(doc, 0, nullptr);
    yyjson_mut_doc_free(doc);
    arena_free(&c->arena);
    sb_free(&c->scratch);
    for (entries_t &e : c->entries) free(e.v);
    set_err("");
    return out;
}

/* The values of the document's first pool chunk for an input of n bytes:
 * room for the values of a feed of usual density (some 17 a track, a track
 * to about 1.6 KB of feed), so that one chunk mostly holds them all. It is
 * then the call's largest allocation, and the C library's allocator, which
 * raises its thresholds to the largest block it has freed, keeps the memory
 * of one call for the next instead of giving it back and faulting fresh
 * pages in again. A feed of long ignored texts gets more room than it uses;
 * the pages it never writes are never faulted in. Held at 2^20 values
 * (24 MiB), below the allocator's largest threshold (32 MiB); past it the
 * chunks follow push_track. An EXTENDED parse adds some 20 values a track
 * (nine members, the transcript list), a MUSIC parse at least 12 (six
 * members) and many more in a feed of podcast-namespace elements: room for
 * about 37 then, else its tracks overflow the chunk into one of twice its
 * size. */
inline size_t first_val_chunk(size_t n, unsigned flags) {
    size_t v = 64 + n / (flags & (kExt | kMus) ? 44 : 96);
    return v < ((size_t)1 << 20) ? v : (size_t)1 << 20;
}

/* The whole parse with the given block classifier (tests pass each one)
 * and parse flags (checked by the caller). */
char *parse_feed(const char *xml, size_t xml_len, const char *feed_url, classify_fn classify,
                 unsigned flags = 0) {
    if (!xml) {
        set_err("null xml");
        return nullptr;
    }
    if (xml_len == 0) xml_len = strlen(xml);
    capture_t c = {};
    c.flags = flags;
    c.ix = &kRuleIndex[rule_set_of(flags)];
    c.feed_url = feed_url;
    /* Without a document or its track list there is nothing to write: no
     * scan then. */
    c.doc = yyjson_mut_doc_new(nullptr);
    c.oom = !yyjson_mut_doc_set_val_pool_size(c.doc, first_val_chunk(xml_len, flags));
    c.list = yyjson_mut_arr(c.doc);
    c.oom |= !c.list;
    if (!c.oom && xml_len) {
        c.cp1252 = declares_cp1252(xml, xml_len, &c.oom);
        c.compact = xml_len >= kCompactFrom;
        c.begin = xml;
        c.end = xml + xml_len;
        if (flags) scan_feed<true>(&c, xml, xml_len, classify);
        else scan_feed<false>(&c, xml, xml_len, classify);
        c.report.count[kUnclosed] += (c.scope & 2u) != 0; /* an item open at the end */
    }
    return build_feed_document(&c);
}

}  // namespace

extern "C" {

char *talvo_parse_feed_json(const char *xml, size_t xml_len, const char *feed_url) {
    return parse_feed(xml, xml_len, feed_url, pick_classifier());
}

char *talvo_parse_feed_json_ex(const char *xml, size_t xml_len, const char *feed_url,
                               unsigned int flags) {
    if (xml && (flags & ~kAllFlags)) {
        set_err("invalid flags");
        return nullptr;
    }
    return parse_feed(xml, xml_len, feed_url, pick_classifier(), flags);
}

}  // extern "C"

/* ========================================================================== */
/* MARK: - URLs and slugs                                                     */
/* ========================================================================== */

namespace {

/* True when seg may stand as one URL path segment: not empty, not "." or "..",
 * and free of control bytes, space, '#', '%', '/', '?', '\\' and DEL. */
bool is_safe_path_segment(const char *seg) {
    if (!seg || !seg[0]) return false;
    if (strcmp(seg, ".") == 0 || strcmp(seg, "..") == 0) return false;
    for (const unsigned char *p = (const unsigned char *)seg; *p; p++) {
        unsigned char ch = *p;
        if (ch <= 0x20 || ch == '#' || ch == '%' || ch == '/' || ch == '?' || ch == '\\' ||
            ch == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

int talvo_validate_feed_url(const char *url) { return feed_url_ok(url) ? 0 : -1; }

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

    /* The slug list: owned copies, in order of first appearance. A copy or an
     * entry that cannot be allocated fails the call (oom): the result is then
     * NULL, never a list that lacks a slug. */
    oset_t slugs = {};
    bool oom = false;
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
        if (!slug) {
            oom = true;
            break;
        }
        /* A name that is not UTF-8 could not be carried in the JSON text. */
        oset_result kept = kSetPresent;
        if (is_safe_path_segment(slug) && ascii_strcasecmp(slug, "video") != 0 && utf8_valid(slug))
            kept = oset_insert(&slugs, slug, strlen(slug));
        if (kept != kSetAdded) free(slug);
        if (kept == kSetNoRoom) {
            oom = true;
            break;
        }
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

    yyjson_mut_doc *doc = oom ? nullptr : yyjson_mut_doc_new(nullptr);
    yyjson_mut_val *arr = yyjson_mut_arr(doc);
    yyjson_mut_doc_set_root(doc, arr);
    oom |= !arr;
    for (size_t k = 0; k < count; k++) {
        oom |= !yyjson_mut_arr_add_strcpy(doc, arr, list[k].p);
        free((char *)list[k].p);
    }
    free(list);
    char *out = oom ? nullptr : yyjson_mut_write(doc, 0, nullptr);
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

const char *talvo_info(const char *key) {
    if (!key) return nullptr;
    if (strcmp(key, "package") == 0) return TALVO_PACKAGE_VERSION;
    if (strcmp(key, "yyjson") == 0) return YYJSON_VERSION_STRING;
    if (strcmp(key, "scan") == 0) return scan_name();
    return nullptr;
}

}  // extern "C"
