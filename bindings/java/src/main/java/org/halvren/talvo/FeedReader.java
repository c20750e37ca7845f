package org.halvren.talvo;

import java.nio.charset.Charset;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Reads the library's playlist document into a {@link Feed}, straight from
 * its UTF-8 bytes, without a JSON library.
 *
 * <p>The document is machine-written compact JSON of a fixed shape, so the
 * reader knows every member by name and type and expects them in the order
 * the library writes them (a member out of order is still found, only by a
 * longer look-up). It is a strict JSON reader all the same: a byte that
 * does not belong where it stands, a member of the wrong type, a number
 * outside its range (a real beyond a double's included), invalid UTF-8 or
 * a lone surrogate escape ends the read with {@link FeedFormatException},
 * which names the byte offset; it never returns a guess. Members it does
 * not know are checked as JSON and skipped.
 * A member that the flags ask for but the document lacks, or a track list
 * shorter than the track count, means that memory ran out while the
 * library wrote the document: {@link TalvoException} with an empty last
 * error, as when the library returns no document at all.
 *
 * <p>Strings are decoded here: ASCII without escapes (nearly every URL and
 * most titles) as one Latin-1 copy, anything else through one pass that
 * checks the UTF-8 and resolves the escapes. Values that repeat from track
 * to track (artist, artwork, MIME types) are shared when the bytes are the
 * same as the previous track's.
 */
final class FeedReader {
    private static final Charset LATIN_1 = Charset.forName("ISO-8859-1");

    // The members of each object, in the order the library writes them, with
    // the flag that brings each (0: every document). A member's index is its
    // case in the object's switch below.
    private static final int R_NAME = 0, R_FEED_URL = 1, R_ARTWORK = 2, R_TRACK_COUNT = 3, R_TOTAL = 4,
            R_TRACKS = 5, R_AUTHOR = 6, R_LINK = 7, R_NEW_FEED = 8, R_NEXT_PAGE = 9, R_PODCAST_GUID = 10,
            R_EXPLICIT = 11, R_DESCRIPTION = 12, R_MEDIUM = 13, R_REMOTE_ITEMS = 14, R_LIVE_ITEMS = 15,
            R_VALUE = 16, R_PERSONS = 17, R_IMAGES = 18, R_FUNDING = 19, R_BLOCKED = 20, R_GENERATOR = 21,
            R_REPORT = 22;
    private static final Members ROOT = new Members(23)
            .add(R_NAME, "name", 0)
            .add(R_FEED_URL, "feedURL", 0)
            .add(R_ARTWORK, "artworkURL", 0)
            .add(R_TRACK_COUNT, "trackCount", 0)
            .add(R_TOTAL, "totalDuration", 0)
            .add(R_TRACKS, "tracks", 0)
            .add(R_AUTHOR, "author", Talvo.FEED_EXTENDED)
            .add(R_LINK, "link", Talvo.FEED_EXTENDED)
            .add(R_NEW_FEED, "newFeedURL", Talvo.FEED_EXTENDED)
            .add(R_NEXT_PAGE, "nextPageURL", Talvo.FEED_EXTENDED)
            .add(R_PODCAST_GUID, "podcastGuid", Talvo.FEED_EXTENDED)
            .add(R_EXPLICIT, "explicit", Talvo.FEED_EXTENDED)
            .add(R_DESCRIPTION, "description", Talvo.FEED_TEXTS)
            .add(R_MEDIUM, "medium", Talvo.FEED_MUSIC)
            .add(R_REMOTE_ITEMS, "remoteItems", Talvo.FEED_MUSIC)
            .add(R_LIVE_ITEMS, "liveItems", Talvo.FEED_MUSIC)
            .add(R_VALUE, "value", Talvo.FEED_MUSIC)
            .add(R_PERSONS, "persons", Talvo.FEED_MUSIC)
            .add(R_IMAGES, "images", Talvo.FEED_MUSIC)
            .add(R_FUNDING, "funding", Talvo.FEED_MUSIC)
            .add(R_BLOCKED, "blocked", Talvo.FEED_MUSIC)
            .add(R_GENERATOR, "generator", Talvo.FEED_REPORT)
            .add(R_REPORT, "report", Talvo.FEED_REPORT);

    private static final int P_ROOT = 0, P_CHARSET = 1, P_ITEMS = 2, P_KEPT = 3, P_DROPPED = 4, P_REPAIRED = 5;
    private static final Members REPORT = new Members(6)
            .add(P_ROOT, "root", 0)
            .add(P_CHARSET, "charset", 0)
            .add(P_ITEMS, "itemsSeen", 0)
            .add(P_KEPT, "tracksKept", 0)
            .add(P_DROPPED, "dropped", 0)
            .add(P_REPAIRED, "repairedBytes", 0);
    private static final int D_NO_ENCLOSURE = 0, D_NO_URL = 1, D_DUPLICATE = 2, D_UNCLOSED = 3;
    private static final Members DROPPED = new Members(4)
            .add(D_NO_ENCLOSURE, "noEnclosure", 0)
            .add(D_NO_URL, "noStreamURL", 0)
            .add(D_DUPLICATE, "duplicateStreamURL", 0)
            .add(D_UNCLOSED, "unclosed", 0);

    private static final int T_TITLE = 0, T_ARTIST = 1, T_DURATION = 2, T_STREAM_URL = 3, T_ARTWORK = 4,
            T_PUBLISHED = 5, T_BYTES = 6, T_GUID = 7, T_STREAM_TYPE = 8, T_LINK = 9, T_SEASON = 10,
            T_EPISODE = 11, T_EPISODE_TYPE = 12, T_EXPLICIT = 13, T_CHAPTERS = 14, T_TRANSCRIPTS = 15,
            T_DESCRIPTION = 16, T_VALUE = 17, T_ALTERNATES = 18, T_PERSONS = 19, T_IMAGES = 20,
            T_SOUNDBITES = 21, T_BLOCKED = 22;
    private static final Members TRACK = new Members(23)
            .add(T_TITLE, "title", 0)
            .add(T_ARTIST, "artist", 0)
            .add(T_DURATION, "duration", 0)
            .add(T_STREAM_URL, "streamURL", 0)
            .add(T_ARTWORK, "artworkURL", 0)
            .add(T_PUBLISHED, "publishTimestamp", 0)
            .add(T_BYTES, "byteLength", 0)
            .add(T_GUID, "guid", Talvo.FEED_EXTENDED)
            .add(T_STREAM_TYPE, "streamType", Talvo.FEED_EXTENDED)
            .add(T_LINK, "link", Talvo.FEED_EXTENDED)
            .add(T_SEASON, "season", Talvo.FEED_EXTENDED)
            .add(T_EPISODE, "episode", Talvo.FEED_EXTENDED)
            .add(T_EPISODE_TYPE, "episodeType", Talvo.FEED_EXTENDED)
            .add(T_EXPLICIT, "explicit", Talvo.FEED_EXTENDED)
            .add(T_CHAPTERS, "chaptersURL", Talvo.FEED_EXTENDED)
            .add(T_TRANSCRIPTS, "transcripts", Talvo.FEED_EXTENDED)
            .add(T_DESCRIPTION, "description", Talvo.FEED_TEXTS)
            .add(T_VALUE, "value", Talvo.FEED_MUSIC)
            .add(T_ALTERNATES, "alternateEnclosures", Talvo.FEED_MUSIC)
            .add(T_PERSONS, "persons", Talvo.FEED_MUSIC)
            .add(T_IMAGES, "images", Talvo.FEED_MUSIC)
            .add(T_SOUNDBITES, "soundbites", Talvo.FEED_MUSIC)
            .add(T_BLOCKED, "blocked", Talvo.FEED_MUSIC);

    // Transcripts exist with FEED_EXTENDED only, so their music members are
    // there with FEED_EXTENDED | FEED_MUSIC.
    private static final int X_URL = 0, X_TYPE = 1, X_LANGUAGE = 2, X_REL = 3;
    private static final Members TRANSCRIPT = new Members(4)
            .add(X_URL, "url", 0)
            .add(X_TYPE, "type", 0)
            .add(X_LANGUAGE, "language", Talvo.FEED_MUSIC)
            .add(X_REL, "rel", Talvo.FEED_MUSIC);

    // The objects of the music members; every member is in every document
    // that has the object.
    private static final Members REMOTE_ITEM = new Members(4)
            .add(0, "feedGuid", 0)
            .add(1, "itemGuid", 0)
            .add(2, "feedURL", 0)
            .add(3, "medium", 0);
    private static final Members LIVE_ITEM = new Members(8)
            .add(0, "status", 0)
            .add(1, "start", 0)
            .add(2, "end", 0)
            .add(3, "title", 0)
            .add(4, "guid", 0)
            .add(5, "streamURL", 0)
            .add(6, "streamType", 0)
            .add(7, "artworkURL", 0);
    private static final Members VALUE = new Members(5)
            .add(0, "type", 0)
            .add(1, "method", 0)
            .add(2, "suggested", 0)
            .add(3, "recipients", 0)
            .add(4, "timeSplits", 0);
    private static final Members RECIPIENT = new Members(7)
            .add(0, "name", 0)
            .add(1, "type", 0)
            .add(2, "address", 0)
            .add(3, "split", 0)
            .add(4, "fee", 0)
            .add(5, "customKey", 0)
            .add(6, "customValue", 0);
    private static final Members TIME_SPLIT = new Members(4)
            .add(0, "startTime", 0)
            .add(1, "duration", 0)
            .add(2, "remotePercentage", 0)
            .add(3, "remoteItem", 0);
    private static final Members ALTERNATE = new Members(10)
            .add(0, "type", 0)
            .add(1, "length", 0)
            .add(2, "bitrate", 0)
            .add(3, "height", 0)
            .add(4, "lang", 0)
            .add(5, "title", 0)
            .add(6, "rel", 0)
            .add(7, "codecs", 0)
            .add(8, "default", 0)
            .add(9, "sources", 0);
    private static final Members PERSON = new Members(5)
            .add(0, "name", 0)
            .add(1, "role", 0)
            .add(2, "group", 0)
            .add(3, "img", 0)
            .add(4, "href", 0);
    private static final Members IMAGE = new Members(2)
            .add(0, "url", 0)
            .add(1, "width", 0);
    private static final Members FUNDING = new Members(2)
            .add(0, "url", 0)
            .add(1, "title", 0);
    private static final Members SOUNDBITE = new Members(3)
            .add(0, "startTime", 0)
            .add(1, "duration", 0)
            .add(2, "title", 0);

    // The kinds of object that a list of the music members holds.
    private static final int K_REMOTE_ITEM = 0, K_LIVE_ITEM = 1, K_RECIPIENT = 2, K_TIME_SPLIT = 3,
            K_ALTERNATE = 4, K_PERSON = 5, K_IMAGE = 6, K_FUNDING = 7, K_SOUNDBITE = 8;

    // Slots of the strings shared between consecutive tracks.
    private static final int M_ARTIST = 0, M_ARTWORK = 1, M_STREAM_TYPE = 2, M_TRANSCRIPT_TYPE = 3,
            M_TRANSCRIPT_LANGUAGE = 4, M_ROLE = 5, M_GROUP = 6, M_RECIPIENT_TYPE = 7, M_VALUE_TYPE = 8,
            M_VALUE_METHOD = 9, M_ENCLOSURE_TYPE = 10, M_SLOTS = 11;

    /** Nesting allowed inside a member the reader does not know. */
    private static final int MAX_DEPTH = 64;

    private static final double[] POW10 = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    private final byte[] b;
    private final int base;
    private final int end;
    private int p;
    private char[] chars = new char[256];
    private final int[] memoStart = new int[M_SLOTS];
    private final int[] memoLength = new int[M_SLOTS];
    private final String[] memo = new String[M_SLOTS];
    // Members met so far in the track and the transcript being read (neither
    // object nests in itself), and those the flags ask for.
    private final boolean[] trackSeen = new boolean[TRACK.count];
    private final boolean[] transcriptSeen = new boolean[TRANSCRIPT.count];
    private boolean[] trackRequired;
    private boolean[] transcriptRequired;
    private final Track.Builder track = new Track.Builder();

    private FeedReader(byte[] b, int offset, int length) {
        this.b = b;
        this.base = offset;
        this.end = offset + length;
        this.p = offset;
    }

    /**
     * The feed in the {@code length} bytes of {@code doc} from {@code offset},
     * a document written with {@code flags}.
     */
    static Feed read(byte[] doc, int offset, int length, int flags) {
        return new FeedReader(doc, offset, length).feed(flags);
    }

    // --- the document's objects ------------------------------------------------

    private Feed feed(int flags) {
        boolean[] required = ROOT.required(flags);
        trackRequired = TRACK.required(flags);
        transcriptRequired = TRANSCRIPT.required(flags);
        boolean[] seen = new boolean[ROOT.count];
        Feed.Builder f = new Feed.Builder(flags);
        List<Track> tracks = null;

        ws();
        expect('{', "'{' (the document is an object)");
        int k = -1;
        if (!emptyObject()) {
            do {
                k = member(ROOT, k + 1, seen);
                switch (k) {
                    case R_NAME: f.name = string(-1); break;
                    case R_FEED_URL: f.feedUrl = string(-1); break;
                    case R_ARTWORK: f.artworkUrl = stringOrNull(-1); break;
                    case R_TRACK_COUNT: f.trackCount = integer(false); break;
                    case R_TOTAL: f.totalDuration = real(); break;
                    case R_TRACKS: tracks = tracks(f.trackCount); break;
                    case R_AUTHOR: f.author = string(-1); break;
                    case R_LINK: f.link = stringOrNull(-1); break;
                    case R_NEW_FEED: f.newFeedUrl = stringOrNull(-1); break;
                    case R_NEXT_PAGE: f.nextPageUrl = stringOrNull(-1); break;
                    case R_PODCAST_GUID: f.podcastGuid = stringOrNull(-1); break;
                    case R_EXPLICIT: f.explicit = bool(); break;
                    case R_DESCRIPTION: f.description = stringOrNull(-1); break;
                    case R_MEDIUM: f.medium = stringOrNull(-1); break;
                    case R_REMOTE_ITEMS: f.remoteItems = list(K_REMOTE_ITEM); break;
                    case R_LIVE_ITEMS: f.liveItems = list(K_LIVE_ITEM); break;
                    case R_VALUE: f.value = value(); break;
                    case R_PERSONS: f.persons = list(K_PERSON); break;
                    case R_IMAGES: f.images = list(K_IMAGE); break;
                    case R_FUNDING: f.funding = list(K_FUNDING); break;
                    case R_BLOCKED: f.blocked = bool(); break;
                    case R_GENERATOR: f.generator = stringOrNull(-1); break;
                    case R_REPORT: f.report = report(); break;
                    default: skipValue(0); break;
                }
            } while (next('}'));
        }
        ws();
        if (p != end) throw fail("bytes after the document");
        complete(seen, required, ROOT);
        if (tracks.size() != f.trackCount)
            throw incomplete(tracks.size() + " of " + f.trackCount + " tracks");
        f.tracks = tracks;
        return f.build();
    }

    private List<Track> tracks(long count) {
        expect('[', "'[' (the track list)");
        // The count comes first in the document; it sizes the list, within
        // what the remaining bytes can hold (a track takes well over 64).
        ArrayList<Track> list = new ArrayList<>((int) Math.min(count, (end - p) / 64 + 1));
        ws();
        if (peek() == ']') {
            p++;
        } else {
            do {
                ws();
                list.add(track());
            } while (next(']'));
        }
        return Collections.unmodifiableList(list);
    }

    private Track track() {
        Track.Builder t = track.reset();
        boolean[] seen = clear(trackSeen);
        expect('{', "'{' (a track)");
        int k = -1;
        if (!emptyObject()) {
            do {
                k = member(TRACK, k + 1, seen);
                switch (k) {
                    case T_TITLE: t.title = string(-1); break;
                    case T_ARTIST: t.artist = string(M_ARTIST); break;
                    case T_DURATION: t.duration = real(); break;
                    case T_STREAM_URL: t.streamUrl = string(-1); break;
                    case T_ARTWORK: t.artworkUrl = stringOrNull(M_ARTWORK); break;
                    case T_PUBLISHED: t.publishTimestamp = integer(true); break;
                    case T_BYTES: t.byteLength = integer(true); break;
                    case T_GUID: t.guid = stringOrNull(-1); break;
                    case T_STREAM_TYPE: t.streamType = stringOrNull(M_STREAM_TYPE); break;
                    case T_LINK: t.link = stringOrNull(-1); break;
                    case T_SEASON: t.season = number31(); break;
                    case T_EPISODE: t.episode = number31(); break;
                    case T_EPISODE_TYPE: t.episodeType = episodeType(); break;
                    case T_EXPLICIT: t.explicit = bool(); break;
                    case T_CHAPTERS: t.chaptersUrl = stringOrNull(-1); break;
                    case T_TRANSCRIPTS: t.transcripts = transcripts(); break;
                    case T_DESCRIPTION: t.description = stringOrNull(-1); break;
                    case T_VALUE: t.value = value(); break;
                    case T_ALTERNATES: t.alternateEnclosures = list(K_ALTERNATE); break;
                    case T_PERSONS: t.persons = list(K_PERSON); break;
                    case T_IMAGES: t.images = list(K_IMAGE); break;
                    case T_SOUNDBITES: t.soundbites = list(K_SOUNDBITE); break;
                    case T_BLOCKED: t.blocked = bool(); break;
                    default: skipValue(0); break;
                }
            } while (next('}'));
        }
        complete(seen, trackRequired, TRACK);
        return t.build();
    }

    private List<Transcript> transcripts() {
        expect('[', "'[' (the transcript list)");
        ws();
        if (peek() == ']') {
            p++;
            return Collections.emptyList();
        }
        ArrayList<Transcript> list = new ArrayList<>(2);
        do {
            ws();
            expect('{', "'{' (a transcript)");
            String url = null, type = null, language = null, rel = null;
            boolean[] seen = clear(transcriptSeen);
            int k = -1;
            if (!emptyObject()) {
                do {
                    k = member(TRANSCRIPT, k + 1, seen);
                    switch (k) {
                        case X_URL: url = string(-1); break;
                        case X_TYPE: type = stringOrNull(M_TRANSCRIPT_TYPE); break;
                        case X_LANGUAGE: language = stringOrNull(M_TRANSCRIPT_LANGUAGE); break;
                        case X_REL: rel = stringOrNull(-1); break;
                        default: skipValue(0); break;
                    }
                } while (next('}'));
            }
            complete(seen, transcriptRequired, TRANSCRIPT);
            list.add(new Transcript(url, type, language, rel));
        } while (next(']'));
        return Collections.unmodifiableList(list);
    }

    private Report report() {
        expect('{', "'{' (the report)");
        String root = null, charset = null;
        long items = 0, kept = 0, repaired = 0;
        Report.Dropped dropped = null;
        boolean[] seen = new boolean[REPORT.count];
        int k = -1;
        if (!emptyObject()) {
            do {
                k = member(REPORT, k + 1, seen);
                switch (k) {
                    case P_ROOT: root = rootKind(); break;
                    case P_CHARSET: charset = string(-1); break;
                    case P_ITEMS: items = integer(false); break;
                    case P_KEPT: kept = integer(false); break;
                    case P_DROPPED: dropped = dropped(); break;
                    case P_REPAIRED: repaired = integer(false); break;
                    default: skipValue(0); break;
                }
            } while (next('}'));
        }
        complete(seen, REPORT.required(0), REPORT);
        return new Report(root, charset, items, kept, dropped, repaired);
    }

    private Report.Dropped dropped() {
        ws();
        expect('{', "'{' (the drops)");
        long[] n = new long[DROPPED.count];
        boolean[] seen = new boolean[DROPPED.count];
        int k = -1;
        if (!emptyObject()) {
            do {
                k = member(DROPPED, k + 1, seen);
                if (k >= 0 && k < n.length) n[k] = integer(false);
                else skipValue(0);
            } while (next('}'));
        }
        complete(seen, DROPPED.required(0), DROPPED);
        return new Report.Dropped(n[D_NO_ENCLOSURE], n[D_NO_URL], n[D_DUPLICATE], n[D_UNCLOSED]);
    }

    private String rootKind() {
        int at = p;
        String s = string(-1);
        for (String kind : new String[] {Report.ROOT_RSS, Report.ROOT_ATOM, Report.ROOT_HTML, Report.ROOT_OTHER,
                 Report.ROOT_EMPTY})
            if (s.equals(kind)) return kind;
        throw failAt(at, "the report's root is no kind of text");
    }

    private String episodeType() {
        int at = p;
        String s = string(-1);
        if (s.equals(Track.EPISODE_FULL)) return Track.EPISODE_FULL;
        if (s.equals(Track.EPISODE_TRAILER)) return Track.EPISODE_TRAILER;
        if (s.equals(Track.EPISODE_BONUS)) return Track.EPISODE_BONUS;
        throw failAt(at, "episodeType is neither \"full\", \"trailer\" nor \"bonus\"");
    }

    // --- the music members' objects ------------------------------------------------

    /** A list of objects of one kind ({@code K_...}), unmodifiable. */
    @SuppressWarnings("unchecked")
    private <T> List<T> list(int kind) {
        expect('[', "'[' (a list)");
        ws();
        if (peek() == ']') {
            p++;
            return Collections.emptyList();
        }
        ArrayList<Object> list = new ArrayList<>(4);
        do {
            ws();
            list.add(element(kind));
        } while (next(']'));
        return (List<T>) Collections.unmodifiableList(list);
    }

    private Object element(int kind) {
        switch (kind) {
            case K_REMOTE_ITEM: return remoteItem();
            case K_LIVE_ITEM: return liveItem();
            case K_RECIPIENT: return recipient();
            case K_TIME_SPLIT: return timeSplit();
            case K_ALTERNATE: return alternateEnclosure();
            case K_PERSON: return person();
            case K_IMAGE: return image();
            case K_FUNDING: return funding();
            case K_SOUNDBITE: return soundbite();
            default: throw new IllegalArgumentException("no list of kind " + kind);
        }
    }

    /** A list of strings, unmodifiable. */
    private List<String> strings() {
        expect('[', "'[' (a list of strings)");
        ws();
        if (peek() == ']') {
            p++;
            return Collections.emptyList();
        }
        ArrayList<String> list = new ArrayList<>(2);
        do {
            ws();
            list.add(string(-1));
        } while (next(']'));
        return Collections.unmodifiableList(list);
    }

    /** {@link #firstMember} and {@link #nextMember} at the object's '}'. */
    private static final int END = -2;

    /**
     * After an object's '{': the index in {@code m} of its first member (-1
     * for one not there), whose name and ':' are read, or END for '{}'.
     */
    private int firstMember(Members m, boolean[] seen) {
        return emptyObject() ? END : member(m, 0, seen);
    }

    /** After the value of member {@code k}: the next member's index, or END at '}'. */
    private int nextMember(Members m, int k, boolean[] seen) {
        return next('}') ? member(m, k + 1, seen) : END;
    }

    /** The '{' of an object of {@code m}; its seen-marks. */
    private boolean[] open(Members m, String what) {
        expect('{', what);
        return new boolean[m.count];
    }

    private RemoteItem remoteItem() {
        Members m = REMOTE_ITEM;
        boolean[] seen = open(m, "'{' (a remote item)");
        String feedGuid = null, itemGuid = null, feedUrl = null, medium = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: feedGuid = string(-1); break;
                case 1: itemGuid = stringOrNull(-1); break;
                case 2: feedUrl = stringOrNull(-1); break;
                case 3: medium = stringOrNull(-1); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new RemoteItem(feedGuid, itemGuid, feedUrl, medium);
    }

    private LiveItem liveItem() {
        Members m = LIVE_ITEM;
        boolean[] seen = open(m, "'{' (a live item)");
        String status = null, title = null, guid = null, streamUrl = null, streamType = null, artworkUrl = null;
        long start = 0, end = 0;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: status = string(-1); break;
                case 1: start = integer(true); break;
                case 2: end = integer(true); break;
                case 3: title = string(-1); break;
                case 4: guid = stringOrNull(-1); break;
                case 5: streamUrl = string(-1); break;
                case 6: streamType = stringOrNull(M_STREAM_TYPE); break;
                case 7: artworkUrl = stringOrNull(-1); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new LiveItem(status, start, end, title, guid, streamUrl, streamType, artworkUrl);
    }

    /** A value block, or null. */
    private Value value() {
        if (peek() == 'n') {
            literal("null");
            return null;
        }
        Members m = VALUE;
        boolean[] seen = open(m, "'{' (a value block)");
        String type = null, method = null, suggested = null;
        List<Recipient> recipients = null;
        List<TimeSplit> timeSplits = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: type = string(M_VALUE_TYPE); break;
                case 1: method = string(M_VALUE_METHOD); break;
                case 2: suggested = stringOrNull(-1); break;
                case 3: recipients = list(K_RECIPIENT); break;
                case 4: timeSplits = list(K_TIME_SPLIT); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new Value(type, method, suggested, recipients, timeSplits);
    }

    private Recipient recipient() {
        Members m = RECIPIENT;
        boolean[] seen = open(m, "'{' (a recipient)");
        String name = null, type = null, address = null, customKey = null, customValue = null;
        double split = 0;
        boolean fee = false;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: name = string(-1); break;
                case 1: type = string(M_RECIPIENT_TYPE); break;
                case 2: address = string(-1); break;
                case 3: split = real(); break;
                case 4: fee = bool(); break;
                case 5: customKey = stringOrNull(-1); break;
                case 6: customValue = stringOrNull(-1); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new Recipient(name, type, address, split, fee, customKey, customValue);
    }

    private TimeSplit timeSplit() {
        Members m = TIME_SPLIT;
        boolean[] seen = open(m, "'{' (a time split)");
        double startTime = 0, duration = 0, remotePercentage = 0;
        RemoteItem remoteItem = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: startTime = real(); break;
                case 1: duration = real(); break;
                case 2: remotePercentage = real(); break;
                case 3:
                    if (peek() == 'n') literal("null");
                    else remoteItem = remoteItem();
                    break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new TimeSplit(startTime, duration, remotePercentage, remoteItem);
    }

    private AlternateEnclosure alternateEnclosure() {
        Members m = ALTERNATE;
        boolean[] seen = open(m, "'{' (an alternate enclosure)");
        String type = null, lang = null, title = null, rel = null, codecs = null;
        long length = 0, height = 0;
        double bitrate = 0;
        boolean isDefault = false;
        List<String> sources = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: type = string(M_ENCLOSURE_TYPE); break;
                case 1: length = integer(false); break;
                case 2: bitrate = real(); break;
                case 3: height = integer(false); break;
                case 4: lang = stringOrNull(-1); break;
                case 5: title = stringOrNull(-1); break;
                case 6: rel = stringOrNull(-1); break;
                case 7: codecs = stringOrNull(-1); break;
                case 8: isDefault = bool(); break;
                case 9: sources = strings(); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new AlternateEnclosure(type, length, bitrate, height, lang, title, rel, codecs, isDefault, sources);
    }

    private Person person() {
        Members m = PERSON;
        boolean[] seen = open(m, "'{' (a person)");
        String name = null, role = null, group = null, img = null, href = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: name = string(-1); break;
                case 1: role = string(M_ROLE); break;
                case 2: group = string(M_GROUP); break;
                case 3: img = stringOrNull(-1); break;
                case 4: href = stringOrNull(-1); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new Person(name, role, group, img, href);
    }

    private Image image() {
        Members m = IMAGE;
        boolean[] seen = open(m, "'{' (an image)");
        String url = null;
        int width = 0;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: url = string(-1); break;
                case 1: width = number31(); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new Image(url, width);
    }

    private Funding funding() {
        Members m = FUNDING;
        boolean[] seen = open(m, "'{' (a funding link)");
        String url = null, title = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: url = string(-1); break;
                case 1: title = string(-1); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new Funding(url, title);
    }

    private Soundbite soundbite() {
        Members m = SOUNDBITE;
        boolean[] seen = open(m, "'{' (a soundbite)");
        double startTime = 0, duration = 0;
        String title = null;
        for (int k = firstMember(m, seen); k != END; k = nextMember(m, k, seen)) {
            switch (k) {
                case 0: startTime = real(); break;
                case 1: duration = real(); break;
                case 2: title = string(-1); break;
                default: skipValue(0); break;
            }
        }
        complete(seen, m);
        return new Soundbite(startTime, duration, title);
    }

    // --- structure -----------------------------------------------------------------

    /** After '{': consumes a '}' that follows at once. */
    private boolean emptyObject() {
        ws();
        if (peek() != '}') return false;
        p++;
        return true;
    }

    /** After a value: true on ',' (another one follows), false on {@code close}. */
    private boolean next(char close) {
        ws();
        int c = peek();
        if (c == ',') {
            p++;
            return true;
        }
        if (c == close) {
            p++;
            return false;
        }
        throw fail("expected ',' or '" + close + "'");
    }

    /**
     * A member's name and the ':' after it. Returns the name's index in
     * {@code m} (tried at {@code hint} first, the member that usually comes
     * next), marked in {@code seen}, or -1 for a name not there.
     */
    private int member(Members m, int hint, boolean[] seen) {
        byte[][] names = m.names;
        ws();
        int at = p;
        if (peek() != '"') throw fail("expected a member name");
        int s = p + 1, i = s;
        int k = -1;
        while (i < end && b[i] != '"' && b[i] != '\\') i++;
        if (i < end && b[i] == '"') {
            int n = i - s;
            if (hint < names.length && same(names[hint], s, n)) {
                k = hint;
            } else {
                for (int j = 0; j < names.length; j++) {
                    if (same(names[j], s, n)) {
                        k = j;
                        break;
                    }
                }
            }
            p = i + 1;
        } else {
            // An escape in a name (never written by the library): decode and compare.
            String name = string(-1);
            for (int j = 0; j < names.length; j++) {
                if (name.equals(new String(names[j], LATIN_1))) k = j;
            }
        }
        if (k >= 0) {
            if (seen[k]) throw failAt(at, "member \"" + new String(names[k], LATIN_1) + "\" appears twice");
            seen[k] = true;
        }
        ws();
        expect(':', "':'");
        ws();
        return k;
    }

    private boolean same(byte[] name, int s, int n) {
        if (name.length != n) return false;
        for (int j = 0; j < n; j++) {
            if (b[s + j] != name[j]) return false;
        }
        return true;
    }

    /** Checks that the object had every member the flags ask for. */
    private static void complete(boolean[] seen, boolean[] required, Members m) {
        for (int k = 0; k < m.count; k++) {
            if (required[k] && !seen[k]) throw incomplete("no \"" + new String(m.names[k], LATIN_1) + "\"");
        }
    }

    /** Checks that an object of the music members had every member. */
    private static void complete(boolean[] seen, Members m) {
        for (int k = 0; k < m.count; k++) {
            if (!seen[k]) throw incomplete("no \"" + new String(m.names[k], LATIN_1) + "\"");
        }
    }

    private static boolean[] clear(boolean[] a) {
        for (int i = 0; i < a.length; i++) a[i] = false;
        return a;
    }

    /** The members of one object: their names, and the flag that brings each. */
    private static final class Members {
        final int count;
        final byte[][] names;
        final int[] flags;

        Members(int count) {
            this.count = count;
            this.names = new byte[count][];
            this.flags = new int[count];
        }

        /** Adds the member of index {@code k}, which must be the next one. */
        Members add(int k, String name, int flag) {
            if (k < 0 || k >= count || names[k] != null || (k > 0 && names[k - 1] == null))
                throw new IllegalArgumentException("member " + name + " out of order");
            names[k] = name.getBytes(LATIN_1);
            flags[k] = flag;
            return this;
        }

        /** Which members a document written with {@code docFlags} always has. */
        boolean[] required(int docFlags) {
            boolean[] r = new boolean[count];
            for (int k = 0; k < count; k++) r[k] = (docFlags & flags[k]) == flags[k];
            return r;
        }
    }

    /** Checks a value the reader does not keep (a member it does not know). */
    private void skipValue(int depth) {
        if (depth > MAX_DEPTH) throw fail("nesting deeper than " + MAX_DEPTH);
        int c = peek();
        switch (c) {
            case '"':
                string(-1);
                return;
            case 't':
            case 'f':
                bool();
                return;
            case 'n':
                literal("null");
                return;
            case '{':
                p++;
                if (emptyObject()) return;
                do {
                    ws();
                    if (peek() != '"') throw fail("expected a member name");
                    string(-1);
                    ws();
                    expect(':', "':'");
                    ws();
                    skipValue(depth + 1);
                } while (next('}'));
                return;
            case '[':
                p++;
                ws();
                if (peek() == ']') {
                    p++;
                    return;
                }
                do {
                    ws();
                    skipValue(depth + 1);
                } while (next(']'));
                return;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    real();
                    return;
                }
                throw fail("expected a value");
        }
    }

    // --- scalars ---------------------------------------------------------------------

    private boolean bool() {
        int c = peek();
        if (c == 't') {
            literal("true");
            return true;
        }
        if (c == 'f') {
            literal("false");
            return false;
        }
        throw fail("expected true or false");
    }

    private void literal(String word) {
        int n = word.length();
        if (end - p < n) throw fail("expected " + word);
        for (int j = 0; j < n; j++) {
            if (b[p + j] != word.charAt(j)) throw fail("expected " + word);
        }
        p += n;
    }

    /**
     * A JSON integer (no fraction, no exponent) in the range of a long;
     * {@code signed} false refuses a minus sign.
     */
    private long integer(boolean signed) {
        int at = p;
        boolean negative = false;
        if (peek() == '-') {
            if (!signed) throw fail("expected an unsigned integer");
            negative = true;
            p++;
        }
        int c = peek();
        if (c < '0' || c > '9') throw failAt(at, "expected an integer");
        // Accumulated as a negative number, so that Long.MIN_VALUE fits.
        long limit = negative ? Long.MIN_VALUE : -Long.MAX_VALUE;
        long multmin = limit / 10;
        long v = 0;
        if (c == '0') {
            p++;
        } else {
            while ((c = peek()) >= '0' && c <= '9') {
                int d = c - '0';
                if (v < multmin || v * 10 < limit + d) throw failAt(at, "integer out of range");
                v = v * 10 - d;
                p++;
            }
        }
        c = peek();
        if (c == '.' || c == 'e' || c == 'E') throw failAt(at, "expected an integer, found a fraction or exponent");
        if (c >= '0' && c <= '9') throw failAt(at, "integer with a leading zero");
        return negative ? v : -v;
    }

    /** A season or episode number: 0 to 2147483647. */
    private int number31() {
        int at = p;
        long v = integer(false);
        if (v > Integer.MAX_VALUE) throw failAt(at, "number above 2147483647");
        return (int) v;
    }

    /**
     * A JSON number as a double, correctly rounded. Up to 18 significant
     * digits with a power of ten up to 22 either way (what the library
     * writes for durations) are one exact division or multiplication;
     * anything else goes through Double.parseDouble. A number that rounds
     * to infinity is refused.
     */
    private double real() {
        int s = p;
        boolean negative = false;
        if (peek() == '-') {
            negative = true;
            p++;
        }
        long m = 0;
        int digits = 0, exp10 = 0;
        boolean exact = true;
        int c = peek();
        if (c == '0') {
            p++;
            c = peek();
            if (c >= '0' && c <= '9') throw failAt(s, "number with a leading zero");
        } else if (c >= '1' && c <= '9') {
            while ((c = peek()) >= '0' && c <= '9') {
                if (digits < 18) {
                    m = m * 10 + (c - '0');
                    digits++;
                } else {
                    exact = false;
                }
                p++;
            }
        } else {
            throw failAt(s, "expected a number");
        }
        if (c == '.') {
            p++;
            c = peek();
            if (c < '0' || c > '9') throw fail("expected a digit after '.'");
            while ((c = peek()) >= '0' && c <= '9') {
                if (digits < 18) {
                    m = m * 10 + (c - '0');
                    digits++;
                    exp10--;
                } else {
                    exact = false;
                }
                p++;
            }
        }
        if (c == 'e' || c == 'E') {
            p++;
            c = peek();
            boolean negExp = false;
            if (c == '+' || c == '-') {
                negExp = c == '-';
                p++;
                c = peek();
            }
            if (c < '0' || c > '9') throw fail("expected a digit in the exponent");
            int e = 0;
            while ((c = peek()) >= '0' && c <= '9') {
                if (e < 100000) e = e * 10 + (c - '0');
                p++;
            }
            exp10 += negExp ? -e : e;
        }
        if (exact && m <= (1L << 53) && exp10 >= -22 && exp10 <= 22) {
            double d = exp10 < 0 ? m / POW10[-exp10] : m * POW10[exp10];
            return negative ? -d : d;
        }
        double d = Double.parseDouble(new String(b, s, p - s, LATIN_1));
        // JSON has no infinity, and the library writes none: a number too
        // large for a double is no document of the library's.
        if (Double.isInfinite(d)) throw failAt(s, "number beyond the range of a double");
        return d;
    }

    private String stringOrNull(int slot) {
        if (peek() == 'n') {
            literal("null");
            return null;
        }
        return string(slot);
    }

    /**
     * A JSON string. {@code slot} >= 0: the same bytes as the previous string
     * of that slot give the same String.
     */
    private String string(int slot) {
        if (peek() != '"') throw fail("expected a string");
        int s = p + 1, i = s;
        while (true) {
            if (i >= end) throw failAt(s - 1, "unterminated string");
            byte c = b[i];
            if (c == '"') break;
            // Non-ASCII (negative), control characters and escapes: the full path.
            if (c < 0x20 || c == '\\') return decode(s);
            i++;
        }
        int n = i - s;
        p = i + 1;
        if (slot < 0) return new String(b, s, n, LATIN_1);
        String last = memo[slot];
        if (last != null && memoLength[slot] == n) {
            int o = memoStart[slot];
            int j = 0;
            while (j < n && b[o + j] == b[s + j]) j++;
            if (j == n) return last;
        }
        String str = new String(b, s, n, LATIN_1);
        memo[slot] = str;
        memoStart[slot] = s;
        memoLength[slot] = n;
        return str;
    }

    /** The string whose text starts at {@code s}: UTF-8 checked, escapes resolved. */
    private String decode(int s) {
        char[] out = chars;
        int n = 0, i = s;
        while (true) {
            if (i >= end) throw failAt(s - 1, "unterminated string");
            if (out.length - n < 2) out = chars = grow(out);
            int c = b[i] & 0xFF;
            if (c == '"') {
                p = i + 1;
                return new String(out, 0, n);
            }
            if (c < 0x80) {
                if (c == '\\') {
                    i = escape(i, out, n);
                    n += escapeChars;
                    continue;
                }
                if (c < 0x20) throw failAt(i, "control character in a string");
                out[n++] = (char) c;
                i++;
                continue;
            }
            // A multi-byte sequence: lead byte, then 1 to 3 continuation bytes in
            // the ranges that exclude overlong forms, surrogates and code points
            // above U+10FFFF.
            int need, cp, lo = 0x80, hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                need = 1;
                cp = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                need = 2;
                cp = c & 0x0F;
                if (c == 0xE0) lo = 0xA0;
                else if (c == 0xED) hi = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                need = 3;
                cp = c & 0x07;
                if (c == 0xF0) lo = 0x90;
                else if (c == 0xF4) hi = 0x8F;
            } else {
                throw failAt(i, "invalid UTF-8 lead byte");
            }
            if (end - i <= need) throw failAt(i, "truncated UTF-8 sequence");
            for (int j = 1; j <= need; j++) {
                int cb = b[i + j] & 0xFF;
                if (cb < lo || cb > hi) throw failAt(i, "invalid UTF-8 sequence");
                lo = 0x80;
                hi = 0xBF;
                cp = (cp << 6) | (cb & 0x3F);
            }
            i += need + 1;
            if (cp >= 0x10000) {
                out[n++] = Character.highSurrogate(cp);
                out[n++] = Character.lowSurrogate(cp);
            } else {
                out[n++] = (char) cp;
            }
        }
    }

    /** Characters the last {@link #escape} wrote (1 or 2). */
    private int escapeChars;

    /**
     * The escape at {@code i} (a backslash) into {@code out[n]}; returns the
     * index after it. A \\u escape of a high surrogate must be followed by one
     * of a low surrogate: the pair is one character. A lone surrogate is no
     * text that UTF-8 can carry, so the library cannot have meant one.
     */
    private int escape(int i, char[] out, int n) {
        if (end - i < 2) throw failAt(i, "unterminated escape");
        escapeChars = 1;
        switch (b[i + 1]) {
            case '"': out[n] = '"'; return i + 2;
            case '\\': out[n] = '\\'; return i + 2;
            case '/': out[n] = '/'; return i + 2;
            case 'b': out[n] = '\b'; return i + 2;
            case 'f': out[n] = '\f'; return i + 2;
            case 'n': out[n] = '\n'; return i + 2;
            case 'r': out[n] = '\r'; return i + 2;
            case 't': out[n] = '\t'; return i + 2;
            case 'u': break;
            default: throw failAt(i, "unknown escape");
        }
        char u = hex4(i);
        if (Character.isLowSurrogate(u)) throw failAt(i, "low surrogate escape without a high one before it");
        if (!Character.isHighSurrogate(u)) {
            out[n] = u;
            return i + 6;
        }
        int j = i + 6;
        if (end - j < 6 || b[j] != '\\' || b[j + 1] != 'u')
            throw failAt(i, "high surrogate escape without a low one after it");
        char low = hex4(j);
        if (!Character.isLowSurrogate(low)) throw failAt(i, "high surrogate escape without a low one after it");
        out[n] = u;
        out[n + 1] = low;
        escapeChars = 2;
        return j + 6;
    }

    /** The four hex digits of the \\u escape at {@code i}. */
    private char hex4(int i) {
        if (end - i < 6) throw failAt(i, "truncated \\u escape");
        int v = 0;
        for (int j = i + 2; j < i + 6; j++) {
            int c = b[j], d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else throw failAt(i, "bad hex digit in a \\u escape");
            v = (v << 4) | d;
        }
        return (char) v;
    }

    private static char[] grow(char[] a) {
        char[] bigger = new char[a.length * 2];
        System.arraycopy(a, 0, bigger, 0, a.length);
        return bigger;
    }

    // --- bytes -----------------------------------------------------------------------

    private int peek() {
        return p < end ? b[p] : -1;
    }

    private void ws() {
        while (p < end) {
            byte c = b[p];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            p++;
        }
    }

    private void expect(char c, String what) {
        if (peek() != c) throw fail("expected " + what);
        p++;
    }

    private FeedFormatException fail(String what) {
        return failAt(p, what);
    }

    private FeedFormatException failAt(int at, String what) {
        return new FeedFormatException(at - base, what);
    }

    private static TalvoException incomplete(String what) {
        return new TalvoException("", "incomplete playlist document (memory ran out while it was written): " + what);
    }
}
