package org.halvren.talvo;

import java.nio.ByteBuffer;
import java.nio.charset.Charset;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * Java binding of libhalvren-cadencia-feed-rss-parser: a podcast RSS feed in,
 * one compact JSON playlist document out, plus the feed URL, duration, date,
 * title and slug helpers of the C interface ({@code talvo.h}).
 *
 * <p>Loading: the class loads {@code libhalvren-cadencia-feed-rss-parser.so}
 * and then the JNI glue {@code libtalvo_jni.so} with
 * {@link System#loadLibrary(String)}, in that order, from
 * {@code java.library.path} on a JVM or from the app's
 * {@code jniLibs/<abi>/} on Android. The glue registers its native methods in
 * {@code JNI_OnLoad}; an app that shrinks its code keeps them with the rules in
 * {@code proguard-rules.pro}.
 *
 * <p>Text: Java strings go down as their UTF-8 bytes (a lone surrogate, which
 * UTF-8 cannot carry, is sent as U+FFFD); text comes back as UTF-8 bytes
 * decoded here. A string argument that contains U+0000 is refused with
 * {@link IllegalArgumentException}: the C functions read NUL-terminated
 * strings and would silently see only the part before it.
 *
 * <p>Nulls: as in C, null arguments are accepted and handled as each method
 * says. Failures where C returns NULL throw {@link TalvoException} carrying
 * the library's last-error text. Numbers that mean "not recognised" (0 from
 * {@link #parseDuration}, 0 from {@link #parseRfc2822Date}) are returned as
 * they are; each method documents them.
 *
 * <p>Threads: every method may be called from any number of threads at once.
 * The last error belongs to the calling thread; exceptions already carry the
 * text of their failure, so {@link #lastError()} is rarely needed.
 *
 * <p>{@code talvo_free} has no Java counterpart: the glue copies each returned
 * string into a Java array and releases the C string at once.
 *
 * <p>Typed feeds: {@link #parseFeed(byte[], String, int)} returns a
 * {@link Feed} with its {@link Track}s, read here from the library's own
 * document (no JSON library is needed). {@link #parseFeedJson(byte[], String)}
 * and its overloads return the 1.0 document as text, unchanged;
 * {@link #parseFeedJson(byte[], String, int)} the document with the members
 * that the flags ask for.
 *
 * <p>Nullability is stated with {@code org.jetbrains.annotations.Nullable}
 * and {@code NotNull}, which Kotlin reads (a {@code @Nullable String} is a
 * {@code String?}); they are kept in the class files only, nothing needs
 * them at run time. A feed's bytes are {@code @NotNull}: a null feed is
 * still refused at run time ({@link TalvoException} "null xml") for callers
 * that pass one anyway.
 *
 * <p>Only Java 8 API that Android offers from API level 24 (and far below)
 * is used: {@code java.lang}, {@link ByteBuffer}, {@link Charset},
 * {@code java.util.ArrayList}, {@code Collections} and {@code List}.
 */
public final class Talvo {
    /** File name stem of the library: {@code libhalvren-cadencia-feed-rss-parser.so}. */
    public static final String LIBRARY_NAME = "halvren-cadencia-feed-rss-parser";
    /** File name stem of the JNI glue: {@code libtalvo_jni.so}. */
    public static final String JNI_LIBRARY_NAME = "talvo_jni";
    /**
     * The package version of this binding, the release of the jar and the
     * AAR (the Gradle coordinate's version). {@link #version()} is another
     * thing: the C interface's version, "1.0.0" since 1.0.
     */
    public static final String PACKAGE_VERSION = "1.2.0";

    /**
     * Flag of {@link #parseFeed(byte[], String, int)} and
     * {@link #parseFeedJson(byte[], String, int)}: the identity and player
     * members (GUIDs, MIME types, links, seasons and episodes, episode types,
     * explicit marks, chapters, transcripts; the channel's author, link, new
     * and next-page feed URLs, podcast GUID and explicit mark).
     */
    public static final int FEED_EXTENDED = 1;
    /** Flag: the channel's and each track's description (large, so asked for apart). */
    public static final int FEED_TEXTS = 2;
    /**
     * Flag (library 1.2): what a music player reads from podcast-namespace
     * feeds: the channel's medium ({@link Feed#getMedium()}), remote items,
     * live items, value block, persons, images, funding and block mark, and
     * each track's value block, alternate enclosures, persons, images,
     * soundbites and block mark; with {@link #FEED_EXTENDED}, each
     * transcript's language and relation. A library before 1.2 answers it
     * with {@link TalvoException} "invalid flags".
     */
    public static final int FEED_MUSIC = 4;
    /**
     * Flag (library 1.2): the feed report, {@link Feed#getReport()}: what the
     * text was (an RSS or Atom feed, an HTML page, something else, nothing)
     * and why items gave no track.
     */
    public static final int FEED_REPORT = 8;
    /** The flags of {@link #parseFeed(byte[], String)}: {@link #FEED_EXTENDED}. */
    public static final int FEED_DEFAULT = FEED_EXTENDED;

    private static final Charset UTF_8 = Charset.forName("UTF-8");
    private static final String NO_DOCUMENT = "no document: memory ran out while writing it";

    static {
        // The glue needs the library; load it first so that the glue's
        // dependency is already satisfied (older Android linkers do not look
        // in the app's library directory for dependencies).
        System.loadLibrary(LIBRARY_NAME);
        System.loadLibrary(JNI_LIBRARY_NAME);
    }

    private Talvo() {}

    // --- frame ---------------------------------------------------------------

    /**
     * The library's interface version (see {@link #PACKAGE_VERSION} for the
     * release).
     *
     * @return the interface version text of the loaded library, "1.0.0"
     */
    public static @NotNull String version() {
        return decode(nVersion());
    }

    /**
     * The ABI number.
     *
     * @return 1 for the TALVO_1.0 interface
     */
    public static int abiVersion() {
        return nAbiVersion();
    }

    /**
     * The calling thread's last-error text of the library ("" when none). Only
     * {@link #buildUserFeedUrl}, {@link #discoverSlugsJson},
     * {@link #parseFeedJson} and {@link #parseFeed} write it; a failure of theirs throws
     * {@link TalvoException} with the text already in it.
     *
     * @return the text, "" when there is none
     */
    public static @NotNull String lastError() {
        return decode(nLastError());
    }

    /**
     * Runs the library's ten fixed checks.
     *
     * @return 0 when all pass, else the number (1 to 10) of the first failing one
     */
    public static int selftest() {
        return nSelftest();
    }

    // --- feed ------------------------------------------------------------------

    /**
     * The playlist document (compact JSON) of a feed.
     *
     * @param xml the feed's bytes as received; null is refused by the library
     *     (TalvoException "null xml"). The array is read in place while the
     *     call runs.
     * @param feedUrl the URL the feed came from, or null
     * @return the document
     * @throws TalvoException "null xml" for a null feed; "" (no text) when
     *     memory ran out while the document was written
     */
    public static @NotNull String parseFeedJson(@NotNull byte[] xml, @Nullable String feedUrl) {
        return parseFeedJson(xml, 0, xml == null ? 0 : xml.length, feedUrl);
    }

    /**
     * As {@link #parseFeedJson(byte[], String)} for the {@code length} bytes of
     * {@code xml} from {@code offset}.
     *
     * @param xml the array holding the feed's bytes (null is refused: "null xml")
     * @param offset index of the feed's first byte in {@code xml}
     * @param length the feed's length in bytes
     * @param feedUrl the URL the feed came from, or null
     * @return the document
     * @throws IndexOutOfBoundsException when the range does not lie in the array
     * @throws TalvoException as {@link #parseFeedJson(byte[], String)}
     */
    public static @NotNull String parseFeedJson(@NotNull byte[] xml, int offset, int length,
            @Nullable String feedUrl) {
        if (xml != null) checkRange(xml.length, offset, length);
        byte[] url = encode(feedUrl);
        return unwrap(nParseFeed(xml, offset, length, url), NO_DOCUMENT);
    }

    /**
     * As {@link #parseFeedJson(byte[], String)} for the bytes between the
     * buffer's position and limit. A direct buffer is read in place, without
     * a copy; a heap buffer through its array (or a copy, when it is
     * read-only). The buffer's position and limit are not changed. A null
     * buffer is a null feed ("null xml").
     *
     * @param xml the buffer holding the feed's bytes (null is refused: "null xml")
     * @param feedUrl the URL the feed came from, or null
     * @return the document
     * @throws TalvoException as {@link #parseFeedJson(byte[], String)}
     */
    public static @NotNull String parseFeedJson(@NotNull ByteBuffer xml, @Nullable String feedUrl) {
        return unwrap(parseBuffer(xml, encode(feedUrl), false, 0), NO_DOCUMENT);
    }

    /**
     * The feed as objects: {@link #parseFeed(byte[], String, int)} with
     * {@link #FEED_DEFAULT} ({@link #FEED_EXTENDED}: every member but the
     * descriptions).
     *
     * @param xml the feed's bytes as received; null is refused ("null xml")
     * @param feedUrl the URL the feed came from, or null
     * @return the feed
     * @throws TalvoException as {@link #parseFeed(byte[], String, int)}
     * @throws FeedFormatException as {@link #parseFeed(byte[], String, int)}
     */
    public static @NotNull Feed parseFeed(@NotNull byte[] xml, @Nullable String feedUrl) {
        return parseFeed(xml, feedUrl, FEED_DEFAULT);
    }

    /**
     * The feed as objects: the library's playlist document with the members
     * {@code flags} asks for, read into an immutable {@link Feed}. Members a
     * flag did not ask for hold what a feed without them gives (see
     * {@link Feed} and {@link Track}).
     *
     * @param xml the feed's bytes as received, read in place while the call
     *     runs; null is refused (TalvoException "null xml")
     * @param feedUrl the URL the feed came from, or null
     * @param flags 0 or any of {@link #FEED_EXTENDED}, {@link #FEED_TEXTS}, {@link #FEED_MUSIC} and
     *     {@link #FEED_REPORT}
     * @return the feed
     * @throws TalvoException "null xml"; "invalid flags" for any other bit;
     *     an empty last error when memory ran out while the document was
     *     written (also when it was written only in part)
     * @throws FeedFormatException if the document cannot be read (a fault of
     *     the library or the binding, never of the feed)
     */
    public static @NotNull Feed parseFeed(@NotNull byte[] xml, @Nullable String feedUrl, int flags) {
        return readFeed(nParseFeedEx(xml, 0, xml == null ? 0 : xml.length, encode(feedUrl), flags), flags);
    }

    /**
     * {@link #parseFeed(ByteBuffer, String, int)} with {@link #FEED_DEFAULT}.
     *
     * @param xml the buffer holding the feed's bytes (null is refused: "null xml")
     * @param feedUrl the URL the feed came from, or null
     * @return the feed
     * @throws TalvoException as {@link #parseFeed(byte[], String, int)}
     * @throws FeedFormatException as {@link #parseFeed(byte[], String, int)}
     */
    public static @NotNull Feed parseFeed(@NotNull ByteBuffer xml, @Nullable String feedUrl) {
        return parseFeed(xml, feedUrl, FEED_DEFAULT);
    }

    /**
     * As {@link #parseFeed(byte[], String, int)} for the bytes between the
     * buffer's position and limit, read as
     * {@link #parseFeedJson(ByteBuffer, String)} reads them (position and
     * limit are not changed). A null buffer is a null feed ("null xml").
     *
     * @param xml the buffer holding the feed's bytes (null is refused: "null xml")
     * @param feedUrl the URL the feed came from, or null
     * @param flags 0 or any of {@link #FEED_EXTENDED}, {@link #FEED_TEXTS}, {@link #FEED_MUSIC} and
     *     {@link #FEED_REPORT}
     * @return the feed
     * @throws TalvoException as {@link #parseFeed(byte[], String, int)}
     * @throws FeedFormatException as {@link #parseFeed(byte[], String, int)}
     */
    public static @NotNull Feed parseFeed(@NotNull ByteBuffer xml, @Nullable String feedUrl, int flags) {
        return readFeed(parseBuffer(xml, encode(feedUrl), true, flags), flags);
    }

    /**
     * The playlist document (compact JSON) with the members {@code flags}
     * asks for; flags 0 gives the document of
     * {@link #parseFeedJson(byte[], String)} byte for byte.
     *
     * @param xml the feed's bytes as received; null is refused ("null xml")
     * @param feedUrl the URL the feed came from, or null
     * @param flags 0 or any of {@link #FEED_EXTENDED}, {@link #FEED_TEXTS}, {@link #FEED_MUSIC} and
     *     {@link #FEED_REPORT}
     * @return the document
     * @throws TalvoException "null xml", "invalid flags", or "" when memory
     *     ran out while the document was written
     */
    public static @NotNull String parseFeedJson(@NotNull byte[] xml, @Nullable String feedUrl, int flags) {
        return unwrap(nParseFeedEx(xml, 0, xml == null ? 0 : xml.length, encode(feedUrl), flags), NO_DOCUMENT);
    }

    /**
     * As {@link #parseFeedJson(byte[], String, int)} for the bytes between
     * the buffer's position and limit (neither is changed).
     *
     * @param xml the buffer holding the feed's bytes (null is refused: "null xml")
     * @param feedUrl the URL the feed came from, or null
     * @param flags 0 or any of {@link #FEED_EXTENDED}, {@link #FEED_TEXTS}, {@link #FEED_MUSIC} and
     *     {@link #FEED_REPORT}
     * @return the document
     * @throws TalvoException as {@link #parseFeedJson(byte[], String, int)}
     */
    public static @NotNull String parseFeedJson(@NotNull ByteBuffer xml, @Nullable String feedUrl, int flags) {
        return unwrap(parseBuffer(xml, encode(feedUrl), true, flags), NO_DOCUMENT);
    }

    // --- titles ------------------------------------------------------------------

    /**
     * Cleans a raw title: trims it, drops one trailing "[xxxxxxxxxxx]" id, turns
     * underscores into spaces and collapses runs of blanks. Null gives "".
     *
     * @param raw the title as the feed has it, or null
     * @return the cleaned title
     * @throws TalvoException "out of memory" (the library stores no text here)
     */
    public static @NotNull String cleanTitle(@Nullable String raw) {
        return unwrap(nCleanTitle(encode(raw)), "out of memory");
    }

    // --- durations -----------------------------------------------------------------

    /**
     * "SS", "MM:SS" or "HH:MM:SS" (fields may be fractional) in seconds.
     *
     * @param text the duration text, or null
     * @return the seconds, or 0.0 when the text is null, blank or not a
     *     duration (0.0 therefore also stands for "not recognised"); may be
     *     +infinity when finite fields overflow
     */
    public static double parseDuration(@Nullable String text) {
        return nParseDuration(encode(text));
    }

    /**
     * Whole seconds as "M:SS" (under an hour) or "H:MM:SS". Non-finite or
     * non-positive values give "0:00"; 2^63 seconds and more are written as
     * Long.MAX_VALUE seconds.
     *
     * @param seconds the duration in seconds
     * @return the duration text
     */
    public static @NotNull String formatDuration(double seconds) {
        byte[] text = nFormatDuration(seconds);
        if (text == null) throw new TalvoException("", "duration text did not fit");
        return decode(text);
    }

    // --- dates -------------------------------------------------------------------

    /**
     * An RFC 2822 date ("Mon, 15 Jan 2024 10:30:00 +0000") or an ISO-8601 time
     * in Unix seconds.
     *
     * @param text the date text, or null
     * @return the seconds, or 0 when the text is null, blank or not a date
     *     (0 also for 1970-01-01T00:00:00Z itself)
     */
    public static long parseRfc2822Date(@Nullable String text) {
        return nParseDate(encode(text));
    }

    // --- locations -----------------------------------------------------------------

    /**
     * Whether a URL is an acceptable feed URL: "http://" or "https://" (any
     * case), a host of 1 to 255 bytes (in UTF-8), no control byte, space or
     * DEL. Null is not.
     *
     * @param url the URL, or null
     * @return true when the URL is acceptable
     */
    public static boolean validateFeedUrl(@Nullable String url) {
        return nValidateFeedUrl(encode(url)) == 0;
    }

    /**
     * "&lt;baseUrl without trailing slashes&gt;/&lt;userId&gt;/&lt;slug&gt;/feed.xml".
     *
     * @param baseUrl an acceptable feed URL ({@link #validateFeedUrl})
     * @param userId the user's id
     * @param slug the playlist's slug
     * @return the user's feed URL
     * @throws TalvoException "invalid base_url", "invalid user_id",
     *     "invalid slug" (the first failing check; nulls included) or
     *     "out of memory"
     */
    public static @NotNull String buildUserFeedUrl(@Nullable String baseUrl, @Nullable String userId,
            @Nullable String slug) {
        return unwrap(nBuildUserFeedUrl(encode(baseUrl), encode(userId), encode(slug)), "out of memory");
    }

    /**
     * The playlist slugs of a directory listing, as a compact JSON array of
     * strings. A null listing is an empty one ("[]").
     *
     * @param html the listing's bytes, or null
     * @return the JSON array
     * @throws TalvoException "" when the array could not be written (memory ran out)
     */
    public static @NotNull String discoverSlugsJson(@Nullable byte[] html) {
        if (html == null) return unwrap(nDiscoverSlugs(null, 0, 0), NO_DOCUMENT);
        return unwrap(nDiscoverSlugs(html, 0, html.length), NO_DOCUMENT);
    }

    /**
     * As {@link #discoverSlugsJson(byte[])} for the listing's UTF-8 bytes.
     *
     * @param html the listing, or null
     * @return the JSON array
     */
    public static @NotNull String discoverSlugsJson(@Nullable String html) {
        return discoverSlugsJson(encodeText(html));
    }

    /**
     * As {@link #discoverSlugsJson(byte[])} for the bytes between the buffer's
     * position and limit (a direct buffer is read in place; position and limit
     * are not changed).
     *
     * @param html the buffer holding the listing's bytes, or null
     * @return the JSON array
     */
    public static @NotNull String discoverSlugsJson(@Nullable ByteBuffer html) {
        if (html == null) return discoverSlugsJson((byte[]) null);
        int pos = html.position();
        int len = html.remaining();
        if (len == 0) return discoverSlugsJson(new byte[0]);
        if (html.isDirect()) return unwrap(nDiscoverSlugsDirect(html, pos, len), NO_DOCUMENT);
        if (html.hasArray()) return unwrap(nDiscoverSlugs(html.array(), html.arrayOffset() + pos, len), NO_DOCUMENT);
        return unwrap(nDiscoverSlugs(copyRemaining(html), 0, len), NO_DOCUMENT);
    }

    // --- text across the boundary ------------------------------------------------

    /**
     * UTF-8 bytes of a string argument; null stays null. Lone surrogates become
     * U+FFFD; U+0000 is refused (a C string ends there).
     */
    static byte[] encode(String s) {
        if (s == null) return null;
        if (s.indexOf('\0') >= 0)
            throw new IllegalArgumentException("text contains U+0000, which a C string cannot carry");
        return encodeText(s);
    }

    /** UTF-8 bytes of a text that the library reads by length (NUL allowed). */
    static byte[] encodeText(String s) {
        if (s == null) return null;
        int n = s.length();
        byte[] out = new byte[n * 3];
        int j = 0;
        for (int i = 0; i < n; i++) {
            char c = s.charAt(i);
            if (c < 0x80) {
                out[j++] = (byte) c;
            } else if (c < 0x800) {
                out[j++] = (byte) (0xC0 | (c >> 6));
                out[j++] = (byte) (0x80 | (c & 0x3F));
            } else if (Character.isHighSurrogate(c) && i + 1 < n && Character.isLowSurrogate(s.charAt(i + 1))) {
                int cp = Character.toCodePoint(c, s.charAt(++i));
                out[j++] = (byte) (0xF0 | (cp >> 18));
                out[j++] = (byte) (0x80 | ((cp >> 12) & 0x3F));
                out[j++] = (byte) (0x80 | ((cp >> 6) & 0x3F));
                out[j++] = (byte) (0x80 | (cp & 0x3F));
            } else {
                if (Character.isSurrogate(c)) c = '\uFFFD';
                out[j++] = (byte) (0xE0 | (c >> 12));
                out[j++] = (byte) (0x80 | ((c >> 6) & 0x3F));
                out[j++] = (byte) (0x80 | (c & 0x3F));
            }
        }
        if (j == out.length) return out;
        byte[] exact = new byte[j];
        System.arraycopy(out, 0, exact, 0, j);
        return exact;
    }

    private static String decode(byte[] utf8) {
        return new String(utf8, UTF_8);
    }

    /** The text of a tagged result, or the TalvoException it stands for. */
    private static String unwrap(byte[] tagged, String whenNoText) {
        String text = new String(tagged, 1, tagged.length - 1, UTF_8);
        if (tagged[0] == 0) return text;
        throw new TalvoException(text, text.isEmpty() ? whenNoText : text);
    }

    private static void checkRange(int size, int offset, int length) {
        if (offset < 0 || length < 0 || offset > size - length)
            throw new IndexOutOfBoundsException(
                    "range [" + offset + ", " + offset + " + " + length + ") out of bounds for length " + size);
    }

    /**
     * The tagged result of a feed parse of a buffer's remaining bytes: the 1.0
     * function, or with {@code ex} the one that takes flags. A direct buffer
     * is read in place, a heap buffer through its array, a read-only one
     * through a copy; null is a null feed.
     */
    private static byte[] parseBuffer(ByteBuffer xml, byte[] url, boolean ex, int flags) {
        byte[] array;
        int off, len;
        if (xml == null) {
            array = null;
            off = len = 0;
        } else if (!xml.hasRemaining()) {
            array = new byte[0];
            off = len = 0;
        } else if (xml.isDirect()) {
            return ex ? nParseFeedExDirect(xml, xml.position(), xml.remaining(), url, flags)
                      : nParseFeedDirect(xml, xml.position(), xml.remaining(), url);
        } else if (xml.hasArray()) {
            array = xml.array();
            off = xml.arrayOffset() + xml.position();
            len = xml.remaining();
        } else {
            array = copyRemaining(xml);
            off = 0;
            len = array.length;
        }
        return ex ? nParseFeedEx(array, off, len, url, flags) : nParseFeed(array, off, len, url);
    }

    /** The Feed of a tagged result, or the TalvoException it stands for. */
    private static Feed readFeed(byte[] tagged, int flags) {
        if (tagged[0] != 0) unwrap(tagged, NO_DOCUMENT);
        return FeedReader.read(tagged, 1, tagged.length - 1, flags);
    }

    private static byte[] copyRemaining(ByteBuffer buf) {
        byte[] copy = new byte[buf.remaining()];
        buf.duplicate().get(copy);
        return copy;
    }

    // --- natives, registered by libtalvo_jni.so in JNI_OnLoad ---------------------

    private static native byte[] nVersion();

    private static native int nAbiVersion();

    private static native byte[] nLastError();

    private static native byte[] nParseFeed(byte[] xml, int offset, int length, byte[] feedUrl);

    private static native byte[] nParseFeedDirect(ByteBuffer xml, int position, int length, byte[] feedUrl);

    private static native byte[] nParseFeedEx(byte[] xml, int offset, int length, byte[] feedUrl, int flags);

    private static native byte[] nParseFeedExDirect(ByteBuffer xml, int position, int length, byte[] feedUrl,
            int flags);

    private static native byte[] nDiscoverSlugs(byte[] html, int offset, int length);

    private static native byte[] nDiscoverSlugsDirect(ByteBuffer html, int position, int length);

    private static native byte[] nCleanTitle(byte[] raw);

    private static native double nParseDuration(byte[] text);

    private static native byte[] nFormatDuration(double seconds);

    private static native long nParseDate(byte[] text);

    private static native int nValidateFeedUrl(byte[] url);

    private static native byte[] nBuildUserFeedUrl(byte[] baseUrl, byte[] userId, byte[] slug);

    private static native int nSelftest();
}
