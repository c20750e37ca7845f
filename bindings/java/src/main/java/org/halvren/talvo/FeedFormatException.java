package org.halvren.talvo;

/**
 * The library's playlist document could not be read into a {@link Feed}: it
 * is not the JSON the library writes (a wrong byte, a member of the wrong
 * type, invalid UTF-8, a lone surrogate). {@link #getOffset()} is the byte
 * offset in the document where reading stopped. Seeing one means a fault
 * of the library or the binding, not of the feed: any feed gives a readable
 * document.
 */
public final class FeedFormatException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** The byte offset in the document at which reading stopped. */
    private final int offset;

    FeedFormatException(int offset, String what) {
        super("malformed playlist document at byte " + offset + ": " + what);
        this.offset = offset;
    }

    /**
     * The byte offset in the document at which the fault was found.
     *
     * @return the byte offset where reading stopped
     */
    public int getOffset() {
        return offset;
    }
}
