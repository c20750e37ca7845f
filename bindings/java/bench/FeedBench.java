package org.halvren.talvo;

import com.fasterxml.jackson.databind.JsonNode;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Locale;

/**
 * Feed to objects on the JVM, four ways, in one run: the document as a
 * String only ({@code parseFeedJson}); the typed path ({@code parseFeed});
 * the String and then Jackson's tree model into the same Feed, Track and
 * Transcript fields; the String and then Gson's tree into them. A fifth
 * line shows the Java share of the typed path: the reader alone on a
 * document made beforehand (its MB/s still counted in feed XML).
 *
 * <p>After a warm-up of each way, the ways run in interleaved rounds (each
 * round times every way for about the same wall time, in an order that
 * rotates from round to round); the medians of the rounds' throughputs (MB
 * of feed XML per second) and of the per-round ratios are printed.
 *
 * <p>Usage: FeedBench FEED [--flags N] [--rounds N] [--round-ms N] [--warmup-ms N]
 */
public final class FeedBench {
    private FeedBench() {}

    interface Way {
        Object run();
    }

    private static volatile Object sink;

    public static void main(String[] args) throws IOException {
        if (args.length < 1) {
            System.err.println("usage: FeedBench FEED [--flags N] [--rounds N] [--round-ms N] [--warmup-ms N]");
            System.exit(2);
        }
        String path = args[0];
        int flags = Talvo.FEED_DEFAULT, rounds = 11;
        long roundMs = 300, warmupMs = 2000;
        for (int i = 1; i + 1 < args.length; i += 2) {
            long v = Long.parseLong(args[i + 1]);
            switch (args[i]) {
                case "--flags": flags = (int) v; break;
                case "--rounds": rounds = (int) v; break;
                case "--round-ms": roundMs = v; break;
                case "--warmup-ms": warmupMs = v; break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        byte[] xml = Files.readAllBytes(Paths.get(path));
        String url = "https://feeds.example.org/bench/feed.xml";
        final int f = flags;

        byte[] doc = Talvo.parseFeedJson(xml, url, f).getBytes(StandardCharsets.UTF_8);
        String[] names = {"parseFeedJson (String only)", "parseFeed (typed)", "parseFeedJson + Jackson tree",
                "parseFeedJson + Gson", "reader alone (no C parse)"};
        Way[] ways = {
            () -> Talvo.parseFeedJson(xml, url, f),
            () -> Talvo.parseFeed(xml, url, f),
            () -> {
                JsonNode root = JsonFeeds.jacksonTree(Talvo.parseFeedJson(xml, url, f));
                return JsonFeeds.fromJackson(root, f);
            },
            () -> JsonFeeds.fromGson(Talvo.parseFeedJson(xml, url, f), f),
            // The share of the typed path that is Java: the document read into
            // the objects, without the library's parse.
            () -> FeedReader.read(doc, 0, doc.length, f),
        };
        // The three typed results must be the same Feed, or the comparison is void.
        Feed typed = (Feed) ways[1].run();
        if (!typed.equals(ways[2].run()) || !typed.equals(ways[3].run()) || !typed.equals(ways[4].run()))
            throw new IllegalStateException("the ways disagree on " + path);

        for (Way w : ways) time(w, warmupMs);
        double[][] mbps = new double[ways.length][rounds];
        for (int r = 0; r < rounds; r++) {
            for (int j = 0; j < ways.length; j++) {
                int k = (j + r) % ways.length;
                mbps[k][r] = xml.length / 1e6 / time(ways[k], roundMs);
            }
        }

        System.out.printf(Locale.ROOT, "feed %s: %d bytes, %d tracks, flags %d, document %d bytes; %d rounds of %d ms, "
                + "warm-up %d ms per way; %s %s%n", path, xml.length, typed.getTracks().size(), flags, doc.length,
                rounds, roundMs, warmupMs,
                System.getProperty("java.vm.name"), System.getProperty("java.version"));
        for (int j = 0; j < ways.length; j++)
            System.out.printf(Locale.ROOT, "  %-30s %8.1f MB/s of XML (median; rounds %.1f..%.1f)%n", names[j],
                    median(mbps[j]), min(mbps[j]), max(mbps[j]));
        System.out.printf(Locale.ROOT, "  typed / Jackson: %.2fx   typed / Gson: %.2fx   typed / String only: %.2fx"
                + " (medians of per-round ratios)%n", ratio(mbps[1], mbps[2]), ratio(mbps[1], mbps[3]),
                ratio(mbps[1], mbps[0]));
    }

    /** Seconds per call of {@code w}, run for about {@code ms} milliseconds. */
    private static double time(Way w, long ms) {
        long budget = ms * 1_000_000L;
        long start = System.nanoTime(), now;
        int calls = 0;
        Object last = null;
        do {
            last = w.run();
            calls++;
            now = System.nanoTime();
        } while (now - start < budget);
        sink = last;
        return (now - start) / 1e9 / calls;
    }

    private static double ratio(double[] a, double[] b) {
        double[] r = new double[a.length];
        for (int i = 0; i < a.length; i++) r[i] = a[i] / b[i];
        return median(r);
    }

    private static double median(double[] v) {
        double[] s = v.clone();
        Arrays.sort(s);
        int n = s.length;
        return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }

    private static double min(double[] v) {
        double m = v[0];
        for (double x : v) m = Math.min(m, x);
        return m;
    }

    private static double max(double[] v) {
        double m = v[0];
        for (double x : v) m = Math.max(m, x);
        return m;
    }
}
