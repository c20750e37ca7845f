// Real feeds from tests/corpus: every file yields a well-formed playlist
// document, and for several of them the document carries facts established by
// reading the feed files themselves (track counts, first and last track, sums
// over all tracks of the publication times and lengths).

#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/feed_doc.h"
#include "talvo.h"

namespace {

namespace fs = std::filesystem;

using namespace feed_doc;

// Picks the corpus directory from three sources in order: the environment variable at run time,
// the path compiled in through the macro of the same name, then a relative path. The last resolves
// against the working directory, so a build without the macro has to be run from the directory
// that holds tests/.
fs::path CorpusDir() {
    const char *env = std::getenv("TALVO_CORPUS_DIR");
    // A variable that is set but empty counts as unset; otherwise an empty path would hide the
    // compiled-in directory.
    if (env != nullptr && *env != '\0') return fs::path(env);
#ifdef TALVO_CORPUS_DIR
    return fs::path(TALVO_CORPUS_DIR);
#else
    return fs::path("tests/corpus");
#endif
}

// Binary mode keeps carriage returns and non-UTF-8 bytes as they stand, since encodings and byte
// contents are part of what is tested. A file that cannot be opened raises no error here: it comes
// back as an empty string, so callers have to notice that themselves.
std::string ReadFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A string member equal to `want`, or null for nullptr.
void ExpectStrOrNull(yyjson_val *v, const char *want) {
    if (want == nullptr) {
        // A missing member is a null pointer, for which yyjson_is_null is false, so leaving the
        // member out fails just as a wrong type does.
        EXPECT_TRUE(yyjson_is_null(v));
    } else {
        EXPECT_STREQ(yyjson_get_str(v), want);
    }
}

// Checks the complete document shape: root members and track members in
// order with their types, and trackCount equal to the number of tracks.
// Returns an empty string when all is well, else the first problem.
std::string ShapeProblem(yyjson_val *root) {
    if (!yyjson_is_obj(root)) return "root is not an object";
    // The count is checked before the names because the loop below looks only at the names it
    // wants; an extra member after the sixth would otherwise go unnoticed.
    if (yyjson_obj_size(root) != 6)
        return "root has " + std::to_string(yyjson_obj_size(root)) + " members";
    yyjson_obj_iter it;
    yyjson_obj_iter_init(root, &it);
    for (const char *want : kRootMembers) {
        // The iterator walks keys in the order they stand in the text, which is what makes this a
        // test of order. A lookup by name would accept the same members in any order.
        yyjson_val *key = yyjson_obj_iter_next(&it);
        if (!yyjson_equals_str(key, want))
            return std::string("root member out of order, wanted ") + want;
    }
    yyjson_val *art = yyjson_obj_get(root, "artworkURL");
    // The number types are strict. yyjson reads "0" as an integer and "0.0" as a real, so a
    // totalDuration written without its fraction is refused here, and a negative trackCount fails
    // the unsigned test.
    if (!yyjson_is_str(yyjson_obj_get(root, "name")) ||
        !yyjson_is_str(yyjson_obj_get(root, "feedURL")) ||
        !(yyjson_is_str(art) || yyjson_is_null(art)) ||
        !yyjson_is_uint(yyjson_obj_get(root, "trackCount")) ||
        !yyjson_is_real(yyjson_obj_get(root, "totalDuration")) ||
        !yyjson_is_arr(yyjson_obj_get(root, "tracks")))
        return "root member of the wrong type";
    yyjson_val *tracks = yyjson_obj_get(root, "tracks");
    if (yyjson_get_uint(yyjson_obj_get(root, "trackCount")) != yyjson_arr_size(tracks))
        return "trackCount differs from the number of tracks";
    // Both variables are filled in by the yyjson_arr_foreach macro; max receives the array size.
    size_t idx, max;
    yyjson_val *t;
    yyjson_arr_foreach(tracks, idx, max, t) {
        if (!yyjson_is_obj(t) || yyjson_obj_size(t) != 7)
            return "track " + std::to_string(idx) + " malformed";
        yyjson_obj_iter ti;
        yyjson_obj_iter_init(t, &ti);
        for (const char *want : kTrackMembers) {
            if (!yyjson_equals_str(yyjson_obj_iter_next(&ti), want))
                return "track " + std::to_string(idx) + " member out of order, wanted " + want;
        }
        yyjson_val *ta = yyjson_obj_get(t, "artworkURL");
        // Times and lengths are tested as any integer, signed or not, because a date before 1970
        // is negative: one second before the epoch is -1. The unsigned test used for trackCount
        // would refuse it.
        if (!yyjson_is_str(yyjson_obj_get(t, "title")) ||
            !yyjson_is_str(yyjson_obj_get(t, "artist")) ||
            !yyjson_is_real(yyjson_obj_get(t, "duration")) ||
            !yyjson_is_str(yyjson_obj_get(t, "streamURL")) ||
            !(yyjson_is_str(ta) || yyjson_is_null(ta)) ||
            !yyjson_is_int(yyjson_obj_get(t, "publishTimestamp")) ||
            !yyjson_is_int(yyjson_obj_get(t, "byteLength")))
            return "track " + std::to_string(idx) + " member of the wrong type";
        // Title and artist may be empty strings, but a track exists only because of its enclosure
        // URL, so an empty one means an item was wrongly kept.
        if (yyjson_get_len(yyjson_obj_get(t, "streamURL")) == 0)
            return "track " + std::to_string(idx) + " has an empty streamURL";
    }
    return std::string();
}

// Lists the feeds directly inside the corpus directory, without descending into subdirectories.
// Extensions are compared exactly, so a file ending in ".XML" is passed over.
std::vector<fs::path> CorpusFeeds() {
    std::vector<fs::path> files;
    for (const fs::directory_entry &e : fs::directory_iterator(CorpusDir())) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".xml" || ext == ".rss")) files.push_back(e.path());
    }
    // Directory iteration has no specified order; sorting makes runs and their failure output
    // repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Track counts established from the feed files (items with a non-empty
