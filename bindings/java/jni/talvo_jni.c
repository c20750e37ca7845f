/*
 * talvo_jni.c - JNI glue between org.halvren.talvo.Talvo and
 * libhalvren-cadencia-feed-rss-parser.so.
 *
 * Its own shared object (libtalvo_jni.so), linked against the library; it
 * exports JNI_OnLoad alone and registers every native method there with
 * RegisterNatives, so nothing depends on the VM finding Java_... symbols.
 *
 * Text crosses the boundary as UTF-8 bytes only, never through the VM's
 * "modified UTF-8" string functions (the ...StringUTF... family): those
 * write U+0000 as two bytes and characters beyond U+FFFF as two encoded
 * surrogates, and reject or garble the four-byte sequences that real UTF-8
 * (an emoji in a title) contains. Java encodes its strings to UTF-8 and
 * decodes the byte arrays returned here; this file only copies bytes.
 *
 *  - Java strings come down as byte[] of their UTF-8 encoding (null stays
 *    null) and are copied into NUL-terminated buffers here.
 *  - Texts the library returns go up as byte[]. Results of the functions
 *    that may fail carry one leading status byte: 0 and the text, or 1 and
 *    the calling thread's last error read right after the failing call (so
 *    that nothing can run on this thread in between).
 *  - Feeds and listings are read in place: a byte[] through
 *    GetPrimitiveArrayCritical (no other JNI call is made while it is held),
 *    a direct ByteBuffer through its address.
 */
#include <jni.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "talvo.h"

#define TALVO_JNI_CLASS "org/halvren/talvo/Talvo"

enum { STATUS_OK = 0, STATUS_FAILED = 1 };

/* A NUL-terminated copy of a byte[]; short texts stay on the stack. */
typedef struct {
    char *ptr;
    char small[256];
    int failed;
} cstr_t;

/* Copies bytes (may be null) into s. Returns 0 with an OutOfMemoryError
 * pending when the copy cannot be allocated. */
static int cstr_init(JNIEnv *env, cstr_t *s, jbyteArray bytes) {
    s->ptr = NULL;
    s->failed = 0;
    if (bytes == NULL) return 1;
    jsize n = (*env)->GetArrayLength(env, bytes);
    char *buf = s->small;
    if ((size_t)n >= sizeof s->small) {
        buf = (char *)malloc((size_t)n + 1);
        if (buf == NULL) {
            jclass oom = (*env)->FindClass(env, "java/lang/OutOfMemoryError");
            if (oom != NULL) (*env)->ThrowNew(env, oom, "talvo_jni: no memory for a text argument");
            s->failed = 1;
            return 0;
        }
    }
    (*env)->GetByteArrayRegion(env, bytes, 0, n, (jbyte *)buf);
    buf[n] = '\0';
    s->ptr = buf;
    return 1;
}

static void cstr_release(cstr_t *s) {
    if (s->ptr != NULL && s->ptr != s->small) free(s->ptr);
    s->ptr = NULL;
}

/* A new byte[] holding [status byte if tagged] + n bytes of text. Returns
 * NULL with an OutOfMemoryError pending when the VM cannot allocate it. */
static jbyteArray new_bytes(JNIEnv *env, int tagged, jbyte status, const char *text, size_t n) {
    size_t total = n + (tagged ? 1 : 0);
    if (total > (size_t)INT32_MAX) {
        jclass oom = (*env)->FindClass(env, "java/lang/OutOfMemoryError");
        if (oom != NULL) (*env)->ThrowNew(env, oom, "talvo_jni: result too large for a Java array");
        return NULL;
    }
    jbyteArray out = (*env)->NewByteArray(env, (jsize)total);
    if (out == NULL) return NULL;
    if (tagged) (*env)->SetByteArrayRegion(env, out, 0, 1, &status);
    if (n > 0) (*env)->SetByteArrayRegion(env, out, tagged ? 1 : 0, (jsize)n, (const jbyte *)text);
    return out;
}

/* The tagged result of a library call that returned owned (may be NULL).
 * with_last_error: the function writes the last error, so a NULL result
 * carries its text; otherwise a NULL result carries no text. */
static jbyteArray owned_result(JNIEnv *env, char *owned, int with_last_error) {
    if (owned != NULL) {
        jbyteArray out = new_bytes(env, 1, STATUS_OK, owned, strlen(owned));
        talvo_free(owned);
        return out;
    }
    const char *err = with_last_error ? talvo_last_error() : "";
    return new_bytes(env, 1, STATUS_FAILED, err, strlen(err));
}

/* The library reads a length of 0 as "up to the NUL"; an empty Java range
 * must be an empty text, whatever follows it in memory. */
static const char kEmpty[1] = {0};

/* --- natives ------------------------------------------------------------ */

static jbyteArray JNICALL n_version(JNIEnv *env, jclass cls) {
    (void)cls;
    const char *v = talvo_version();
    return new_bytes(env, 0, 0, v, strlen(v));
}

