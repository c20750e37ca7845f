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
 * documents for it ("" author, null, 0, false, "full", empty lists).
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
        if (r.has("medium")) {
            f.medium = textOrNull(r, "medium");
            f.remoteItems = jList(need(r, "remoteItems"), JsonFeeds::remoteItemFromJackson);
            f.liveItems = jList(need(r, "liveItems"), JsonFeeds::liveItemFromJackson);
            f.value = valueFromJackson(need(r, "value"));
            f.persons = jList(need(r, "persons"), JsonFeeds::personFromJackson);
            f.images = jList(need(r, "images"), JsonFeeds::imageFromJackson);
            f.funding = jList(need(r, "funding"), x -> new Funding(text(x, "url"), text(x, "title")));
            f.blocked = need(r, "blocked").booleanValue();
        }
        return f.build();
    }

    private static Track trackFromJackson(JsonNode t) {
        List<Transcript> transcripts = new ArrayList<>();
        if (t.has("transcripts")) {
            for (JsonNode x : need(t, "transcripts"))
                transcripts.add(new Transcript(text(x, "url"), textOrNull(x, "type"), textOrNull(x, "language"),
                        textOrNull(x, "rel")));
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
        if (t.has("blocked")) {
            b.value = valueFromJackson(need(t, "value"));
            b.alternateEnclosures = jList(need(t, "alternateEnclosures"), JsonFeeds::alternateFromJackson);
            b.persons = jList(need(t, "persons"), JsonFeeds::personFromJackson);
            b.images = jList(need(t, "images"), JsonFeeds::imageFromJackson);
            b.soundbites = jList(need(t, "soundbites"),
                    x -> new Soundbite(need(x, "startTime").doubleValue(), need(x, "duration").doubleValue(),
                            text(x, "title")));
            b.blocked = need(t, "blocked").booleanValue();
        }
        return b.build();
    }

    private static <T> List<T> jList(JsonNode a, java.util.function.Function<JsonNode, T> f) {
        if (!a.isArray()) throw new IllegalStateException("not a list: " + a);
        List<T> out = new ArrayList<>();
        for (JsonNode x : a) out.add(f.apply(x));
        return Collections.unmodifiableList(out);
    }

    private static RemoteItem remoteItemFromJackson(JsonNode x) {
        return new RemoteItem(text(x, "feedGuid"), textOrNull(x, "itemGuid"), textOrNull(x, "feedURL"),
                textOrNull(x, "medium"));
    }

    private static LiveItem liveItemFromJackson(JsonNode x) {
        return new LiveItem(text(x, "status"), need(x, "start").longValue(), need(x, "end").longValue(),
                text(x, "title"), textOrNull(x, "guid"), text(x, "streamURL"), textOrNull(x, "streamType"),
                textOrNull(x, "artworkURL"));
    }

    private static Value valueFromJackson(JsonNode v) {
        if (v.isNull()) return null;
        return new Value(text(v, "type"), text(v, "method"), textOrNull(v, "suggested"),
                jList(need(v, "recipients"), x -> new Recipient(text(x, "name"), text(x, "type"), text(x, "address"),
                        need(x, "split").doubleValue(), need(x, "fee").booleanValue(), textOrNull(x, "customKey"),
                        textOrNull(x, "customValue"))),
                jList(need(v, "timeSplits"), x -> new TimeSplit(need(x, "startTime").doubleValue(),
                        need(x, "duration").doubleValue(), need(x, "remotePercentage").doubleValue(),
                        need(x, "remoteItem").isNull() ? null : remoteItemFromJackson(need(x, "remoteItem")))));
    }

    private static AlternateEnclosure alternateFromJackson(JsonNode x) {
        return new AlternateEnclosure(text(x, "type"), need(x, "length").longValue(), need(x, "bitrate").doubleValue(),
                need(x, "height").longValue(), textOrNull(x, "lang"), textOrNull(x, "title"), textOrNull(x, "rel"),
                textOrNull(x, "codecs"), need(x, "default").booleanValue(),
                jList(need(x, "sources"), JsonNode::textValue));
    }

    private static Person personFromJackson(JsonNode x) {
        return new Person(text(x, "name"), text(x, "role"), text(x, "group"), textOrNull(x, "img"),
                textOrNull(x, "href"));
    }

    private static Image imageFromJackson(JsonNode x) {
        return new Image(text(x, "url"), need(x, "width").intValue());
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
        if (r.has("medium")) {
            f.medium = gText(r, "medium");
            f.remoteItems = gList(r.get("remoteItems"), JsonFeeds::remoteItemFromGson);
            f.liveItems = gList(r.get("liveItems"), x -> new LiveItem(x.get("status").getAsString(),
                    x.get("start").getAsLong(), x.get("end").getAsLong(), x.get("title").getAsString(),
                    gText(x, "guid"), x.get("streamURL").getAsString(), gText(x, "streamType"),
                    gText(x, "artworkURL")));
            f.value = valueFromGson(r.get("value"));
            f.persons = gList(r.get("persons"), JsonFeeds::personFromGson);
            f.images = gList(r.get("images"), JsonFeeds::imageFromGson);
            f.funding = gList(r.get("funding"),
                    x -> new Funding(x.get("url").getAsString(), x.get("title").getAsString()));
            f.blocked = r.get("blocked").getAsBoolean();
        }
        return f.build();
    }

    private static Track trackFromGson(JsonObject t) {
        List<Transcript> transcripts = new ArrayList<>();
        JsonArray tr = t.getAsJsonArray("transcripts");
        if (tr != null) {
            for (JsonElement e : tr) {
                JsonObject x = e.getAsJsonObject();
                transcripts.add(new Transcript(x.get("url").getAsString(), gText(x, "type"), gText(x, "language"),
                        gText(x, "rel")));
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
        if (t.has("blocked")) {
            b.value = valueFromGson(t.get("value"));
            b.alternateEnclosures = gList(t.get("alternateEnclosures"), x -> {
                List<String> sources = new ArrayList<>();
                for (JsonElement e : x.getAsJsonArray("sources")) sources.add(e.getAsString());
                return new AlternateEnclosure(x.get("type").getAsString(), x.get("length").getAsLong(),
                        x.get("bitrate").getAsDouble(), x.get("height").getAsLong(), gText(x, "lang"),
                        gText(x, "title"), gText(x, "rel"), gText(x, "codecs"), x.get("default").getAsBoolean(),
                        Collections.unmodifiableList(sources));
            });
            b.persons = gList(t.get("persons"), JsonFeeds::personFromGson);
            b.images = gList(t.get("images"), JsonFeeds::imageFromGson);
            b.soundbites = gList(t.get("soundbites"), x -> new Soundbite(x.get("startTime").getAsDouble(),
                    x.get("duration").getAsDouble(), x.get("title").getAsString()));
            b.blocked = t.get("blocked").getAsBoolean();
        }
        return b.build();
    }

    private static <T> List<T> gList(JsonElement a, java.util.function.Function<JsonObject, T> f) {
        List<T> out = new ArrayList<>();
        for (JsonElement e : a.getAsJsonArray()) out.add(f.apply(e.getAsJsonObject()));
        return Collections.unmodifiableList(out);
    }

    private static RemoteItem remoteItemFromGson(JsonObject x) {
        return new RemoteItem(x.get("feedGuid").getAsString(), gText(x, "itemGuid"), gText(x, "feedURL"),
                gText(x, "medium"));
    }

    private static Value valueFromGson(JsonElement e) {
        if (e.isJsonNull()) return null;
        JsonObject v = e.getAsJsonObject();
        return new Value(v.get("type").getAsString(), v.get("method").getAsString(), gText(v, "suggested"),
                gList(v.get("recipients"), x -> new Recipient(x.get("name").getAsString(),
                        x.get("type").getAsString(), x.get("address").getAsString(), x.get("split").getAsDouble(),
                        x.get("fee").getAsBoolean(), gText(x, "customKey"), gText(x, "customValue"))),
                gList(v.get("timeSplits"), x -> new TimeSplit(x.get("startTime").getAsDouble(),
                        x.get("duration").getAsDouble(), x.get("remotePercentage").getAsDouble(),
                        x.get("remoteItem").isJsonNull() ? null
                                : remoteItemFromGson(x.get("remoteItem").getAsJsonObject()))));
    }

    private static Person personFromGson(JsonObject x) {
        return new Person(x.get("name").getAsString(), x.get("role").getAsString(), x.get("group").getAsString(),
                gText(x, "img"), gText(x, "href"));
    }

    private static Image imageFromGson(JsonObject x) {
        return new Image(x.get("url").getAsString(), x.get("width").getAsInt());
    }

    private static String gText(JsonObject o, String key) {
        JsonElement v = o.get(key);
        return v == null || v.isJsonNull() ? null : v.getAsString();
    }

}
