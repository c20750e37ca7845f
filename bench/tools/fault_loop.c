/*
 * fault_loop: the page faults and time of talvo_parse_feed_json in a plain
 * caller loop, as an application that parses feed after feed sees them: the
 * file is read once, parsed WARM times (default 3) to settle the allocator,
 * then parsed RUNS times (default 20); each document is freed before the
 * next parse.
 *
 *   fault_loop [--warm W] [--runs N] FILE...   one line per file:
 *        FILE BYTES RUNS FAULTS_PER_PARSE MEDIAN_SECONDS
 *
 * FAULTS_PER_PARSE counts minor faults (pages the kernel hands out fresh,
 * getrusage) over the RUNS parses. The allocator is the C library's, with
 * whatever GLIBC_TUNABLES the caller sets.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "talvo.h"
#include "tool_common.h"

static long minor_faults(void) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

int main(int argc, char **argv) {
    int runs = 20, warm = 3, i = 1;
    for (; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--runs") == 0) runs = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--warm") == 0) warm = atoi(argv[i + 1]);
        else break;
    }
    if (i >= argc || runs < 1 || warm < 0) {
        fprintf(stderr, "usage: fault_loop [--warm W] [--runs N] FILE...\n");
        return 2;
    }
    double *t = malloc(sizeof(double) * (size_t)runs);
    if (!t) return 1;
    for (; i < argc; i++) {
        size_t len;
        char *xml = read_file(argv[i], &len);
        if (!xml) {
            fprintf(stderr, "%s: cannot read or empty\n", argv[i]);
            return 1;
        }
        const char *url = "https://feeds.example.org/loop/feed.xml";
        for (int w = 0; w < warm; w++) talvo_free(talvo_parse_feed_json(xml, len, url));
        long before = minor_faults();
        for (int r = 0; r < runs; r++) {
            double t0 = now();
            char *doc = talvo_parse_feed_json(xml, len, url);
            t[r] = now() - t0;
            if (!doc) {
                fprintf(stderr, "%s: no document\n", argv[i]);
                return 1;
            }
            talvo_free(doc);
        }
        long faults = minor_faults() - before;
        qsort(t, (size_t)runs, sizeof(double), cmp_double);
        printf("%s %zu %d %.1f %.6f\n", argv[i], len, runs, (double)faults / runs, t[runs / 2]);
        free(xml);
    }
    free(t);
    return 0;
}
