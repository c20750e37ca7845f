package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;

/** One {@code podcast:soundbite} of a track: a part of it to play as a preview. Immutable. */
public final class Soundbite {
    private final double startTime;
    private final double duration;
    private final String title;

    Soundbite(double startTime, double duration, String title) {
        this.startTime = startTime;
        this.duration = duration;
        this.title = title;
    }

    /**
     * The {@code startTime} attribute in seconds; 0 when absent or not a number.
     *
     * @return where the preview starts, in seconds
     */
    public double getStartTime() {
        return startTime;
    }

    /**
     * The {@code duration} attribute in seconds; 0 when absent or not a number.
     *
     * @return the preview's length in seconds
     */
    public double getDuration() {
        return duration;
    }

    /**
     * The element's text; "" when empty.
     *
     * @return the preview's title, possibly ""
     */
    public @NotNull String getTitle() {
        return title;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Soundbite)) return false;
        Soundbite s = (Soundbite) o;
        return Double.doubleToLongBits(startTime) == Double.doubleToLongBits(s.startTime)
                && Double.doubleToLongBits(duration) == Double.doubleToLongBits(s.duration) && title.equals(s.title);
    }

    @Override
    public int hashCode() {
        int h = Values.hash(startTime);
        h = 31 * h + Values.hash(duration);
        return 31 * h + title.hashCode();
    }

    @Override
    public String toString() {
        return "Soundbite{startTime=" + startTime + ", duration=" + duration + ", title=" + title + "}";
    }
}