// enclosure url, repeated urls counted once). Every other corpus file has no
// enclosure element at all and so yields no track.
const std::map<std::string, size_t> kTrackCounts = {
    {"feed-rs__rss_2.0_anchorfm.xml",           1  },
    {"feed-rs__rss_2.0_bbc.xml",                1  },
    {"feed-rs__rss_2.0_ch9.xml",                1  },
    {"feed-rs__rss_2.0_example_2.xml",          1  },
    {"feed-rs__rss_2.0_heated.xml",             1  },
    {"feed-rs__rss_2.0_ilmessaggero.xml",       1  },
    {"feed-rs__rss_2.0_nightvale.xml",          1  },
    {"feed-rs__rss_2.0_relurl_2.xml",           1  },
    {"feed-rs__rss_2.0_spiegel.xml",            1  },
    {"feed-rs__rss_2.0_spreaker.xml",           1  },
    {"rss-parser__giantbomb-podcast.rss",       730},
    {"rss-parser__heraldsun.rss",               2  },
    {"rss-parser__item-itunes-episodeType.rss", 1  },
    {"rss-parser__itunes-category.rss",         1  },
    {"rss-parser__itunes-keywords-array.rss",   1  },
    {"rss-parser__itunes-keywords-astext.rss",  32 },
    {"rss-parser__itunes-keywords.rss",         1  },
    {"rss-parser__itunes-missing-image.rss",    130},
    {"rss-parser__narro.rss",                   1  },
    {"rss-parser__pagination-links.rss",        1  },
    {"talvo__music-album.xml",                  3  },
    {"talvo__music-live.xml",                   2  },
    {"talvo__music-windows-1252.xml",           2  },
};

