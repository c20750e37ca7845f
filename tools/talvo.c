/*
 * talvo - command-line front end of libhalvren-cadencia-feed-rss-parser.so.
 *
 * Each subcommand calls one library function and prints its result. The
 * library is reached through include/talvo.h only; yyjson is used for
 * --pretty alone, to re-indent the document the library returned.
 *
 * Exit status, for every command: 0 the input was read (and the result
 * printed), 1 it was not recognised or the operation failed, 2 bad usage.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <yyjson.h>

#include "talvo.h"

/* Runs one libhalvren subcommand per invocation: main matches the first argument against a table
   and hands the remaining arguments to that command's handler. Handlers gather their operands,
   mostly through positional and expect_operands, call the library and print the result on stdout,
   while failure messages go to stderr. Output paths end in finish, which flushes stdout so that a
   lost write becomes exit status 1. Strings from the library are released with talvo_free, buffers
   from read_all with free. A help request met by positional travels back as -1, which the handlers
   turn into a success status. */
enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

/* Written by hand, not generated from kCommands, so a new command or option has to be added here
   too. It is printed with fputs, so a percent sign in it would need no doubling. */
static const char kUsage[] =
    "usage: talvo COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  version                          print the package, interface, ABI, yyjson and scan\n"
    "  clean-title TEXT                 print TEXT as a cleaned title\n"
    "  duration TEXT                    print the duration TEXT in seconds\n"
    "                                   (exit 1 when TEXT is not a duration)\n"
    "  format-duration SECONDS          print SECONDS as M:SS or H:MM:SS\n"
    "  date TEXT                        print the publication date TEXT as Unix\n"
    "                                   seconds and as UTC time\n"
    "  parse [FILE|-] [--url URL] [--extended] [--texts] [--music] [--report]\n"
    "        [--pretty]                 print the playlist document of a feed\n"
    "                                   (standard input when FILE is - or absent);\n"
    "                                   --extended adds the identity and player\n"
    "                                   members (guid, season, transcripts, ...),\n"
    "                                   --texts the descriptions, --music what a\n"
    "                                   music player reads (medium, remote items,\n"
    "                                   value blocks, live items, alternate\n"
    "                                   enclosures, persons, ...), --report what\n"
    "                                   the text was and why items were dropped\n"
    "  check FILE...                    print a summary of each feed with\n"
    "                                   warnings (exit 1 when an input is not\n"
    "                                   a feed or cannot be read)\n"
    "  validate-url URL                 print \"ok\" or \"refused\"\n"
    "  user-feed-url BASE USER SLUG     print the feed URL of a user's playlist\n"
    "  slugs [FILE|-]                   print the playlist slugs of a directory\n"
    "                                   listing as a JSON array\n"
    "  selftest                         run the library's self-test\n"
    "\n"
    "options:\n"
    "  -h, --help                       print this text\n"
    "  --version                        the same as version\n"
    "\n"
    "exit status: 0 the input was read, 1 it was not recognised (a duration,\n"
    "date or URL the library does not accept) or the operation failed,\n"
    "2 bad usage\n";

/* fmt is used as a printf format and must hold exactly one %s, which receives what. Pass user text
   only as what, never as fmt. The return value lets a caller report and leave in one statement. */
static int usage_error(const char *fmt, const char *what) {
    fputs("talvo: ", stderr);
    fprintf(stderr, fmt, what);
    fputs(" (talvo --help for usage)\n", stderr);
    return EXIT_USAGE;
}

static int is_help(const char *arg) { return strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0; }

/* Finishes a successful command: the output must have reached stdout. */
static int finish(int status) {
    /* stdout is buffered, so a full disk or closed pipe may show only at this flush. ferror also
       catches a write that failed earlier, when the buffer was emptied in the middle of the
       output. */
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "talvo: cannot write the output: %s\n", strerror(errno));
        return EXIT_FAILED;
    }
    /* The status is passed through unchanged, including the -1 that expect_operands sends through
       here after printing help. */
    return status;
}

/* Prints a library failure with the calling thread's last error, if any. */
static int library_failure(const char *what) {
    /* The message is optional: with NULL or an empty string only the caller's own text is printed,
       without a dangling colon. */
    const char *err = talvo_last_error();
    if (err && err[0]) fprintf(stderr, "talvo: %s: %s\n", what, err);
    else fprintf(stderr, "talvo: %s\n", what);
    return EXIT_FAILED;
}

