package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;

/**
 * The feed report of {@link Talvo#FEED_REPORT}: what the parsed text was and
 * why items gave no track. Immutable. {@code talvo.h} states each rule.
 */
public final class Report {
    /** {@link #getRoot()}: the first element is {@code rss} or {@code rdf:RDF}. */
    public static final String ROOT_RSS = "rss";
    /** {@link #getRoot()}: the first element is {@code feed}. */
    public static final String ROOT_ATOM = "atom";
    /** {@link #getRoot()}: the first element is {@code html}, {@code head} or {@code body}. */
    public static final String ROOT_HTML = "html";
    /** {@link #getRoot()}: any other first element, or text without one. */
    public static final String ROOT_OTHER = "other";
    /** {@link #getRoot()}: no element, nothing but whitespace, comments and declarations. */
    public static final String ROOT_EMPTY = "empty";

    private final String root;
    private final String charset;
    private final long itemsSeen;
    private final long tracksKept;
    private final Dropped dropped;
    private final long repairedBytes;

    Report(String root, String charset, long itemsSeen, long tracksKept, Dropped dropped, long repairedBytes) {
        this.root = root;
        this.charset = charset;
        this.itemsSeen = itemsSeen;
        this.tracksKept = tracksKept;
        this.dropped = dropped;
        this.repairedBytes = repairedBytes;
    }

    /**
     * The kind of the first element: one of the {@code ROOT_} constants.
     *
     * @return "rss", "atom", "html", "other" or "empty"
     */
    public @NotNull String getRoot() {
        return root;
    }

    /**
     * How the texts were read: "windows-1252" when the XML declaration names
     * ISO-8859-1 or windows-1252, else "utf-8".
     *
     * @return "utf-8" or "windows-1252"
     */
    public @NotNull String getCharset() {
        return charset;
    }

    /**
     * The opening item tags: the tracks kept plus every drop.
     *
     * @return the items seen
     */
    public long getItemsSeen() {
        return itemsSeen;
    }

    /**
     * The tracks, {@link Feed#getTrackCount()}.
     *
     * @return the tracks kept
     */
    public long getTracksKept() {
        return tracksKept;
    }

    /**
     * The items that gave no track, by reason.
     *
     * @return the drops
     */
    public @NotNull Dropped getDropped() {
        return dropped;
    }

    /**
     * The bytes of ill-formed UTF-8 that the document's values had replaced.
     *
     * @return the repaired bytes
     */
    public long getRepairedBytes() {
        return repairedBytes;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Report)) return false;
        Report r = (Report) o;
        return root.equals(r.root) && charset.equals(r.charset) && itemsSeen == r.itemsSeen
                && tracksKept == r.tracksKept && dropped.equals(r.dropped) && repairedBytes == r.repairedBytes;
    }

    @Override
    public int hashCode() {
        int h = root.hashCode();
        h = 31 * h + charset.hashCode();
        h = 31 * h + Values.hash(itemsSeen);
        h = 31 * h + Values.hash(tracksKept);
        h = 31 * h + dropped.hashCode();
        return 31 * h + Values.hash(repairedBytes);
    }

    @Override
    public String toString() {
        return "Report{root=" + root + ", charset=" + charset + ", itemsSeen=" + itemsSeen + ", tracksKept="
                + tracksKept + ", dropped=" + dropped + ", repairedBytes=" + repairedBytes + "}";
    }

    /** The items of a feed that gave no track, by reason. Immutable. */
    public static final class Dropped {
        private final long noEnclosure;
        private final long noStreamUrl;
        private final long duplicateStreamUrl;
        private final long unclosed;

        Dropped(long noEnclosure, long noStreamUrl, long duplicateStreamUrl, long unclosed) {
            this.noEnclosure = noEnclosure;
            this.noStreamUrl = noStreamUrl;
            this.duplicateStreamUrl = duplicateStreamUrl;
            this.unclosed = unclosed;
        }

        /**
         * Items closed without an enclosure tag.
         *
         * @return their number
         */
        public long getNoEnclosure() {
            return noEnclosure;
        }

        /**
         * Items with enclosure tags, none with a non-empty url.
         *
         * @return their number
         */
        public long getNoStreamUrl() {
            return noStreamUrl;
        }

        /**
         * Items whose stream URL is that of an earlier track.
         *
         * @return their number
         */
        public long getDuplicateStreamUrl() {
            return duplicateStreamUrl;
        }

        /**
         * Items opened again, or still open at the end, before their closing tag.
         *
         * @return their number
         */
        public long getUnclosed() {
            return unclosed;
        }

        @Override
        public boolean equals(Object o) {
            if (this == o) return true;
            if (!(o instanceof Dropped)) return false;
            Dropped d = (Dropped) o;
            return noEnclosure == d.noEnclosure && noStreamUrl == d.noStreamUrl
                    && duplicateStreamUrl == d.duplicateStreamUrl && unclosed == d.unclosed;
        }

        @Override
        public int hashCode() {
            int h = Values.hash(noEnclosure);
            h = 31 * h + Values.hash(noStreamUrl);
            h = 31 * h + Values.hash(duplicateStreamUrl);
            return 31 * h + Values.hash(unclosed);
        }

        @Override
        public String toString() {
            return "Dropped{noEnclosure=" + noEnclosure + ", noStreamURL=" + noStreamUrl + ", duplicateStreamURL="
                    + duplicateStreamUrl + ", unclosed=" + unclosed + "}";
        }
    }
}
