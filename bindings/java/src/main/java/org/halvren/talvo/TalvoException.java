package org.halvren.talvo;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * A library call that returns no result: the C function returned NULL.
 *
 * <p>{@link #getLastError()} is the calling thread's last-error text of the
 * library, read in the same native call that failed: one of "invalid
 * base_url", "invalid user_id", "invalid slug", "out of memory", "null html",
 * "null xml", "invalid flags", or the empty string when the library stores
 * no text for the failure (memory ran out while a feed document or slug list
 * was written, or while a title was cleaned; for
 * {@link Talvo#parseFeed(byte[], String, int)} also when the document came
 * back without a member its flags ask for, which only memory running out
 * does). {@link #getMessage()} is that text, or a fixed description when it
 * is empty.
 */
public class TalvoException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** The library's last-error text ("" when it stored none). */
    private final String lastError;

    /**
     * A failure of a library call.
     *
     * @param lastError the library's last-error text for it (null as "")
     * @param message the exception's message
     */
    public TalvoException(@Nullable String lastError, @Nullable String message) {
        super(message);
        this.lastError = lastError == null ? "" : lastError;
    }

    /**
     * The library's last-error text for this failure.
     *
     * @return the text, "" when the library stored none
     */
    public @NotNull String getLastError() {
        return lastError;
    }
}
