/*
 * documents - one line per feed document, for comparing two builds of the
 * library (scripts/cross-documents.sh): the same lines from every build
 * means the same documents.
 *
 *   documents FILE...
 *
 * Each file is parsed as it is, behind 1, 31 and 63 spaces (so that every
 * byte meets the 64-byte blocks and their windows at other offsets), and cut
 * to 1/8 .. 7/8 of its length (so that the last, partial block ends inside
 * tags, quotes and texts), each with the flags 0, EXTENDED, TEXTS and both.
 * A line holds the file, the variant, the flags, and the document's length
 * and FNV-1a hash, or "null" and the last error.
 *
 * Sees the library through include/talvo.h only.
 */
#define _POSIX_C_SOURCE 200809L

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "talvo.h"

static uint64_t fnv1a(const char *s, size_t n) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < n; i++) {
        h ^= (unsigned char)s[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

static char *read_all(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    size_t cap = 1 << 16, n = 0;
    char *buf = malloc(cap);
    while (buf) {
        n += fread(buf + n, 1, cap - n, f);
        if (n < cap) break;
        char *grown = realloc(buf, cap * 2);
        if (!grown) {
            free(buf);
            buf = NULL;
            break;
        }
        buf = grown;
        cap *= 2;
    }
    if (ferror(f)) {
        free(buf);
        buf = NULL;
    }
    fclose(f);
    *len = n;
    return buf;
}

static void one(const char *name, const char *variant, const char *xml, size_t len) {
    static const unsigned kFlags[] = {0, TALVO_FEED_EXTENDED, TALVO_FEED_TEXTS,
                                      TALVO_FEED_EXTENDED | TALVO_FEED_TEXTS};
    const char *url = "https://feeds.example.org/cross/feed.xml";
    for (size_t k = 0; k < sizeof kFlags / sizeof kFlags[0]; k++) {
        /* xml_len 0 would mean "up to the NUL": an empty cut is parsed as
         * the empty text, which is what it is */
        char *doc = kFlags[k] ? talvo_parse_feed_json_ex(xml, len, url, kFlags[k])
                              : talvo_parse_feed_json(xml, len, url);
        if (doc) {
            size_t n = strlen(doc);
            printf("%s %s %u %zu %016" PRIx64 "\n", name, variant, kFlags[k], n, fnv1a(doc, n));
        } else {
            printf("%s %s %u null %s\n", name, variant, kFlags[k], talvo_last_error());
        }
        talvo_free(doc);
    }
}

int main(int argc, char **argv) {
    static const size_t kShifts[] = {1, 31, 63};
    int status = 0;
    for (int a = 1; a < argc; a++) {
        size_t len;
        char *text = read_all(argv[a], &len);
        const char *name = strrchr(argv[a], '/') ? strrchr(argv[a], '/') + 1 : argv[a];
        if (!text) {
            fprintf(stderr, "documents: cannot read %s\n", argv[a]);
            status = 1;
            continue;
        }
        char variant[32];
        one(name, "whole", text, len);
        for (size_t s = 0; s < sizeof kShifts / sizeof kShifts[0]; s++) {
            char *moved = malloc(len + kShifts[s] + 1);
            if (!moved) {
                status = 1;
                break;
            }
            memset(moved, ' ', kShifts[s]);
            memcpy(moved + kShifts[s], text, len);
            snprintf(variant, sizeof variant, "shift-%zu", kShifts[s]);
            one(name, variant, moved, len + kShifts[s]);
            free(moved);
        }
        for (size_t e = 1; e < 8; e++) {
            snprintf(variant, sizeof variant, "cut-%zu/8", e);
            if (len * e / 8 > 0) one(name, variant, text, len * e / 8);
        }
        free(text);
    }
    if (fflush(stdout) != 0) status = 1;
    return status;
}
