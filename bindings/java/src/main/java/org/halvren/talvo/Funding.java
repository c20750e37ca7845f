package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;

/** One {@code podcast:funding} of the channel: where listeners support it. Immutable. */
public final class Funding {
    private final String url;
    private final String title;

    Funding(String url, String title) {
        this.url = url;
        this.title = title;
    }

    /**
     * The {@code url} attribute, never empty.
     *
     * @return the funding page's URL
     */
    public @NotNull String getUrl() {
        return url;
    }

    /**
     * The element's text; "" when empty.
     *
     * @return the link's text, possibly ""
     */
    public @NotNull String getTitle() {
        return title;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Funding)) return false;
        Funding f = (Funding) o;
        return url.equals(f.url) && title.equals(f.title);
    }

    @Override
    public int hashCode() {
        return 31 * url.hashCode() + title.hashCode();
    }

    @Override
    public String toString() {
        return "Funding{url=" + url + ", title=" + title + "}";
    }
}
