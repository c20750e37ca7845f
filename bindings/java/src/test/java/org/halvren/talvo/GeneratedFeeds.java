package org.halvren.talvo;

import java.nio.charset.StandardCharsets;
import java.util.Random;

/**
 * Generated inputs of the typed-feed tests: RSS feeds whose texts hold every
 * character a JSON writer must escape and non-ASCII text of every UTF-8
 * length, and playlist documents written by hand in every form JSON allows
 * (escapes of any character, surrogate pairs, white space, number forms).
 */
final class GeneratedFeeds {
    private GeneratedFeeds() {}

    /**
     * Pieces of text: the JSON escapes (quote, backslash, the control
     * characters with short forms and without), the slash, markup that the
     * feed carries escaped, two- three- and four-byte characters, the line
     * and paragraph separators, the replacement character, DEL.
     */
    static final String[] PIECES = {
        "a", "Zq", " ", "\"", "\\", "/", "\b", "\f", "\t", "\u0001", "\u001f", "\u007f", "&lt;b&gt;", "&amp;",
        "&quot;", "&#x1F3B5;", "é", "ß", "€", "中文", "\u2028", "\u2029", "\uFFFD", "\uD83C\uDFB5", "\uD834\uDD1E",
        "~", "0", "x y"
    };

    /** A text of 1 to {@code max} pieces, never starting or ending with blanks (the library trims). */
    static String text(Random r, int max) {
        StringBuilder sb = new StringBuilder("k");
        int n = 1 + r.nextInt(max);
        for (int i = 0; i < n; i++) sb.append(PIECES[r.nextInt(PIECES.length)]);
        return sb.append('z').toString();
    }