/* Reads a whole file ("-": standard input) in binary mode into a new
 * NUL-terminated buffer. Returns 1 on success; on failure prints why. */
static int read_all(const char *path, char **out, size_t *out_len) {
    int is_stdin = strcmp(path, "-") == 0;
    FILE *f = is_stdin ? stdin : fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "talvo: cannot open %s: %s\n", path, strerror(errno));
        return 0;
    }
    /* cap counts the usable bytes. Each allocation is one byte larger, so the terminating NUL fits
       even when the input fills the buffer exactly. */
    size_t cap = 64 * 1024;
    size_t len = 0;
    char *buf = malloc(cap + 1);
    if (!buf) {
        fprintf(stderr, "talvo: out of memory reading %s\n", path);
        if (!is_stdin) fclose(f);
        return 0;
    }
    for (;;) {
        if (len == cap) {
            /* Keeps new_cap + 1 from wrapping around: with cap at most (SIZE_MAX - 1) / 2,
               doubling it and adding one still fits in size_t. */
            if (cap > (SIZE_MAX - 1) / 2) {
                fprintf(stderr, "talvo: %s is too large\n", path);
                goto fail;
            }
            size_t new_cap = cap * 2;
            /* The result goes to a separate pointer because a failed realloc leaves the old block
               allocated, and the fail path still has to free it through buf. */
            char *grown = realloc(buf, new_cap + 1);
            if (!grown) {
                fprintf(stderr, "talvo: out of memory reading %s\n", path);
                goto fail;
            }
            buf = grown;
            cap = new_cap;
        }
        /* A short read is not taken as the end, since pipes and terminals deliver input in pieces.
           Only a read of 0 bytes stops the loop, and the full-buffer test above ensures that the
           requested size is never 0 itself. */
        size_t got = fread(buf + len, 1, cap - len, f);
        len += got;
        if (got == 0) {
            /* fread returns 0 both at the end of input and on an error; without this test a read
               error would pass as a complete, shorter file. */
            if (ferror(f)) {
                fprintf(stderr, "talvo: cannot read %s: %s\n", path, strerror(errno));
                goto fail;
            }
            break;
        }
    }
    if (!is_stdin) fclose(f);
    /* len does not count this NUL, and the input may contain NUL bytes of its own, so callers that
       need the true size must use len. From here on the caller owns the buffer. */
    buf[len] = '\0';
    *out = buf;
    *out_len = len;
    return 1;

/* Reached only once the stream is open and buf is allocated. *out and *out_len are left unset, so
   a caller must not use or free them after a 0. */
fail:
    free(buf);
    if (!is_stdin) fclose(f);
    return 0;
}

/* Seconds as a person reads them: the fewest significant digits that read
 * back as the same double, written out in plain decimal notation, never with
 * an exponent: 224, 0.1, 3723.5, 5540, 0.000001. */
static void print_seconds(double v) {
    if (isnan(v)) {
        puts("nan");
        return;
    }
    if (isinf(v)) {
        puts(v > 0 ? "inf" : "-inf");
        return;
    }
    /* d.ddde+XX with as few digits as read back. */
    char sci[40];
    /* Precision 0 to 16 means 1 to 17 significant digits, and 17 are enough to read any double
       back exactly, so the loop always ends with a usable text. 224 fails as 2e+02 and 2.2e+02 and
       stops at 2.24e+02. */
    for (int prec = 0; prec <= 16; prec++) {
        snprintf(sci, sizeof sci, "%.*e", prec, v);
        if (strtod(sci, NULL) == v) break;
    }
    const char *p = sci;
    char digits[24];
    int n = 0;
    int negative = *p == '-';
    if (negative) p++;
    /* Gathers the bare digits without the point: 3.7235e+03 leaves 37235 in digits, with n = 5. */
    for (; *p != 'e'; p++)
        if (*p != '.') digits[n++] = *p;
    int exp = atoi(p + 1); /* the value is d.ddd times ten to exp */

    /* The longest text: a minus, "0.", 323 zeros and 17 digits. */
    char out[400];
    int k = 0;
    if (negative) out[k++] = '-';
    if (exp < 0) {
        out[k++] = '0';
        out[k++] = '.';
        /* Writes one zero fewer than the exponent's size, because the first digit itself takes a
           decimal place: 1e-06 gives five zeros and then the 1, so 0.000001. */
        for (int z = -1; z > exp; z--) out[k++] = '0';
        for (int d = 0; d < n; d++) out[k++] = digits[d];
    } else {
        /* The integer part has exp + 1 digits, padded with zeros when the digits run out: 5.54e+03
           has digits 554 and exp 3, so the fourth place becomes 0 and the text is 5540. */
        for (int d = 0; d <= exp; d++) out[k++] = d < n ? digits[d] : '0';
        /* A fraction exists only if digits are left over. For 3.7235e+03 the integer part takes
           3723 and the remaining 5 follows the point; 224 uses all its digits and gets no point. */
        if (exp + 1 < n) {
            out[k++] = '.';
            for (int d = exp + 1; d < n; d++) out[k++] = digits[d];
        }
    }
    out[k] = '\0';
    puts(out);
}

