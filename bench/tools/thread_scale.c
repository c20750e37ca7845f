/*
 * thread_scale: total throughput of talvo_parse_feed_json on 1, 2, 4 and 8
 * threads of one process, each thread parsing the same file in memory in a
 * loop (document written and freed) for the same wall time, started
 * together.
 *
 *   thread_scale [--seconds S] [--rounds R] FILE   one line per round and count:
 *        THREADS PARSES_PER_SECOND SPEEDUP_OVER_ONE_THREAD_OF_THE_ROUND
 *
 * Rounds run the thread counts one after another (1, 2, 4, 8, then again),
 * so that a change of the machine's load falls on all of them. Pin the
 * process to as many idle cores as the largest count (taskset).
 */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "talvo.h"
#include "tool_common.h"

static const char *g_xml;
static size_t g_len;
static double g_seconds = 2.0;
static pthread_barrier_t g_start;

static void *worker(void *arg) {
    long *parses = arg;
    pthread_barrier_wait(&g_start);
    double end = now() + g_seconds;
    long n = 0;
    while (now() < end) {
        char *doc = talvo_parse_feed_json(g_xml, g_len, "https://feeds.example.org/t/feed.xml");
        if (!doc) {
            *parses = -1;
            return NULL;
        }
        talvo_free(doc);
        n++;
    }
    *parses = n;
    return NULL;
}

/* Parses per second of all `threads` threads together; negative on failure. */
static double run(int threads) {
    pthread_t tid[8];
    long parses[8];
    if (pthread_barrier_init(&g_start, NULL, (unsigned)threads + 1) != 0) return -1;
    for (int t = 0; t < threads; t++)
        if (pthread_create(&tid[t], NULL, worker, &parses[t]) != 0) return -1;
    double t0 = now();
    pthread_barrier_wait(&g_start);
    long total = 0;
    for (int t = 0; t < threads; t++) {
        pthread_join(tid[t], NULL);
        if (parses[t] < 0) total = -1;
        if (total >= 0) total += parses[t];
    }
    double wall = now() - t0;
    pthread_barrier_destroy(&g_start);
    return total < 0 ? -1 : (double)total / wall;
}

int main(int argc, char **argv) {
    int rounds = 3, i = 1;
    for (; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--seconds") == 0) g_seconds = atof(argv[i + 1]);
        else if (strcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
        else break;
    }
    if (i + 1 != argc || rounds < 1 || g_seconds <= 0) {
        fprintf(stderr, "usage: thread_scale [--seconds S] [--rounds R] FILE\n");
        return 2;
    }
    size_t len;
    char *buf = read_file(argv[i], &len);
    if (!buf || len == 0) {
        fprintf(stderr, "thread_scale: cannot read %s\n", argv[i]);
        return 1;
    }
    g_xml = buf;
    g_len = len;
    static const int counts[] = {1, 2, 4, 8};
    for (int r = 0; r < rounds; r++) {
        double one = 0;
        for (size_t k = 0; k < sizeof counts / sizeof counts[0]; k++) {
            double rate = run(counts[k]);
            if (rate < 0) {
                fprintf(stderr, "thread_scale: a parse failed\n");
                return 1;
            }
            if (k == 0) one = rate;
            printf("%d %.1f %.2f\n", counts[k], rate, rate / one);
            fflush(stdout);
        }
    }
    free(buf);
    return 0;
}
