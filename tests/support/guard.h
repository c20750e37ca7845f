/*
 * guard.h - place a byte range flush against an inaccessible page.
 *
 * guard_place() copies `len` bytes into a private anonymous mapping so that
 * the last byte sits right before a PROT_NONE page: reading data[len] (or any
 * byte after it) faults at once, without a sanitizer. The readable pages are
 * made PROT_READ after the copy, so a write into the input faults too.
 *
 *     GuardedBytes g = guard_place(text, n);
 *     ASSERT_NE(g.data, nullptr);
 *     char *out = talvo_parse_feed_json(g.data, g.len, nullptr);
 *     guard_release(g);
 *
 * With len 0 the data pointer points at the start of the inaccessible page
 * (one readable page precedes it). On mapping failure data is null and
 * guard_release() does nothing.
 */
#ifndef TALVO_TESTS_SUPPORT_GUARD_H
#define TALVO_TESTS_SUPPORT_GUARD_H

#include <stddef.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

struct GuardedBytes {
    const char *data; /* first byte of the placed copy; data + len is inaccessible */
    size_t len;       /* number of readable bytes placed */
    void *map_base;   /* the whole mapping (readable pages + guard page) */
    size_t map_len;
};

inline size_t guard_page_size() {
    long ps = sysconf(_SC_PAGESIZE);
    return ps > 0 ? static_cast<size_t>(ps) : 4096u;
}

inline GuardedBytes guard_place(const void *bytes, size_t len) {
    GuardedBytes g = {nullptr, 0, nullptr, 0};
    const size_t ps = guard_page_size();
    size_t readable = (len + ps - 1) / ps;
    if (readable == 0) readable = 1;
    const size_t total = (readable + 1) * ps;
    void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return g;
    char *b = static_cast<char *>(base);
    char *guard = b + readable * ps;
    char *data = guard - len;
    if (len > 0) memcpy(data, bytes, len);
    if (mprotect(guard, ps, PROT_NONE) != 0 || mprotect(b, readable * ps, PROT_READ) != 0) {
        munmap(base, total);
        return g;
    }
    g.data = data;
    g.len = len;
    g.map_base = base;
    g.map_len = total;
    return g;
}

inline void guard_release(GuardedBytes &g) {
    if (g.map_base != nullptr) munmap(g.map_base, g.map_len);
    g.data = nullptr;
    g.len = 0;
    g.map_base = nullptr;
    g.map_len = 0;
}

#endif /* TALVO_TESTS_SUPPORT_GUARD_H */
