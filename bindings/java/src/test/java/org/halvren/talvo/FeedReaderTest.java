package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Random;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The document reader on its own, against documents written by hand: every
 * JSON form it may meet agrees with Jackson's reading, and every fault ends
 * the read with the offset of the fault.
 */
class FeedReaderTest {
    private static final String TRACK = "{\"title\":\"t\",\"artist\":\"\",\"duration\":1.5,\"streamURL\":\"s\","
            + "\"artworkURL\":null,\"publishTimestamp\":0,\"byteLength\":0}";
    private static final String DOC = "{\"name\":\"N\",\"feedURL\":\"\",\"artworkURL\":null,\"trackCount\":1,"
            + "\"totalDuration\":1.5,\"tracks\":[" + TRACK + "]}";

    /** A document of FEED_MUSIC with one object of each kind. */
    private static final String MUSIC_TRACKS = DOC.replace(TRACK, TRACK.substring(0, TRACK.length() - 1)
            + ",\"value\":{\"type\":\"lightning\",\"method\":\"keysend\",\"suggested\":null,\"recipients\":[{\"name\":\"a\","
            + "\"type\":\"node\",\"address\":\"x\",\"split\":90.0,\"fee\":false,\"customKey\":null,\"customValue\":null}],"
            + "\"timeSplits\":[{\"startTime\":1.0,\"duration\":2.0,\"remotePercentage\":100.0,\"remoteItem\":{\"feedGuid\":\"g\","
            + "\"itemGuid\":null,\"feedURL\":null,\"medium\":null}}]},\"alternateEnclosures\":[{\"type\":\"audio/aac\","
            + "\"length\":1,\"bitrate\":128.0,\"height\":0,\"lang\":null,\"title\":null,\"rel\":null,\"codecs\":null,"
            + "\"default\":true,\"sources\":[\"s\"]}],\"persons\":[{\"name\":\"P\",\"role\":\"host\",\"group\":\"cast\","
            + "\"img\":null,\"href\":null}],\"images\":[{\"url\":\"i\",\"width\":640}],\"soundbites\":[{\"startTime\":0.0,"
            + "\"duration\":30.0,\"title\":\"t\"}],\"blocked\":false}");
    private static final String MUSIC_DOC = MUSIC_TRACKS.substring(0, MUSIC_TRACKS.length() - 1) + ",\"medium\":\"music\","
            + "\"remoteItems\":[{\"feedGuid\":\"f\",\"itemGuid\":\"i\",\"feedURL\":null,\"medium\":null}],"
            + "\"liveItems\":[{\"status\":\"live\",\"start\":1,\"end\":0,\"title\":\"L\",\"guid\":null,\"streamURL\":\"u\","
            + "\"streamType\":null,\"artworkURL\":null}],\"value\":null,\"persons\":[],\"images\":[],"
            + "\"funding\":[{\"url\":\"f\",\"title\":\"\"}],\"blocked\":true}";

    private static Feed read(String doc, int flags) {
        byte[] b = doc.getBytes(StandardCharsets.UTF_8);
        // Read from the middle of a larger array, as from the glue's tagged result.
        byte[] padded = new byte[b.length + 4];
        padded[0] = 0;
        padded[b.length + 1] = '}';
        padded[b.length + 2] = '"';
        padded[b.length + 3] = '\\';
        System.arraycopy(b, 0, padded, 1, b.length);
        return FeedReader.read(padded, 1, b.length, flags);
    }

