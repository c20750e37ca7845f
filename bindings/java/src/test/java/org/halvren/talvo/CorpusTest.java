package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.File;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every corpus feed through each of the binding's feed entry points gives
 * exactly the bytes that the C program prints for it (or, where the C
 * program gets no document, a TalvoException with an empty last error).
 */
class CorpusTest {
    static List<File> feeds() {
        return Fixtures.corpusFeeds();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("feeds")
    void sameDocumentAsC(File feed) {
        byte[] xml = Fixtures.read(feed);
        String url = Fixtures.feedUrlOf(feed);
        Fixtures.CResult c = Fixtures.cParse(feed, url);

        // The same bytes reached through every overload: the array; a range in
        // the middle of a larger array; a direct buffer whose position and
        // limit leave bytes on both sides; a heap buffer slice; a read-only one.
        byte[] padded = new byte[xml.length + 7];
        Arrays.fill(padded, (byte) '<');
        System.arraycopy(xml, 0, padded, 3, xml.length);
        ByteBuffer direct = ByteBuffer.allocateDirect(padded.length);
        direct.put(padded);
        direct.position(3);
        direct.limit(3 + xml.length);
        ByteBuffer heap = ByteBuffer.wrap(padded, 3, xml.length).slice();
        ByteBuffer readOnly = ByteBuffer.wrap(padded, 3, xml.length).asReadOnlyBuffer();

        List<Function<Void, String>> paths = Arrays.asList(
                v -> Talvo.parseFeedJson(xml, url),
                v -> Talvo.parseFeedJson(padded, 3, xml.length, url),
                v -> Talvo.parseFeedJson(direct, url),
                v -> Talvo.parseFeedJson(heap, url),
                v -> Talvo.parseFeedJson(readOnly, url));
        for (int i = 0; i < paths.size(); i++) {
            Function<Void, String> path = paths.get(i);
            if (c.status == 0) {
                String doc = path.apply(null);
                assertArrayEquals(c.out, doc.getBytes(StandardCharsets.UTF_8), "entry point " + i);
            } else {
                TalvoException e = assertThrows(TalvoException.class, () -> path.apply(null), "entry point " + i);
                assertEquals("", e.getLastError());
            }
        }
        // Reading does not move the buffer.
        assertEquals(3, direct.position());
        assertEquals(3 + xml.length, direct.limit());
        assertEquals("", Talvo.lastError());
    }
}
