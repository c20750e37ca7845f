package org.halvren.talvo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.Test;

/**
 * Sixteen threads call the binding at once: every result (documents and
 * typed feeds) equals the one computed beforehand on one thread, and each thread's last error is its
 * own (a failure on one thread never shows on another).
 */
class ThreadsTest {
    private static final int THREADS = 16;
    private static final int ROUNDS = 6;

    @Test
    void sixteenThreadsAtOnce() throws Exception {
        List<File> feeds = Fixtures.corpusFeeds();
        List<byte[]> inputs = new ArrayList<>();
        List<String> expected = new ArrayList<>();
        List<Feed> expectedFeeds = new ArrayList<>();
        for (File f : feeds) {
            byte[] xml = Fixtures.read(f);
            String doc;
            Feed feed;
            try {
                doc = Talvo.parseFeedJson(xml, Fixtures.feedUrlOf(f));
                feed = Talvo.parseFeed(xml, Fixtures.feedUrlOf(f), flagsOf(inputs.size()));
            } catch (TalvoException e) {
                doc = null;
                feed = null;
            }
            inputs.add(xml);
            expected.add(doc);
            expectedFeeds.add(feed);
        }
        String[] messages = {"invalid base_url", "invalid user_id", "invalid slug"};
        String[][] bad = {{"nope", "u", "s"}, {"https://h.example", "..", "s"}, {"https://h.example", "u", "a b"}};

        CyclicBarrier start = new CyclicBarrier(THREADS);
        ConcurrentLinkedQueue<String> failures = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            final int id = t;
            Thread th = new Thread(() -> {
                try {
                    start.await();
                    int kind = id % 3;
                    for (int round = 0; round < ROUNDS; round++) {
                        // This thread's own failure ...
                        try {
                            Talvo.buildUserFeedUrl(bad[kind][0], bad[kind][1], bad[kind][2]);
                            failures.add("thread " + id + ": no exception");
                        } catch (TalvoException e) {
                            if (!messages[kind].equals(e.getLastError()))
                                failures.add("thread " + id + ": exception says '" + e.getLastError() + "'");
                        }
                        // ... stays while others parse, fail and clear theirs.
                        for (int i = (id + round) % 5; i < inputs.size(); i += 5) {
                            byte[] xml = inputs.get(i);
                            String url = Fixtures.feedUrlOf(feeds.get(i));
                            String want = expected.get(i);
                            if (!messages[kind].equals(Talvo.lastError()))
                                failures.add("thread " + id + ": last error became '" + Talvo.lastError() + "'");
                            if (i % 2 == 0) {
                                ByteBuffer direct = ByteBuffer.allocateDirect(xml.length);
                                direct.put(xml).flip();
                                check(failures, id, feeds.get(i), want, () -> Talvo.parseFeedJson(direct, url));
                            } else {
                                check(failures, id, feeds.get(i), want, () -> Talvo.parseFeedJson(xml, url));
                            }
                            // The typed feed, with flags that vary from feed to feed.
                            Feed wantFeed = expectedFeeds.get(i);
                            try {
                                Feed got = Talvo.parseFeed(xml, url, flagsOf(i));
                                if (!got.equals(wantFeed))
                                    failures.add("thread " + id + ": " + feeds.get(i).getName() + ": feed differs");
                            } catch (TalvoException e) {
                                if (wantFeed != null || !e.getLastError().isEmpty())
                                    failures.add("thread " + id + ": " + feeds.get(i).getName() + ": " + e);
                            }
                            // The parse cleared this thread's last error; store it again.
                            try {
                                Talvo.buildUserFeedUrl(bad[kind][0], bad[kind][1], bad[kind][2]);
                            } catch (TalvoException e) {
                                // expected
                            }
                        }
                        String built = Talvo.buildUserFeedUrl("https://h.example/", "user" + id, "s" + round);
                        if (!built.equals("https://h.example/user" + id + "/s" + round + "/feed.xml"))
                            failures.add("thread " + id + ": built " + built);
                        if (!Talvo.lastError().isEmpty())
                            failures.add("thread " + id + ": success left '" + Talvo.lastError() + "'");
                        String clock = id == 0 ? "1:01" : id + ":01:01";
                        if (!Talvo.formatDuration(3600 * id + 61).equals(clock))
                            failures.add("thread " + id + ": formatDuration " + Talvo.formatDuration(3600 * id + 61));
                        if (!Talvo.cleanTitle("T_" + id + " [AbCdEfGhIjK]").equals("T " + id))
                            failures.add("thread " + id + ": cleanTitle");
                    }
                } catch (Throwable e) {
                    failures.add("thread " + id + ": " + e);
                }
            });
            threads.add(th);
            th.start();
        }
        for (Thread th : threads) th.join(240_000);
        for (Thread th : threads) assertTrue(!th.isAlive(), "a thread did not finish");
        assertEquals("", String.join("\n", failures));
    }

    /** The flags of the typed parse of the i-th feed: each combination in turn. */
    private static int flagsOf(int i) {
        return i % 4;
    }

    interface Call {
        String run();
    }

    private static void check(ConcurrentLinkedQueue<String> failures, int id, File feed, String want, Call call) {
        String got;
        try {
            got = call.run();
        } catch (TalvoException e) {
            got = null;
            if (!e.getLastError().isEmpty()) failures.add("thread " + id + ": " + feed.getName() + ": " + e);
        }
        if (want == null ? got != null : !want.equals(got))
            failures.add("thread " + id + ": " + feed.getName() + ": document differs");
    }
}
