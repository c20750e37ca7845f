package org.halvren.talvo;

import java.util.List;
import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * A {@code podcast:value} block: how listeners pay the channel or a track
 * (Value for Value), whom the payments go to and which parts of the time
 * pay another feed. Immutable; the lists are unmodifiable.
 */
public final class Value {
    private final String type;
    private final String method;
    private final String suggested;
    private final List<Recipient> recipients;
    private final List<TimeSplit> timeSplits;

    Value(String type, String method, String suggested, List<Recipient> recipients, List<TimeSplit> timeSplits) {
        this.type = type;
        this.method = method;
        this.suggested = suggested;
        this.recipients = recipients;
        this.timeSplits = timeSplits;
    }

    /**
     * The {@code type} attribute (the payment network, {@code "lightning"} for most); "" when absent.
     *
     * @return the value type, possibly ""
     */
    public @NotNull String getType() {
        return type;
    }

    /**
     * The {@code method} attribute ({@code "keysend"} for most); "" when absent.
     *
     * @return the payment method, possibly ""
     */
    public @NotNull String getMethod() {
        return method;
    }

    /**
     * The {@code suggested} attribute as written (an amount per minute), or null.
     *
     * @return the suggested amount's text, or null
     */
    public @Nullable String getSuggested() {
        return suggested;
    }

    /**
     * The {@code podcast:valueRecipient} elements of the block, in order (unmodifiable).
     *
     * @return the recipients, an unmodifiable list
     */
    public @NotNull List<@NotNull Recipient> getRecipients() {
        return recipients;
    }

    /**
     * The {@code podcast:valueTimeSplit} elements of the block, in order (unmodifiable).
     *
     * @return the time splits, an unmodifiable list
     */
    public @NotNull List<@NotNull TimeSplit> getTimeSplits() {
        return timeSplits;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Value)) return false;
        Value v = (Value) o;
        return type.equals(v.type) && method.equals(v.method) && Values.same(suggested, v.suggested)
                && recipients.equals(v.recipients) && timeSplits.equals(v.timeSplits);
    }

    @Override
    public int hashCode() {
        int h = type.hashCode();
        h = 31 * h + method.hashCode();
        h = 31 * h + Values.hash(suggested);
        h = 31 * h + recipients.hashCode();
        return 31 * h + timeSplits.hashCode();
    }

    @Override
    public String toString() {
        return "Value{type=" + type + ", method=" + method + ", suggested=" + suggested + ", recipients="
                + recipients.size() + ", timeSplits=" + timeSplits.size() + "}";
    }
}
