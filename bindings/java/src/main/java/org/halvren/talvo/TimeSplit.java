package org.halvren.talvo;

import org.jetbrains.annotations.Nullable;

/**
 * One {@code podcast:valueTimeSplit} of a {@link Value}: a stretch of the
 * track whose payments go, in part, to another feed's recipients.
 * Immutable.
 */
public final class TimeSplit {
    private final double startTime;
    private final double duration;
    private final double remotePercentage;
    private final RemoteItem remoteItem;

    TimeSplit(double startTime, double duration, double remotePercentage, RemoteItem remoteItem) {
        this.startTime = startTime;
        this.duration = duration;
        this.remotePercentage = remotePercentage;
        this.remoteItem = remoteItem;
    }

    /**
     * The {@code startTime} attribute in seconds; 0 when absent or not a number.
     *
     * @return where the stretch starts, in seconds
     */
    public double getStartTime() {
        return startTime;
    }

    /**
     * The {@code duration} attribute in seconds; 0 when absent or not a number.
     *
     * @return the stretch's length in seconds
     */
    public double getDuration() {
        return duration;
    }

    /**
     * The {@code remotePercentage} attribute; 100 when absent or not a number.
     *
     * @return the percentage that goes to the remote feed
     */
    public double getRemotePercentage() {
        return remotePercentage;
    }

    /**
     * Its first {@code podcast:remoteItem} (also one that names neither a GUID nor a URL), or null.
     *
     * @return the feed or item the stretch pays, or null
     */
    public @Nullable RemoteItem getRemoteItem() {
        return remoteItem;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof TimeSplit)) return false;
        TimeSplit t = (TimeSplit) o;
        return Double.doubleToLongBits(startTime) == Double.doubleToLongBits(t.startTime)
                && Double.doubleToLongBits(duration) == Double.doubleToLongBits(t.duration)
                && Double.doubleToLongBits(remotePercentage) == Double.doubleToLongBits(t.remotePercentage)
                && Values.same(remoteItem, t.remoteItem);
    }

    @Override
    public int hashCode() {
        int h = Values.hash(startTime);
        h = 31 * h + Values.hash(duration);
        h = 31 * h + Values.hash(remotePercentage);
        return 31 * h + Values.hash(remoteItem);
    }

    @Override
    public String toString() {
        return "TimeSplit{startTime=" + startTime + ", duration=" + duration + ", remotePercentage="
                + remotePercentage + ", remoteItem=" + remoteItem + "}";
    }
}
