/*
 * time_parse: times talvo_parse_feed_json on whole files, for the comparison
 * with the feed parsers of other languages (bench/feedparsers.sh), and writes
 * the document of one file for recording and checking golden documents.
 *
 *   time_parse [--slugs | --flags F] [--min-seconds S] FILE...   one line per file:
 *        FILE BYTES RUNS BEST_SECONDS MEDIAN_SECONDS
 *   time_parse --dump FILE URL [F]         the document, exactly as returned
 *
 * Each timed run is a full call on the file's bytes in memory (document
 * written and freed); the file is read once, before timing. With --slugs the
 * call is talvo_discover_slugs_json on the file as a directory listing; with
 * --flags F (and with --dump's F) it is talvo_parse_feed_json_ex with those
 * flags (bench/music.sh).
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "talvo.h"
#include "tool_common.h"

/* The document of one parse: talvo_parse_feed_json when flags is negative. */
static char *parse(const char *xml, size_t len, const char *url, long flags) {
    return flags < 0 ? talvo_parse_feed_json(xml, len, url)
                     : talvo_parse_feed_json_ex(xml, len, url, (unsigned)flags);
}

static int dump(const char *path, const char *url, long flags) {
    size_t len;
    char *xml = read_file(path, &len);
    if (!xml) {
        perror(path);
        return 1;
    }
    /* An empty file is handed over as the empty text (length 0 means NUL-terminated). */
    char *doc = parse(len ? xml : "", len, url, flags);
    free(xml);
    if (!doc) {
        fprintf(stderr, "%s: no document\n", path);
        return 1;
    }
    fputs(doc, stdout);
    talvo_free(doc);
    return fflush(stdout) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    double min_seconds = 1.0;
    int slugs = 0;
    long flags = -1;
    int i = 1;
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "--dump") == 0)
        return dump(argv[2], argv[3], argc == 5 ? strtol(argv[4], NULL, 0) : -1);
    if (i < argc && strcmp(argv[i], "--slugs") == 0) {
        slugs = 1;
        i++;
    } else if (i + 1 < argc && strcmp(argv[i], "--flags") == 0) {
        flags = strtol(argv[i + 1], NULL, 0);
        i += 2;
    }
    if (i + 1 < argc && strcmp(argv[i], "--min-seconds") == 0) {
        min_seconds = atof(argv[i + 1]);
        i += 2;
    }
    if (i >= argc) {
        fputs("usage: time_parse [--slugs | --flags F] [--min-seconds S] FILE...\n", stderr);
        fputs("       time_parse --dump FILE URL [F]\n", stderr);
        return 2;
    }
    for (; i < argc; ++i) {
        size_t len;
        char *xml = read_file(argv[i], &len);
        if (!xml || len == 0) {
            fprintf(stderr, "%s: cannot read or empty\n", argv[i]);
            free(xml);
            return 1;
        }
        enum { kMaxRuns = 100000 };
        static double t[kMaxRuns];
        int runs = 0;
        double start = now();
        while (runs < kMaxRuns && (runs < 3 || now() - start < min_seconds)) {
            double t0 = now();
            char *doc = slugs ? talvo_discover_slugs_json(xml, len)
                              : parse(xml, len, "https://feeds.example.org/bench/feed.xml", flags);
            t[runs++] = now() - t0;
            if (!doc) {
                fprintf(stderr, "%s: no document\n", argv[i]);
                free(xml);
                return 1;
            }
            talvo_free(doc);
        }
        qsort(t, (size_t)runs, sizeof t[0], cmp_double);
        printf("%s %zu %d %.9f %.9f\n", argv[i], len, runs, t[0], t[runs / 2]);
        free(xml);
    }
    return 0;
}