// Parses each feed twice, without and with a feed URL, and expects the same track count both
// times. A feed that is not in kTrackCounts is expected to have zero tracks, so adding a corpus
// file with enclosures also needs an entry there.
TEST(FeedCorpus, EveryFeedGivesAWellFormedDocument) {
    const std::vector<fs::path> files = CorpusFeeds();
    // Without a lower bound, an empty or wrong directory would leave the loop with nothing to
    // check.
    ASSERT_GE(files.size(), 50u) << "corpus not found in " << CorpusDir();
    size_t with_tracks = 0;
    for (const fs::path &p : files) {
        SCOPED_TRACE(p.filename().string());
        const std::string xml = ReadFile(p);
        // Empty text still parses to a valid empty playlist, so an unreadable file would pass the
        // shape checks if it were not stopped here.
        ASSERT_FALSE(xml.empty());
        // The cast gives both list elements the type const char *; a bare nullptr beside a string
        // literal would leave the list's element type impossible to deduce.
        for (const char *url :
             {static_cast<const char *>(nullptr), "https://feeds.example.org/all/feed.xml"}) {
            // Sets an error on purpose, so that the empty last error expected below shows that the
            // parse cleared it and not merely that none was ever set.
            ASSERT_EQ(talvo_parse_feed_json(nullptr, 0, nullptr), nullptr);  // leaves "null xml"
            const std::string out = Parse(xml, url);
            ASSERT_NE(out, kNull) << "null result";
            EXPECT_STREQ(talvo_last_error(), "");
            Json j(out);
            ASSERT_NE(j.doc, nullptr) << "not JSON: " << out.substr(0, 200);
            EXPECT_EQ(ShapeProblem(j.root()), "");
            // A null feed URL is written as an empty string, unlike missing artwork, which is JSON
            // null.
            EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(j.root(), "feedURL")), url ? url : "");
            const auto known = kTrackCounts.find(p.filename().string());
            const size_t want = known == kTrackCounts.end() ? 0 : known->second;
            EXPECT_EQ(yyjson_get_uint(yyjson_obj_get(j.root(), "trackCount")), want);
            // Counted only in the pass without a URL, so that a feed parsed twice adds one.
            if (url == nullptr && want > 0) ++with_tracks;
        }
    }
    // The loop runs over files, not over the table, so this is what catches a table entry whose
    // file was removed or renamed.
    EXPECT_EQ(with_tracks, kTrackCounts.size());
}

struct TrackFacts {
    const char *title;
    const char *artist;
    double duration;
    const char *stream;
    const char *art;  // nullptr: JSON null
    // Seconds since 1970 in UTC, 0 when the date could not be read. A named zone counts with its
    // own offset whatever the season: 14:30 PST on 1 October 2019 is 22:30 UTC, giving 1569969000.
    long long ts;
    long long len;
};

// The assertion returns from this helper only, and the caller carries on. It also covers a null
// track, which yyjson returns for the first or last element of an empty array.
void ExpectTrack(yyjson_val *t, const TrackFacts &f) {
    ASSERT_TRUE(yyjson_is_obj(t));
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(t, "title")), f.title);
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(t, "artist")), f.artist);
    EXPECT_EQ(yyjson_get_real(yyjson_obj_get(t, "duration")), f.duration);
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(t, "streamURL")), f.stream);
    ExpectStrOrNull(yyjson_obj_get(t, "artworkURL"), f.art);
    EXPECT_EQ(I64(yyjson_obj_get(t, "publishTimestamp")), f.ts);
    EXPECT_EQ(I64(yyjson_obj_get(t, "byteLength")), f.len);
}

// Expected values for one whole feed. First and last pin down single tracks and their order, while
// the count and sums reach the tracks in between without listing them.
struct FeedFacts {
    const char *file;
    const char *name;
    const char *art;  // channel artwork, nullptr: null
    size_t count;
    double total;
    // Needs 64 bits: 730 publication times already add up to 1008584925410.
    long long sum_ts;   // sum of publishTimestamp over all tracks
    long long sum_len;  // sum of byteLength over all tracks
    TrackFacts first;
    // A null title means there is no separate last track to check, as in the feed with a single
    // track.
    TrackFacts last;
};

