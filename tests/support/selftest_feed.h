// The feed that talvo_selftest parses (the library holds its own copy), for
// the tests that run the same input from outside: one item with every member
// set, a channel image and a title with a reference.
#ifndef TALVO_TESTS_SUPPORT_SELFTEST_FEED_H
#define TALVO_TESTS_SUPPORT_SELFTEST_FEED_H

inline constexpr char kSelftestFeed[] =
    "<rss><channel><title>Test &amp; Mix</title>"
    R"(<itunes:image href="https://feeds.example.org/ch.jpg"/>)"
    "<item><title>Song_One [AbCdEfGhIjK]</title>"
    R"(<enclosure url="https://feeds.example.org/s1.m4a" length="1234"/>)"
    "<itunes:duration>3:44</itunes:duration>"
    R"(<itunes:image href="https://feeds.example.org/t1.jpg"/>)"
    "<itunes:author>Artist A</itunes:author></item></channel></rss>";

#endif
