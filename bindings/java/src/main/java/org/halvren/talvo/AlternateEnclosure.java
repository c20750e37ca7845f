package org.halvren.talvo;

import java.util.List;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:alternateEnclosure} of a track: another form of its
 * media (another bitrate, an HLS stream, the audio of a video) and where to
 * get it. Immutable; the source list is unmodifiable.
 */
public final class AlternateEnclosure {
    private final String type;
    private final long length;
    private final double bitrate;
    private final long height;
    private final String lang;
    private final String title;
    private final String rel;
    private final String codecs;
    private final boolean isDefault;
    private final List<String> sources;

    AlternateEnclosure(String type, long length, double bitrate, long height, String lang, String title, String rel,
            String codecs, boolean isDefault, List<String> sources) {
        this.type = type;
        this.length = length;
        this.bitrate = bitrate;
        this.height = height;
        this.lang = lang;
        this.title = title;
        this.rel = rel;
        this.codecs = codecs;
        this.isDefault = isDefault;
        this.sources = sources;
    }

    /**
     * The {@code type} attribute (a MIME type); "" when absent.
     *
     * @return the media's MIME type, possibly ""
     */
    public @NotNull String getType() {
        return type;
    }

    /**
     * The {@code length} attribute in bytes; 0 when absent or not a number.
     *
     * @return the length in bytes, 0 when unknown
     */
    public long getLength() {
        return length;
    }

    /**
     * The {@code bitrate} attribute (bits per second as the feed writes it); 0 when absent or not a number.
     *
     * @return the bitrate, 0 when unknown
     */
    public double getBitrate() {
        return bitrate;
    }

    /**
     * The {@code height} attribute (of a video, in pixels); 0 when absent or not a number.
     *
     * @return the height, 0 when unknown
     */
    public long getHeight() {
        return height;
    }

    /**
     * The {@code lang} attribute, or null.
     *
     * @return the language, or null
     */
    public @Nullable String getLang() {
        return lang;
    }

    /**
     * The {@code title} attribute, or null.
     *
     * @return the title, or null
     */
    public @Nullable String getTitle() {
        return title;
    }

    /**
     * The {@code rel} attribute (enclosures of one rel are the same content), or null.
     *
     * @return the relation, or null
     */
    public @Nullable String getRel() {
        return rel;
    }

    /**
     * The {@code codecs} attribute, or null.
     *
     * @return the codecs, or null
     */
    public @Nullable String getCodecs() {
        return codecs;
    }

    /**
     * Whether the {@code default} attribute is "true" or "yes" (any case).
     *
     * @return whether this is the default enclosure
     */
    public boolean isDefault() {
        return isDefault;
    }

    /**
     * The URIs of its {@code podcast:source} elements, in order (unmodifiable).
     *
     * @return the sources, an unmodifiable list
     */
    public @NotNull List<@NotNull String> getSources() {
        return sources;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof AlternateEnclosure)) return false;
        AlternateEnclosure a = (AlternateEnclosure) o;
        return type.equals(a.type) && length == a.length
                && Double.doubleToLongBits(bitrate) == Double.doubleToLongBits(a.bitrate) && height == a.height
                && Values.same(lang, a.lang) && Values.same(title, a.title) && Values.same(rel, a.rel)
                && Values.same(codecs, a.codecs) && isDefault == a.isDefault && sources.equals(a.sources);
    }

    @Override
    public int hashCode() {
        int h = type.hashCode();
        h = 31 * h + Values.hash(length);
        h = 31 * h + Values.hash(bitrate);
        h = 31 * h + Values.hash(height);
        h = 31 * h + Values.hash(lang);
        h = 31 * h + Values.hash(title);
        h = 31 * h + Values.hash(rel);
        h = 31 * h + Values.hash(codecs);
        h = 31 * h + (isDefault ? 1 : 0);
        return 31 * h + sources.hashCode();
    }

    @Override
    public String toString() {
        return "AlternateEnclosure{type=" + type + ", bitrate=" + bitrate + ", height=" + height + ", default="
                + isDefault + ", sources=" + sources + "}";
    }
}
