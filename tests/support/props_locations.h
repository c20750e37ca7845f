/*
 * props_locations.h - feed URL validation against a model of its rules, path
 * segments by properties, and user feed URLs built from both.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_LOCATIONS_H
#define TALVO_TESTS_SUPPORT_PROPS_LOCATIONS_H

#include <string>

#include "talvo.h"
#include "props_text.h"

namespace talvo_props {

/* The feed URL rule, written from the contract: http or https in any case,
 * then a host of 1 to 255 bytes up to the first '/', no control byte,
 * space or DEL anywhere. */
inline int model_validate(const char *url) {
    if (url == nullptr || url[0] == '\0') return -1;
    size_t pfx;
    if (prefix_fold(url, "https://")) pfx = 8;
    else if (prefix_fold(url, "http://")) pfx = 7;
    else return -1;
    char c = url[pfx];
    if (c == '\0' || c == '#' || c == '/' || c == '?') return -1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; p++)
        if (*p <= 0x20 || *p == 0x7F) return -1;
    const char *slash = strchr(url + pfx, '/');
    size_t h = slash ? static_cast<size_t>(slash - (url + pfx)) : strlen(url + pfx);
    return (h >= 1 && h <= 255) ? 0 : -1;
}

inline std::string check_validate_feed_url(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    Placed p(s, strnlen(s, size), true);
    if (!p.ok()) return "";
    int got = talvo_validate_feed_url(p.c_str());
    int want = model_validate(p.c_str());
    if (got != want)
        return "validate " + printable(p.c_str()) + " gave " + std::to_string(got) + ", expected " +
               std::to_string(want);
    return "";
}

/* Path segments. No second copy of the segment rule is kept here: the rule
 * is a list of refused bytes, a second list would only repeat it, and
 * tests/internal/test_decode.cpp (IsSafePathSegment) pins it byte by byte.
 * What is checked holds whatever the list:
 *  - a segment is judged by its bytes one at a time: one other than "", "."
 *    and ".." is accepted exactly when each of its bytes is accepted standing
 *    alone between two letters;
 *  - URL syntax (RFC 3986): a segment of unreserved characters only (letters,
 *    digits, '-', '.', '_', '~') is accepted; one with a byte that would end
 *    the segment or the path ('/', '?', '#'), start an escape ('%'), or that
 *    no URL may carry (controls, space, DEL) is refused. */

/* The library's verdict on seg as the user id (or, with as_slug, the slug)
 * of a user feed URL. */
inline bool segment_accepted(const char *seg, bool as_slug = false) {
    const char *base = "https://media.cadencia.example/music";
    char *u = as_slug ? talvo_build_user_feed_url(base, "u", seg)
                      : talvo_build_user_feed_url(base, seg, "s");
    bool ok = u != nullptr;
    talvo_free(u);
    return ok;
}

inline bool url_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

inline bool url_breaking(unsigned char c) {
    return c == '/' || c == '?' || c == '#' || c == '%' || c <= 0x20 || c == 0x7F;
}

/* Checks the verdict on seg against the properties above; *accepted is the
 * library's verdict. */
inline std::string check_segment(const char *seg, bool as_slug, bool *accepted) {
    *accepted = segment_accepted(seg, as_slug);
    std::string what = std::string(as_slug ? "slug " : "user id ") + printable(seg);
    if (seg == nullptr || strcmp(seg, "") == 0 || strcmp(seg, ".") == 0 || strcmp(seg, "..") == 0)
        return *accepted ? what + " accepted" : "";
    bool all_unreserved = true, any_breaking = false, bytes_accepted = true;
    int probed[256] = {0};  // 0 not yet probed, 1 accepted, 2 refused
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(seg); *p; p++) {
        all_unreserved = all_unreserved && url_unreserved(*p);
        any_breaking = any_breaking || url_breaking(*p);
        if (probed[*p] == 0) {
            char one[4] = {'a', static_cast<char>(*p), 'a', '\0'};
            probed[*p] = segment_accepted(one, as_slug) ? 1 : 2;
        }
        bytes_accepted = bytes_accepted && probed[*p] == 1;
    }
    if (*accepted != bytes_accepted)
        return what + (*accepted ? " accepted, but one of its bytes is refused on its own"
                                 : " refused, but each of its bytes is accepted on its own");
    if (all_unreserved && !*accepted)
        return what + " refused, though made of unreserved characters only";
    if (any_breaking && *accepted)
        return what + " accepted, though it holds '/', '?', '#', '%', a control or space";
    return "";
}

inline std::string check_build_user_feed_url(const uint8_t *data, size_t size) {
    uint8_t flags = size > 0 ? data[0] : 0;
    std::string part[3];
    size_t at = size > 0 ? 1 : 0;
    for (int k = 0; k < 3; k++) {
        const void *z = at < size ? memchr(data + at, 0, size - at) : nullptr;
        size_t end = z ? static_cast<size_t>(static_cast<const uint8_t *>(z) - data) : size;
        if (at < size) part[k].assign(reinterpret_cast<const char *>(data + at), end - at);
        at = end < size ? end + 1 : size;
    }
    Placed pb(part[0].data(), part[0].size(), true), pu(part[1].data(), part[1].size(), true),
        ps(part[2].data(), part[2].size(), true);
    if (!pb.ok() || !pu.ok() || !ps.ok()) return "";
    const char *base = (flags & 1) ? nullptr : pb.c_str();
    const char *user = (flags & 2) ? nullptr : pu.c_str();
    const char *slug = (flags & 4) ? nullptr : ps.c_str();
    std::string ctx =
        "build(" + printable(base) + ", " + printable(user) + ", " + printable(slug) + ")";
    bool user_ok, slug_ok;
    std::string err = check_segment(user, false, &user_ok);
    if (err.empty()) err = check_segment(slug, true, &slug_ok);
    if (!err.empty()) return ctx + ": " + err;
    std::string want_err, want;
    if (model_validate(base) != 0) want_err = "invalid base_url";
    else if (!user_ok) want_err = "invalid user_id";
    else if (!slug_ok) want_err = "invalid slug";
    else {
        size_t blen = strlen(base);
        while (blen > 0 && base[blen - 1] == '/') blen--;
        want = std::string(base, blen) + "/" + user + "/" + slug + "/feed.xml";
    }
    char *out = talvo_build_user_feed_url(base, user, slug);
    if (!want_err.empty()) {
        if (out) err = "returned \"" + printable(out, strlen(out)) + "\", expected NULL";
        else if (want_err != talvo_last_error())
            err = "last error \"" + std::string(talvo_last_error()) + "\", expected \"" + want_err +
                  "\"";
    } else if (!out) {
        err = "returned NULL (" + std::string(talvo_last_error()) + "), expected \"" +
              printable(want) + "\"";
    } else {
        if (want != out)
            err = "returned \"" + printable(out, strlen(out)) + "\", expected \"" +
                  printable(want) + "\"";
        else if (talvo_last_error()[0] != '\0') err = "last error not cleared";
        else if (talvo_validate_feed_url(out) != 0)
            err = "result refused by talvo_validate_feed_url";
    }
    talvo_free(out);
    return err.empty() ? err : ctx + ": " + err;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_LOCATIONS_H */
