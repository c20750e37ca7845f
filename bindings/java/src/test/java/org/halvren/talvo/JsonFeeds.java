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
        Feed.Builder f = new Feed.Builder(flags);
        f.name = text(r, "name");
        f.feedUrl = text(r, "feedURL");
        f.artworkUrl = textOrNull(r, "artworkURL");
        f.trackCount = need(r, "trackCount").longValue();
        f.totalDuration = need(r, "totalDuration").doubleValue();
        f.tracks = Collections.unmodifiableList(tracks);
        if (r.has("author")) f.author = text(r, "author");
        f.link = textOrNull(r, "link");
        f.newFeedUrl = textOrNull(r, "newFeedURL");
        f.nextPageUrl = textOrNull(r, "nextPageURL");
        f.podcastGuid = textOrNull(r, "podcastGuid");
        f.explicit = r.has("explicit") && need(r, "explicit").booleanValue();
        f.description = textOrNull(r, "description");
        return f.build();
    }

    private static Track trackFromJackson(JsonNode t) {
        List<Transcript> transcripts = new ArrayList<>();
        if (t.has("transcripts")) {
            for (JsonNode x : need(t, "transcripts")) transcripts.add(new Transcript(text(x, "url"), textOrNull(x, "type")));
        }
        Track.Builder b = new Track.Builder();
        b.title = text(t, "title");
        b.artist = text(t, "artist");
        b.duration = need(t, "duration").doubleValue();
        b.streamUrl = text(t, "streamURL");
        b.artworkUrl = textOrNull(t, "artworkURL");
        b.publishTimestamp = need(t, "publishTimestamp").longValue();
        b.byteLength = need(t, "byteLength").longValue();
        b.guid = textOrNull(t, "guid");
        b.streamType = textOrNull(t, "streamType");
        b.link = textOrNull(t, "link");
        if (t.has("season")) b.season = need(t, "season").intValue();
        if (t.has("episode")) b.episode = need(t, "episode").intValue();
        if (t.has("episodeType")) b.episodeType = text(t, "episodeType");
        b.explicit = t.has("explicit") && need(t, "explicit").booleanValue();
        b.chaptersUrl = textOrNull(t, "chaptersURL");
        b.transcripts = Collections.unmodifiableList(transcripts);
        b.description = textOrNull(t, "description");
        return b.build();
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
        Feed.Builder f = new Feed.Builder(flags);
        f.name = r.get("name").getAsString();
        f.feedUrl = r.get("feedURL").getAsString();
        f.artworkUrl = gText(r, "artworkURL");
        f.trackCount = r.get("trackCount").getAsLong();
        f.totalDuration = r.get("totalDuration").getAsDouble();
        f.tracks = Collections.unmodifiableList(tracks);
        if (r.has("author")) f.author = r.get("author").getAsString();
        f.link = gText(r, "link");
        f.newFeedUrl = gText(r, "newFeedURL");
        f.nextPageUrl = gText(r, "nextPageURL");
        f.podcastGuid = gText(r, "podcastGuid");
        f.explicit = r.has("explicit") && r.get("explicit").getAsBoolean();
        f.description = gText(r, "description");
        return f.build();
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
        Track.Builder b = new Track.Builder();
        b.title = t.get("title").getAsString();
        b.artist = t.get("artist").getAsString();
        b.duration = t.get("duration").getAsDouble();
        b.streamUrl = t.get("streamURL").getAsString();
        b.artworkUrl = gText(t, "artworkURL");
        b.publishTimestamp = t.get("publishTimestamp").getAsLong();
        b.byteLength = t.get("byteLength").getAsLong();
        b.guid = gText(t, "guid");
        b.streamType = gText(t, "streamType");
        b.link = gText(t, "link");
        if (t.has("season")) b.season = t.get("season").getAsInt();
        if (t.has("episode")) b.episode = t.get("episode").getAsInt();
        if (t.has("episodeType")) b.episodeType = t.get("episodeType").getAsString();
        b.explicit = t.has("explicit") && t.get("explicit").getAsBoolean();
        b.chaptersUrl = gText(t, "chaptersURL");
        b.transcripts = Collections.unmodifiableList(transcripts);
        b.description = gText(t, "description");
        return b.build();
    }

    private static String gText(JsonObject o, String key) {
        JsonElement v = o.get(key);
        return v == null || v.isJsonNull() ? null : v.getAsString();
    }

}