// Established by reading the feed XML (an XML reader plus the C library's
// timegm for the dates, named US zones with their offsets), never by running
// this library.
const FeedFacts kFacts[] = {
    {"rss-parser__giantbomb-podcast.rss",
     "Giant Bombcast",                                    "https://giantbomb1.cbsistatic.com/uploads/original/11/110673/2927815-3756859778-28940.png?20191008",
     730, 6538622.0,
     1008584925410LL, 52741098102LL,
     {"Giant Bombcast 603: Call of Tuesday", "Giant Bomb", 10475.0,
      "https://dts.podtrac.com/redirect.mp3/www.giantbomb.com/podcasts/download/2823/603__Call_of_Tuesday-10-01-2019-6277737276.mp3",
      "https://giantbomb1.cbsistatic.com/uploads/original/0/30/3132120-mspac-marquee-full.jpg?20191008",
      1569969000LL /* Tue, 01 Oct 2019 14:30:00 PST */, 105003355LL},
     {"Giant Bombcast Arrow Pointing Down Podcast Beta", "Giant Bomb", 5283.0,
      "https://dts.podtrac.com/redirect.mp3/www.giantbomb.com/podcasts/download/20/arrowpointingdownpodcast-021808.mp3",
      "https://giantbomb1.cbsistatic.com/uploads/original/0/27/11948-gatoradetiger.jpg?20191008",
      1203328440LL /* Mon, 18 Feb 2008 01:54:00 PST */, 63404564LL}         },
    // 131 items, one repeating an earlier enclosure URL; sixteen pubDates
    // carry a day name without its comma ("Tue 11 Jan 2011 01:30:00 GMT") and
    // so count as no date (0).
    {"rss-parser__itunes-missing-image.rss",
     "Taverncast - Happy Hour in Your Head - Since 2005", nullptr,
     130, 474596.0,
     137755261200LL,  5789286462LL,
     {"Taverncast 62 - Temporal Anomaly", "Taverncast", 4190.0,
      "http://www.podtrac.com/pts/redirect.mp3?http://www.taverncast.com/shows/taverncast-62.mp3",
      nullptr, 1446915600LL /* 07 Nov 2015 12:00:00 EST */, 47160424LL},
     {"Taverncast 1: Welcome to the Bar", "Taverncast", 2377.0,
      "http://www.podtrac.com/pts/redirect.mp3?http://dl.affiliates.futureus.com/taverncast/taverncast-2005-07-18.mp3",
      nullptr, 1121709600LL /* Mon, 18 Jul 2005 18:00:00 GMT */, 38013014LL}},
    {"rss-parser__itunes-keywords-astext.rss",
     "Endorphine f\xC3\xBCr Delfine",                     "https://www.dasding.de/podcasts/1590648935875,endorphine-fuer-delfine-thumbnail-100~_logo-dasding@2dlogo@2d100_v-1x1@2dXL_-c013558cab798a549af8446fd0fa71fdd37279e9.jpg",
     32,  81450.0,
     50960910000LL,   1117546004LL,
     {"Die mit Alice Merton und der Wespen-Taschen Psychologie", "", 2744.0,
      "https://avdlswr-a.akamaihd.net/dasding/podcasts/endorphine-fuer-delfine/1320514.m.mp3",
      "https://www.dasding.de/podcasts/1602775845804,die-mit-alice-merton-und-der-wespen-taschen-psychologie-104~_v-1x1@2dXL_-1f32c27c4978132dd0854e53b5ed30e10facc189.jpg",
      1602775620LL /* Thu, 15 Oct 2020 17:27:00 +0200 */, 41604459LL},
     {"Trailer ist da!", "", 94.0,
      "https://avdlswr-a.akamaihd.net/dasding/podcasts/endorphine-fuer-delfine/1213219.m.mp3",
      "https://www.dasding.de/podcasts/1590649184690,trailer-ist-da-102~_logo-dasding@2dlogo@2d100_v-1x1@2dXL_-c013558cab798a549af8446fd0fa71fdd37279e9.jpg",
      1584354480LL /* Mon, 16 Mar 2020 11:28:00 +0100 */, 1461353LL}        },
    {"feed-rs__rss_2.0_nightvale.xml",
     "Welcome to Night Vale",                             "https://f.prxu.org/126/images/1f749c5d-c83a-4db9-8112-a3245da49c54/nightvalelogo-web4.jpg",
     1,   1613.0,
     1675227600LL,    38749539LL,
     {"221 - The Glow Cloud, Explained", "Night Vale Presents", 1613.0,
      "https://www.podtrac.com/pts/redirect.mp3/dovetail.prxu.org/_/126/c6d43512-3eb0-41bc-9092-393412cae641/nv221_intro.mp3",
      "https://f.prxu.org/126/c6d43512-3eb0-41bc-9092-393412cae641/images/13851a89-c4ee-4f9d-b98b-00a238b94bdc/nightvalelogo_web4.jpg",
      1675227600LL, 38749539LL},
     {nullptr, nullptr, 0, nullptr, nullptr, 0, 0}                          },
};

