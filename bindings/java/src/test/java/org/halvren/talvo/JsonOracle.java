package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Iterator;
import java.util.List;

/**
 * The same Feed built another way: a general JSON parser (Jackson's tree
 * model, or Gson's) reads the document, and its values are put into the
 * members by name. Used as the reference of the tests and as the peers of
 * the benchmark. A member the flags do not ask for gets the value the
 * binding documents for it ("" author, null, 0, false, "full", no
 * transcripts).
 */
final class JsonOracle {
    private JsonOracle() {}

    static final ObjectMapper MAPPER = new ObjectMapper();

    private static final List<String> ROOT_BASE =
            Arrays.asList("name", "feedURL", "artworkURL", "trackCount", "totalDuration", "tracks");
    private static final List<String> ROOT_EXTENDED =
            Arrays.asList("author", "link", "newFeedURL", "nextPageURL", "podcastGuid", "explicit");
    private static final List<String> TRACK_BASE = Arrays.asList(
            "title", "artist", "duration", "streamURL", "artworkURL", "publishTimestamp", "byteLength");
    private static final List<String> TRACK_EXTENDED = Arrays.asList("guid", "streamType", "link", "season",
            "episode", "episodeType", "explicit", "chaptersURL", "transcripts");

    /** The member names, in order, of a root written with {@code flags}. */
    static List<String> rootKeys(int flags) {
        List<String> k = new ArrayList<>(ROOT_BASE);
        if ((flags & Talvo.FEED_EXTENDED) != 0) k.addAll(ROOT_EXTENDED);
        if ((flags & Talvo.FEED_TEXTS) != 0) k.add("description");
        return k;
    }

    /** The member names, in order, of a track written with {@code flags}. */
    static List<String> trackKeys(int flags) {
        List<String> k = new ArrayList<>(TRACK_BASE);
        if ((flags & Talvo.FEED_EXTENDED) != 0) k.addAll(TRACK_EXTENDED);
        if ((flags & Talvo.FEED_TEXTS) != 0) k.add("description");
        return k;
    }

    static JsonNode jacksonTree(String doc) {
        try {
            return MAPPER.readTree(doc);
        } catch (IOException e) {
            throw new AssertionError("Jackson cannot read the document", e);
        }
    }

    /** Checks that the document has exactly the members of {@code flags}, in the library's order. */
    static void assertShape(JsonNode root, int flags) {
        assertEquals(rootKeys(flags), names(root), "root members");
        JsonNode tracks = root.get("tracks");
        assertTrue(tracks.isArray());
        List<String> want = trackKeys(flags);
        for (int i = 0; i < tracks.size(); i++) {
            JsonNode t = tracks.get(i);
            assertEquals(want, names(t), "members of track " + i);
            JsonNode tr = t.get("transcripts");
            if (tr == null) continue;
            for (int j = 0; j < tr.size(); j++)
                assertEquals(Arrays.asList("url", "type"), names(tr.get(j)), "track " + i + " transcript " + j);
        }
    }

    private static List<String> names(JsonNode o) {
        assertTrue(o.isObject(), "an object");
        List<String> out = new ArrayList<>();
        for (Iterator<String> it = o.fieldNames(); it.hasNext();) out.add(it.next());
        return out;
    }

    // --- Jackson ------------------------------------------------------------------

    static Feed fromJackson(JsonNode r, int flags) {
        List<Track> tracks = new ArrayList<>();
        for (JsonNode t : need(r, "tracks")) tracks.add(trackFromJackson(t));
        return new Feed(flags, text(r, "name"), text(r, "feedURL"), textOrNull(r, "artworkURL"),
                need(r, "trackCount").longValue(), need(r, "totalDuration").doubleValue(),
                Collections.unmodifiableList(tracks), r.has("author") ? text(r, "author") : "",
                textOrNull(r, "link"), textOrNull(r, "newFeedURL"), textOrNull(r, "nextPageURL"),
                textOrNull(r, "podcastGuid"), r.has("explicit") && need(r, "explicit").booleanValue(),
                textOrNull(r, "description"));
    }