static jint JNICALL n_abi_version(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    return talvo_abi_version();
}

static jbyteArray JNICALL n_last_error(JNIEnv *env, jclass cls) {
    (void)cls;
    const char *e = talvo_last_error();
    return new_bytes(env, 0, 0, e, strlen(e));
}

/* A feed parse by the 1.0 function (ex 0) or by the one that takes flags. */
static char *parse_feed(const char *xml, size_t len, const char *url, int ex, jint flags) {
    return ex ? talvo_parse_feed_json_ex(xml, len, url, (unsigned int)flags)
              : talvo_parse_feed_json(xml, len, url);
}

static jbyteArray parse_feed_array(JNIEnv *env, jbyteArray xml, jint off, jint len, jbyteArray url,
                                   int ex, jint flags) {
    cstr_t u;
    if (!cstr_init(env, &u, url)) return NULL;
    char *doc;
    if (xml == NULL) {
        doc = parse_feed(NULL, 0, u.ptr, ex, flags);
    } else if (len == 0) {
        doc = parse_feed(kEmpty, 0, u.ptr, ex, flags);
    } else {
        jbyte *p = (jbyte *)(*env)->GetPrimitiveArrayCritical(env, xml, NULL);
        if (p == NULL) {
            cstr_release(&u);
            return NULL;
        }
        doc = parse_feed((const char *)p + off, (size_t)len, u.ptr, ex, flags);
        (*env)->ReleasePrimitiveArrayCritical(env, xml, p, JNI_ABORT);
    }
    jbyteArray out = owned_result(env, doc, 1);
    cstr_release(&u);
    return out;
}

/* Address of a direct buffer's bytes, or NULL with an exception pending. */
static const char *direct_address(JNIEnv *env, jobject buf) {
    const char *p = (const char *)(*env)->GetDirectBufferAddress(env, buf);
    if (p == NULL) {
        jclass iae = (*env)->FindClass(env, "java/lang/IllegalArgumentException");
        if (iae != NULL) (*env)->ThrowNew(env, iae, "talvo_jni: not a direct buffer");
    }
    return p;
}

static jbyteArray parse_feed_direct(JNIEnv *env, jobject buf, jint pos, jint len, jbyteArray url,
                                    int ex, jint flags) {
    const char *p = direct_address(env, buf);
    if (p == NULL) return NULL;
    cstr_t u;
    if (!cstr_init(env, &u, url)) return NULL;
    char *doc = parse_feed(len == 0 ? kEmpty : p + pos, (size_t)len, u.ptr, ex, flags);
    jbyteArray out = owned_result(env, doc, 1);
    cstr_release(&u);
    return out;
}

static jbyteArray JNICALL n_parse_feed(JNIEnv *env, jclass cls, jbyteArray xml, jint off, jint len,
                                       jbyteArray url) {
    (void)cls;
    return parse_feed_array(env, xml, off, len, url, 0, 0);
}

static jbyteArray JNICALL n_parse_feed_direct(JNIEnv *env, jclass cls, jobject buf, jint pos,
                                              jint len, jbyteArray url) {
    (void)cls;
    return parse_feed_direct(env, buf, pos, len, url, 0, 0);
}

/* The document of talvo_parse_feed_json_ex goes up as bytes like any other
 * text; Java reads the typed objects from them (FeedReader). */
static jbyteArray JNICALL n_parse_feed_ex(JNIEnv *env, jclass cls, jbyteArray xml, jint off,
                                          jint len, jbyteArray url, jint flags) {
    (void)cls;
    return parse_feed_array(env, xml, off, len, url, 1, flags);
}

static jbyteArray JNICALL n_parse_feed_ex_direct(JNIEnv *env, jclass cls, jobject buf, jint pos,
                                                 jint len, jbyteArray url, jint flags) {
    (void)cls;
    return parse_feed_direct(env, buf, pos, len, url, 1, flags);
}

static jbyteArray JNICALL n_discover_slugs(JNIEnv *env, jclass cls, jbyteArray html, jint off,
                                           jint len) {
    (void)cls;
    char *json;
    if (html == NULL) {
        json = talvo_discover_slugs_json(NULL, 0);
    } else if (len == 0) {
        json = talvo_discover_slugs_json(kEmpty, 0);
    } else {
        jbyte *p = (jbyte *)(*env)->GetPrimitiveArrayCritical(env, html, NULL);
        if (p == NULL) return NULL;
        json = talvo_discover_slugs_json((const char *)p + off, (size_t)len);
        (*env)->ReleasePrimitiveArrayCritical(env, html, p, JNI_ABORT);
    }
    return owned_result(env, json, 1);
}

static jbyteArray JNICALL n_discover_slugs_direct(JNIEnv *env, jclass cls, jobject buf, jint pos,
                                                  jint len) {
    (void)cls;
    const char *p = direct_address(env, buf);
    if (p == NULL) return NULL;
    return owned_result(env, talvo_discover_slugs_json(len == 0 ? kEmpty : p + pos, (size_t)len),
                        1);
}

