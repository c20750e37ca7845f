/*
 * failalloc.h - allocation-failure injection for the tests.
 *
 * Linking tests/support/failalloc.c into a test executable replaces malloc,
 * calloc, realloc and free for the whole process: the definitions in the
 * executable come first in symbol lookup, so they also receive the calls made
 * inside the shared object and inside libyyjson.so. Each call is forwarded to
 * the next definition (the C library, or the sanitizer runtime in sanitizer
 * builds).
 *
 * Arming is per thread: only calls made on the thread that armed the injector
 * are counted or failed; other threads are never affected. A failed call
 * returns NULL with errno set to ENOMEM. realloc(p, 0) with a non-null p is a
 * release and is neither counted nor failed.
 *
 * C++ operator new (std::string, containers, gtest) is never counted or
 * failed, in any build: the library itself allocates only through the C
 * allocator. Still disarm (failalloc_reset) before asserting, so that calls
 * of the C allocator made by the test framework stay out of the count.
 */
#ifndef TALVO_TESTS_FAILALLOC_H
#define TALVO_TESTS_FAILALLOC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Disarm and zero the counter. */
void failalloc_reset(void);

/* Counting from now, only the n-th (1-based) call fails. */
void failalloc_fail_nth(unsigned long n);

/* Counting from now, the n-th and every later call fails. */
void failalloc_fail_from(unsigned long n);

/* Count calls from now, fail none. */
void failalloc_count_only(void);

/* Calls counted since the last arm or reset. */
unsigned long failalloc_count(void);

#ifdef __cplusplus
}
#endif

#endif /* TALVO_TESTS_FAILALLOC_H */