    private static Track trackFromJackson(JsonNode t) {
        List<Transcript> transcripts = new ArrayList<>();
        if (t.has("transcripts")) {
            for (JsonNode x : need(t, "transcripts")) transcripts.add(new Transcript(text(x, "url"), textOrNull(x, "type")));
        }
        return new Track(text(t, "title"), text(t, "artist"), need(t, "duration").doubleValue(),
                text(t, "streamURL"), textOrNull(t, "artworkURL"), need(t, "publishTimestamp").longValue(),
                need(t, "byteLength").longValue(), textOrNull(t, "guid"), textOrNull(t, "streamType"),
                textOrNull(t, "link"), t.has("season") ? need(t, "season").intValue() : 0,
                t.has("episode") ? need(t, "episode").intValue() : 0,
                t.has("episodeType") ? text(t, "episodeType") : "full",
                t.has("explicit") && need(t, "explicit").booleanValue(), textOrNull(t, "chaptersURL"),
                Collections.unmodifiableList(transcripts), textOrNull(t, "description"));
    }

    private static JsonNode need(JsonNode o, String key) {
        JsonNode v = o.get(key);
        if (v == null) throw new AssertionError("no member " + key);
        return v;
    }

    private static String text(JsonNode o, String key) {
        JsonNode v = need(o, key);
        if (!v.isTextual()) throw new AssertionError(key + " is not a string: " + v);
        return v.textValue();
    }

    private static String textOrNull(JsonNode o, String key) {
        JsonNode v = o.get(key);
        return v == null || v.isNull() ? null : text(o, key);
    }

    // --- Gson ---------------------------------------------------------------------

    static Feed fromGson(String doc, int flags) {
        JsonObject r = JsonParser.parseString(doc).getAsJsonObject();
        List<Track> tracks = new ArrayList<>();
        for (JsonElement e : r.getAsJsonArray("tracks")) tracks.add(trackFromGson(e.getAsJsonObject()));
        return new Feed(flags, r.get("name").getAsString(), r.get("feedURL").getAsString(), gText(r, "artworkURL"),
                r.get("trackCount").getAsLong(), r.get("totalDuration").getAsDouble(),
                Collections.unmodifiableList(tracks), r.has("author") ? r.get("author").getAsString() : "",
                gText(r, "link"), gText(r, "newFeedURL"), gText(r, "nextPageURL"), gText(r, "podcastGuid"),
                r.has("explicit") && r.get("explicit").getAsBoolean(), gText(r, "description"));
    }

    private static Track trackFromGson(JsonObject t) {
        List<Transcript> transcripts = new ArrayList<>();
        JsonArray tr = t.getAsJsonArray("transcripts");
        if (tr != null) {
            for (JsonElement e : tr) {
                JsonObject x = e.getAsJsonObject();
                transcripts.add(new Transcript(x.get("url").getAsString(), gText(x, "type")));
            }
        }
        return new Track(t.get("title").getAsString(), t.get("artist").getAsString(), t.get("duration").getAsDouble(),
                t.get("streamURL").getAsString(), gText(t, "artworkURL"), t.get("publishTimestamp").getAsLong(),
                t.get("byteLength").getAsLong(), gText(t, "guid"), gText(t, "streamType"), gText(t, "link"),
                t.has("season") ? t.get("season").getAsInt() : 0, t.has("episode") ? t.get("episode").getAsInt() : 0,
                t.has("episodeType") ? t.get("episodeType").getAsString() : "full",
                t.has("explicit") && t.get("explicit").getAsBoolean(), gText(t, "chaptersURL"),
                Collections.unmodifiableList(transcripts), gText(t, "description"));
    }

    private static String gText(JsonObject o, String key) {
        JsonElement v = o.get(key);
        return v == null || v.isJsonNull() ? null : v.getAsString();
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
            assertEquals(e.getTranscripts().size(), a.getTranscripts().size(), at + "number of transcripts");
            for (int j = 0; j < e.getTranscripts().size(); j++) {
                assertEquals(e.getTranscripts().get(j).getUrl(), a.getTranscripts().get(j).getUrl(),
                        at + "transcript " + j + " url");
                assertEquals(e.getTranscripts().get(j).getType(), a.getTranscripts().get(j).getType(),
                        at + "transcript " + j + " type");
            }
        }
        // The value classes agree with the members.
        assertEquals(expected, actual, "Feed.equals");
        assertEquals(expected.hashCode(), actual.hashCode(), "Feed.hashCode");
    }
}
