package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Each method's results, nulls and errors, as talvo.h states them for C. */
class ErrorsTest {
    @Test
    void frame() {
        assertEquals("1.0.0", Talvo.version());
        assertEquals(1, Talvo.abiVersion());
        assertEquals(0, Talvo.selftest());
        assertEquals("", Talvo.lastError(), "a passing self-test leaves the last error empty");
    }

    @Test
    void freshThreadHasEmptyLastError() throws Exception {
        try {
            Talvo.buildUserFeedUrl("ftp://x", "u", "s");
        } catch (TalvoException expected) {
            // this thread now holds "invalid base_url"
        }
        AtomicReference<String> seen = new AtomicReference<>();
        Thread t = new Thread(() -> seen.set(Talvo.lastError()));
        t.start();
        t.join();
        assertEquals("", seen.get());
        assertEquals("invalid base_url", Talvo.lastError());
    }

    @ParameterizedTest(name = "{0} | {1} | {2} -> {3}")
    @CsvSource(value = {
        "ftp://h.example, u, s, invalid base_url",
        "NULL, u, s, invalid base_url",
        "https://h.example, NULL, s, invalid user_id",
        "https://h.example, .., s, invalid user_id",
        "https://h.example, a/b, s, invalid user_id",
        "https://h.example, u, NULL, invalid slug",
        "https://h.example, u, '', invalid slug",
        "https://h.example, u, a?b, invalid slug",
        "NULL, NULL, NULL, invalid base_url",
    }, nullValues = "NULL")
    void buildUserFeedUrlFailures(String base, String user, String slug, String message) {
        TalvoException e = assertThrows(TalvoException.class, () -> Talvo.buildUserFeedUrl(base, user, slug));
        assertEquals(message, e.getLastError());
        assertEquals(message, e.getMessage());
        assertEquals(message, Talvo.lastError());
    }

    @Test
    void lastErrorRules() {
        assertThrows(TalvoException.class, () -> Talvo.buildUserFeedUrl("https://h.example", "u", "."));
        // Functions that return numbers, and title cleaning, leave it alone ...
        assertEquals(224.0, Talvo.parseDuration("3:44"));
        assertTrue(Talvo.validateFeedUrl("https://h.example/feed"));
        assertEquals("a b", Talvo.cleanTitle("a_b"));
        assertEquals("invalid slug", Talvo.lastError());
        // ... a successful build clears it.
        assertEquals("https://h.example/u/s/feed.xml", Talvo.buildUserFeedUrl("https://h.example//", "u", "s"));
        assertEquals("", Talvo.lastError());
    }

    @Test
    void feedNullsAndFailures() {
        TalvoException e = assertThrows(TalvoException.class, () -> Talvo.parseFeedJson((byte[]) null, "https://x"));
        assertEquals("null xml", e.getLastError());
        e = assertThrows(TalvoException.class, () -> Talvo.parseFeedJson((ByteBuffer) null, null));
        assertEquals("null xml", e.getLastError());

        // Empty input, from every entry point, is an empty feed, not "up to the NUL".
        String empty = "{\"name\":\"Playlist\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":0,"
                + "\"totalDuration\":0.0,\"tracks\":[]}";
        assertEquals(empty, Talvo.parseFeedJson(new byte[0], null));
        byte[] notEmpty = Fixtures.feed(Fixtures.utf8("Ch"), Fixtures.utf8("T"));
        assertEquals(empty, Talvo.parseFeedJson(notEmpty, 5, 0, null));
        ByteBuffer direct = ByteBuffer.allocateDirect(notEmpty.length);
        direct.put(notEmpty);
        assertEquals(empty, Talvo.parseFeedJson(direct, null), "position at the limit");
        assertEquals("", Talvo.lastError());

        assertThrows(IndexOutOfBoundsException.class, () -> Talvo.parseFeedJson(notEmpty, -1, 2, null));
        assertThrows(IndexOutOfBoundsException.class, () -> Talvo.parseFeedJson(notEmpty, 2, notEmpty.length, null));
        assertThrows(IndexOutOfBoundsException.class,
                () -> Talvo.parseFeedJson(notEmpty, Integer.MAX_VALUE, 2, null));
    }

