package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The members of {@link Talvo#FEED_MUSIC} through the typed feed: one small
 * feed with each element in the places where it counts and where it does
 * not (a podroll, a live item, an item, a time split), with missing
 * attributes, letter case and numbers that are not numbers; and the
 * members' values without the flag.
 */
class MusicTest {
    static final String FEED = "<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
            + "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\"><channel><title>Band</title>"
            + "<podcast:medium> </podcast:medium><podcast:medium>musicL</podcast:medium>"
            + "<podcast:medium>music</podcast:medium><itunes:block>Yes</itunes:block>"
            + "<podcast:remoteItem feedGuid=\"g1\" itemGuid=\"i1\" feedUrl=\"https://f.example/1.xml\" medium=\"music\"/>"
            + "<podcast:remoteItem FEEDGUID=\"g2\"/><podcast:remoteItem itemGuid=\"i3\"/>"
            + "<podcast:remoteItem feedUrl=\"https://f.example/4.xml\"/>"
            + "<podcast:podroll><podcast:remoteItem feedGuid=\"in-podroll\"/></podcast:podroll>"
            + "<podcast:funding url=\"https://fund.example/\"> Support &amp; thanks </podcast:funding>"
            + "<podcast:funding url=\"https://fund.example/2\"/><podcast:funding>no url</podcast:funding>"
            + "<podcast:person role=\"Guitar\" group=\"Music\" img=\"https://img.example/p.jpg\" "
            + "href=\"https://p.example/\">Ann</podcast:person><podcast:person>Bob</podcast:person>"
            + "<podcast:person role=\"guest\"> </podcast:person>"
            + "<podcast:images srcset=\"https://img.example/a.jpg 640w, https://img.example/b.jpg 1500W,"
            + "https://img.example/c.jpg\"/>"
            + "<podcast:value type=\"lightning\" method=\"keysend\" suggested=\"0.00000005000\">"
            + "<podcast:valueRecipient name=\"Band\" type=\"node\" address=\"03ae\" split=\"90\" fee=\"false\"/>"
            + "<podcast:valueRecipient name=\"App\" split=\"5\" fee=\"TRUE\" customKey=\"696969\" customValue=\"abc\"/>"
            + "<podcast:valueRecipient name=\"Signed\" split=\"-3\"/>"
            + "<podcast:valueTimeSplit startTime=\"60s\" duration=\"237.5\" remotePercentage=\"95\">"
            + "<podcast:remoteItem itemGuid=\"x\" feedGuid=\"tg\"/><podcast:valueRecipient name=\"in-split\"/>"
            + "</podcast:valueTimeSplit>"
            + "<podcast:valueTimeSplit startTime=\"abc\" duration=\"10\"><podcast:remoteItem/></podcast:valueTimeSplit>"
            + "</podcast:value><podcast:value type=\"second\"/>"
            + "<podcast:liveItem status=\"LIVE\" start=\"2021-09-26T07:30:00.000-0600\" end=\"nonsense\">"
            + "<title>Live show</title><guid>live-1</guid>"
            + "<enclosure url=\"https://live.example/a.m3u8\" type=\"application/x-mpegURL\"/>"
            + "<enclosure url=\"https://live.example/b.mp3\" type=\"audio/mpeg\"/><enclosure url=\"\"/>"
            + "<itunes:image href=\"https://live.example/art.png\"/>"
            + "<podcast:person>Live Guest</podcast:person><podcast:remoteItem feedGuid=\"in-live\"/>"
            + "<itunes:block>no</itunes:block></podcast:liveItem>"
            + "<podcast:liveItem status=\"pending\"/>"
            + "<item><title>Song</title><podcast:remoteItem feedGuid=\"in-item\"/>"
            + "<podcast:person role=\"Vocals\">Cleo</podcast:person>"
            + "<podcast:images srcset=\"https://img.example/s.jpg 3000w\"/>"
            + "<podcast:soundbite startTime=\"73.0\" duration=\"60\">Chorus</podcast:soundbite>"
            + "<podcast:soundbite startTime=\"1,5\" duration=\"x\"/>"
            + "<podcast:alternateEnclosure type=\"audio/opus\" length=\"32400000\" bitrate=\"128 kbps\" height=\"\" "
            + "lang=\"en\" title=\"Opus\" rel=\"hq\" codecs=\"opus\" default=\"Yes\">"
            + "<podcast:source uri=\"https://cdn.example/s.opus\"/><podcast:source url=\"https://cdn.example/m.opus\"/>"
            + "<podcast:source uri=\"\"/></podcast:alternateEnclosure><podcast:alternateEnclosure/>"
            + "<podcast:value type=\"lightning\" method=\"keysend\"><podcast:valueRecipient name=\"Only\" split=\"100\"/>"
            + "</podcast:value><itunes:block>no</itunes:block>"
            + "<podcast:transcript url=\"https://t.example/1.vtt\" type=\"text/vtt\" language=\"es\" rel=\"captions\"/>"
            + "<enclosure url=\"https://cdn.example/song.mp3\" type=\"audio/mpeg\"/></item>"
            + "<item><title>Two</title><podcast:transcript url=\"https://t.example/2.srt\"/>"
            + "<enclosure url=\"https://cdn.example/two.mp3\"/></item></channel></rss>";

    private static Feed parse(int flags) {
        return Talvo.parseFeed(Fixtures.utf8(FEED), null, flags);
    }

    @Test
    void channelMembers() {
        Feed f = parse(Talvo.FEED_MUSIC);
        assertEquals("musicL", f.getMedium(), "the first non-empty medium, as written");
        assertTrue(f.isBlocked());
        assertEquals(Arrays.asList(new RemoteItem("g1", "i1", "https://f.example/1.xml", "music"),
                new RemoteItem("g2", null, null, null), new RemoteItem("", null, "https://f.example/4.xml", null)),
                f.getRemoteItems(), "the channel's own remote items with a GUID or a URL, attribute case ignored");
        assertEquals(Arrays.asList(new Funding("https://fund.example/", "Support & thanks"),
                new Funding("https://fund.example/2", "")), f.getFunding());
        assertEquals(Arrays.asList(new Person("Ann", "guitar", "music", "https://img.example/p.jpg",
                "https://p.example/"), new Person("Bob", "host", "cast", null, null)), f.getPersons(),
                "lower-cased role and group, the defaults, no person without a name, none of the live item's");
        assertEquals(Arrays.asList(new Image("https://img.example/a.jpg", 640), new Image("https://img.example/b.jpg",
                1500), new Image("https://img.example/c.jpg", 0)), f.getImages());
        assertNull(f.getArtworkUrl(), "the live item's image is not the channel's");
    }

    @Test
    void channelValueBlock() {
        Value v = parse(Talvo.FEED_MUSIC).getValue();
        assertEquals("lightning", v.getType(), "the first value block");
        assertEquals("keysend", v.getMethod());
        assertEquals("0.00000005000", v.getSuggested(), "as written");
        assertEquals(Arrays.asList(new Recipient("Band", "node", "03ae", 90, false, null, null),
                new Recipient("App", "", "", 5, true, "696969", "abc"), new Recipient("Signed", "", "", 0, false,
                null, null)), v.getRecipients(), "not the recipient inside a time split");
        assertEquals(Arrays.asList(new TimeSplit(60, 237.5, 95, new RemoteItem("tg", "x", null, null)),
                new TimeSplit(0, 10, 100, new RemoteItem("", null, null, null))), v.getTimeSplits());
    }

    @Test
    void liveItems() {
        List<LiveItem> live = parse(Talvo.FEED_MUSIC).getLiveItems();
        assertEquals(Arrays.asList(new LiveItem("live", 1632663000L, 0, "Live show", "live-1",
                "https://live.example/b.mp3", "audio/mpeg", "https://live.example/art.png"),
                new LiveItem("pending", 0, 0, "", null, "", null, null)), live);
    }

    @Test
    void trackMembers() {
        Feed f = parse(Talvo.FEED_MUSIC | Talvo.FEED_EXTENDED);
        Track one = f.getTracks().get(0), two = f.getTracks().get(1);
        assertEquals(new Value("lightning", "keysend", null,
                Collections.singletonList(new Recipient("Only", "", "", 100, false, null, null)),
                Collections.<TimeSplit>emptyList()), one.getValue());
        assertEquals(Arrays.asList(new AlternateEnclosure("audio/opus", 32400000L, 128, 0, "en", "Opus", "hq", "opus",
                true, Arrays.asList("https://cdn.example/s.opus", "https://cdn.example/m.opus")),
                new AlternateEnclosure("", 0, 0, 0, null, null, null, null, false, Collections.<String>emptyList())),
                one.getAlternateEnclosures());
        assertEquals(Collections.singletonList(new Person("Cleo", "vocals", "cast", null, null)), one.getPersons());
        assertEquals(Collections.singletonList(new Image("https://img.example/s.jpg", 3000)), one.getImages());
        assertEquals(Arrays.asList(new Soundbite(73, 60, "Chorus"), new Soundbite(0, 0, "")), one.getSoundbites());
        assertFalse(one.isBlocked());
        assertEquals(new Transcript("https://t.example/1.vtt", "text/vtt", "es", "captions"),
                one.getTranscripts().get(0));
        assertEquals(new Transcript("https://t.example/2.srt", null, null, null), two.getTranscripts().get(0));
        // Nothing of the first item, and no channel member, reaches the second.
        assertNull(two.getValue(), "no block of its own: null, the channel's applies");
        assertTrue(two.getAlternateEnclosures().isEmpty() && two.getPersons().isEmpty() && two.getImages().isEmpty()
                && two.getSoundbites().isEmpty());
        assertFalse(two.isBlocked());
        // None of the items' remote items are the channel's.
        assertEquals(3, f.getRemoteItems().size());
        assertThrows(UnsupportedOperationException.class, () -> one.getAlternateEnclosures().get(0).getSources().clear());
        assertThrows(UnsupportedOperationException.class, () -> f.getValue().getRecipients().clear());
        assertThrows(UnsupportedOperationException.class, () -> f.getLiveItems().clear());
    }

    /** Without the flag the members hold what a feed without them gives, and the rest is the same. */
    @Test
    void withoutTheFlag() {
        for (int flags : new int[] {0, Talvo.FEED_EXTENDED, Talvo.FEED_TEXTS, Talvo.FEED_REPORT}) {
            Feed f = parse(flags), m = parse(flags | Talvo.FEED_MUSIC);
            assertNull(f.getMedium());
            assertNull(f.getValue());
            assertTrue(f.getRemoteItems().isEmpty() && f.getLiveItems().isEmpty() && f.getPersons().isEmpty()
                    && f.getImages().isEmpty() && f.getFunding().isEmpty());
            assertFalse(f.isBlocked());
            assertEquals(f.getTracks().size(), m.getTracks().size());
            for (int i = 0; i < f.getTracks().size(); i++) {
                Track t = f.getTracks().get(i), mt = m.getTracks().get(i);
                assertNull(t.getValue());
                assertTrue(t.getAlternateEnclosures().isEmpty() && t.getSoundbites().isEmpty());
                assertEquals(t.getStreamUrl(), mt.getStreamUrl());
                assertEquals(t.getGuid(), mt.getGuid());
                assertEquals(t.getTranscripts().size(), mt.getTranscripts().size());
                for (Transcript x : t.getTranscripts()) assertNull(x.getLanguage());
            }
            assertEquals(f.getName(), m.getName());
            assertEquals(f.getReport(), m.getReport());
        }
    }
}