static jbyteArray JNICALL n_clean_title(JNIEnv *env, jclass cls, jbyteArray raw) {
    (void)cls;
    cstr_t r;
    if (!cstr_init(env, &r, raw)) return NULL;
    /* Fails only for want of memory and leaves the last error alone. */
    jbyteArray out = owned_result(env, talvo_clean_title(r.ptr), 0);
    cstr_release(&r);
    return out;
}

static jdouble JNICALL n_parse_duration(JNIEnv *env, jclass cls, jbyteArray text) {
    (void)cls;
    cstr_t t;
    if (!cstr_init(env, &t, text)) return 0.0;
    double v = talvo_parse_duration(t.ptr);
    cstr_release(&t);
    return v;
}

static jbyteArray JNICALL n_format_duration(JNIEnv *env, jclass cls, jdouble seconds) {
    (void)cls;
    /* The longest text, INT64_MAX seconds, is 22 characters. */
    char buf[64];
    int n = talvo_format_duration(seconds, buf, sizeof buf);
    if (n < 0) return NULL; /* cannot happen with this buffer; Java throws */
    return new_bytes(env, 0, 0, buf, (size_t)n);
}

static jlong JNICALL n_parse_date(JNIEnv *env, jclass cls, jbyteArray text) {
    (void)cls;
    cstr_t t;
    if (!cstr_init(env, &t, text)) return 0;
    int64_t v = talvo_parse_rfc2822_date(t.ptr);
    cstr_release(&t);
    return (jlong)v;
}

static jint JNICALL n_validate_feed_url(JNIEnv *env, jclass cls, jbyteArray url) {
    (void)cls;
    cstr_t u;
    if (!cstr_init(env, &u, url)) return -1;
    int v = talvo_validate_feed_url(u.ptr);
    cstr_release(&u);
    return v;
}

static jbyteArray JNICALL n_build_user_feed_url(JNIEnv *env, jclass cls, jbyteArray base,
                                                jbyteArray user, jbyteArray slug) {
    (void)cls;
    cstr_t b, u, s;
    jbyteArray out = NULL;
    b.ptr = u.ptr = s.ptr = NULL;
    if (cstr_init(env, &b, base) && cstr_init(env, &u, user) && cstr_init(env, &s, slug))
        out = owned_result(env, talvo_build_user_feed_url(b.ptr, u.ptr, s.ptr), 1);
    cstr_release(&s);
    cstr_release(&u);
    cstr_release(&b);
    return out;
}

static jint JNICALL n_selftest(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    return talvo_selftest();
}

#define NATIVE(name, sig, fn) {(char *)(name), (char *)(sig), (void *)(fn)}

static const JNINativeMethod kMethods[] = {
    NATIVE("nVersion", "()[B", n_version),
    NATIVE("nAbiVersion", "()I", n_abi_version),
    NATIVE("nLastError", "()[B", n_last_error),
    NATIVE("nParseFeed", "([BII[B)[B", n_parse_feed),
    NATIVE("nParseFeedDirect", "(Ljava/nio/ByteBuffer;II[B)[B", n_parse_feed_direct),
    NATIVE("nParseFeedEx", "([BII[BI)[B", n_parse_feed_ex),
    NATIVE("nParseFeedExDirect", "(Ljava/nio/ByteBuffer;II[BI)[B", n_parse_feed_ex_direct),
    NATIVE("nDiscoverSlugs", "([BII)[B", n_discover_slugs),
    NATIVE("nDiscoverSlugsDirect", "(Ljava/nio/ByteBuffer;II)[B", n_discover_slugs_direct),
    NATIVE("nCleanTitle", "([B)[B", n_clean_title),
    NATIVE("nParseDuration", "([B)D", n_parse_duration),
    NATIVE("nFormatDuration", "(D)[B", n_format_duration),
    NATIVE("nParseDate", "([B)J", n_parse_date),
    NATIVE("nValidateFeedUrl", "([B)I", n_validate_feed_url),
    NATIVE("nBuildUserFeedUrl", "([B[B[B)[B", n_build_user_feed_url),
    NATIVE("nSelftest", "()I", n_selftest),
};

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    (void)reserved;
    JNIEnv *env = NULL;
    if ((*vm)->GetEnv(vm, (void **)&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jclass cls = (*env)->FindClass(env, TALVO_JNI_CLASS);
    if (cls == NULL) return JNI_ERR; /* NoClassDefFoundError pending */
    jint rc =
        (*env)->RegisterNatives(env, cls, kMethods, (jint)(sizeof kMethods / sizeof kMethods[0]));
    (*env)->DeleteLocalRef(env, cls);
    return rc == JNI_OK ? JNI_VERSION_1_6 : JNI_ERR;
}
