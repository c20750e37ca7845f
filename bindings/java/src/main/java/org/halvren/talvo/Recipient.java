package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/** One {@code podcast:valueRecipient} of a {@link Value}: who receives which share. Immutable. */
public final class Recipient {
    private final String name;
    private final String type;
    private final String address;
    private final double split;
    private final boolean fee;
    private final String customKey;
    private final String customValue;

    Recipient(String name, String type, String address, double split, boolean fee, String customKey,
            String customValue) {
        this.name = name;
        this.type = type;
        this.address = address;
        this.split = split;
        this.fee = fee;
        this.customKey = customKey;
        this.customValue = customValue;
    }

    /**
     * The {@code name} attribute; "" when absent.
     *
     * @return the recipient's name, possibly ""
     */
    public @NotNull String getName() {
        return name;
    }

    /**
     * The {@code type} attribute (the kind of address, {@code "node"} for most); "" when absent.
     *
     * @return the address type, possibly ""
     */
    public @NotNull String getType() {
        return type;
    }

    /**
     * The {@code address} attribute; "" when absent.
     *
     * @return the recipient's address, possibly ""
     */
    public @NotNull String getAddress() {
        return address;
    }

    /**
     * The {@code split} attribute, the recipient's share; 0 when absent or not a number.
     *
     * @return the share
     */
    public double getSplit() {
        return split;
    }

    /**
     * Whether the {@code fee} attribute is "true" or "yes" (any case): the share is a fee taken first.
     *
     * @return whether the share is a fee
     */
    public boolean isFee() {
        return fee;
    }

    /**
     * The {@code customKey} attribute, or null.
     *
     * @return the custom record's key, or null
     */
    public @Nullable String getCustomKey() {
        return customKey;
    }

    /**
     * The {@code customValue} attribute, or null.
     *
     * @return the custom record's value, or null
     */
    public @Nullable String getCustomValue() {
        return customValue;
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) return true;
        if (!(o instanceof Recipient)) return false;
        Recipient r = (Recipient) o;
        return name.equals(r.name) && type.equals(r.type) && address.equals(r.address)
                && Double.doubleToLongBits(split) == Double.doubleToLongBits(r.split) && fee == r.fee
                && Values.same(customKey, r.customKey) && Values.same(customValue, r.customValue);
    }

    @Override
    public int hashCode() {
        int h = name.hashCode();
        h = 31 * h + type.hashCode();
        h = 31 * h + address.hashCode();
        h = 31 * h + Values.hash(split);
        h = 31 * h + (fee ? 1 : 0);
        h = 31 * h + Values.hash(customKey);
        return 31 * h + Values.hash(customValue);
    }

    @Override
    public String toString() {
        return "Recipient{name=" + name + ", type=" + type + ", address=" + address + ", split=" + split + ", fee="
                + fee + "}";
    }
}
