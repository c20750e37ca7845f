package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Iterator;
import java.util.List;

/**
 * The reference of the typed-feed tests: the shape of a document as Jackson
 * reads it, and two Feeds compared member by member (the Feed built another
 * way comes from {@link JsonFeeds}).
 */
final class JsonOracle {
    private JsonOracle() {}

    private static final List<String> ROOT_BASE =
            Arrays.asList("name", "feedURL", "artworkURL", "trackCount", "totalDuration", "tracks");
    private static final List<String> ROOT_EXTENDED =
            Arrays.asList("author", "link", "newFeedURL", "nextPageURL", "podcastGuid", "explicit");
    private static final List<String> ROOT_MUSIC = Arrays.asList("medium", "remoteItems", "liveItems", "value",
            "persons", "images", "funding", "blocked");
    private static final List<String> TRACK_BASE = Arrays.asList(
            "title", "artist", "duration", "streamURL", "artworkURL", "publishTimestamp", "byteLength");
    private static final List<String> TRACK_EXTENDED = Arrays.asList("guid", "streamType", "link", "season",
            "episode", "episodeType", "explicit", "chaptersURL", "transcripts");
    private static final List<String> TRACK_MUSIC = Arrays.asList("value", "alternateEnclosures", "persons",
            "images", "soundbites", "blocked");

    /** The member names, in order, of a root written with {@code flags}. */
    static List<String> rootKeys(int flags) {
        List<String> k = new ArrayList<>(ROOT_BASE);
        if ((flags & Talvo.FEED_EXTENDED) != 0) k.addAll(ROOT_EXTENDED);
        if ((flags & Talvo.FEED_TEXTS) != 0) k.add("description");
        if ((flags & Talvo.FEED_MUSIC) != 0) k.addAll(ROOT_MUSIC);
        if ((flags & Talvo.FEED_REPORT) != 0) k.addAll(Arrays.asList("generator", "report"));
        return k;
    }

    /** The member names, in order, of a track written with {@code flags}. */
    static List<String> trackKeys(int flags) {
        List<String> k = new ArrayList<>(TRACK_BASE);
        if ((flags & Talvo.FEED_EXTENDED) != 0) k.addAll(TRACK_EXTENDED);
        if ((flags & Talvo.FEED_TEXTS) != 0) k.add("description");
        if ((flags & Talvo.FEED_MUSIC) != 0) k.addAll(TRACK_MUSIC);
        return k;
    }

    /** Checks that the document has exactly the members of {@code flags}, in the library's order. */
    static void assertShape(JsonNode root, int flags) {
        assertEquals(rootKeys(flags), names(root), "root members");
        JsonNode tracks = root.get("tracks");
        assertTrue(tracks.isArray());
        List<String> want = trackKeys(flags);
        List<String> transcript = (flags & Talvo.FEED_MUSIC) != 0 ? Arrays.asList("url", "type", "language", "rel")
                : Arrays.asList("url", "type");
        for (int i = 0; i < tracks.size(); i++) {
            JsonNode t = tracks.get(i);
            assertEquals(want, names(t), "members of track " + i);
            JsonNode tr = t.get("transcripts");
            if (tr == null) continue;
            for (int j = 0; j < tr.size(); j++)
                assertEquals(transcript, names(tr.get(j)), "track " + i + " transcript " + j);
        }
    }

    private static List<String> names(JsonNode o) {
        assertTrue(o.isObject(), "an object");
        List<String> out = new ArrayList<>();
        for (Iterator<String> it = o.fieldNames(); it.hasNext();) out.add(it.next());
        return out;
    }

    // --- member by member -----------------------------------------------------------

