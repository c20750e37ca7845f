/*
 * failalloc.c - allocation-failure injection (see failalloc.h).
 *
 * malloc, calloc, realloc and free are defined here, in the test executable,
 * and forward to the next definitions found with dlsym(RTLD_NEXT, ...): the C
 * library's allocator in a plain build, the ASan or TSan runtime in a
 * sanitizer build. Because the executable precedes every shared object in
 * symbol lookup, calls made inside the library's shared object and inside
 * libyyjson.so arrive here as well.
 *
 * dlsym may itself allocate while the forwarding targets are being looked
 * up. Those few requests are served from a small static arena; arena blocks
 * are never handed to the real allocator: free ignores them and realloc moves
 * them into real storage.
 *
 * The arming state is thread-local, so a test thread that arms the injector
 * never disturbs allocations of other threads (the sanitizer runtimes' own
 * threads included).
 *
 * C++ operator new is not counted in any build (see the end of this file).
 */
#define _GNU_SOURCE
#include "failalloc.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void *(*malloc_fn)(size_t);
typedef void *(*calloc_fn)(size_t, size_t);
typedef void *(*realloc_fn)(void *, size_t);
typedef void (*free_fn)(void *);

#define TLS_MODEL __attribute__((tls_model("initial-exec")))

/* Forwarding targets, published with release stores once looked up. */
static malloc_fn real_malloc;
static calloc_fn real_calloc;
static realloc_fn real_realloc;
static free_fn real_free;

/* ---- bootstrap arena --------------------------------------------------- */

enum { ARENA_SIZE = 64 * 1024, ARENA_ALIGN = 16 };

static _Alignas(ARENA_ALIGN) unsigned char arena[ARENA_SIZE];
static size_t arena_used; /* bumped atomically, never reset */

/* Each arena block is preceded by ARENA_ALIGN bytes holding its size, so
 * that realloc can move it out. Fresh arena bytes are zero (static storage
 * that is never reused), which also serves calloc. */
static void *arena_alloc(size_t n) {
    if (n > ARENA_SIZE) return NULL;
    size_t need = ARENA_ALIGN + ((n + ARENA_ALIGN - 1) & ~(size_t)(ARENA_ALIGN - 1));
    size_t off = __atomic_fetch_add(&arena_used, need, __ATOMIC_RELAXED);
    if (off > ARENA_SIZE || need > ARENA_SIZE - off) return NULL;
    memcpy(arena + off, &n, sizeof n);
    return arena + off + ARENA_ALIGN;
}

static int in_arena(const void *p) {
    uintptr_t u = (uintptr_t)p;
    return u >= (uintptr_t)arena && u < (uintptr_t)arena + ARENA_SIZE;
}

static size_t arena_block_size(const void *p) {
    size_t n;
    memcpy(&n, (const unsigned char *)p - ARENA_ALIGN, sizeof n);
    return n;
}

/* ---- looking up the real allocator ------------------------------------- */

static TLS_MODEL __thread int tl_resolving;

static void die(const char *msg) {
    ssize_t r = write(2, msg, strlen(msg));
    (void)r;
    _exit(127);
}

/* Returns 0 while this very thread is inside dlsym (the caller must then use
 * the arena), 1 once the forwarding targets are known. */
static int resolve(void) {
    if (__atomic_load_n(&real_free, __ATOMIC_ACQUIRE)) return 1;
    if (tl_resolving) return 0;
    tl_resolving = 1;
    void *m = dlsym(RTLD_NEXT, "malloc");
    void *c = dlsym(RTLD_NEXT, "calloc");
    void *r = dlsym(RTLD_NEXT, "realloc");
    void *f = dlsym(RTLD_NEXT, "free");
    tl_resolving = 0;
    if (!m || !c || !r || !f) die("failalloc: cannot find the real allocator\n");
    malloc_fn mf;
    calloc_fn cf;
    realloc_fn rf;
    free_fn ff;
    memcpy(&mf, &m, sizeof mf);
    memcpy(&cf, &c, sizeof cf);
    memcpy(&rf, &r, sizeof rf);
    memcpy(&ff, &f, sizeof ff);
    __atomic_store_n(&real_malloc, mf, __ATOMIC_RELEASE);
    __atomic_store_n(&real_calloc, cf, __ATOMIC_RELEASE);
    __atomic_store_n(&real_realloc, rf, __ATOMIC_RELEASE);
    __atomic_store_n(&real_free, ff, __ATOMIC_RELEASE); /* published last */
    return 1;
}

