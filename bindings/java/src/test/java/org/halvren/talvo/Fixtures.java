package org.halvren.talvo;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;

/** Shared helpers of the binding's tests: the corpus and the C program's results. */
final class Fixtures {
    private Fixtures() {}

    static final String EMOJI = "\uD83C\uDFB5"; // U+1F3B5 MUSICAL NOTE, four bytes in UTF-8
    static final String LONE_HIGH = "\uD800"; // a high surrogate with no low one after it
    static final String LONE_LOW = "\uDFFF"; // a low surrogate with no high one before it

    static File corpusDir() {
        String dir = System.getProperty("talvo.corpus");
        if (dir == null) throw new IllegalStateException("system property talvo.corpus is not set");
        return new File(dir);
    }

    /** The corpus feeds (every *.xml and *.rss), sorted by name. */
    static List<File> corpusFeeds() {
        File[] files = corpusDir().listFiles((d, name) -> name.endsWith(".xml") || name.endsWith(".rss"));
        if (files == null || files.length == 0) throw new IllegalStateException("no feeds in " + corpusDir());
        Arrays.sort(files);
        return Arrays.asList(files);
    }

    static byte[] read(File f) {
        try {
            return Files.readAllBytes(f.toPath());
        } catch (IOException e) {
            throw new IllegalStateException("cannot read " + f, e);
        }
    }

    static String feedUrlOf(File f) {
        return "https://feeds.example.org/" + f.getName() + "/feed.xml";
    }

    /** What the C program (tools/talvo, linked against the library) printed, and its exit status. */
    static final class CResult {
        final int status;
        final byte[] out;

        CResult(int status, byte[] out) {
            this.status = status;
            this.out = out;
        }
    }

    /**
     * Runs "talvo parse FILE --url URL" and returns its output without the final
     * newline. talvo.cli.library.path, when set, is the child's LD_LIBRARY_PATH
     * (so that it uses the host build of the library whatever this JVM loads).
     */
    static CResult cParse(File feed, String url) {
        String cli = System.getProperty("talvo.cli");
        if (cli == null) throw new IllegalStateException("system property talvo.cli is not set");
        List<String> cmd = new ArrayList<>(Arrays.asList(cli, "parse", feed.getPath(), "--url", url));
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectError(ProcessBuilder.Redirect.INHERIT);
        String ld = System.getProperty("talvo.cli.library.path");
        if (ld != null) {
            Map<String, String> env = pb.environment();
            env.put("LD_LIBRARY_PATH", ld);
        }
        try {
            Process p = pb.start();
            p.getOutputStream().close();
            byte[] out = readAll(p.getInputStream());
            int status = p.waitFor();
            if (status == 0) {
                if (out.length == 0 || out[out.length - 1] != '\n')
                    throw new IllegalStateException("talvo parse " + feed + ": output does not end in a newline");
                out = Arrays.copyOf(out, out.length - 1);
            }
            return new CResult(status, out);
        } catch (IOException | InterruptedException e) {
            throw new IllegalStateException("cannot run " + cli, e);
        }
    }

    private static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream buf = new ByteArrayOutputStream();
        byte[] chunk = new byte[65536];
        int n;
        while ((n = in.read(chunk)) > 0) buf.write(chunk, 0, n);
        return buf.toByteArray();
    }

    static byte[] utf8(String s) {
        return s.getBytes(StandardCharsets.UTF_8);
    }

    /** A one-item feed with the given channel and item title (raw bytes, inserted as they are). */
    static byte[] feed(byte[] channelTitle, byte[] itemTitle) {
        ByteArrayOutputStream b = new ByteArrayOutputStream();
        byte[][] parts = {
            utf8("<rss><channel><title>"), channelTitle,
            utf8("</title><item><title>"), itemTitle,
            utf8("</title><enclosure url=\"https://cdn.example.org/a.mp3\" length=\"12\"/>"
                    + "<itunes:duration>3:44</itunes:duration></item></channel></rss>")
        };
        for (byte[] p : parts) b.write(p, 0, p.length);
        return b.toByteArray();
    }
}