    /** What the feed's escaped text reads as. */
    static String decoded(String feedText) {
        return feedText.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"")
                .replace("&#x1F3B5;", "\uD83C\uDFB5").replace("&amp;", "&");
    }

    /** A feed of a few items with generated texts in the members of every flag. */
    static byte[] feed(long seed) {
        Random r = new Random(seed);
        StringBuilder x = new StringBuilder("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                + "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
                + "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\" "
                + "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel>\n");
        x.append("<title>").append(text(r, 6)).append("</title>\n");
        x.append("<itunes:author>").append(text(r, 4)).append("</itunes:author>\n");
        x.append("<link>https://site.example/").append(seed).append("</link>\n");
        x.append("<description>").append(text(r, 12)).append("</description>\n");
        x.append("<podcast:guid>").append(text(r, 3)).append("</podcast:guid>\n");
        if (r.nextBoolean()) x.append("<itunes:explicit>yes</itunes:explicit>\n");
        // The music members, with generated texts where an element's text is the value.
        x.append("<podcast:medium>").append(text(r, 2)).append("</podcast:medium>\n");
        x.append("<podcast:person role=\"Guitar\">").append(text(r, 4)).append("</podcast:person>\n");
        x.append("<podcast:funding url=\"https://fund.example/").append(seed).append("\">").append(text(r, 4))
                .append("</podcast:funding>\n");
        x.append("<podcast:remoteItem feedGuid=\"g-").append(seed).append("\" feedUrl=\"https://f.example/")
                .append(seed).append(".xml\"/>\n");
        x.append("<podcast:images srcset=\"https://img.example/").append(seed).append(".jpg ").append(r.nextInt(3000))
                .append("w, https://img.example/").append(seed).append("-b.jpg\"/>\n");
        if (r.nextBoolean()) {
            x.append("<podcast:value type=\"lightning\" method=\"keysend\"><podcast:valueRecipient name=\"n")
                    .append(seed).append("\" split=\"").append(r.nextInt(100)).append("\" fee=\"")
                    .append(r.nextBoolean()).append("\"/></podcast:value>\n");
        }
        int items = 1 + r.nextInt(6);
        for (int i = 0; i < items; i++) {
            x.append("<item><title>").append(text(r, 6)).append("</title>\n");
            x.append("<guid isPermaLink=\"false\">").append(text(r, 5)).append("</guid>\n");
            x.append("<itunes:author>").append(text(r, 3)).append("</itunes:author>\n");
            if (r.nextBoolean()) x.append("<content:encoded><![CDATA[<p>").append(text(r, 10))
                    .append("</p>]]></content:encoded>\n");
            else x.append("<description>").append(text(r, 10)).append("</description>\n");
            x.append("<itunes:episode>").append(r.nextInt(400)).append("</itunes:episode>\n");
            x.append("<itunes:season>").append(r.nextInt(9)).append("</itunes:season>\n");
            x.append("<itunes:episodeType>").append(new String[] {"full", "Trailer", "BONUS", "other"}[r.nextInt(4)])
                    .append("</itunes:episodeType>\n");
            x.append("<itunes:duration>").append(r.nextInt(7200)).append('.').append(r.nextInt(10))
                    .append("</itunes:duration>\n");
            x.append("<podcast:transcript url=\"https://cdn.example/t").append(i).append(".vtt\"")
                    .append(r.nextBoolean() ? " type=\"text/vtt\"" : "")
                    .append(r.nextBoolean() ? " language=\"en\" rel=\"captions\"" : "").append("/>\n");
            x.append("<podcast:soundbite startTime=\"").append(r.nextInt(600)).append('.').append(r.nextInt(10))
                    .append("\" duration=\"").append(r.nextInt(60)).append("\">").append(text(r, 3))
                    .append("</podcast:soundbite>\n");
            x.append("<podcast:person>").append(text(r, 3)).append("</podcast:person>\n");
            if (r.nextBoolean()) {
                x.append("<podcast:alternateEnclosure type=\"audio/opus\" length=\"").append(r.nextInt(1 << 30))
                        .append("\" bitrate=\"").append(r.nextInt(320000)).append("\"><podcast:source uri=\"")
                        .append("https://cdn.example/").append(seed).append('/').append(i)
                        .append(".opus\"/></podcast:alternateEnclosure>\n");
            }
            x.append("<enclosure url=\"https://cdn.example/").append(seed).append('/').append(i)
                    .append("/%E2%82%AC.mp3?t=").append(r.nextInt()).append("\" type=\"audio/mpeg\" length=\"")
                    .append(r.nextInt(1 << 30)).append("\"/>\n</item>\n");
        }
        return x.append("</channel></rss>\n").toString().getBytes(StandardCharsets.UTF_8);
    }

    // --- documents written by hand ----------------------------------------------------

    /** A playlist document of the shape of {@code flags}, written with random JSON choices. */
    static String document(long seed, int flags) {
        Random r = new Random(seed);
        Doc d = new Doc(r);
        d.open('{');
        d.str("name", text(r, 8));
        d.str("feedURL", "https://h.example/" + text(r, 2));
        d.strOrNull("artworkURL", text(r, 2));
        int n = r.nextInt(4);
        d.key("trackCount").raw(Integer.toString(n));
        d.key("totalDuration").raw(real(r));
        d.key("tracks").open('[');
        for (int i = 0; i < n; i++) {
            d.element();
            d.open('{');
            d.str("title", text(r, 6));
            d.str("artist", text(r, 2));
            d.key("duration").raw(real(r));
            d.str("streamURL", "https://cdn.example/" + i);
            d.strOrNull("artworkURL", text(r, 2));
            d.key("publishTimestamp").raw(Long.toString(r.nextInt(3) == 0 ? -r.nextLong() / 3 : r.nextInt()));
            d.key("byteLength").raw(Long.toString(r.nextInt(5) == 0 ? Long.MAX_VALUE : r.nextInt(1 << 30)));
            if ((flags & Talvo.FEED_EXTENDED) != 0) {
                d.strOrNull("guid", text(r, 4));
                d.strOrNull("streamType", "audio/mpeg");
                d.strOrNull("link", text(r, 2));
                d.key("season").raw(Integer.toString(r.nextInt(3) == 0 ? Integer.MAX_VALUE : r.nextInt(20)));
                d.key("episode").raw(Integer.toString(r.nextInt(1000)));
                d.str("episodeType", new String[] {"full", "trailer", "bonus"}[r.nextInt(3)]);
                d.key("explicit").raw(r.nextBoolean() ? "true" : "false");
                d.strOrNull("chaptersURL", text(r, 2));
                d.key("transcripts").open('[');
                int t = r.nextInt(3);
                for (int j = 0; j < t; j++) {
                    d.element();
                    d.open('{');
                    d.str("url", text(r, 2));
                    d.strOrNull("type", "text/vtt");
                    if ((flags & Talvo.FEED_MUSIC) != 0) {
                        d.strOrNull("language", "en-US");
                        d.strOrNull("rel", "captions");
                    }
                    d.close('}');
                }
                d.close(']');
            }
            if ((flags & Talvo.FEED_TEXTS) != 0) d.strOrNull("description", text(r, 20));
            if ((flags & Talvo.FEED_MUSIC) != 0) {
                d.key("value");
                value(d, r);
                d.key("alternateEnclosures").open('[');
                for (int j = r.nextInt(3); j > 0; j--) {
                    d.element();
                    d.open('{');
                    d.str("type", r.nextBoolean() ? "audio/aac" : "");
                    d.key("length").raw(Long.toString(r.nextInt(4) == 0 ? 1L << 53 : r.nextInt(1 << 30)));
                    d.key("bitrate").raw(real(r));
                    d.key("height").raw(Integer.toString(r.nextInt(2160)));
                    d.strOrNull("lang", "en");
                    d.strOrNull("title", text(r, 3));
                    d.strOrNull("rel", "hd");
                    d.strOrNull("codecs", "mp4a.40.2");
                    d.key("default").raw(r.nextBoolean() ? "true" : "false");
                    d.key("sources").open('[');
                    for (int s = r.nextInt(3); s > 0; s--) {
                        d.element();
                        d.quoted("https://cdn.example/" + text(r, 2), true);
                    }
                    d.close(']');
                    d.close('}');
                }
                d.close(']');
                persons(d, r);
                images(d, r);
                d.key("soundbites").open('[');
                for (int j = r.nextInt(3); j > 0; j--) {
                    d.element();
                    d.open('{');
                    d.key("startTime").raw(real(r));
                    d.key("duration").raw(real(r));
                    d.str("title", r.nextBoolean() ? "" : text(r, 4));
                    d.close('}');
                }
                d.close(']');
                d.key("blocked").raw(r.nextBoolean() ? "true" : "false");
            }
            d.close('}');
        }
        d.close(']');
        if ((flags & Talvo.FEED_EXTENDED) != 0) {
            d.str("author", text(r, 3));
            d.strOrNull("link", text(r, 2));
            d.strOrNull("newFeedURL", text(r, 2));
            d.strOrNull("nextPageURL", text(r, 2));
            d.strOrNull("podcastGuid", text(r, 2));
            d.key("explicit").raw(r.nextBoolean() ? "true" : "false");
        }
        if ((flags & Talvo.FEED_TEXTS) != 0) d.strOrNull("description", text(r, 20));
        if ((flags & Talvo.FEED_MUSIC) != 0) {
            d.strOrNull("medium", r.nextBoolean() ? "musicL" : "music");
            d.key("remoteItems").open('[');
            for (int j = r.nextInt(4); j > 0; j--) {
                d.element();
                remoteItem(d, r);
            }
            d.close(']');
            d.key("liveItems").open('[');
            for (int j = r.nextInt(3); j > 0; j--) {
                d.element();
                d.open('{');
                d.str("status", new String[] {"live", "pending", "ended", ""}[r.nextInt(4)]);
                d.key("start").raw(Long.toString(r.nextInt(3) == 0 ? -r.nextInt(1 << 20) : r.nextInt()));
                d.key("end").raw(Long.toString(r.nextInt()));
                d.str("title", text(r, 4));
                d.strOrNull("guid", text(r, 3));
                d.str("streamURL", r.nextBoolean() ? "" : "https://live.example/" + text(r, 2));
                d.strOrNull("streamType", "application/x-mpegURL");
                d.strOrNull("artworkURL", text(r, 2));
                d.close('}');
            }
            d.close(']');
            d.key("value");
            value(d, r);
            persons(d, r);
            images(d, r);
            d.key("funding").open('[');
            for (int j = r.nextInt(3); j > 0; j--) {
                d.element();
                d.open('{');
                d.str("url", "https://fund.example/" + text(r, 2));
                d.str("title", r.nextBoolean() ? "" : text(r, 3));
                d.close('}');
            }
            d.close(']');
            d.key("blocked").raw(r.nextBoolean() ? "true" : "false");
        }
        d.close('}');
        return d.toString();
    }

    private static void remoteItem(Doc d, Random r) {
        d.open('{');
        d.str("feedGuid", r.nextInt(4) == 0 ? "" : text(r, 3));
        d.strOrNull("itemGuid", text(r, 3));
        d.strOrNull("feedURL", "https://feeds.example/" + text(r, 2));
        d.strOrNull("medium", "music");
        d.close('}');
    }

    /** A value block or null. */
    private static void value(Doc d, Random r) {
        if (r.nextInt(3) == 0) {
            d.raw("null");
            return;
        }
        d.open('{');
        d.str("type", "lightning");
        d.str("method", r.nextBoolean() ? "keysend" : "");
        d.strOrNull("suggested", "0.00000005000");
        d.key("recipients").open('[');
        for (int j = r.nextInt(4); j > 0; j--) {
            d.element();
            d.open('{');
            d.str("name", text(r, 3));
            d.str("type", "node");
            d.str("address", "03ae9f91a0cb8ff43840e3c322c4c61f019d8c1c3cea15a25cfc425ac605e61a4a");
            d.key("split").raw(real(r));
            d.key("fee").raw(r.nextBoolean() ? "true" : "false");
            d.strOrNull("customKey", "696969");
            d.strOrNull("customValue", text(r, 2));
            d.close('}');
        }
        d.close(']');
        d.key("timeSplits").open('[');
        for (int j = r.nextInt(3); j > 0; j--) {
            d.element();
            d.open('{');
            d.key("startTime").raw(real(r));
            d.key("duration").raw(real(r));
            d.key("remotePercentage").raw(r.nextBoolean() ? "100.0" : real(r));
            d.key("remoteItem");
            if (r.nextInt(3) == 0) d.raw("null");
            else remoteItem(d, r);
            d.close('}');
        }
        d.close(']');
        d.close('}');
    }

    private static void persons(Doc d, Random r) {
        d.key("persons").open('[');
        for (int j = r.nextInt(4); j > 0; j--) {
            d.element();
            d.open('{');
            d.str("name", text(r, 3));
            d.str("role", new String[] {"host", "guest", "guitar", "cover art designer"}[r.nextInt(4)]);
            d.str("group", r.nextBoolean() ? "cast" : "music");
            d.strOrNull("img", "https://img.example/" + text(r, 2));
            d.strOrNull("href", "https://who.example/" + text(r, 2));
            d.close('}');
        }
        d.close(']');
    }

    private static void images(Doc d, Random r) {
        d.key("images").open('[');
        for (int j = r.nextInt(4); j > 0; j--) {
            d.element();
            d.open('{');
            d.str("url", "https://img.example/" + text(r, 2));
            d.key("width").raw(Integer.toString(r.nextInt(4) == 0 ? Integer.MAX_VALUE : r.nextInt(3000)));
            d.close('}');
        }
        d.close(']');
    }

    /** A non-negative double in one of the forms JSON allows. */
    static String real(Random r) {
        switch (r.nextInt(8)) {
            case 0: return r.nextInt(100000) + ".0";
            case 1: return r.nextInt(100000) + "." + r.nextInt(1000);
            case 2: return Double.toString(r.nextDouble() * Math.pow(10, r.nextInt(40) - 20));
            case 3: return String.format(java.util.Locale.ROOT, "%.17e", r.nextDouble() * 1e5);
            case 4: return (1 + r.nextInt(9)) + "." + r.nextInt(10) + "e+" + r.nextInt(300);
            case 5: return (1 + r.nextInt(9)) + "E-" + r.nextInt(330);
            case 6: return Double.toString(Double.longBitsToDouble(r.nextLong() & 0x7FEFFFFFFFFFFFFFL));
            default: return "0.0";
        }
    }

    /** Writes JSON with random white space and random escaping of every character. */
    private static final class Doc {
        private final StringBuilder sb = new StringBuilder();
        private final Random r;
        private final java.util.ArrayDeque<Boolean> outer = new java.util.ArrayDeque<>();
        private boolean first = true;

        Doc(Random r) {
            this.r = r;
        }

        private void ws() {
            if (r.nextInt(4) == 0) sb.append(new String[] {" ", "\n", "\r\n", "\t", "  "}[r.nextInt(5)]);
        }

        /** Before an array element: the comma after the one before. */
        void element() {
            if (!first) sb.append(',');
            first = false;
            ws();
        }

        Doc key(String k) {
            element();
            quoted(k, false);
            ws();
            sb.append(':');
            ws();
            return this;
        }

        void raw(String v) {
            sb.append(v);
            ws();
        }

        void str(String k, String v) {
            key(k);
            quoted(v, true);
            ws();
        }

        void strOrNull(String k, String v) {
            if (r.nextInt(3) == 0) key(k).raw("null");
            else str(k, v);
        }

        void open(char c) {
            sb.append(c);
            outer.push(first);
            first = true;
            ws();
        }

        void close(char c) {
            sb.append(c);
            first = outer.pop();
            ws();
        }

        /** A string with each character written raw or escaped, at random. */
        void quoted(String s, boolean escapeFreely) {
            sb.append('"');
            for (int i = 0; i < s.length(); i++) {
                char c = s.charAt(i);
                boolean pair = Character.isHighSurrogate(c) && i + 1 < s.length();
                boolean esc = escapeFreely && r.nextInt(3) == 0;
                if (c < 0x20 || c == '"' || c == '\\') {
                    String shortForm = c == '\b' ? "\\b" : c == '\f' ? "\\f" : c == '\n' ? "\\n"
                            : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c == '"' ? "\\\"" : c == '\\' ? "\\\\" : null;
                    sb.append(shortForm != null && !esc ? shortForm : String.format("\\u%04X", (int) c));
                } else if (c == '/' && esc) {
                    sb.append("\\/");
                } else if (esc) {
                    sb.append(String.format(r.nextBoolean() ? "\\u%04x" : "\\u%04X", (int) c));
                    if (pair) sb.append(String.format("\\u%04x", (int) s.charAt(++i)));
                } else {
                    sb.append(c);
                    if (pair) sb.append(s.charAt(++i));
                }
            }
            sb.append('"');
        }

        @Override
        public String toString() {
            return sb.toString();
        }
    }
}
