package org.halvren.talvo;

/** equals/hashCode helpers of the value classes (java.util.Objects is API 19 on Android, kept off the list). */
final class Values {
    private Values() {}

    static boolean same(Object a, Object b) {
        return a == null ? b == null : a.equals(b);
    }

    static int hash(Object o) {
        return o == null ? 0 : o.hashCode();
    }

    static int hash(double d) {
        long bits = Double.doubleToLongBits(d);
        return (int) (bits ^ (bits >>> 32));
    }

    static int hash(long v) {
        return (int) (v ^ (v >>> 32));
    }
}
