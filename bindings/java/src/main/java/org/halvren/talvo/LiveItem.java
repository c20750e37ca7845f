package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:liveItem} of the channel: a scheduled, running or
 * ended live show. Its elements belong to it alone: none of them feeds a
 * channel or track member. Immutable.
 */
public final class LiveItem {
    private final String status;
    private final long start;
    private final long end;
    private final String title;
    private final String guid;
    private final String streamUrl;
    private final String streamType;
    private final String artworkUrl;

    LiveItem(String status, long start, long end, String title, String guid, String streamUrl, String streamType,
            String artworkUrl) {
        this.status = status;
        this.start = start;
        this.end = end;
        this.title = title;
        this.guid = guid;
        this.streamUrl = streamUrl;
        this.streamType = streamType;
        this.artworkUrl = artworkUrl;
    }

    /**
     * The {@code status} attribute in lower case ({@code "pending"}, {@code "live"}, {@code "ended"} in
     * feeds that follow the namespace); "" when absent.
     *
     * @return the live item's status, possibly ""
     */
    public @NotNull String getStatus() {
        return status;
    }

    /**
     * The {@code start} attribute in Unix seconds; 0 when absent or not a date.
     *
     * @return the start time in Unix seconds, 0 when unknown
     */
    public long getStart() {
        return start;
    }

    /**
     * The {@code end} attribute in Unix seconds; 0 when absent or not a date.
     *
     * @return the end time in Unix seconds, 0 when unknown
     */
    public long getEnd() {
        return end;
    }

    /**
     * Its first non-empty {@code <title>}; "" when none.
     *
     * @return the live item's title, possibly ""
     */
    public @NotNull String getTitle() {
        return title;
    }

    /**
     * Its first non-empty {@code <guid>}, or null.
     *
     * @return the live item's GUID, or null
     */
    public @Nullable String getGuid() {
        return guid;
    }

    /**
     * The url of its last enclosure with a non-empty one; "" when none.
     *
     * @return the live stream's URL, possibly ""
     */
    public @NotNull String getStreamUrl() {
        return streamUrl;
    }

    /**
     * The type of that enclosure, or null.
     *
     * @return the live stream's MIME type, or null
     */
    public @Nullable String getStreamType() {
        return streamType;
    }

    /**
     * The href of its first {@code itunes:image} with a non-empty one, or null.
     *
     * @return the live item's artwork URL, or null
     */
    public @Nullable String getArtworkUrl() {
        return artworkUrl;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof LiveItem)) return false;
        LiveItem l = (LiveItem) o;
        return status.equals(l.status) && start == l.start && end == l.end && title.equals(l.title)
                && Values.same(guid, l.guid) && streamUrl.equals(l.streamUrl) && Values.same(streamType, l.streamType)
                && Values.same(artworkUrl, l.artworkUrl);
    }

    @Override
    public int hashCode() {
        int h = status.hashCode();
        h = 31 * h + Values.hash(start);
        h = 31 * h + Values.hash(end);
        h = 31 * h + title.hashCode();
        h = 31 * h + Values.hash(guid);
        h = 31 * h + streamUrl.hashCode();
        h = 31 * h + Values.hash(streamType);
        return 31 * h + Values.hash(artworkUrl);
    }

    @Override
    public String toString() {
        return "LiveItem{status=" + status + ", start=" + start + ", end=" + end + ", title=" + title
                + ", streamURL=" + streamUrl + "}";
    }
}
