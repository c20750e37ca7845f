package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;

/**
 * One candidate of the {@code srcset} of a {@code podcast:images}: an
 * artwork URL and the width it says it has. Immutable.
 */
public final class Image {
    private final String url;
    private final int width;

    Image(String url, int width) {
        this.url = url;
        this.width = width;
    }

    /**
     * The candidate's URL as the feed gives it.
     *
     * @return the image's URL
     */
    public @NotNull String getUrl() {
        return url;
    }

    /**
     * The width of its {@code NNNw} descriptor (1 to 2147483647); 0 when it has none.
     *
     * @return the width in pixels, 0 when unknown
     */
    public int getWidth() {
        return width;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Image)) return false;
        Image i = (Image) o;
        return url.equals(i.url) && width == i.width;
    }

    @Override
    public int hashCode() {
        return 31 * url.hashCode() + width;
    }

    @Override
    public String toString() {
        return "Image{url=" + url + ", width=" + width + "}";
    }
}
