package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;

/**
 * An emoji (four bytes in UTF-8, a surrogate pair in Java) and lone
 * surrogates through every text path, both ways. The VM's modified UTF-8
 * would turn the emoji into two three-byte surrogate encodings, which the
 * library's JSON writer refuses and which no UTF-8 decoder reads back as the
 * emoji; real UTF-8 must arrive and come back.
 */
class TextTest {
    private static final String E = Fixtures.EMOJI;
    private static final String HI = Fixtures.LONE_HIGH;
    private static final String LO = Fixtures.LONE_LOW;

    @Test
    void encodingOfArguments() {
        assertArrayEquals(new byte[] {(byte) 0xF0, (byte) 0x9F, (byte) 0x8E, (byte) 0xB5}, Talvo.encode(E));
        assertArrayEquals(new byte[] {'a', (byte) 0xEF, (byte) 0xBF, (byte) 0xBD, 'b'}, Talvo.encode("a" + HI + "b"));
        assertArrayEquals(new byte[] {(byte) 0xEF, (byte) 0xBF, (byte) 0xBD, (byte) 0xEF, (byte) 0xBF, (byte) 0xBD},
                Talvo.encode(LO + HI), "a low surrogate before a high one is no pair");
        assertArrayEquals(Fixtures.utf8("é€" + E + "x"), Talvo.encode("é€" + E + "x"));
    }

    @Test
    void cleanTitle() {
        assertEquals("Song " + E + " \uFFFD x", Talvo.cleanTitle("  Song_" + E + "_" + HI + "_x [AbCdEfGhIjK] "));
        assertEquals(E + E, Talvo.cleanTitle(E + E));
        assertEquals("\uFFFD", Talvo.cleanTitle(LO));
    }

    @Test
    void feedTitlesAndUrl() {
        String url = "https://h.example/" + E + "/" + HI + "feed";
        String doc = Talvo.parseFeedJson(Fixtures.feed(Fixtures.utf8("Show " + E), Fixtures.utf8("Ep_" + E)), url);
        assertTrue(doc.startsWith("{\"name\":\"Show " + E + "\",\"feedURL\":\"https://h.example/" + E + "/\uFFFDfeed\","),
                doc);
        assertTrue(doc.contains("\"title\":\"Ep " + E + "\""), doc);

        // The same feed from a direct buffer.
        byte[] xml = Fixtures.feed(Fixtures.utf8(E), Fixtures.utf8(E));
        ByteBuffer direct = ByteBuffer.allocateDirect(xml.length);
        direct.put(xml).flip();
        assertEquals(Talvo.parseFeedJson(xml, url), Talvo.parseFeedJson(direct, url));

        // The channel has no title: the name comes from the feed URL.
        String named = Talvo.parseFeedJson(Fixtures.feed(new byte[0], Fixtures.utf8("t")),
                "https://h.example/" + E + "/feed.xml");
        assertTrue(named.startsWith("{\"name\":\"" + E + "\""), named);
    }

    @Test
    void modifiedUtf8IsNotTheEmoji() {
        // The emoji as two encoded surrogates (what the VM's modified UTF-8 would
        // hand over), or a character reference to half of it, is no UTF-8: the
        // library repairs it to U+FFFD, and the emoji is lost. Only real UTF-8
        // arrives as the emoji, also when it comes from a character reference.
        byte[] cesu = {(byte) 0xED, (byte) 0xA0, (byte) 0xBC, (byte) 0xED, (byte) 0xBE, (byte) 0xB5};
        for (byte[] title : new byte[][] {cesu, Fixtures.utf8("&#xD83C;&#xDFB5;")}) {
            String doc = Talvo.parseFeedJson(Fixtures.feed(Fixtures.utf8("c"), title), null);
            assertTrue(!doc.contains(E) && doc.contains("\uFFFD"), doc);
        }
        String doc = Talvo.parseFeedJson(Fixtures.feed(Fixtures.utf8("c"), Fixtures.utf8("&#x1F3B5;")), null);
        assertTrue(doc.contains("\"title\":\"" + E + "\""), doc);
    }

    @Test
    void userFeedUrl() {
        assertEquals("https://h.example/" + E + "/u" + E + "\uFFFD/s\uFFFD/feed.xml",
                Talvo.buildUserFeedUrl("https://h.example/" + E + "/", "u" + E + HI, "s" + LO));
    }

    @Test
    void slugs() {
        String html = "<a href=\"./" + E + "mix/\">" + E + "</a><a href=\"./" + HI + "/\">x</a>";
        assertEquals("[\"" + E + "mix\",\"\uFFFD\"]", Talvo.discoverSlugsJson(html));
        assertEquals("[\"" + E + "mix\",\"\uFFFD\"]", Talvo.discoverSlugsJson(Fixtures.utf8(html.replace(HI, "\uFFFD"))));
    }

    @Test
    void numbersFromText() {
        assertEquals(0.0, Talvo.parseDuration(E));
        assertEquals(0.0, Talvo.parseDuration("3:44" + HI));
        assertEquals(0L, Talvo.parseRfc2822Date(E + " 15 Jan 2024 10:30:00 +0000"));
        assertTrue(Talvo.validateFeedUrl("https://" + E + ".example/" + HI));
        assertEquals("1.0.0", Talvo.version());
        assertEquals("", Talvo.lastError());
    }
}
