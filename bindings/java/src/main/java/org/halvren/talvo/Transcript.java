package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:transcript} of a track: where it is and, when the feed
 * says, its MIME type ({@code "text/vtt"}, {@code "application/srt"}, ...),
 * and with {@link Talvo#FEED_MUSIC} its language and relation ({@link
 * #getLanguage()}, {@link #getRel()}: null without the flag). Immutable.
 */
public final class Transcript {
    private final String url;
    private final String type;
    private final String language;
    private final String rel;

    Transcript(String url, String type, String language, String rel) {
        this.url = url;
        this.type = type;
        this.language = language;
        this.rel = rel;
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

    /**
     * The {@code language} attribute, or null when the feed gives none or the
     * feed was not parsed with {@link Talvo#FEED_MUSIC}.
     *
     * @return the transcript's language, or null
     */
    public @Nullable String getLanguage() {
        return language;
    }

    /**
     * The {@code rel} attribute ({@code "captions"}: the transcript is timed
     * captions), or null when the feed gives none or the feed was not parsed
     * with {@link Talvo#FEED_MUSIC}.
     *
     * @return the transcript's relation, or null
     */
    public @Nullable String getRel() {
        return rel;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Transcript)) return false;
        Transcript t = (Transcript) o;
        return url.equals(t.url) && Values.same(type, t.type) && Values.same(language, t.language)
                && Values.same(rel, t.rel);
    }

    @Override
    public int hashCode() {
        int h = 31 * url.hashCode() + Values.hash(type);
        h = 31 * h + Values.hash(language);
        return 31 * h + Values.hash(rel);
    }

    @Override
    public String toString() {
        return "Transcript{url=" + url + ", type=" + type + ", language=" + language + ", rel=" + rel + "}";
    }
}