/* Collects the positional operands of a command, honouring -h/--help and a
 * "--" that ends option parsing. Returns -1 after printing help. */
static int positional(int argc, char **argv, const char **ops, int max_ops, int *n_ops,
                      const char *cmd) {
    /* Once set, later arguments are operands whatever they look like, so "-- --help" passes --help
       as text. Only the first "--" is removed; a second one is an operand. */
    int only_operands = 0;
    *n_ops = 0;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (!only_operands && strcmp(a, "--") == 0) {
            only_operands = 1;
            continue;
        }
        if (!only_operands && is_help(a)) {
            fputs(kUsage, stdout);
            return -1;
        }
        /* Checked before storing, so ops never receives more than max_ops entries. With max_ops 0
           the first operand is already an error and ops is not written. */
        if (*n_ops == max_ops) {
            fputs("talvo: ", stderr);
            fprintf(stderr, "%s: unexpected argument '%s'", cmd, a);
            fputs(" (talvo --help for usage)\n", stderr);
            return EXIT_USAGE;
        }
        /* An unknown argument starting with a dash is also kept as an operand, not refused, which
           lets "format-duration -5" hand over a negative number without needing "--". */
        ops[(*n_ops)++] = a;
    }
    return 0;
}

/* For commands with a fixed number of operands. Returns 0 when exactly want were stored in ops, a
   negative value when help was printed, and otherwise an exit status. Callers must read ops only
   after a 0. */
static int expect_operands(int argc, char **argv, const char **ops, int want, const char *cmd,
                           const char *names) {
    int n = 0;
    int r = positional(argc, argv, ops, want, &n, cmd);
    /* The help text counts as output as well: finish gives back -1 if it was written and
       EXIT_FAILED if not, so callers can map a negative value to success without hiding a write
       error. */
    if (r == -1) return finish(-1);
    if (r != 0) return r;
    /* positional has already refused too many operands, so a mismatch here means too few. */
    if (n != want) {
        fprintf(stderr, "talvo: %s: expected %s (talvo --help for usage)\n", cmd, names);
        return EXIT_USAGE;
    }
    return 0;
}

static int cmd_version(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 0, "version", "no arguments");
    /* This idiom recurs in the handlers: negative means help was printed and becomes exit 0, while
       a positive value is already the exit status. */
    if (r != 0) return r < 0 ? EXIT_OK : r;
    /* The package release first: the interface version stays "1.0.0". */
    printf("talvo %s (interface %s, ABI %d, yyjson %s, scan %s)\n", talvo_info("package"),
           talvo_version(), talvo_abi_version(), talvo_info("yyjson"), talvo_info("scan"));
    return finish(EXIT_OK);
}

static int cmd_clean_title(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 1, "clean-title", "one TEXT argument");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    char *title = talvo_clean_title(ops[0]);
    if (!title) return library_failure("clean-title: out of memory");
    puts(title);
    talvo_free(title);
    return finish(EXIT_OK);
}

/* The library reads unparseable text as 0 seconds; a zero it returns is a
 * reading only when the text itself is a zero duration: zeros, colons and
 * dots (at least one zero) between optional ASCII whitespace. */
static int reads_as_zero(const char *s) {
    /* Counts the zeros so that text made only of separators is not accepted: "0:00" counts three
       and is a reading, ":" counts none and is not. */
    int zeros = 0;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    for (; *s == '0' || *s == ':' || *s == '.'; s++) zeros += *s == '0';
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    /* The scan must have reached the end of the text, so "0:00x" is rejected although it begins
       with a zero duration. */
    return *s == '\0' && zeros > 0;
}

