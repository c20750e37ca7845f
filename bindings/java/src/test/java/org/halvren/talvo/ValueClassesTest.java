package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * equals and hashCode of the music members' classes: equal members give
 * equal objects with equal hashes, and a change of any one member (a null
 * for a value, another number, another list) gives an unequal object.
 */
class ValueClassesTest {
    private static void assertTellsApart(Object base, Object same, Object... variants) {
        assertEquals(base, same);
        assertEquals(base.hashCode(), same.hashCode());
        assertNotEquals(base, null);
        assertNotEquals(base, "x");
        for (int i = 0; i < variants.length; i++) assertNotEquals(base, variants[i], base + " vs variant " + i);
    }

    private static RemoteItem item(String feedGuid) {
        return new RemoteItem(feedGuid, "i", "u", "m");
    }

    @Test
    void everyMemberCounts() {
        assertTellsApart(item("g"), item("g"), item("h"), new RemoteItem("g", null, "u", "m"),
                new RemoteItem("g", "i", null, "m"), new RemoteItem("g", "i", "u", null));
        assertTellsApart(new LiveItem("live", 1, 2, "t", "g", "s", "y", "a"), new LiveItem("live", 1, 2, "t", "g", "s",
                "y", "a"), new LiveItem("ended", 1, 2, "t", "g", "s", "y", "a"), new LiveItem("live", 3, 2, "t", "g", "s",
                "y", "a"), new LiveItem("live", 1, 3, "t", "g", "s", "y", "a"), new LiveItem("live", 1, 2, "u", "g", "s",
                "y", "a"), new LiveItem("live", 1, 2, "t", null, "s", "y", "a"), new LiveItem("live", 1, 2, "t", "g", "",
                "y", "a"), new LiveItem("live", 1, 2, "t", "g", "s", null, "a"), new LiveItem("live", 1, 2, "t", "g", "s",
                "y", null));
        Recipient r = new Recipient("n", "node", "a", 1.5, true, "k", "v");
        assertTellsApart(r, new Recipient("n", "node", "a", 1.5, true, "k", "v"),
                new Recipient("m", "node", "a", 1.5, true, "k", "v"), new Recipient("n", "", "a", 1.5, true, "k", "v"),
                new Recipient("n", "node", "b", 1.5, true, "k", "v"), new Recipient("n", "node", "a", 2, true, "k", "v"),
                new Recipient("n", "node", "a", 1.5, false, "k", "v"), new Recipient("n", "node", "a", 1.5, true, null,
                "v"), new Recipient("n", "node", "a", 1.5, true, "k", null));
        TimeSplit t = new TimeSplit(1, 2, 3, item("g"));
        assertTellsApart(t, new TimeSplit(1, 2, 3, item("g")), new TimeSplit(0, 2, 3, item("g")),
                new TimeSplit(1, 0, 3, item("g")), new TimeSplit(1, 2, 100, item("g")), new TimeSplit(1, 2, 3, null),
                new TimeSplit(1, 2, 3, item("h")));
        List<Recipient> rs = Collections.singletonList(r);
        List<TimeSplit> ts = Collections.singletonList(t);
        assertTellsApart(new Value("l", "k", "s", rs, ts), new Value("l", "k", "s", rs, ts),
                new Value("x", "k", "s", rs, ts), new Value("l", "x", "s", rs, ts), new Value("l", "k", null, rs, ts),
                new Value("l", "k", "s", Collections.<Recipient>emptyList(), ts),
                new Value("l", "k", "s", rs, Collections.<TimeSplit>emptyList()));
        List<String> src = Arrays.asList("a", "b");
        assertTellsApart(new AlternateEnclosure("t", 1, 2, 3, "l", "x", "r", "c", true, src),
                new AlternateEnclosure("t", 1, 2, 3, "l", "x", "r", "c", true, Arrays.asList("a", "b")),
                new AlternateEnclosure("", 1, 2, 3, "l", "x", "r", "c", true, src),
                new AlternateEnclosure("t", 0, 2, 3, "l", "x", "r", "c", true, src),
                new AlternateEnclosure("t", 1, 2.5, 3, "l", "x", "r", "c", true, src),
                new AlternateEnclosure("t", 1, 2, 0, "l", "x", "r", "c", true, src),
                new AlternateEnclosure("t", 1, 2, 3, null, "x", "r", "c", true, src),
                new AlternateEnclosure("t", 1, 2, 3, "l", null, "r", "c", true, src),
                new AlternateEnclosure("t", 1, 2, 3, "l", "x", null, "c", true, src),
                new AlternateEnclosure("t", 1, 2, 3, "l", "x", "r", null, true, src),
                new AlternateEnclosure("t", 1, 2, 3, "l", "x", "r", "c", false, src),
                new AlternateEnclosure("t", 1, 2, 3, "l", "x", "r", "c", true, Arrays.asList("b", "a")));
        assertTellsApart(new Person("n", "host", "cast", "i", "h"), new Person("n", "host", "cast", "i", "h"),
                new Person("m", "host", "cast", "i", "h"), new Person("n", "guest", "cast", "i", "h"),
                new Person("n", "host", "crew", "i", "h"), new Person("n", "host", "cast", null, "h"),
                new Person("n", "host", "cast", "i", null));
        assertTellsApart(new Image("u", 640), new Image("u", 640), new Image("v", 640), new Image("u", 0));
        assertTellsApart(new Funding("u", "t"), new Funding("u", "t"), new Funding("v", "t"), new Funding("u", ""));
        assertTellsApart(new Soundbite(1, 2, "t"), new Soundbite(1, 2, "t"), new Soundbite(0, 2, "t"),
                new Soundbite(1, 0, "t"), new Soundbite(1, 2, ""));
        assertTellsApart(new Transcript("u", "t", "en", "captions"), new Transcript("u", "t", "en", "captions"),
                new Transcript("u", "t", null, "captions"), new Transcript("u", "t", "en", null));
    }

    /** The music members take part in Feed's and Track's equality. */
    @Test
    void feedsAndTracksCompareTheirMusicMembers() {
        Feed.Builder a = new Feed.Builder(Talvo.FEED_MUSIC), b = new Feed.Builder(Talvo.FEED_MUSIC);
        a.name = b.name = "n";
        a.feedUrl = b.feedUrl = "";
        assertEquals(a.build(), b.build());
        b.medium = "music";
        assertNotEquals(a.build(), b.build());
        b.medium = null;
        b.blocked = true;
        assertNotEquals(a.build(), b.build());
        b.blocked = false;
        b.funding = Collections.singletonList(new Funding("u", ""));
        assertNotEquals(a.build(), b.build());
        Track.Builder x = new Track.Builder(), y = new Track.Builder();
        x.title = y.title = x.artist = y.artist = x.streamUrl = y.streamUrl = "s";
        assertEquals(x.build(), y.build());
        y.soundbites = Collections.singletonList(new Soundbite(1, 2, ""));
        assertNotEquals(x.build(), y.build());
        y.soundbites = Collections.emptyList();
        y.value = new Value("", "", null, Collections.<Recipient>emptyList(), Collections.<TimeSplit>emptyList());
        assertNotEquals(x.build(), y.build());
    }
}
