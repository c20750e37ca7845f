// Pieces over the library's file-local helpers that only the tests use: the
// text buffer's one-byte and one-character appends, and SipHash whole (any
// round counts, no memo) for checking the memoised form the sets use.
// Include after "talvo.cpp".
#ifndef TALVO_TESTS_SUPPORT_LIB_EXTRAS_H
#define TALVO_TESTS_SUPPORT_LIB_EXTRAS_H

namespace {

inline bool sb_append_ch(sbuf_t *b, char c) { return sb_append_n(b, &c, 1); }

// Appends cp as UTF-8; a failed append drops the character.
inline void sb_append_utf8(sbuf_t *b, uint32_t cp) {
    char tmp[4];
    size_t n = utf8_encode(cp, tmp);
    (void)sb_append_n(b, tmp, n);
}

// SipHash-c-d of the n bytes at p under the 128-bit key (k0, k1).
inline uint64_t sip_hash(uint64_t k0, uint64_t k1, const char *p, size_t n, int c, int d) {
    sip_t s = sip_init(k0, k1);
    const char *end = p + (n & ~(size_t)7);
    for (const char *q = p; q != end; q += 8) sip_block(s, load_le64(q), c);
    return sip_finish(s, p, n, c, d);
}

// SipHash-1-3, the duplicate sets' hash.
inline uint64_t sip_hash13(uint64_t k0, uint64_t k1, const char *p, size_t n) {
    return sip_hash(k0, k1, p, n, 1, 3);
}

}  // namespace

#endif
