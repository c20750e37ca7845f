/*
 * heap_peak: the peak heap of one talvo_parse_feed_json call.
 *
 *   heap_peak FILE...   one line per file:
 *        FILE INPUT_BYTES OUTPUT_BYTES PEAK_HEAP_BYTES ALLOCATIONS
 *
 * With TALVO_HEAP_FLAGS=N in the environment the call is
 * talvo_parse_feed_json_ex with flags N instead.
 *
 * This program defines malloc, calloc, realloc, free and the aligned
 * allocators itself, forwarding to the C library's own entry points
 * (__libc_malloc and friends). Definitions in the executable come first in the
 * dynamic symbol lookup, so the library's allocations and those of the JSON
 * library it loads pass through here too. Bytes are counted as
 * malloc_usable_size, the storage really held; the peak is the highest total
 * of live bytes allocated since the counters were reset, just before the call,
 * and includes the returned document (still live when the call returns).
 * Measurement only: a bench tool, never linked into anything shipped.
 */
#define _GNU_SOURCE

#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "talvo.h"

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void __libc_free(void *);
extern void *__libc_memalign(size_t, size_t);

static long long g_live, g_peak, g_calls;

static void count_in(void *p) {
    if (!p) return;
    g_live += (long long)malloc_usable_size(p);
    if (g_live > g_peak) g_peak = g_live;
    ++g_calls;
}

static void count_out(void *p) {
    if (p) g_live -= (long long)malloc_usable_size(p);
}

void *malloc(size_t n) {
    void *p = __libc_malloc(n);
    count_in(p);
    return p;
}

void *calloc(size_t a, size_t b) {
    void *p = __libc_calloc(a, b);
    count_in(p);
    return p;
}

void *realloc(void *old, size_t n) {
    size_t old_size = old ? malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, n);
    if (p) {
        g_live += (long long)malloc_usable_size(p) - (long long)old_size;
        if (g_live > g_peak) g_peak = g_live;
        ++g_calls;
    } else if (n == 0 && old) {
        g_live -= (long long)old_size;
    }
    return p;
}

void free(void *p) {
    count_out(p);
    __libc_free(p);
}

void *memalign(size_t align, size_t n) {
    void *p = __libc_memalign(align, n);
    count_in(p);
    return p;
}

void *aligned_alloc(size_t align, size_t n) { return memalign(align, n); }

int posix_memalign(void **out, size_t align, size_t n) {
    void *p = memalign(align, n);
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

static char *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) != 0) {
        fclose(f);
        return NULL;
    }
    long size = ftell(f);
    rewind(f);
    char *buf = size >= 0 ? __libc_malloc((size_t)size + 1) : NULL;
    if (buf && fread(buf, 1, (size_t)size, f) != (size_t)size) {
        __libc_free(buf);
        buf = NULL;
    }
    fclose(f);
    *len = buf ? (size_t)size : 0;
    return buf;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: heap_peak FILE...\n");
        return 2;
    }
    /* Warm-up call: first-use allocations of the C library (stdio buffers, the
   * thread's last-error buffer) are not part of a parse. */
    talvo_free(talvo_parse_feed_json("<rss/>", 0, "https://feeds.example.org/a/feed.xml"));
    const char *flags_text = getenv("TALVO_HEAP_FLAGS");
    unsigned flags = flags_text ? (unsigned)strtoul(flags_text, NULL, 10) : 0;
    printf("# file input_bytes output_bytes peak_heap_bytes allocations\n");
    fflush(stdout);
    for (int i = 1; i < argc; ++i) {
        size_t len;
        char *xml = read_file(argv[i], &len); /* taken around the counters */
        if (!xml || len == 0) {
            fprintf(stderr, "%s: cannot read or empty\n", argv[i]);
            return 1;
        }
        g_live = g_peak = g_calls = 0;
        char *doc = flags_text ? talvo_parse_feed_json_ex(
                                     xml, len, "https://feeds.example.org/bench/feed.xml", flags)
                               : talvo_parse_feed_json(xml, len,
                                                       "https://feeds.example.org/bench/feed.xml");
        long long peak = g_peak, calls = g_calls;
        size_t out = doc ? strlen(doc) : 0;
        talvo_free(doc);
        __libc_free(xml);
        printf("%s %zu %zu %lld %lld\n", argv[i], len, out, peak, calls);
        fflush(stdout);
    }
    return 0;
}