TEST(FeedCorpus, HandCheckedFacts) {
    for (const FeedFacts &f : kFacts) {
        SCOPED_TRACE(f.file);
        const std::string out = Parse(ReadFile(CorpusDir() / f.file));
        ASSERT_NE(out, kNull);
        Json j(out);
        ASSERT_NE(j.doc, nullptr);
        // Shape comes first because the yyjson getters return zero or null for a wrong type, which
        // would turn a structural fault into a confusing value mismatch below.
        ASSERT_EQ(ShapeProblem(j.root()), "");
        yyjson_val *root = j.root();
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(root, "name")), f.name);
        ExpectStrOrNull(yyjson_obj_get(root, "artworkURL"), f.art);
        EXPECT_EQ(yyjson_get_uint(yyjson_obj_get(root, "trackCount")), f.count);
        EXPECT_EQ(yyjson_get_real(yyjson_obj_get(root, "totalDuration")), f.total);
        yyjson_val *tracks = yyjson_obj_get(root, "tracks");
        // Fatal, so that the sums and the end tracks are compared only when the number of tracks
        // is right.
        ASSERT_EQ(yyjson_arr_size(tracks), f.count);
        long long sum_ts = 0, sum_len = 0;
        size_t idx, max;
        yyjson_val *t;
        yyjson_arr_foreach(tracks, idx, max, t) {
            // A track without a readable date adds 0, so a date that starts or stops being
            // understood shifts the sum even when it sits in the middle of the feed.
            sum_ts += I64(yyjson_obj_get(t, "publishTimestamp"));
            sum_len += I64(yyjson_obj_get(t, "byteLength"));
        }
        EXPECT_EQ(sum_ts, f.sum_ts);
        EXPECT_EQ(sum_len, f.sum_len);
        {
            // The braces end this trace before the next check, so a failure in the last track is
            // not labelled as the first.
            SCOPED_TRACE("first track");
            ExpectTrack(yyjson_arr_get_first(tracks), f.first);
        }
        if (f.last.title != nullptr) {
            SCOPED_TRACE("last track");
            ExpectTrack(yyjson_arr_get_last(tracks), f.last);
        }
    }
}

// Two corpus feeds declare ISO-8859-1 and carry single-byte accented letters
// in their titles; the playlist name comes out as UTF-8.
TEST(FeedCorpus, Latin1FeedsAreReadAsSingleByteText) {
    struct N {
        const char *file;
        const char *name;
    };
    // Each accented Latin-1 byte becomes two UTF-8 bytes, for instance 0xE7 becomes C3 A7. Two
    // literals are split after \xAD because the following "c" is a hex digit and would be read as
    // part of the escape.
    const N names[] = {
        {"feed-rs__rss_2.0_encoding_1.xml",
         "RSS Feed do Site Inova\xC3\xA7\xC3\xA3o Tecnol\xC3\xB3gica"      },
        {"rss-parser__encoding.rss",
         "Jornal de Not\xC3\xAD" "cias - \xC3\x9Altimas Not\xC3\xAD" "cias"},
        {"rss-parser__heraldsun.rss",       "RSS0.92 Example"              }, // declared ISO-8859-1, plain ASCII
        {"rss-parser__uolNoticias.rss",     "UOL Noticias"                 }, // undeclared, invalid bytes elsewhere
    };
    for (const N &n : names) {
        SCOPED_TRACE(n.file);
        // No feed URL is passed, so a channel title that was not read would show up as the
        // fallback name "Playlist".
        const std::string out = Parse(ReadFile(CorpusDir() / n.file));
        ASSERT_NE(out, kNull);
        Json j(out);
        ASSERT_NE(j.doc, nullptr);
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(j.root(), "name")), n.name);
    }
}

}  // namespace