static int cmd_duration(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 1, "duration", "one TEXT argument");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    double seconds = talvo_parse_duration(ops[0]);
    /* Tells a real zero from a failure: "0:00" prints 0 and exits 0, while a text such as "abc"
       that comes back as 0 is reported and exits 1. Nonzero results skip the text check. */
    if (seconds == 0.0 && !reads_as_zero(ops[0])) {
        fprintf(stderr, "talvo: duration: '%s' is not a recognised duration\n", ops[0]);
        return EXIT_FAILED;
    }
    print_seconds(seconds);
    return finish(EXIT_OK);
}

static int cmd_format_duration(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 1, "format-duration", "one SECONDS argument");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    char *end = NULL;
    errno = 0;
    double seconds = strtod(ops[0], &end);
    /* The first test catches text with no number at all, including an empty argument; the second
       catches trailing characters, as in "12x". strtod also takes forms such as "inf" and "nan",
       which go on to the library. */
    if (end == ops[0] || *end != '\0')
        return usage_error("format-duration: '%s' is not a number", ops[0]);
    char buf[64];
    int n = talvo_format_duration(seconds, buf, sizeof buf);
    /* A negative result means buf holds no text to print, so it has to be tested before puts. */
    if (n < 0) {
        fputs("talvo: format-duration: the text does not fit\n", stderr);
        return EXIT_FAILED;
    }
    puts(buf);
    return finish(EXIT_OK);
}

static int cmd_date(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 1, "date", "one TEXT argument");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    int64_t ts = talvo_parse_rfc2822_date(ops[0]);
    if (ts == 0) {
        fprintf(stderr, "talvo: date: '%s' is not a recognised date\n", ops[0]);
        return EXIT_FAILED;
    }
    struct tm tm;
    time_t t = (time_t)ts;
    /* The cast back detects a time_t too narrow for ts, which would otherwise print a wrong date.
       gmtime_r returns NULL when the year does not fit in an int; in both cases the seconds are
       printed alone. */
    if ((int64_t)t == ts && gmtime_r(&t, &tm)) {
        /* tm_year counts from 1900 and is widened before the addition, so a year near the top of
           int cannot overflow. tm_mon counts from 0, hence the + 1. */
        printf("%" PRId64 " %04lld-%02d-%02dT%02d:%02d:%02dZ\n", ts, (long long)tm.tm_year + 1900,
               tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    } else {
        /* Outside what this platform's calendar functions represent. */
        printf("%" PRId64 "\n", ts);
    }
    return finish(EXIT_OK);
}

/* Scans its arguments itself because positional knows no options besides help. Options and the
   file may come in any order, and a repeated --url replaces the earlier value. */
static int cmd_parse(int argc, char **argv) {
    const char *path = NULL;
    const char *url = NULL;
    int pretty = 0;
    unsigned flags = 0;
    int only_operands = 0;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (!only_operands && strcmp(a, "--") == 0) {
            only_operands = 1;
        } else if (!only_operands && is_help(a)) {
            fputs(kUsage, stdout);
            return finish(EXIT_OK);
        } else if (!only_operands && strcmp(a, "--pretty") == 0) {
            pretty = 1;
        } else if (!only_operands && strcmp(a, "--extended") == 0) {
            flags |= TALVO_FEED_EXTENDED;
        } else if (!only_operands && strcmp(a, "--texts") == 0) {
            flags |= TALVO_FEED_TEXTS;
        } else if (!only_operands && strcmp(a, "--music") == 0) {
            flags |= TALVO_FEED_MUSIC;
        } else if (!only_operands && strcmp(a, "--report") == 0) {
            flags |= TALVO_FEED_REPORT;
        } else if (!only_operands && strcmp(a, "--url") == 0) {
            if (i + 1 >= argc) return usage_error("parse: %s needs a value", "--url");
            /* Advancing i consumes the value, so it is not examined as an option or a file even if
               it starts with a dash. */
            url = argv[++i];
        } else if (!only_operands && strncmp(a, "--url=", 6) == 0) {
            url = a + 6;
        } else if (!only_operands && a[0] == '-' && a[1] != '\0') {
            return usage_error("parse: unknown option '%s'", a);
        } else if (path) {
            return usage_error("parse: unexpected argument '%s' (one FILE at most)", a);
        } else {
            path = a;
        }
    }
    if (!path) path = "-";

    char *text = NULL;
    size_t len = 0;
    if (!read_all(path, &text, &len)) return EXIT_FAILED;
    /* A length of 0 asks the library to measure the text up to its NUL: the
   * buffer is NUL-terminated, so an empty input stays empty. */
    char *doc = flags ? talvo_parse_feed_json_ex(text, len, url, flags)
                      : talvo_parse_feed_json(text, len, url);
    /* The input is released before the document is used, so doc must not point into text. */
    free(text);
    if (!doc) return library_failure("parse: no document was produced");

    if (!pretty) {
        fputs(doc, stdout);
        fputc('\n', stdout);
        talvo_free(doc);
        return finish(EXIT_OK);
    }

    /* Without the in-situ flag yyjson parses a copy of its input, so doc can be released on the
       next line while the tree stays valid. */
    yyjson_doc *tree = yyjson_read(doc, strlen(doc), 0);
    talvo_free(doc);
    if (!tree) {
        fputs("talvo: parse: the document could not be read back for --pretty\n", stderr);
        return EXIT_FAILED;
    }
    size_t out_len = 0;
    char *out = yyjson_write(tree, YYJSON_WRITE_PRETTY, &out_len);
    yyjson_doc_free(tree);
    if (!out) {
        fputs("talvo: parse: out of memory writing the pretty document\n", stderr);
        return EXIT_FAILED;
    }
    fwrite(out, 1, out_len, stdout);
    fputc('\n', stdout);
    /* yyjson_write allocated this buffer with the default allocator, so it goes to free and not to
       talvo_free, which is for strings from the library. */
    free(out);
    return finish(EXIT_OK);
}