    @Test
    void feedDocument() {
        String doc = Talvo.parseFeedJson(Fixtures.feed(Fixtures.utf8("Show"), Fixtures.utf8("Ep_One [AbCdEfGhIjK]")),
                "https://h.example/f.xml");
        assertEquals("{\"name\":\"Show\",\"feedURL\":\"https://h.example/f.xml\",\"artworkURL\":null,"
                + "\"trackCount\":1,\"totalDuration\":224.0,\"tracks\":[{\"title\":\"Ep One\",\"artist\":\"\","
                + "\"duration\":224.0,\"streamURL\":\"https://cdn.example.org/a.mp3\",\"artworkURL\":null,"
                + "\"publishTimestamp\":0,\"byteLength\":12}]}", doc);
    }

    @Test
    void slugs() {
        String html = "<a href=\"./all/\">x</a><a href=\"./Mix/\">y</a><a href='./video/'>v</a><a href=\"./Mix/\">";
        assertEquals("[\"all\",\"Mix\"]", Talvo.discoverSlugsJson(html));
        assertEquals("[\"all\",\"Mix\"]", Talvo.discoverSlugsJson(Fixtures.utf8(html)));
        ByteBuffer direct = ByteBuffer.allocateDirect(64);
        direct.put(Fixtures.utf8("zz<a href=\"./one/\">")).flip();
        direct.position(2);
        assertEquals("[\"one\"]", Talvo.discoverSlugsJson(direct));
        assertEquals("[]", Talvo.discoverSlugsJson((byte[]) null));
        assertEquals("[]", Talvo.discoverSlugsJson((String) null));
        assertEquals("[]", Talvo.discoverSlugsJson((ByteBuffer) null));
        assertEquals("[]", Talvo.discoverSlugsJson(""));
        // A NUL inside a listing is an ordinary byte: the listing is read by length.
        assertEquals("[\"a\",\"b\"]", Talvo.discoverSlugsJson("<a href=\"./a/\">\0<a href=\"./b/\">"));
        assertEquals("", Talvo.lastError());
    }

    @Test
    void numbersAndNulls() {
        assertEquals("", Talvo.cleanTitle(null));
        assertEquals(0.0, Talvo.parseDuration(null));
        assertEquals(0.0, Talvo.parseDuration("soon"));
        assertEquals(4586.0, Talvo.parseDuration("1:16:26"));
        assertEquals(Double.POSITIVE_INFINITY, Talvo.parseDuration("1e308:00:00"));
        assertEquals(0L, Talvo.parseRfc2822Date(null));
        assertEquals(0L, Talvo.parseRfc2822Date("yesterday"));
        assertEquals(1705314600L, Talvo.parseRfc2822Date("Mon, 15 Jan 2024 10:30:00 +0000"));
        assertEquals(1705314600L - 7200, Talvo.parseRfc2822Date("2024-01-15T10:30:00+02:00"));
        assertFalse(Talvo.validateFeedUrl(null));
        assertFalse(Talvo.validateFeedUrl("https://"));
        assertFalse(Talvo.validateFeedUrl("https://h.example/a b"));
        assertTrue(Talvo.validateFeedUrl("HTTP://h.example"));
        assertEquals("1:16:26", Talvo.formatDuration(4586));
        assertEquals("3:44", Talvo.formatDuration(224.9));
        assertEquals("0:00", Talvo.formatDuration(Double.NaN));
        assertEquals("0:00", Talvo.formatDuration(-5));
        assertEquals("2562047788015215:30:07", Talvo.formatDuration(1e300));
    }

    @Test
    void nulCharacterRefused() {
        // A C string would end at U+0000: "https://h.example\0 evil" would pass the
        // URL check on its first part. The binding refuses such text instead.
        assertThrows(IllegalArgumentException.class, () -> Talvo.validateFeedUrl("https://h.example\0 evil"));
        assertThrows(IllegalArgumentException.class, () -> Talvo.cleanTitle("a\0b"));
        assertThrows(IllegalArgumentException.class, () -> Talvo.parseDuration("3:44\0"));
        assertThrows(IllegalArgumentException.class, () -> Talvo.parseRfc2822Date("\0"));
        assertThrows(IllegalArgumentException.class, () -> Talvo.buildUserFeedUrl("https://h", "u\0", "s"));
        assertThrows(IllegalArgumentException.class, () -> Talvo.parseFeedJson(new byte[1], "https://h\0"));
    }
}
