package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import java.io.File;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The typed feeds of the library: on every corpus feed and on generated ones,
 * with each combination of flags, the Feed equals, member by member, what
 * Jackson (and Gson) read from the document of the same call; the document
 * has exactly the members of its flags.
 */
class FeedTest {
    /** Every combination of EXTENDED, TEXTS and MUSIC. */
    private static final int[] FLAGS = {0, 1, 2, 3, 4, 5, 6, 7};

    static List<File> feeds() {
        return Fixtures.corpusFeeds();
    }

    /** Checks one input with every flag set; returns the documents, for the escape census. */
    private static List<String> check(byte[] xml, String url, String what) {
        List<String> docs = new ArrayList<>();
        String legacy;
        try {
            legacy = Talvo.parseFeedJson(xml, url);
        } catch (TalvoException e) {
            // No document from the 1.0 function (memory ran out): none here either.
            assertEquals("", e.getLastError());
            TalvoException t = assertThrows(TalvoException.class, () -> Talvo.parseFeed(xml, url, 0), what);
            assertEquals("", t.getLastError());
            return docs;
        }
        assertEquals(legacy, Talvo.parseFeedJson(xml, url, 0), what + ": flags 0 is the 1.0 document");
        ByteBuffer direct = ByteBuffer.allocateDirect(xml.length);
        direct.put(xml).flip();
        for (int flags : FLAGS) {
            String at = what + ", flags " + flags;
            String doc = Talvo.parseFeedJson(xml, url, flags);
            docs.add(doc);
            JsonNode root = JsonFeeds.jacksonTree(doc);
            try {
                JsonOracle.assertShape(root, flags);
                Feed feed = Talvo.parseFeed(xml, url, flags);
                JsonOracle.assertFeedEquals(JsonFeeds.fromJackson(root, flags), feed);
                JsonOracle.assertFeedEquals(JsonFeeds.fromGson(doc, flags), feed);
                JsonOracle.assertFeedEquals(feed, Talvo.parseFeed(direct, url, flags));
                assertEquals(doc, Talvo.parseFeedJson(direct, url, flags));
            } catch (AssertionError e) {
                throw new AssertionError(at + ": " + e.getMessage(), e);
            }
        }
        assertEquals(0, direct.position());
        return docs;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("feeds")
    void corpusFeedsAgreeWithJackson(File feed) {
        check(Fixtures.read(feed), Fixtures.feedUrlOf(feed), feed.getName());
    }

    @Test
    void generatedFeedsAgreeWithJackson() {
        StringBuilder all = new StringBuilder();
        for (long seed = 0; seed < 60; seed++) {
            byte[] xml = GeneratedFeeds.feed(seed);
            for (String doc : check(xml, "https://h.example/" + seed + "/\uD83C\uDFB5é", "seed " + seed)) all.append(doc);
            // The texts arrive whole: the GUID is only trimmed.
            Feed f = Talvo.parseFeed(xml, null, Talvo.FEED_EXTENDED | Talvo.FEED_TEXTS);
            assertTrue(f.getTracks().size() > 0);
            for (Track t : f.getTracks()) {
                assertTrue(t.getGuid() != null && t.getGuid().startsWith("k") && t.getGuid().endsWith("z"));
                String d = t.getDescription();
                assertTrue(d != null && (d.endsWith("z") || d.endsWith("z</p>")), d);
            }
        }
        // The documents used every escape the writer has and text of every UTF-8 length.
        for (String form : new String[] {"\\\"", "\\\\", "\\b", "\\f", "\\t", "\\u0001", "\\u001F", "é", "€",
                 "\uD83C\uDFB5", "\u2028", "/"}) {
            assertTrue(all.indexOf(form) >= 0 || all.indexOf(form.toLowerCase(java.util.Locale.ROOT)) >= 0,
                    "no document holds " + form);
        }
    }

    @Test
    void generatedGuidsAreTheFeedsText() {
        for (long seed = 0; seed < 20; seed++) {
            byte[] xml = GeneratedFeeds.feed(seed);
            String text = new String(xml, java.nio.charset.StandardCharsets.UTF_8);
            Feed f = Talvo.parseFeed(xml, null);
            int from = 0;
            for (Track t : f.getTracks()) {
                int s = text.indexOf("<guid isPermaLink=\"false\">", from) + 26;
                int e = text.indexOf("</guid>", s);
                from = e;
                assertEquals(GeneratedFeeds.decoded(text.substring(s, e)), t.getGuid(), "seed " + seed);
            }
        }
    }

    @Test
    void extendedMembers() {
        String rss = "<rss><channel><title>Show</title><itunes:author>Ann</itunes:author>"
                + "<link>https://show.example/</link>"
                + "<itunes:new-feed-url>https://new.example/feed</itunes:new-feed-url>"
                + "<atom:link rel=\"next\" href=\"https://show.example/feed?page=2\"/>"
                + "<podcast:guid>917393e3-1b1e-5cef-ace4-edaa54e1f810</podcast:guid>"
                + "<itunes:explicit>yes</itunes:explicit><description>About</description>"
                + "<item><title>One</title><guid> g-1 </guid><link>https://show.example/1</link>"
                + "<itunes:season>2</itunes:season><itunes:episode>7</itunes:episode>"
                + "<itunes:episodeType>Trailer</itunes:episodeType><itunes:explicit>clean</itunes:explicit>"
                + "<podcast:chapters url=\"https://show.example/1.json\" type=\"application/json+chapters\"/>"
                + "<podcast:transcript url=\"https://show.example/1.vtt\" type=\"text/vtt\"/>"
                + "<podcast:transcript url=\"https://show.example/1.txt\"/>"
                + "<description>First &amp; best</description>"
                + "<enclosure url=\"https://cdn.example/1.mp4\" type=\"video/mp4\" length=\"5\"/></item>"
                + "<item><title>Two</title><enclosure url=\"https://cdn.example/2.mp3\"/></item>"
                + "</channel></rss>";
        byte[] xml = Fixtures.utf8(rss);
        Feed f = Talvo.parseFeed(xml, "https://show.example/feed", Talvo.FEED_EXTENDED | Talvo.FEED_TEXTS);
        assertEquals("Ann", f.getAuthor());
        assertEquals("https://show.example/", f.getLink());
        assertEquals("https://new.example/feed", f.getNewFeedUrl());
        assertEquals("https://show.example/feed?page=2", f.getNextPageUrl());
        assertEquals("917393e3-1b1e-5cef-ace4-edaa54e1f810", f.getPodcastGuid());
        assertTrue(f.isExplicit());
        assertEquals("About", f.getDescription());
        assertEquals(2, f.getTrackCount());
        Track one = f.getTracks().get(0), two = f.getTracks().get(1);
        assertEquals("g-1", one.getGuid());
        assertEquals("video/mp4", one.getStreamType());
        assertEquals("https://show.example/1", one.getLink());
        assertEquals(2, one.getSeason());
        assertEquals(7, one.getEpisode());
        assertSame(Track.EPISODE_TRAILER, one.getEpisodeType());
        assertEquals(false, one.isExplicit(), "the item's own mark wins");
        assertEquals("https://show.example/1.json", one.getChaptersUrl());
        assertEquals(2, one.getTranscripts().size());
        assertEquals("https://show.example/1.vtt", one.getTranscripts().get(0).getUrl());
        assertEquals("text/vtt", one.getTranscripts().get(0).getType());
        assertNull(one.getTranscripts().get(1).getType());
        assertEquals("First & best", one.getDescription());
        assertNull(two.getGuid());
        assertNull(two.getStreamType());
        assertSame(Track.EPISODE_FULL, two.getEpisodeType());
        assertEquals(0, two.getSeason());
        assertTrue(two.isExplicit(), "no mark of its own: the channel's");
        assertTrue(two.getTranscripts().isEmpty());

        // The default flags are EXTENDED: everything but the descriptions.
        Feed d = Talvo.parseFeed(xml, "https://show.example/feed");
        assertEquals(Talvo.FEED_EXTENDED, d.getFlags());
        assertEquals("g-1", d.getTracks().get(0).getGuid());
        assertNull(d.getDescription());
        assertNull(d.getTracks().get(0).getDescription());
        ByteBuffer heap = ByteBuffer.wrap(xml);
        assertEquals(d, Talvo.parseFeed(heap, "https://show.example/feed"));
        assertEquals(d, Talvo.parseFeed(heap.asReadOnlyBuffer(), "https://show.example/feed"));

        // Flags 0: the 1.0 members only, the others as a feed without them.
        Feed z = Talvo.parseFeed(xml, null, 0);
        assertEquals("", z.getAuthor());
        assertNull(z.getTracks().get(0).getGuid());
        assertEquals(false, z.isExplicit());
        assertEquals(0, z.getTracks().get(0).getSeason());
        assertEquals(f.getTracks().get(0).getStreamUrl(), z.getTracks().get(0).getStreamUrl());

        // Unmodifiable lists.
        assertThrows(UnsupportedOperationException.class, () -> f.getTracks().remove(0));
        assertThrows(UnsupportedOperationException.class, () -> one.getTranscripts().clear());
        assertThrows(UnsupportedOperationException.class, () -> two.getTranscripts().add(null));
    }

    @Test
    void report() {
        byte[] xml = ("<rss><channel><item><enclosure url=\"https://m.example/a.mp3\"/></item>"
                + "<item><enclosure url=\"https://m.example/a.mp3\"/></item><item><title>t</title></item>"
                + "<item><enclosure/></item><item><enclosure url=\"https://m.example/b.mp3\"/>"
                + "</channel></rss>").getBytes(java.nio.charset.StandardCharsets.UTF_8);
        for (int flags : new int[] {0, Talvo.FEED_EXTENDED, Talvo.FEED_TEXTS, Talvo.FEED_EXTENDED | Talvo.FEED_TEXTS}) {
            Feed with = Talvo.parseFeed(xml, null, flags | Talvo.FEED_REPORT);
            Feed without = Talvo.parseFeed(xml, null, flags);
            assertNull(without.getReport());
            assertEquals(without.getTracks(), with.getTracks());
            Report r = with.getReport();
            assertEquals(Report.ROOT_RSS, r.getRoot());
            assertEquals("utf-8", r.getCharset());
            assertEquals(5, r.getItemsSeen());
            assertEquals(1, r.getTracksKept());
            assertEquals(new Report.Dropped(1, 1, 1, 1), r.getDropped());
            assertEquals(0, r.getRepairedBytes());
            assertTrue(Talvo.parseFeedJson(xml, null, flags | Talvo.FEED_REPORT)
                    .endsWith(",\"report\":{\"root\":\"rss\",\"charset\":\"utf-8\",\"itemsSeen\":5,\"tracksKept\":1,"
                            + "\"dropped\":{\"noEnclosure\":1,\"noStreamURL\":1,\"duplicateStreamURL\":1,"
                            + "\"unclosed\":1},\"repairedBytes\":0}}"));
        }
        byte[] page = "<!DOCTYPE html><html><body>502</body></html>".getBytes(java.nio.charset.StandardCharsets.UTF_8);
        assertEquals(Report.ROOT_HTML, Talvo.parseFeed(page, null, Talvo.FEED_REPORT).getReport().getRoot());
        assertEquals(Report.ROOT_EMPTY, Talvo.parseFeed(new byte[0], null, Talvo.FEED_REPORT).getReport().getRoot());
    }

    @Test
    void errors() {
        // Bits above those of the four flags (the library takes any of 0 to 15).
        for (int flags : new int[] {16, 31, 1 << 20, -1, Integer.MIN_VALUE}) {
            TalvoException e = assertThrows(TalvoException.class, () -> Talvo.parseFeed(new byte[1], null, flags));
            assertEquals("invalid flags", e.getLastError());
            e = assertThrows(TalvoException.class, () -> Talvo.parseFeedJson(new byte[1], null, flags));
            assertEquals("invalid flags", e.getLastError());
            assertEquals("invalid flags", Talvo.lastError());
        }
        TalvoException e = assertThrows(TalvoException.class, () -> Talvo.parseFeed((byte[]) null, null));
        assertEquals("null xml", e.getLastError());
        e = assertThrows(TalvoException.class, () -> Talvo.parseFeed((ByteBuffer) null, null, 3));
        assertEquals("null xml", e.getLastError());
        e = assertThrows(TalvoException.class, () -> Talvo.parseFeed((byte[]) null, null, 4));
        assertEquals("null xml", e.getLastError(), "a null feed is refused before the flags");
        assertThrows(IllegalArgumentException.class, () -> Talvo.parseFeed(new byte[1], "https://h\0"));

        // Empty input from every entry point is an empty feed.
        Feed empty = Talvo.parseFeed(new byte[0], null);
        assertEquals("", Talvo.lastError());
        assertEquals(0, empty.getTrackCount());
        assertTrue(empty.getTracks().isEmpty());
        ByteBuffer spent = ByteBuffer.allocateDirect(8);
        spent.position(8);
        assertEquals(empty, Talvo.parseFeed(spent, null));
        assertEquals(empty, Talvo.parseFeed(ByteBuffer.wrap(new byte[3], 3, 0), null));
    }
}
