/*
 * talvo-consumer: a small program that uses the installed talvo package the
 * way an application does, calling each of the fifteen functions once or
 * more and checking the results that the library documents (the extended
 * parse where the header declares it, TALVO_HAS_PARSE_FEED_JSON_EX, and the
 * build's facts, TALVO_HAS_INFO). Built with TALVO_CONSUMER_PACKAGE_VERSION
 * (the version of the package it was built against, as a string), it also
 * checks that the library it runs with reports that package version.
 *
 * It prints one line per check and exits 0 when all hold, 1 otherwise.
 */
#include <talvo.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Starts at zero, grows only in check, and is read at the end of main to choose the exit status. A
   failed check does not stop the run, so one pass reports every mismatch. */
static int failures;

static void check(int ok, const char *what) {
    printf("%s  %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) failures++;
}

/* Compares a returned string with the expected text, then releases it. */
static void check_string(char *got, const char *want, const char *what) {
    /* The null test comes first so that strcmp never receives a null pointer; a null result simply
       counts as a mismatch. */
    int ok = got != NULL && strcmp(got, want) == 0;
    check(ok, what);
    if (!ok) printf("      got:  %s\n      want: %s\n", got ? got : "(null)", want);
    /* Released last because the mismatch report above still reads it. Taking ownership here lets
       main pass a library result straight in, and a null one is accepted too. */
    talvo_free(got);
}

int main(void) {
    /* Frame: version, ABI, last error, release. */
    check(strcmp(talvo_version(), "1.0.0") == 0, "talvo_version is 1.0.0");
    check(talvo_abi_version() == 1, "talvo_abi_version is 1");
    /* Has to run before the first call meant to fail, since a stored message stays on the thread
       until a later call clears or replaces it. */
    check(talvo_last_error() != NULL && talvo_last_error()[0] == '\0',
          "talvo_last_error is empty before any failure");
    talvo_free(NULL);
    /* Reaching this line is the whole test: a crash in the call above would end the program before
       it printed. */
    check(1, "talvo_free(NULL) returns");
#ifdef TALVO_HAS_INFO
    const char *package = talvo_info("package");
    /* The package version moves with each release while the interface stays at 1.0.0, so getting
       1.0.0 here would mean the two had been mixed up. */
    check(package != NULL && strcmp(package, "1.0.0") != 0,
          "talvo_info(\"package\") gives the package version, not the interface's");
#ifdef TALVO_CONSUMER_PACKAGE_VERSION
    /* Compares a string fixed at build time with the answer of the library loaded at run time, so
       it fails when a different release gets loaded. */
    check(package != NULL && strcmp(package, TALVO_CONSUMER_PACKAGE_VERSION) == 0,
          "talvo_info(\"package\") is the version of the package built against");
#endif
    const char *scan = talvo_info("scan");
    /* The answer depends on the processor, so each of the four documented names passes. */
    check(scan != NULL && (strcmp(scan, "avx2") == 0 || strcmp(scan, "sse2") == 0 ||
                           strcmp(scan, "neon") == 0 || strcmp(scan, "portable") == 0),
          "talvo_info(\"scan\") names a byte scan");
    check(talvo_info("no such key") == NULL, "talvo_info of an unknown key is NULL");
#endif

    /* Self-test: every function on fixed samples. */
    int st = talvo_selftest();
    /* Printed separately because check shows only pass or fail, while this number tells which
       sample failed first. */
    if (st != 0) printf("      talvo_selftest returned %d\n", st);
    check(st == 0, "talvo_selftest passes");

    /* Durations. */
    check(fabs(talvo_parse_duration("1:16:26") - 4586.0) < 1e-9,
          "talvo_parse_duration(\"1:16:26\") is 4586");
    check(talvo_parse_duration("not a time") == 0.0, "talvo_parse_duration of a non-duration is 0");
    char buf[32];
    /* 224 seconds is 3 * 60 + 44, giving "3:44"; the count of 4 leaves out the NUL. */
    int n = talvo_format_duration(224.0, buf, sizeof buf);
    check(n == 4 && strcmp(buf, "3:44") == 0, "talvo_format_duration(224) is 3:44");
    /* One hour is written "1:00:00", 7 characters plus the NUL, so a limit of 7 is exactly one
       byte short. */
    n = talvo_format_duration(3600.0, buf, 7);
    check(n == -1, "talvo_format_duration reports a buffer that is too small");

    /* Dates. */
    check(talvo_parse_rfc2822_date("Mon, 15 Jan 2024 10:30:00 GMT") == INT64_C(1705314600),
          "talvo_parse_rfc2822_date of an RFC 2822 date");
    check(talvo_parse_rfc2822_date("yesterday") == 0,
          "talvo_parse_rfc2822_date of a non-date is 0");

    /* Titles. */
    check_string(talvo_clean_title("O_Holy_Night [4hjgkvuKES8]"), "O Holy Night",
                 "talvo_clean_title drops underscores and the bracketed identifier");

    /* Feed locations. */
    check(talvo_validate_feed_url("https://feeds.example.org/all/feed.xml") == 0,
          "talvo_validate_feed_url accepts an https URL");
    check(talvo_validate_feed_url("ftp://files.example.net/feed.xml") != 0,
          "talvo_validate_feed_url refuses an ftp URL");
    /* The base ends in a slash and the expected text has just one there, so this also covers the
       trimming of trailing slashes. */
    check_string(
        talvo_build_user_feed_url("https://media.cadencia.example/music/", "user-123", "all"),
        "https://media.cadencia.example/music/user-123/all/feed.xml",
        "talvo_build_user_feed_url joins base, user and slug");
    char *bad =
        talvo_build_user_feed_url("https://media.cadencia.example/music", "user-123", "../x");
    /* The message is read right after the refused call, before another call on this thread can
       clear it. The slug is refused because it contains a slash. */
    check(bad == NULL && strcmp(talvo_last_error(), "invalid slug") == 0,
          "talvo_build_user_feed_url refuses an unsafe slug with \"invalid slug\"");
    talvo_free(bad);

    static const char listing[] =
        "<a href=\"./worship/\">w</a><a href=\"./video/\">v</a><a href=\"./all/\">a</a>";
    /* The listing gives worship, video, all: "video" is left out and "all" moves ahead of
       "worship". */
    check_string(talvo_discover_slugs_json(listing, strlen(listing)), "[\"all\",\"worship\"]",
                 "talvo_discover_slugs_json lists the playlist folders, \"all\" first");
    /* The refused slug above left a message on this thread, so an empty text here proves that the
       successful call cleared it. Moving this check earlier would make it prove nothing. */
    check(talvo_last_error()[0] == '\0', "talvo_discover_slugs_json clears the last error");

    /* The main job: a feed to the playlist document. */
    static const char feed[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss><channel><title>Test &amp; Mix</title>\n"
      "<itunes:image href=\"https://feeds.example.org/ch.jpg\"/>\n"
      "<item><title>Song_One [AbCdEfGhIjK]</title>\n"
      "<enclosure url=\"https://feeds.example.org/s1.m4a\" length=\"1234\" type=\"audio/mp4\"/>\n"
      "<itunes:duration>3:44</itunes:duration>\n"
      "<pubDate>Mon, 15 Jan 2024 10:30:00 GMT</pubDate>\n"
      "<itunes:image href=\"https://feeds.example.org/t1.jpg\"/>\n"
      "<itunes:author>Artist A</itunes:author></item>\n"
      "</channel></rss>\n";
    /* Compared byte for byte, so member order and spacing count. The feed's "&amp;" becomes "&",
       "Song_One [AbCdEfGhIjK]" becomes "Song One", and 3:44 becomes 224.0 for both the track and
       the total. */
    static const char feed_doc[] =
               "{\"name\":\"Test & Mix\",\"feedURL\":\"https://feeds.example.org/all/feed.xml\","
               "\"artworkURL\":\"https://feeds.example.org/ch.jpg\",\"trackCount\":1,"
               "\"totalDuration\":224.0,\"tracks\":[{\"title\":\"Song One\",\"artist\":\"Artist A\","
               "\"duration\":224.0,\"streamURL\":\"https://feeds.example.org/s1.m4a\","
               "\"artworkURL\":\"https://feeds.example.org/t1.jpg\",\"publishTimestamp\":1705314600,"
               "\"byteLength\":1234}]}";
    /* Length 0 makes the library read up to the NUL that ends the literal. */
    check_string(talvo_parse_feed_json(feed, 0, "https://feeds.example.org/all/feed.xml"), feed_doc,
                 "talvo_parse_feed_json builds the playlist document");
    char *none = talvo_parse_feed_json(NULL, 0, NULL);
    check(none == NULL && strcmp(talvo_last_error(), "null xml") == 0,
          "talvo_parse_feed_json refuses a null text with \"null xml\"");
    talvo_free(none);
#ifdef TALVO_HAS_PARSE_FEED_JSON_EX
    check_string(talvo_parse_feed_json_ex(feed, 0, "https://feeds.example.org/all/feed.xml", 0),
                 feed_doc, "talvo_parse_feed_json_ex with flags 0 builds the 1.0 document");
    char *ext = talvo_parse_feed_json_ex(feed, 0, NULL, TALVO_FEED_EXTENDED);
    /* Each fragment spans a boundary: guid directly after byteLength, the last 1.0 track member,
       and author directly after the closed tracks array. Author is empty because the feed names
       one only inside its item, which the root does not read. */
    check(ext != NULL &&
              strstr(ext, ",\"byteLength\":1234,\"guid\":null,\"streamType\":\"audio/mp4\",") &&
              strstr(ext, "\"transcripts\":[]}],\"author\":\"\",") != NULL,
          "talvo_parse_feed_json_ex adds the extended members after the 1.0 ones");
    talvo_free(ext);
#ifdef TALVO_FEED_MUSIC
    char *music = talvo_parse_feed_json_ex(feed, 0, NULL, TALVO_FEED_MUSIC);
    /* The fragment runs from the last member of the track to the first added root member, which is
       null as the feed has no medium element. */
    check(music != NULL && strstr(music, ",\"blocked\":false}],\"medium\":null,") != NULL,
          "talvo_parse_feed_json_ex adds the music members after the 1.0 ones");
    talvo_free(music);
#endif
    /* No flag of any release has the bit 16. */
    char *refused = talvo_parse_feed_json_ex(feed, 0, NULL, 16u);
    check(refused == NULL && strcmp(talvo_last_error(), "invalid flags") == 0,
          "talvo_parse_feed_json_ex refuses other flag bits with \"invalid flags\"");
    /* Null when the check above holds; the release matters only if the library returned a document
       after all. */
    talvo_free(refused);
#endif

    if (failures) {
        printf("talvo-consumer: %d check(s) failed\n", failures);
        return 1;
    }
    printf("talvo-consumer: all checks passed (interface %s, ABI %d)\n", talvo_version(),
           talvo_abi_version());
    return 0;
}
