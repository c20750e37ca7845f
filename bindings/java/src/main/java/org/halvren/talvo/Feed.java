package org.halvren.talvo;

import java.util.Collections;
import java.util.List;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * A parsed feed: the channel's members and its tracks, as
 * {@link Talvo#parseFeed(byte[], String, int)} returns them. Immutable; the
 * track list is unmodifiable.
 *
 * <p>The first six members are those of every playlist document. The
 * others are read only with {@link Talvo#FEED_EXTENDED}
 * ({@link #getDescription()}: with {@link Talvo#FEED_TEXTS}; the music
 * members from {@link #getMedium()} to {@link #isBlocked()}: with
 * {@link Talvo#FEED_MUSIC}; {@link #getGenerator()} and
 * {@link #getReport()}: with {@link Talvo#FEED_REPORT}); without the
 * flag they hold what a feed that has none of them gives: "" for the
 * author, null for the URLs, the GUID, the description, the medium and
 * the value block, empty lists, false for {@link #isExplicit()} and
 * {@link #isBlocked()}. {@link #getFlags()} tells which were asked for.
 */
public final class Feed {
    private final int flags;
    private final String name;
    private final String feedUrl;
    private final String artworkUrl;
    private final long trackCount;
    private final double totalDuration;
    private final List<Track> tracks;
    private final String author;
    private final String link;
    private final String newFeedUrl;
    private final String nextPageUrl;
    private final String podcastGuid;
    private final boolean explicit;
    private final String description;
    private final String medium;
    private final List<RemoteItem> remoteItems;
    private final List<LiveItem> liveItems;
    private final Value value;
    private final List<Person> persons;
    private final List<Image> images;
    private final List<Funding> funding;
    private final boolean blocked;
    private final String generator;
    private final Report report;

    private Feed(Builder b) {
        this.flags = b.flags;
        this.name = b.name;
        this.feedUrl = b.feedUrl;
        this.artworkUrl = b.artworkUrl;
        this.trackCount = b.trackCount;
        this.totalDuration = b.totalDuration;
        this.tracks = b.tracks;
        this.author = b.author;
        this.link = b.link;
        this.newFeedUrl = b.newFeedUrl;
        this.nextPageUrl = b.nextPageUrl;
        this.podcastGuid = b.podcastGuid;
        this.explicit = b.explicit;
        this.description = b.description;
        this.medium = b.medium;
        this.remoteItems = b.remoteItems;
        this.liveItems = b.liveItems;
        this.value = b.value;
        this.persons = b.persons;
        this.images = b.images;
        this.funding = b.funding;
        this.blocked = b.blocked;
        this.generator = b.generator;
        this.report = b.report;
    }

    /**
     * The feed's members as they are read, one by one; {@link #build()}
     * makes the immutable feed. A member left unset keeps what a feed
     * without it gives.
     */
    static final class Builder {
        int flags;
        String name;
        String feedUrl;
        String artworkUrl;
        long trackCount;
        double totalDuration;
        List<Track> tracks = Collections.emptyList();
        String author = "";
        String link;
        String newFeedUrl;
        String nextPageUrl;
        String podcastGuid;
        boolean explicit;
        String description;
        String medium;
        List<RemoteItem> remoteItems = Collections.emptyList();
        List<LiveItem> liveItems = Collections.emptyList();
        Value value;
        List<Person> persons = Collections.emptyList();
        List<Image> images = Collections.emptyList();
        List<Funding> funding = Collections.emptyList();
        boolean blocked;
        String generator;
        Report report;

        Builder(int flags) {
            this.flags = flags;
        }

        Feed build() {
            return new Feed(this);
        }
    }

    /**
     * The flags the feed was parsed with (any of {@link Talvo#FEED_EXTENDED}, {@link Talvo#FEED_TEXTS},
     * {@link Talvo#FEED_MUSIC} and {@link Talvo#FEED_REPORT}, or 0).
     *
     * @return the flags given to the parse
     */
    public int getFlags() {
        return flags;
    }

    /**
     * The channel's title, else a name made from the feed URL, else "Playlist".
     *
     * @return the playlist's name
     */
    public @NotNull String getName() {
        return name;
    }

    /**
     * The feed URL given to the parse ("" for null).
     *
     * @return the feed URL, possibly ""
     */
    public @NotNull String getFeedUrl() {
        return feedUrl;
    }

    /**
     * The channel's artwork, or null.
     *
     * @return the channel's artwork URL, or null
     */
    public @Nullable String getArtworkUrl() {
        return artworkUrl;
    }

    /**
     * The number of tracks, {@code getTracks().size()}.
     *
     * @return the number of tracks
     */
    public long getTrackCount() {
        return trackCount;
    }

    /**
     * The sum of the tracks' durations in seconds.
     *
     * @return the total duration in seconds
     */
    public double getTotalDuration() {
        return totalDuration;
    }

    /**
     * The tracks in feed order (unmodifiable).
     *
     * @return the tracks, an unmodifiable list
     */
    public @NotNull List<@NotNull Track> getTracks() {
        return tracks;
    }

    /**
     * The channel's {@code itunes:author}; "" when it names none.
     *
     * @return the channel's author, possibly ""
     */
    public @NotNull String getAuthor() {
        return author;
    }

    /**
     * The channel's {@code <link>} (its web site), or null.
     *
     * @return the channel's web site, or null
     */
    public @Nullable String getLink() {
        return link;
    }

    /**
     * Where the feed says it moved ({@code itunes:new-feed-url}, a valid feed URL), or null.
     *
     * @return the feed's new URL, or null
     */
    public @Nullable String getNewFeedUrl() {
        return newFeedUrl;
    }

    /**
     * The next page of a paged feed ({@code atom:link rel="next"}, a valid feed URL), or null.
     *
     * @return the next page's URL, or null
     */
    public @Nullable String getNextPageUrl() {
        return nextPageUrl;
    }

    /**
     * The channel's {@code podcast:guid}, or null.
     *
     * @return the channel's podcast GUID, or null
     */
    public @Nullable String getPodcastGuid() {
        return podcastGuid;
    }

    /**
     * The channel's {@code itunes:explicit}; false when it says nothing recognisable.
     *
     * @return whether the channel is marked explicit
     */
    public boolean isExplicit() {
        return explicit;
    }

    /**
     * The channel's summary or description, or null when it has none or the
     * feed was not parsed with {@link Talvo#FEED_TEXTS}.
     *
     * @return the channel's description, or null
     */
    public @Nullable String getDescription() {
        return description;
    }

    /**
     * The channel's {@code podcast:medium} as written ({@code "podcast"}, {@code "music"}, {@code "musicL"}
     * for a playlist of remote items, {@code "video"}, ...; letter case kept), or null when it has none or
     * the feed was not parsed with {@link Talvo#FEED_MUSIC}.
     *
     * @return the channel's medium, or null
     */
    public @Nullable String getMedium() {
        return medium;
    }

    /**
     * The channel's own {@code podcast:remoteItem} children, in order (those inside a podroll, a time
     * split, an item or a live item are not among them); the entries of a {@code "musicL"} playlist.
     * Unmodifiable; empty without {@link Talvo#FEED_MUSIC}.
     *
     * @return the remote items, an unmodifiable list
     */
    public @NotNull List<@NotNull RemoteItem> getRemoteItems() {
        return remoteItems;
    }

    /**
     * The channel's {@code podcast:liveItem} elements, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the live items, an unmodifiable list
     */
    public @NotNull List<@NotNull LiveItem> getLiveItems() {
        return liveItems;
    }

    /**
     * The channel's first {@code podcast:value} block (which applies to every track without one of its
     * own), or null when it has none or the feed was not parsed with {@link Talvo#FEED_MUSIC}.
     *
     * @return the channel's value block, or null
     */
    public @Nullable Value getValue() {
        return value;
    }

    /**
     * The channel's {@code podcast:person} credits, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the persons, an unmodifiable list
     */
    public @NotNull List<@NotNull Person> getPersons() {
        return persons;
    }

    /**
     * The candidates of the channel's {@code podcast:images} srcsets, in order. Unmodifiable; empty
     * without {@link Talvo#FEED_MUSIC}.
     *
     * @return the images, an unmodifiable list
     */
    public @NotNull List<@NotNull Image> getImages() {
        return images;
    }

    /**
     * The channel's {@code podcast:funding} links, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the funding links, an unmodifiable list
     */
    public @NotNull List<@NotNull Funding> getFunding() {
        return funding;
    }

    /**
     * Whether the channel's last {@code itunes:block} says "yes" (any case): the publisher asks
     * directories not to list it. False without {@link Talvo#FEED_MUSIC}.
     *
     * @return whether the channel is blocked
     */
    public boolean isBlocked() {
        return blocked;
    }

    /**
     * The channel's {@code <generator>}, the program that wrote the feed, or
     * null when it has none or the feed was not parsed with
     * {@link Talvo#FEED_REPORT}.
     *
     * @return the channel's generator, or null
     */
    public @Nullable String getGenerator() {
        return generator;
    }

    /**
     * The feed report (what the text was, why items gave no track), or null
     * when the feed was not parsed with {@link Talvo#FEED_REPORT}.
     *
     * @return the report, or null
     */
    public @Nullable Report getReport() {
        return report;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Feed)) return false;
        Feed f = (Feed) o;
        return flags == f.flags && name.equals(f.name) && feedUrl.equals(f.feedUrl)
                && Values.same(artworkUrl, f.artworkUrl) && trackCount == f.trackCount
                && Double.doubleToLongBits(totalDuration) == Double.doubleToLongBits(f.totalDuration)
                && tracks.equals(f.tracks) && author.equals(f.author) && Values.same(link, f.link)
                && Values.same(newFeedUrl, f.newFeedUrl) && Values.same(nextPageUrl, f.nextPageUrl)
                && Values.same(podcastGuid, f.podcastGuid) && explicit == f.explicit
                && Values.same(description, f.description) && Values.same(medium, f.medium)
                && remoteItems.equals(f.remoteItems) && liveItems.equals(f.liveItems) && Values.same(value, f.value)
                && persons.equals(f.persons) && images.equals(f.images) && funding.equals(f.funding)
                && blocked == f.blocked && Values.same(generator, f.generator) && Values.same(report, f.report);
    }

    @Override
    public int hashCode() {
        int h = flags;
        h = 31 * h + name.hashCode();
        h = 31 * h + feedUrl.hashCode();
        h = 31 * h + Values.hash(artworkUrl);
        h = 31 * h + Values.hash(trackCount);
        h = 31 * h + Values.hash(totalDuration);
        h = 31 * h + tracks.hashCode();
        h = 31 * h + author.hashCode();
        h = 31 * h + Values.hash(link);
        h = 31 * h + Values.hash(newFeedUrl);
        h = 31 * h + Values.hash(nextPageUrl);
        h = 31 * h + Values.hash(podcastGuid);
        h = 31 * h + (explicit ? 1 : 0);
        h = 31 * h + Values.hash(description);
        h = 31 * h + Values.hash(medium);
        h = 31 * h + remoteItems.hashCode();
        h = 31 * h + liveItems.hashCode();
        h = 31 * h + Values.hash(value);
        h = 31 * h + persons.hashCode();
        h = 31 * h + images.hashCode();
        h = 31 * h + funding.hashCode();
        h = 31 * h + (blocked ? 1 : 0);
        h = 31 * h + Values.hash(generator);
        return 31 * h + Values.hash(report);
    }

    @Override
    public String toString() {
        return "Feed{name=" + name + ", feedUrl=" + feedUrl + ", trackCount=" + trackCount + ", flags=" + flags
                + "}";
    }
}