    @Test
    void handWrittenDocumentsAgreeWithJackson() {
        // Every combination of EXTENDED, TEXTS and MUSIC.
        for (long seed = 0; seed < 800; seed++) {
            int flags = (int) (seed % 8);
            String doc = GeneratedFeeds.document(seed, flags);
            Feed expected;
            try {
                expected = JsonFeeds.fromJackson(JsonFeeds.jacksonTree(doc), flags);
            } catch (RuntimeException e) {
                throw new AssertionError("seed " + seed + ": " + doc, e);
            }
            try {
                JsonOracle.assertFeedEquals(expected, read(doc, flags));
                JsonOracle.assertFeedEquals(JsonFeeds.fromGson(doc, flags), read(doc, flags));
            } catch (AssertionError | RuntimeException e) {
                throw new AssertionError("seed " + seed + ": " + doc, e);
            }
        }
    }

    @Test
    void numbersAgreeWithTheJdk() {
        Random r = new Random(7);
        for (int i = 0; i < 20000; i++) {
            String num = GeneratedFeeds.real(r);
            if (i % 3 == 0) num = Double.toString(Double.longBitsToDouble(r.nextLong()));
            if (num.contains("N") || num.contains("I")) continue; // NaN, Infinity: no JSON
            Feed f = read(DOC.replace("\"totalDuration\":1.5", "\"totalDuration\":" + num), 0);
            assertEquals(Double.parseDouble(num), f.getTotalDuration(), num);
        }
        for (String num : new String[] {"0.1", "-0.0", "1e22", "1e23", "9007199254740993.0", "4.9e-324", "1e-400",
                "1.7976931348623157e308", "123456789012345678901234567890.5", "0.000000000000000000001", "2.5E+3"}) {
            assertEquals(Double.parseDouble(num),
                    read(DOC.replace("\"totalDuration\":1.5", "\"totalDuration\":" + num), 0).getTotalDuration(), num);
        }
        Feed f = read(DOC.replace("\"publishTimestamp\":0", "\"publishTimestamp\":-9223372036854775808")
                .replace("\"byteLength\":0", "\"byteLength\":9223372036854775807"), 0);
        assertEquals(Long.MIN_VALUE, f.getTracks().get(0).getPublishTimestamp());
        assertEquals(Long.MAX_VALUE, f.getTracks().get(0).getByteLength());
    }

    /**
     * Reals that round to infinity: JSON has none and the library writes
     * none, so wherever they stand (a duration, a member the reader does not
     * know) the read ends at the number.
     */
    @ParameterizedTest
    @CsvSource({"1e999", "-1e999", "1E+400", "1@ZEROS", "-1@ZEROS", "1@ZEROS.5", "0.1e310",
            "1.7976931348623159e308"})
    void realsBeyondADoubleAreRefused(String num) {
        num = num.replace("@ZEROS", new String(new char[400]).replace("\0", "0"));
        String[] docs = {
            DOC.replace("\"totalDuration\":1.5", "\"totalDuration\":" + num),
            DOC.replace("\"duration\":1.5", "\"duration\":" + num),
            DOC.replace("\"tracks\":", "\"later\":[" + num + "],\"tracks\":"),
        };
        for (String d : docs) {
            FeedFormatException e = assertThrows(FeedFormatException.class, () -> read(d, 0), d);
            assertEquals(d.indexOf(num), e.getOffset(), e.getMessage());
        }
    }

    @Test
    void escapesAndUtf8() {
        String doc = DOC.replace("\"name\":\"N\"", "\"name\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u001f\\u00e9\\u20AC"
                + "\\ud83c\\udfb5é€\uD834\uDD1E\u2028\"");
        assertEquals("\"\\/\b\f\n\r\t\u0000\u001fé€\uD83C\uDFB5é€\uD834\uDD1E\u2028", read(doc, 0).getName());
        // Strings repeated from track to track are shared, equal bytes only.
        String two = DOC.replace("\"trackCount\":1", "\"trackCount\":3").replace(TRACK, TRACK + "," + TRACK + ","
                + TRACK.replace("\"artist\":\"\"", "\"artist\":\"x\""));
        Feed f = read(two.replace("\"artist\":\"\"", "\"artist\":\"ab\""), 0);
        assertSame(f.getTracks().get(0).getArtist(), f.getTracks().get(1).getArtist());
        assertEquals("ab", f.getTracks().get(1).getArtist());
        assertEquals("x", f.getTracks().get(2).getArtist());
    }

