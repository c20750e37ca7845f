package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:transcript} of a track: where it is and, when the feed
 * says, its MIME type ({@code "text/vtt"}, {@code "application/srt"}, ...).
 * Immutable.
 */
public final class Transcript {
    private final String url;
    private final String type;

    Transcript(String url, String type) {
        this.url = url;
        this.type = type;
    }

    /**
     * The transcript's URL as the feed gives it (not resolved against anything).
     *
     * @return the transcript's URL
     */
    public @NotNull String getUrl() {
        return url;
    }

    /**
     * The {@code type} attribute, or null when the feed gives none.
     *
     * @return the transcript's MIME type, or null
     */
    public @Nullable String getType() {
        return type;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Transcript)) return false;
        Transcript t = (Transcript) o;
        return url.equals(t.url) && Values.same(type, t.type);
    }

    @Override
    public int hashCode() {
        return 31 * url.hashCode() + Values.hash(type);
    }

    @Override
    public String toString() {
        return "Transcript{url=" + url + ", type=" + type + "}";
    }
}
