package org.halvren.talvo;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The same Feed built another way: a general JSON parser (Jackson's tree
 * model, or Gson's) reads the document, and its values are put into the
 * members by name. The reference of the tests and the peers of the
 * benchmark. A member the flags do not ask for gets the value the binding
 * documents for it ("" author, null, 0, false, "full", no transcripts).
 */
final class JsonFeeds {
    private JsonFeeds() {}

    static final ObjectMapper MAPPER = new ObjectMapper();

    static JsonNode jacksonTree(String doc) {
        try {
            return MAPPER.readTree(doc);
        } catch (IOException e) {
            throw new IllegalStateException("Jackson cannot read the document", e);
        }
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
        if (v == null) throw new IllegalStateException("no member " + key);
        return v;
    }

    private static String text(JsonNode o, String key) {
        JsonNode v = need(o, key);
        if (!v.isTextual()) throw new IllegalStateException(key + " is not a string: " + v);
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

}
