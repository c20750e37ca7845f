package org.halvren.talvo;

import java.util.Collections;
import java.util.List;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One track of a {@link Feed}: an item of the feed with a usable enclosure
 * (the first item of each stream URL). Immutable.
 *
 * <p>The first seven members are those of every playlist document. The
 * others are read only when the feed was parsed with
 * {@link Talvo#FEED_EXTENDED} ({@link #getDescription()}: with
 * {@link Talvo#FEED_TEXTS}; the music members from {@link #getValue()} to
 * {@link #isBlocked()}: with {@link Talvo#FEED_MUSIC}); without the flag
 * they hold what a feed that has none of them gives: null, 0, false,
 * {@code "full"}, an empty list.
 * {@link Feed#getFlags()} tells which were asked for.
 */
public final class Track {
    /** {@link #getEpisodeType()} of an ordinary episode, and when the feed says nothing. */
    public static final String EPISODE_FULL = "full";
    /** {@link #getEpisodeType()} of a trailer. */
    public static final String EPISODE_TRAILER = "trailer";
    /** {@link #getEpisodeType()} of bonus material. */
    public static final String EPISODE_BONUS = "bonus";

    private final String title;
    private final String artist;
    private final double duration;
    private final String streamUrl;
    private final String artworkUrl;
    private final long publishTimestamp;
    private final long byteLength;
    private final String guid;
    private final String streamType;
    private final String link;
    private final int season;
    private final int episode;
    private final String episodeType;
    private final boolean explicit;
    private final String chaptersUrl;
    private final List<Transcript> transcripts;
    private final String description;
    private final Value value;
    private final List<AlternateEnclosure> alternateEnclosures;
    private final List<Person> persons;
    private final List<Image> images;
    private final List<Soundbite> soundbites;
    private final boolean blocked;

    private Track(Builder b) {
        this.title = b.title;
        this.artist = b.artist;
        this.duration = b.duration;
        this.streamUrl = b.streamUrl;
        this.artworkUrl = b.artworkUrl;
        this.publishTimestamp = b.publishTimestamp;
        this.byteLength = b.byteLength;
        this.guid = b.guid;
        this.streamType = b.streamType;
        this.link = b.link;
        this.season = b.season;
        this.episode = b.episode;
        this.episodeType = b.episodeType;
        this.explicit = b.explicit;
        this.chaptersUrl = b.chaptersUrl;
        this.transcripts = b.transcripts;
        this.description = b.description;
        this.value = b.value;
        this.alternateEnclosures = b.alternateEnclosures;
        this.persons = b.persons;
        this.images = b.images;
        this.soundbites = b.soundbites;
        this.blocked = b.blocked;
    }

    /**
     * A track's members as they are read, one by one; {@link #build()} makes
     * the immutable track. A member left unset keeps what a feed without it
     * gives. One builder serves track after track ({@link #reset()}).
     */
    static final class Builder {
        String title;
        String artist;
        double duration;
        String streamUrl;
        String artworkUrl;
        long publishTimestamp;
        long byteLength;
        String guid;
        String streamType;
        String link;
        int season;
        int episode;
        String episodeType;
        boolean explicit;
        String chaptersUrl;
        List<Transcript> transcripts;
        String description;
        Value value;
        List<AlternateEnclosure> alternateEnclosures;
        List<Person> persons;
        List<Image> images;
        List<Soundbite> soundbites;
        boolean blocked;

        Builder() {
            reset();
        }

        Builder reset() {
            title = artist = streamUrl = artworkUrl = guid = streamType = link = chaptersUrl = description = null;
            duration = 0;
            publishTimestamp = byteLength = 0;
            season = episode = 0;
            episodeType = EPISODE_FULL;
            explicit = blocked = false;
            transcripts = Collections.emptyList();
            value = null;
            alternateEnclosures = Collections.emptyList();
            persons = Collections.emptyList();
            images = Collections.emptyList();
            soundbites = Collections.emptyList();
            return this;
        }

        Track build() {
            return new Track(this);
        }
    }

    /**
     * The cleaned title (from the item, else from the stream URL's file name).
     *
     * @return the track's title
     */
    public @NotNull String getTitle() {
        return title;
    }

    /**
     * The item's author or artist; "" when it names none.
     *
     * @return the track's artist, possibly ""
     */
    public @NotNull String getArtist() {
        return artist;
    }

    /**
     * Seconds; 0.0 when the feed gives no usable duration.
     *
     * @return the duration in seconds, 0.0 when unknown
     */
    public double getDuration() {
        return duration;
    }

    /**
     * The enclosure URL the track plays from. Not a stable key: see {@link #getGuid()}.
     *
     * @return the stream URL
     */
    public @NotNull String getStreamUrl() {
        return streamUrl;
    }

    /**
     * The item's artwork, or null when it has none of its own (then the feed's serves).
     *
     * @return the item's own artwork URL, or null
     */
    public @Nullable String getArtworkUrl() {
        return artworkUrl;
    }

    /**
     * Publication time in Unix seconds; 0 when the item has no readable date.
     *
     * @return the publication time in Unix seconds, 0 when unknown
     */
    public long getPublishTimestamp() {
        return publishTimestamp;
    }

    /**
     * The enclosure's {@code length} in bytes; 0 when absent or unreadable.
     *
     * @return the enclosure's length in bytes, 0 when unknown
     */
    public long getByteLength() {
        return byteLength;
    }

    /**
     * The item's {@code <guid>} text, decoded and trimmed, or null when it has
     * none. Never made up from another member: what to key played state on
     * when it is null is the caller's choice.
     *
     * @return the item's GUID, or null
     */
    public @Nullable String getGuid() {
        return guid;
    }

    /**
     * The enclosure's MIME {@code type} ({@code "audio/mpeg"}, {@code "video/mp4"}, ...), or null.
     *
     * @return the stream's MIME type, or null
     */
    public @Nullable String getStreamType() {
        return streamType;
    }

    /**
     * The item's {@code <link>}, or null.
     *
     * @return the item's link, or null
     */
    public @Nullable String getLink() {
        return link;
    }

    /**
     * The season number (1 to 2147483647), or 0 when the item has none.
     *
     * @return the season number, or 0
     */
    public int getSeason() {
        return season;
    }

    /**
     * The episode number (1 to 2147483647), or 0 when the item has none.
     *
     * @return the episode number, or 0
     */
    public int getEpisode() {
        return episode;
    }

    /**
     * {@link #EPISODE_FULL}, {@link #EPISODE_TRAILER} or {@link #EPISODE_BONUS}
     * (these very instances, so {@code ==} works as well as {@code equals}).
     *
     * @return one of the three episode type constants
     */
    public @NotNull String getEpisodeType() {
        return episodeType;
    }

    /**
     * The item's explicit flag, else the feed's; false when neither says.
     *
     * @return whether the track is marked explicit
     */
    public boolean isExplicit() {
        return explicit;
    }

    /**
     * The item's {@code podcast:chapters} URL, or null.
     *
     * @return the chapters URL, or null
     */
    public @Nullable String getChaptersUrl() {
        return chaptersUrl;
    }

    /**
     * The item's transcripts in feed order (unmodifiable; empty when none).
     *
     * @return the transcripts, an unmodifiable list
     */
    public @NotNull List<@NotNull Transcript> getTranscripts() {
        return transcripts;
    }

    /**
     * The item's description (HTML stays HTML), or null when it has none or
     * the feed was not parsed with {@link Talvo#FEED_TEXTS}.
     *
     * @return the item's description, or null
     */
    public @Nullable String getDescription() {
        return description;
    }

    /**
     * The item's own first {@code podcast:value} block, or null when it has none (then the channel's,
     * {@link Feed#getValue()}, applies) or the feed was not parsed with {@link Talvo#FEED_MUSIC}.
     *
     * @return the item's own value block, or null
     */
    public @Nullable Value getValue() {
        return value;
    }

    /**
     * The item's {@code podcast:alternateEnclosure} elements, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the alternate enclosures, an unmodifiable list
     */
    public @NotNull List<@NotNull AlternateEnclosure> getAlternateEnclosures() {
        return alternateEnclosures;
    }

    /**
     * The item's {@code podcast:person} credits, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the persons, an unmodifiable list
     */
    public @NotNull List<@NotNull Person> getPersons() {
        return persons;
    }

    /**
     * The candidates of the item's {@code podcast:images} srcsets, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the images, an unmodifiable list
     */
    public @NotNull List<@NotNull Image> getImages() {
        return images;
    }

    /**
     * The item's {@code podcast:soundbite} previews, in order. Unmodifiable; empty without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return the soundbites, an unmodifiable list
     */
    public @NotNull List<@NotNull Soundbite> getSoundbites() {
        return soundbites;
    }

    /**
     * Whether the item's last {@code itunes:block} says "yes" (any case). False without
     * {@link Talvo#FEED_MUSIC}.
     *
     * @return whether the track is blocked
     */
    public boolean isBlocked() {
        return blocked;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Track)) return false;
        Track t = (Track) o;
        return title.equals(t.title) && artist.equals(t.artist)
                && Double.doubleToLongBits(duration) == Double.doubleToLongBits(t.duration)
                && streamUrl.equals(t.streamUrl) && Values.same(artworkUrl, t.artworkUrl)
                && publishTimestamp == t.publishTimestamp && byteLength == t.byteLength
                && Values.same(guid, t.guid) && Values.same(streamType, t.streamType) && Values.same(link, t.link)
                && season == t.season && episode == t.episode && episodeType.equals(t.episodeType)
                && explicit == t.explicit && Values.same(chaptersUrl, t.chaptersUrl)
                && transcripts.equals(t.transcripts) && Values.same(description, t.description)
                && Values.same(value, t.value) && alternateEnclosures.equals(t.alternateEnclosures)
                && persons.equals(t.persons) && images.equals(t.images) && soundbites.equals(t.soundbites)
                && blocked == t.blocked;
    }

    @Override
    public int hashCode() {
        int h = title.hashCode();
        h = 31 * h + artist.hashCode();
        h = 31 * h + Values.hash(duration);
        h = 31 * h + streamUrl.hashCode();
        h = 31 * h + Values.hash(artworkUrl);
        h = 31 * h + Values.hash(publishTimestamp);
        h = 31 * h + Values.hash(byteLength);
        h = 31 * h + Values.hash(guid);
        h = 31 * h + Values.hash(streamType);
        h = 31 * h + Values.hash(link);
        h = 31 * h + season;
        h = 31 * h + episode;
        h = 31 * h + episodeType.hashCode();
        h = 31 * h + (explicit ? 1 : 0);
        h = 31 * h + Values.hash(chaptersUrl);
        h = 31 * h + transcripts.hashCode();
        h = 31 * h + Values.hash(description);
        h = 31 * h + Values.hash(value);
        h = 31 * h + alternateEnclosures.hashCode();
        h = 31 * h + persons.hashCode();
        h = 31 * h + images.hashCode();
        h = 31 * h + soundbites.hashCode();
        return 31 * h + (blocked ? 1 : 0);
    }

    @Override
    public String toString() {
        return "Track{title=" + title + ", guid=" + guid + ", streamUrl=" + streamUrl + ", duration=" + duration
                + ", season=" + season + ", episode=" + episode + ", episodeType=" + episodeType + "}";
    }
}
