/* What the benchmark's small timing tools share: reading a whole file, a
 * monotonic clock in seconds, and the comparison qsort needs for medians. */
#ifndef TALVO_BENCH_TOOL_COMMON_H
#define TALVO_BENCH_TOOL_COMMON_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* The whole file at path in a new buffer (NULL when it cannot be read); its
 * length in *len. Reads until the end, so pipes and growing files work too. */
static inline char *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    size_t cap = 1 << 16, n = 0;
    char *buf = malloc(cap);
    while (buf) {
        size_t got = fread(buf + n, 1, cap - n, f);
        n += got;
        if (n < cap) break;
        char *nb = realloc(buf, cap * 2);
        if (!nb) {
            free(buf);
            buf = NULL;
            break;
        }
        buf = nb;
        cap *= 2;
    }
    if (buf && ferror(f)) {
        free(buf);
        buf = NULL;
    }
    fclose(f);
    *len = buf ? n : 0;
    return buf;
}

static inline double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static inline int cmp_double(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

#endif
