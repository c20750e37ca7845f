/*
 * props_slugs.h - talvo_discover_slugs_json against a model of the link scan:
 * the slugs found, their order ("all" first), no repeats, every one a path
 * segment that a user feed URL accepts.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_SLUGS_H
#define TALVO_TESTS_SUPPORT_PROPS_SLUGS_H

#include <string>
#include <vector>

#include "talvo.h"
#include "props_document.h"
#include "props_locations.h"

namespace talvo_props {

/* Slug discovery as the contract states it, the path segment rule taken
 * from the library (props_locations.h checks it); slugs that are not valid
 * UTF-8 are left out. */
inline std::vector<std::string> model_discover(const char *html, size_t n) {
    std::vector<std::string> slugs;
    // The shortest link that counts, href="./a/", is 11 bytes: eight of prefix, one slug byte, the
    // slash and the closing quote at i + 10. The bound also keeps the eight reads below inside
    // html.
    for (size_t i = 0; i + 10 < n;) {
        bool m = true;
        const char *pa = "href=\"./", *pb = "href='./";
        bool ma = true, mb = true;
        for (size_t k = 0; k < 8; k++) {
            // Only the input is folded; both patterns are already lower case, so HREF="./ matches
            // too.
            unsigned char c = fold(static_cast<unsigned char>(html[i + k]));
            if (c != static_cast<unsigned char>(pa[k])) ma = false;
            if (c != static_cast<unsigned char>(pb[k])) mb = false;
        }
        m = ma || mb;
        if (!m) {
            i++;
            continue;
        }
        char q = html[i + 5];
        size_t s = i + 8, p = s;
        while (p < n && html[p] != q && html[p] != '/') p++;
        // The slug must be non-empty and its slash must stand right before the quote that opened
        // the value: "./a/b/" stops at the first slash, finds b instead of the quote and is
        // dropped.
        if (p > s && p + 1 < n && html[p] == '/' && html[p + 1] == q) {
            /* The candidate is copied as bytes but judged, compared and
             * written as a C string, so a NUL byte ends it. */
            std::string slug(std::string(html + s, p - s).c_str());
            bool keep = segment_accepted(slug.c_str(), true) && !eq_fold(slug.c_str(), "video") &&
                        valid_utf8(slug.data(), slug.size());
            // Repeats are compared byte for byte, so "Rock" and "rock" both stay.
            for (const std::string &k : slugs)
                if (k == slug) keep = false;
            if (keep) slugs.push_back(slug);
        }
        // Scanning resumes after the byte that stopped the search, whether or not the candidate
        // was kept, so a link start inside a rejected candidate is not looked at again.
        i = p + 1;
    }
    if (slugs.size() >= 2) {
        // Index 0 needs no move. The first match in any case goes to the front and the rest keep
        // their order: jazz, ALL, all becomes ALL, jazz, all.
        for (size_t k = 1; k < slugs.size(); k++) {
            if (eq_fold(slugs[k].c_str(), "all")) {
                std::string all = slugs[k];
                slugs.erase(slugs.begin() + static_cast<long>(k));
                slugs.insert(slugs.begin(), all);
                break;
            }
        }
    }
    return slugs;
}

inline std::string check_slug_properties(const std::vector<std::string> &got) {
    for (size_t a = 0; a < got.size(); a++) {
        const std::string &s = got[a];
        // This has to come first: the checks below that use c_str() would see only the part before
        // a NUL.
        if (s.find('\0') != std::string::npos) return "slug holds a NUL byte";
        if (eq_fold(s.c_str(), "video")) return "slug \"" + printable(s) + "\" is \"video\"";
        for (size_t b = a + 1; b < got.size(); b++)
            if (got[b] == s) return "slug \"" + printable(s) + "\" listed twice";
        Placed ps(s.data(), s.size(), true);
        char *u =
            talvo_build_user_feed_url("https://media.cadencia.example/music", "u", ps.c_str());
        if (!u)
            return "slug \"" + printable(s) + "\" refused as a path segment: " + talvo_last_error();
        talvo_free(u);
    }
    return "";
}

// The first input byte picks the variant and the rest is the HTML: bit 0 passes an explicit
// length, so NUL bytes stay in the text, and bit 1 adds the NULL pointer calls.
inline std::string check_discover_slugs_json(const uint8_t *data, size_t size) {
    uint8_t mode = size > 0 ? data[0] : 0;
    const char *html = reinterpret_cast<const char *>(data + (size > 0 ? 1 : 0));
    size_t hlen = size > 0 ? size - 1 : 0;
    bool exact = (mode & 1) != 0;
    size_t n = exact ? hlen : strnlen(html, hlen);
    // An empty text takes the terminated form as well, because a length of 0 makes the library
    // look for the NUL itself.
    bool as_nul = !exact || n == 0;
    Placed ph(html, n, as_nul);
    if (!ph.ok()) return "";
    char *out = talvo_discover_slugs_json(ph.c_str(), as_nul ? 0 : n);
    if (!out) return "talvo_discover_slugs_json returned NULL";
    std::string err;
    if (talvo_last_error()[0] != '\0')
        err = "last error not cleared: \"" + std::string(talvo_last_error()) + "\"";
    std::vector<std::string> got;
    if (err.empty()) err = check_slug_list(out, &got);
    talvo_free(out);
    if (err.empty()) err = check_slug_properties(got);
    if (err.empty()) {
        std::vector<std::string> want = model_discover(ph.c_str(), n);
        if (want != got) {
            std::string w, g;
            for (auto &s : want) w += "\"" + printable(s) + "\" ";
            for (auto &s : got) g += "\"" + printable(s) + "\" ";
            err = "slug list [ " + g + "], expected [ " + w + "]";
        }
    }
    if (err.empty() && (mode & 2)) {
        // Using n + 1 keeps the length non-zero even when the HTML is empty.
        char *o = talvo_discover_slugs_json(nullptr, n + 1);
        if (o) {
            talvo_free(o);
            return "NULL html with a length did not give NULL";
        }
        if (strcmp(talvo_last_error(), "null html") != 0)
            return "NULL html: last error \"" + std::string(talvo_last_error()) + "\"";
        o = talvo_discover_slugs_json(nullptr, 0);
        if (!o || strcmp(o, "[]") != 0 || talvo_last_error()[0] != '\0')
            err = "NULL html with length 0 is not \"[]\"";
        talvo_free(o);
    }
    return err;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_SLUGS_H */