/* An unsigned member of obj, 0 when absent. */
static uint64_t member_count(yyjson_val *obj, const char *key) {
    /* Both yyjson calls accept NULL, so obj may itself be missing: without a "dropped" object its
       counts all read as 0. */
    return yyjson_get_uint(yyjson_obj_get(obj, key));
}

static const char *plural(uint64_t n, const char *one, const char *many) {
    return n == 1 ? one : many;
}

/* What the bytes of a text that is no feed look like, for the warning. */
static const char *not_a_feed_guess(const char *text, size_t len, const char *root) {
    /* The tests run from specific to general and the first match wins. The bytes are viewed as
       unsigned because values such as 0x8B and 0xFF would compare as negative where char is
       signed. */
    const unsigned char *b = (const unsigned char *)text;
    if (strcmp(root, "html") == 0) return "looks like an HTML page, not a feed";
    if (len == 0) return "the file is empty";
    if (len >= 2 && b[0] == 0x1F && b[1] == 0x8B)
        return "looks like gzip-compressed data: decompress it first";
    /* The first pair of tests looks for a byte order mark. The second finds text without one,
       where the opening "<" has a zero byte beside it, before or after depending on the byte
       order. */
    if ((len >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) ||
        (len >= 4 && ((b[0] == '<' && b[1] == 0) || (b[0] == 0 && b[1] == '<'))))
        return "looks like UTF-16 or UTF-32 text, which is not read: convert it to UTF-8";
    /* Placed after the byte tests, so compressed or UTF-16 input gets its more useful hint even
       when the root is reported as "empty". */
    if (strcmp(root, "empty") == 0) return "holds no element at all";
    if (memchr(text, '<', len) == NULL) return "holds no markup at all: not a feed";
    return "its first element is neither <rss> nor <feed>: not a feed";
}

/* Summarises one file for check; 1 when it is a feed, 0 when not (or it
 * cannot be read, or no document came back). */