    /** Every getter of {@code actual} against {@code expected}, with the member's name on failure. */
    static void assertFeedEquals(Feed expected, Feed actual) {
        assertEquals(expected.getFlags(), actual.getFlags(), "flags");
        assertEquals(expected.getName(), actual.getName(), "name");
        assertEquals(expected.getFeedUrl(), actual.getFeedUrl(), "feedURL");
        assertEquals(expected.getArtworkUrl(), actual.getArtworkUrl(), "artworkURL");
        assertEquals(expected.getTrackCount(), actual.getTrackCount(), "trackCount");
        assertEquals(expected.getTotalDuration(), actual.getTotalDuration(), "totalDuration");
        assertEquals(expected.getAuthor(), actual.getAuthor(), "author");
        assertEquals(expected.getLink(), actual.getLink(), "link");
        assertEquals(expected.getNewFeedUrl(), actual.getNewFeedUrl(), "newFeedURL");
        assertEquals(expected.getNextPageUrl(), actual.getNextPageUrl(), "nextPageURL");
        assertEquals(expected.getPodcastGuid(), actual.getPodcastGuid(), "podcastGuid");
        assertEquals(expected.isExplicit(), actual.isExplicit(), "explicit");
        assertEquals(expected.getDescription(), actual.getDescription(), "description");
        assertEquals(expected.getMedium(), actual.getMedium(), "medium");
        assertEquals(expected.getRemoteItems(), actual.getRemoteItems(), "remoteItems");
        assertEquals(expected.getLiveItems(), actual.getLiveItems(), "liveItems");
        assertEquals(expected.getValue(), actual.getValue(), "value");
        assertEquals(expected.getPersons(), actual.getPersons(), "persons");
        assertEquals(expected.getImages(), actual.getImages(), "images");
        assertEquals(expected.getFunding(), actual.getFunding(), "funding");
        assertEquals(expected.isBlocked(), actual.isBlocked(), "blocked");
        assertEquals(expected.getTracks().size(), actual.getTracks().size(), "number of tracks");
        for (int i = 0; i < expected.getTracks().size(); i++) {
            Track e = expected.getTracks().get(i), a = actual.getTracks().get(i);
            String at = "track " + i + ": ";
            assertEquals(e.getTitle(), a.getTitle(), at + "title");
            assertEquals(e.getArtist(), a.getArtist(), at + "artist");
            assertEquals(e.getDuration(), a.getDuration(), at + "duration");
            assertEquals(e.getStreamUrl(), a.getStreamUrl(), at + "streamURL");
            assertEquals(e.getArtworkUrl(), a.getArtworkUrl(), at + "artworkURL");
            assertEquals(e.getPublishTimestamp(), a.getPublishTimestamp(), at + "publishTimestamp");
            assertEquals(e.getByteLength(), a.getByteLength(), at + "byteLength");
            assertEquals(e.getGuid(), a.getGuid(), at + "guid");
            assertEquals(e.getStreamType(), a.getStreamType(), at + "streamType");
            assertEquals(e.getLink(), a.getLink(), at + "link");
            assertEquals(e.getSeason(), a.getSeason(), at + "season");
            assertEquals(e.getEpisode(), a.getEpisode(), at + "episode");
            assertEquals(e.getEpisodeType(), a.getEpisodeType(), at + "episodeType");
            assertEquals(e.isExplicit(), a.isExplicit(), at + "explicit");
            assertEquals(e.getChaptersUrl(), a.getChaptersUrl(), at + "chaptersURL");
            assertEquals(e.getDescription(), a.getDescription(), at + "description");
            assertEquals(e.getValue(), a.getValue(), at + "value");
            assertEquals(e.getAlternateEnclosures(), a.getAlternateEnclosures(), at + "alternateEnclosures");
            assertEquals(e.getPersons(), a.getPersons(), at + "persons");
            assertEquals(e.getImages(), a.getImages(), at + "images");
            assertEquals(e.getSoundbites(), a.getSoundbites(), at + "soundbites");
            assertEquals(e.isBlocked(), a.isBlocked(), at + "blocked");
            assertEquals(e.getTranscripts().size(), a.getTranscripts().size(), at + "number of transcripts");
            for (int j = 0; j < e.getTranscripts().size(); j++) {
                assertEquals(e.getTranscripts().get(j).getUrl(), a.getTranscripts().get(j).getUrl(),
                        at + "transcript " + j + " url");
                assertEquals(e.getTranscripts().get(j), a.getTranscripts().get(j), at + "transcript " + j);
            }
        }
        // The value classes agree with the members.
        assertEquals(expected, actual, "Feed.equals");
        assertEquals(expected.hashCode(), actual.hashCode(), "Feed.hashCode");
    }
}