#define REAL(fn) __atomic_load_n(&real_##fn, __ATOMIC_RELAXED)

/* Looks the allocator up before main, while the process has one thread. */
__attribute__((constructor)) static void failalloc_init(void) { (void)resolve(); }

/* ---- per-thread arming ------------------------------------------------- */

enum { MODE_OFF = 0, MODE_COUNT, MODE_FAIL_NTH, MODE_FAIL_FROM };

static TLS_MODEL __thread int tl_mode;
static TLS_MODEL __thread unsigned long tl_count;
static TLS_MODEL __thread unsigned long tl_target;

void failalloc_reset(void) {
    tl_mode = MODE_OFF;
    tl_count = 0;
    tl_target = 0;
}

void failalloc_fail_nth(unsigned long n) {
    tl_count = 0;
    tl_target = n ? n : 1;
    tl_mode = MODE_FAIL_NTH;
}

void failalloc_fail_from(unsigned long n) {
    tl_count = 0;
    tl_target = n ? n : 1;
    tl_mode = MODE_FAIL_FROM;
}

void failalloc_count_only(void) {
    tl_count = 0;
    tl_target = 0;
    tl_mode = MODE_COUNT;
}

unsigned long failalloc_count(void) { return tl_count; }

/* Counts one call on an armed thread and says whether it is to fail. */
static int should_fail(void) {
    if (tl_mode == MODE_OFF) return 0;
    if (tl_count != (unsigned long)-1) tl_count++;
    switch (tl_mode) {
    case MODE_FAIL_NTH: return tl_count == tl_target;
    case MODE_FAIL_FROM: return tl_count >= tl_target;
    default: return 0;
    }
}

/* ---- the allocator entry points ---------------------------------------- */

void *malloc(size_t n) {
    if (!resolve()) return arena_alloc(n);
    if (should_fail()) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(malloc)(n);
}

void *calloc(size_t count, size_t size) {
    if (!resolve()) {
        if (size && count > (size_t)-1 / size) return NULL;
        return arena_alloc(count * size);
    }
    if (should_fail()) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(calloc)(count, size);
}

void *realloc(void *p, size_t n) {
    if (p && in_arena(p)) {
        /* A bootstrap block: move it into real storage (or another arena block
     * while still bootstrapping). Not counted: only dlsym makes these. */
        size_t old = arena_block_size(p);
        if (n == 0) return NULL;
        void *q = resolve() ? REAL(malloc)(n) : arena_alloc(n);
        if (q) memcpy(q, p, old < n ? old : n);
        return q;
    }
    if (!resolve()) return p ? NULL : arena_alloc(n);
    if (p && n == 0) return REAL(realloc)(p, 0); /* a release */
    if (should_fail()) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(realloc)(p, n);
}

void free(void *p) {
    if (!p || in_arena(p)) return;
    if (!resolve()) return; /* cannot happen: only the arena exists so far */
    REAL(free)(p);
}

/* ---- C++ operator new -------------------------------------------------- */

#ifdef FAILALLOC_UNCOUNTED_NEW
/* The library allocates only through the C allocator, and test code builds
 * strings and containers while the injector is armed. In sanitizer builds
 * operator new never reaches malloc (the runtime supplies its own); in the
 * plain build libstdc++'s operator new would call malloc and be counted and
 * failed. This operator new (and, through libstdc++, new[] and the nothrow
 * forms, which call it) goes straight to the C library instead, so the count
 * means the same in every build. operator delete stays libstdc++'s, which
 * hands the block to free. Out of memory here ends the test process: C code
 * cannot throw std::bad_alloc. */
static void *uncounted_new(size_t n) {
    if (!resolve()) die("failalloc: operator new before start-up\n");
    void *p = REAL(malloc)(n ? n : 1);
    if (!p) die("failalloc: operator new: out of memory\n");
    return p;
}

#if SIZE_MAX == UINT_MAX
void *_Znwj(size_t n) { return uncounted_new(n); } /* operator new(size_t) */
void *_Znaj(size_t n) { return uncounted_new(n); } /* operator new[](size_t) */
#else
void *_Znwm(size_t n) { return uncounted_new(n); } /* operator new(size_t) */
void *_Znam(size_t n) { return uncounted_new(n); } /* operator new[](size_t) */
#endif
#endif
