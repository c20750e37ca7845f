package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:remoteItem}: a feed, or one item of a feed, that this
 * feed points to (a playlist of the {@code "musicL"} medium is made of
 * them). An entry of {@link Feed#getRemoteItems()}, or the remote item of a
 * {@link TimeSplit}. Immutable. URLs as the feed gives them.
 */
public final class RemoteItem {
    private final String feedGuid;
    private final String itemGuid;
    private final String feedUrl;
    private final String medium;

    RemoteItem(String feedGuid, String itemGuid, String feedUrl, String medium) {
        this.feedGuid = feedGuid;
        this.itemGuid = itemGuid;
        this.feedUrl = feedUrl;
        this.medium = medium;
    }

    /**
     * The {@code feedGuid} attribute, the remote feed's {@code podcast:guid}; "" when absent.
     *
     * @return the remote feed's GUID, possibly ""
     */
    public @NotNull String getFeedGuid() {
        return feedGuid;
    }

    /**
     * The {@code itemGuid} attribute (the {@code <guid>} of one item of that feed), or null.
     *
     * @return the remote item's GUID, or null when the whole feed is meant
     */
    public @Nullable String getItemGuid() {
        return itemGuid;
    }

    /**
     * The {@code feedUrl} attribute, or null.
     *
     * @return the remote feed's URL, or null
     */
    public @Nullable String getFeedUrl() {
        return feedUrl;
    }

    /**
     * The {@code medium} attribute (the remote feed's medium, as written), or null.
     *
     * @return the remote feed's medium, or null
     */
    public @Nullable String getMedium() {
        return medium;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof RemoteItem)) return false;
        RemoteItem r = (RemoteItem) o;
        return feedGuid.equals(r.feedGuid) && Values.same(itemGuid, r.itemGuid) && Values.same(feedUrl, r.feedUrl)
                && Values.same(medium, r.medium);
    }

    @Override
    public int hashCode() {
        int h = feedGuid.hashCode();
        h = 31 * h + Values.hash(itemGuid);
        h = 31 * h + Values.hash(feedUrl);
        return 31 * h + Values.hash(medium);
    }

    @Override
    public String toString() {
        return "RemoteItem{feedGuid=" + feedGuid + ", itemGuid=" + itemGuid + ", feedURL=" + feedUrl + ", medium="
                + medium + "}";
    }
}