static int check_one(const char *path) {
    char *text = NULL;
    size_t len = 0;
    if (!read_all(path, &text, &len)) return 0;
    char *doc = talvo_parse_feed_json_ex(text, len, NULL, TALVO_FEED_REPORT);
    yyjson_doc *tree = doc ? yyjson_read(doc, strlen(doc), 0) : NULL;
    talvo_free(doc);
    /* Folds several failures into one test: yyjson returns NULL for a NULL document, root or
       object, so no document, unreadable JSON and a missing "report" all end up here. */
    yyjson_val *report = yyjson_obj_get(yyjson_doc_get_root(tree), "report");
    if (!report) {
        yyjson_doc_free(tree);
        free(text);
        fprintf(stderr, "talvo: check: %s: no document was produced\n", path);
        return 0;
    }
    /* root and charset point into tree, and not_a_feed_guess needs the raw bytes of text, so both
       stay allocated until the end of the function. */
    const char *root = yyjson_get_str(yyjson_obj_get(report, "root"));
    const char *charset = yyjson_get_str(yyjson_obj_get(report, "charset"));
    yyjson_val *dropped = yyjson_obj_get(report, "dropped");
    uint64_t seen = member_count(report, "itemsSeen"), kept = member_count(report, "tracksKept");
    uint64_t dup = member_count(dropped, "duplicateStreamURL");
    uint64_t repaired = member_count(report, "repairedBytes");
    /* The defaults keep the strcmp and printf calls below from receiving NULL when a member is
       absent. */
    if (!root) root = "other";
    if (!charset) charset = "utf-8";
    int feed = strcmp(root, "rss") == 0 || strcmp(root, "atom") == 0;
    if (!feed) {
        printf("%s: not a feed (%s)\n", path, root);
        printf("  warning: %s\n", not_a_feed_guess(text, len, root));
    } else {
        printf("%s: %s feed, %s; %" PRIu64 " %s, %" PRIu64 " %s kept\n", path,
               strcmp(root, "rss") == 0 ? "RSS" : "Atom", charset, seen,
               plural(seen, "item", "items"), kept, plural(kept, "track", "tracks"));
        const char *generator =
            yyjson_get_str(yyjson_obj_get(yyjson_doc_get_root(tree), "generator"));
        if (generator) printf("  written by %s\n", generator);
        if (strcmp(root, "atom") == 0)
            puts("  warning: an Atom feed: its entries are not read as tracks");
        else if (seen == 0) puts("  warning: the feed has no <item>");
        /* One warning per kind of drop that happened: when every item but
         * one repeats the first one's stream URL, the feed most likely gives
         * one URL for all of them, and the warning says so. */
        int one_url = dup && kept == 1 && dup + 1 == seen;
        /* The first two rows exclude each other through one_url, so the same duplicates are never
           reported twice. A new kind of drop needs only a row here, its text worded to fit between
           "items" and "and were dropped". */
        const struct {
            uint64_t count;
            const char *what;
        } drops[] = {
            {one_url ? dup : 0, "share one stream URL"},
            {one_url ? 0 : dup, "repeat the stream URL of an earlier item"},
            {member_count(dropped, "noEnclosure"), "have no enclosure"},
            {member_count(dropped, "noStreamURL"), "have an enclosure without a url"},
            {member_count(dropped, "unclosed"), "were not closed before the next one or the end"},
        };
        for (size_t i = 0; i < sizeof drops / sizeof drops[0]; i++)
            if (drops[i].count)
                printf("  warning: %" PRIu64 " of %" PRIu64 " items %s and were dropped\n",
                       drops[i].count, seen, drops[i].what);
    }
    /* Stands outside the feed branch, so it is printed for input that is not a feed too. The hint
       about the encoding is added only when the text was read as UTF-8, where repairs suggest a
       different real charset. */
    if (repaired)
        printf("  warning: %" PRIu64
               " %s of ill-formed UTF-8 repaired (U+FFFD in texts, %%XX in " "URLs)%s\n",
               repaired, plural(repaired, "byte", "bytes"),
               strcmp(charset, "utf-8") == 0 ? ": the text may not be UTF-8 as read" : "");
    yyjson_doc_free(tree);
    free(text);
    return feed;
}

/* Goes over the arguments twice: the first pass only validates and counts, so a bad option after
   several files is reported before any of them is read or summarised. */
static int cmd_check(int argc, char **argv) {
    int only_operands = 0, files = 0;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (!only_operands && strcmp(a, "--") == 0) only_operands = 1;
        else if (!only_operands && is_help(a)) {
            fputs(kUsage, stdout);
            return finish(EXIT_OK);
        } else if (!only_operands && a[0] == '-' && a[1] != '\0')
            return usage_error("check: unknown option '%s'", a);
        else files++;
    }
    if (files == 0) {
        fputs("talvo: check: expected one FILE or more (talvo --help for usage)\n", stderr);
        return EXIT_USAGE;
    }
    /* The second pass has to skip the same "--" as the first, hence the reset of only_operands. No
       other options can be left by now, so what remains is a path. */
    int all_feeds = 1;
    only_operands = 0;
    for (int i = 0; i < argc; i++) {
        if (!only_operands && strcmp(argv[i], "--") == 0) {
            only_operands = 1;
            continue;
        }
        /* &= always calls check_one, so a bad file does not stop the ones after it from being
           summarised. It relies on check_one returning exactly 0 or 1. */
        all_feeds &= check_one(argv[i]);
    }
    return finish(all_feeds ? EXIT_OK : EXIT_FAILED);
}