    @Test
    void membersOutOfOrderAndUnknownOnes() {
        String doc = "{\"tracks\":[{\"byteLength\":3,\"future\":{\"a\":[1,-2.5e3,true,null,\"x\",{}]},\"title\":\"t\","
                + "\"artist\":\"a\",\"duration\":0.0,\"streamURL\":\"s\",\"artworkURL\":\"w\",\"publishTimestamp\":9}],"
                + "\"trackCount\":1,\"totalDuration\":0.0,\"name\":\"N\",\"feedURL\":\"f\",\"artworkURL\":null,"
                + "\"extra\":[]}";
        Feed f = read(doc, 0);
        assertEquals("N", f.getName());
        Track t = f.getTracks().get(0);
        assertEquals(3, t.getByteLength());
        assertEquals(9, t.getPublishTimestamp());
        assertEquals("w", t.getArtworkUrl());
        // The members of the flags not asked for read as a feed without them.
        assertEquals("", f.getAuthor());
        assertEquals(null, t.getGuid());
        assertSame(Track.EPISODE_FULL, t.getEpisodeType());
        assertTrue(t.getTranscripts().isEmpty());
    }

    /** Documents that are no JSON or not of the shape, and where reading must stop. */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', quoteCharacter = '`', value = {
        "empty                | ``                                    | 0",
        "not an object        | `[]`                                  | 0",
        "trailing bytes       | `" + "@DOC" + " x`                    | -2",
        "truncated            | `{\"name\":\"N\"`                     | 11",
        "unterminated string  | `{\"name\":\"N`                       | 8",
        "missing colon        | `{\"name\" \"N\"}`                    | 8",
        "missing comma        | `{\"name\":\"N\" \"feedURL\":\"\"}`   | 12",
        "string for a number  | `{\"trackCount\":\"1\"}`              | 14",
        "number for a string  | `{\"name\":1}`                        | 8",
        "null for a string    | `{\"name\":null}`                     | 8",
        "negative count       | `{\"trackCount\":-1}`                 | 14",
        "fraction for integer | `{\"trackCount\":1.0}`                | 14",
        "leading zero         | `{\"trackCount\":01}`                 | 14",
        "count too large      | `{\"trackCount\":18446744073709551615}` | 14",
        "season too large     | `{\"tracks\":[{\"season\":2147483648}]}` | 21",
        "dot without digits   | `{\"totalDuration\":1.}`              | 19",
        "exponent w/o digits  | `{\"totalDuration\":1e+}`             | 20",
        "bare minus           | `{\"totalDuration\":-}`               | 17",
        "bad literal          | `{\"explicit\":tru}`                  | -1",
        "unknown escape       | `{\"name\":\"a\\x\"}`                 | 10",
        "bad hex              | `{\"name\":\"\\u00g1\"}`              | 9",
        "lone high surrogate  | `{\"name\":\"\\ud83c\"}`              | 9",
        "high then not low    | `{\"name\":\"\\ud83c\\u0041\"}`       | 9",
        "lone low surrogate   | `{\"name\":\"\\udfb5x\"}`             | 9",
        "raw control char     | `{\"name\":\"a\tb\"}`                 | 10",
        "duplicate member     | `{\"name\":\"a\",\"name\":\"b\"}`     | 12",
        "bad episode type     | `{\"tracks\":[{\"episodeType\":\"Full\"}]}` | 26",
        "deep unknown member  | `{\"x\":" + "@DEEP" + "}`             | -1",
    })
    void malformedDocuments(String what, String doc, int offset) {
        doc = doc.replace("@DOC", DOC).replace("@DEEP", new String(new char[80]).replace("\0", "["));
        String d = doc;
        FeedFormatException e = assertThrows(FeedFormatException.class, () -> read(d, 0), what);
        int want = offset == -2 ? DOC.length() + 1 : offset;
        if (want >= 0) assertEquals(want, e.getOffset(), what + ": " + e.getMessage());
        assertTrue(e.getMessage().contains("at byte " + e.getOffset()), e.getMessage());
    }

    @Test
    void invalidUtf8() {
        byte[][] bad = {
            {(byte) 0x80}, {(byte) 0xC0, (byte) 0xAF}, {(byte) 0xC3}, {(byte) 0xE0, (byte) 0x80, (byte) 0xAF},
            {(byte) 0xED, (byte) 0xA0, (byte) 0x80}, {(byte) 0xF4, (byte) 0x90, (byte) 0x80, (byte) 0x80},
            {(byte) 0xF5, (byte) 0x80, (byte) 0x80, (byte) 0x80}, {(byte) 0xFF}, {(byte) 0xE2, (byte) 0x82, 'x'},
        };
        for (byte[] seq : bad) {
            byte[] pre = "{\"name\":\"ab".getBytes(StandardCharsets.US_ASCII);
            byte[] doc = new byte[pre.length + seq.length + 2];
            System.arraycopy(pre, 0, doc, 0, pre.length);
            System.arraycopy(seq, 0, doc, pre.length, seq.length);
            doc[doc.length - 2] = '"';
            doc[doc.length - 1] = '}';
            FeedFormatException e =
                    assertThrows(FeedFormatException.class, () -> FeedReader.read(doc, 0, doc.length, 0));
            assertEquals(pre.length, e.getOffset(), e.getMessage());
        }
    }

    /**
     * Documents with random damage (bytes dropped, inserted, changed): the
     * reader throws FeedFormatException (or TalvoException for a missing
     * member) and nothing else; whatever Jackson refuses, it refuses too; and
     * whatever it accepts, Jackson reads as the same feed.
     */
    @Test
    void damagedDocuments() {
        byte[] alphabet = "{}[]:,\"\\/0123456789.eE+-tnfalsu \u00e9".getBytes(StandardCharsets.UTF_8);
        int accepted = 0, refused = 0;
        for (long seed = 0; seed < 3000; seed++) {
            Random r = new Random(seed);
            int flags = (int) (seed % 8);
            byte[] doc = GeneratedFeeds.document(seed / 8, flags).getBytes(StandardCharsets.UTF_8);
            for (int k = 1 + r.nextInt(3); k > 0 && doc.length > 1; k--) {
                int at = r.nextInt(doc.length);
                byte[] d;
                switch (r.nextInt(3)) {
                    case 0:
                        d = new byte[doc.length - 1];
                        System.arraycopy(doc, 0, d, 0, at);
                        System.arraycopy(doc, at + 1, d, at, doc.length - at - 1);
                        break;
                    case 1:
                        d = new byte[doc.length + 1];
                        System.arraycopy(doc, 0, d, 0, at);
                        d[at] = alphabet[r.nextInt(alphabet.length)];
                        System.arraycopy(doc, at, d, at + 1, doc.length - at);
                        break;
                    default:
                        d = doc.clone();
                        d[at] = r.nextInt(4) == 0 ? (byte) r.nextInt(256) : alphabet[r.nextInt(alphabet.length)];
                }
                doc = d;
            }
            byte[] damaged = doc;
            Feed feed = null;
            try {
                feed = FeedReader.read(damaged, 0, damaged.length, flags);
            } catch (FeedFormatException | TalvoException e) {
                // refused: checked below against Jackson
            } catch (RuntimeException e) {
                throw new AssertionError("seed " + seed + ": " + new String(damaged, StandardCharsets.UTF_8), e);
            }
            com.fasterxml.jackson.databind.JsonNode tree;
            try {
                tree = JsonFeeds.MAPPER.readTree(damaged);
            } catch (java.io.IOException e) {
                tree = null;
            }
            String what = "seed " + seed + ": " + new String(damaged, StandardCharsets.UTF_8);
            if (feed == null) {
                refused++;
                continue;
            }
            accepted++;
            assertTrue(tree != null && tree.isObject(), "accepted what Jackson refuses: " + what);
            try {
                JsonOracle.assertFeedEquals(JsonFeeds.fromJackson(tree, flags), feed);
            } catch (AssertionError | RuntimeException e) {
                throw new AssertionError(what, e);
            }
        }
        // Some damage leaves valid documents (a digit for a digit, a letter in a string).
        assertTrue(accepted > 100 && refused > 1000, accepted + " accepted, " + refused + " refused");
    }

    /** A member the flags ask for but the document lacks: memory ran out while it was written. */
    @Test
    void incompleteDocuments() {
        String[] docs = {
            DOC.replace("\"name\":\"N\",", ""),
            DOC.replace(",\"tracks\":[" + TRACK + "]", ""),
            DOC.replace("\"trackCount\":1", "\"trackCount\":2"),
            DOC.replace(",\"byteLength\":0", ""),
        };
        for (String doc : docs) {
            TalvoException e = assertThrows(TalvoException.class, () -> read(doc, 0), doc);
            assertEquals("", e.getLastError());
        }
        // The flags decide what must be there: a 1.0 document is not an extended one.
        TalvoException e = assertThrows(TalvoException.class, () -> read(DOC, Talvo.FEED_EXTENDED));
        assertTrue(e.getMessage().contains("no \"guid\""), e.getMessage());
        e = assertThrows(TalvoException.class, () -> read(DOC, Talvo.FEED_TEXTS));
        assertTrue(e.getMessage().contains("\"description\""), e.getMessage());
        e = assertThrows(TalvoException.class, () -> read(DOC, Talvo.FEED_MUSIC));
        assertTrue(e.getMessage().contains("no \"value\""), e.getMessage());

        // The same inside the music members' objects, at any depth.
        Feed f = read(MUSIC_DOC, Talvo.FEED_MUSIC);
        assertEquals("g", f.getTracks().get(0).getValue().getTimeSplits().get(0).getRemoteItem().getFeedGuid());
        assertEquals(Arrays.asList("s"), f.getTracks().get(0).getAlternateEnclosures().get(0).getSources());
        assertEquals(640, f.getTracks().get(0).getImages().get(0).getWidth());
        assertTrue(f.isBlocked());
        String[][] cuts = {
            {",\"fee\":false", "fee"}, {",\"suggested\":null", "suggested"},
            {",\"remotePercentage\":100.0", "remotePercentage"}, {",\"medium\":null}}]}", "medium"},
            {",\"sources\":[\"s\"]", "sources"}, {",\"width\":640", "width"}, {",\"group\":\"cast\"", "group"},
            {",\"duration\":30.0", "duration"}, {",\"blocked\":false", "blocked"}, {",\"itemGuid\":\"i\"", "itemGuid"},
            {",\"medium\":\"music\"", "medium"}, {",\"end\":0", "end"}, {",\"title\":\"\"", "title"},
            {",\"funding\":[{\"url\":\"f\",\"title\":\"\"}]", "funding"},
        };
        for (String[] c : cuts) {
            assertEquals(MUSIC_DOC.indexOf(c[0]), MUSIC_DOC.lastIndexOf(c[0]), c[0]);
            String doc = MUSIC_DOC.replace(c[0], c[0].endsWith("}}]}") ? "}}]}" : "");
            assertTrue(doc.length() < MUSIC_DOC.length(), c[0]);
            e = assertThrows(TalvoException.class, () -> read(doc, Talvo.FEED_MUSIC), c[0]);
            assertTrue(e.getMessage().contains("no \"" + c[1] + "\""), e.getMessage());
        }
    }
}