static int cmd_validate_url(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 1, "validate-url", "one URL argument");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    /* The library returns 0 for an accepted URL, so the result is inverted here. A refusal is a
       normal answer: it goes to stdout, with exit status 1. */
    int ok = talvo_validate_feed_url(ops[0]) == 0;
    puts(ok ? "ok" : "refused");
    return finish(ok ? EXIT_OK : EXIT_FAILED);
}

static int cmd_user_feed_url(int argc, char **argv) {
    const char *ops[3];
    int r = expect_operands(argc, argv, ops, 3, "user-feed-url", "three arguments: BASE USER SLUG");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    char *url = talvo_build_user_feed_url(ops[0], ops[1], ops[2]);
    if (!url) return library_failure("user-feed-url");
    puts(url);
    talvo_free(url);
    return finish(EXIT_OK);
}

static int cmd_slugs(int argc, char **argv) {
    const char *ops[1];
    int n = 0;
    /* Uses positional directly because the file is optional, while expect_operands demands an
       exact count. Help therefore comes back as -1 without having passed through finish, which the
       next line makes up for. */
    int r = positional(argc, argv, ops, 1, &n, "slugs");
    if (r == -1) return finish(EXIT_OK);
    if (r != 0) return r;
    const char *path = n ? ops[0] : "-";
    char *text = NULL;
    size_t len = 0;
    if (!read_all(path, &text, &len)) return EXIT_FAILED;
    char *json = talvo_discover_slugs_json(text, len);
    /* The input is freed before the result is checked, so the success and failure paths below have
       only json to deal with. */
    free(text);
    if (!json) return library_failure("slugs: no list was produced");
    puts(json);
    talvo_free(json);
    return finish(EXIT_OK);
}

static int cmd_selftest(int argc, char **argv) {
    const char *ops[1];
    int r = expect_operands(argc, argv, ops, 0, "selftest", "no arguments");
    if (r != 0) return r < 0 ? EXIT_OK : r;
    /* 0 means that all checks passed; any other value is printed as the number of the failed
       check. */
    int failed = talvo_selftest();
    if (failed == 0) {
        puts("ok");
        return finish(EXIT_OK);
    }
    printf("failed check %d\n", failed);
    return finish(EXIT_FAILED);
}

/* run receives only what follows the command name, so its argv[0] is the first argument and argc
   may be 0. */
struct command {
    const char *name;
    int (*run)(int argc, char **argv);
};

int main(int argc, char **argv) {
    static const struct command kCommands[] = {
        {"version",         cmd_version        },
        {"clean-title",     cmd_clean_title    },
        {"duration",        cmd_duration       },
        {"format-duration", cmd_format_duration},
        {"date",            cmd_date           },
        {"parse",           cmd_parse          },
        {"check",           cmd_check          },
        {"validate-url",    cmd_validate_url   },
        {"user-feed-url",   cmd_user_feed_url  },
        {"slugs",           cmd_slugs          },
        {"selftest",        cmd_selftest       },
    };
    /* Nobody asked for the usage text here, so it goes to stderr, leaving stdout empty for a
       script that captures it. The check also guarantees that argv[1] exists and that argc - 2 is
       not negative below. */
    if (argc < 2) {
        fputs(kUsage, stderr);
        fputs("talvo: missing command\n", stderr);
        return EXIT_USAGE;
    }
    if (is_help(argv[1]) || strcmp(argv[1], "help") == 0) {
        fputs(kUsage, stdout);
        return finish(EXIT_OK);
    }
    /* An alias handled outside the table, with the same argument shift, so extra arguments are
       refused just as they are for "version". */
    if (strcmp(argv[1], "--version") == 0) return cmd_version(argc - 2, argv + 2);
    /* Names are matched in full, with no abbreviations. The size comes from the array itself, so
       adding a row is enough to make a command reachable. */
    for (size_t i = 0; i < sizeof kCommands / sizeof kCommands[0]; i++) {
        if (strcmp(argv[1], kCommands[i].name) == 0) return kCommands[i].run(argc - 2, argv + 2);
    }
    return usage_error("unknown command '%s'", argv[1]);
}
