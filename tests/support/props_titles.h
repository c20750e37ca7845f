/*
 * props_titles.h - talvo_clean_title against a model of the title rule.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_TITLES_H
#define TALVO_TESTS_SUPPORT_PROPS_TITLES_H

#include <string>

#include "talvo.h"
#include "props_document.h"

namespace talvo_props {

/* The eleven bytes between the brackets look generated: drawn from letters,
 * digits, '-' and '_' only, and holding a digit, '-' or '_', or both cases of
 * letters after the first byte. */
inline bool model_generated_id(const std::string &id) {
    static const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
    static const std::string kMarks = "0123456789-_";
    if (id.find_first_not_of(kUpper + kLower + kMarks) != std::string::npos) return false;
    if (id.find_first_of(kMarks) != std::string::npos) return true;
    const std::string rest = id.substr(1);
    return rest.find_first_of(kUpper) != std::string::npos &&
           rest.find_first_of(kLower) != std::string::npos;
}

/* The title rule, written from the contract: trim, drop a trailing bracketed
 * identifier that looks generated, turn underscores and blanks into single
 * spaces. */
inline std::string model_clean_title(const char *raw) {
    if (raw == nullptr) return std::string();
    size_t b = 0, n = strlen(raw);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(raw);
    while (n > b && is_ws6(s[n - 1])) n--;
    while (b < n && is_ws6(s[b])) b++;
    size_t len = n - b;
    const unsigned char *t = s + b;
    if (len >= 13 && t[len - 1] == ']' && t[len - 13] == '[' &&
        model_generated_id(std::string(reinterpret_cast<const char *>(t) + len - 12, 11))) {
        len -= 13;
        while (len > 0 && is_ws6(t[len - 1])) len--;
    }
    std::string out;
    bool prev_space = true;
    for (size_t k = 0; k < len; k++) {
        unsigned char c = t[k];
        if (c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!prev_space) out.push_back(' ');
            prev_space = true;
        } else {
            out.push_back(static_cast<char>(c));
            prev_space = false;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

inline std::string check_clean_title(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    size_t n = strnlen(s, size);
    Placed p(s, n, true);
    if (!p.ok()) return "";
    char *out = talvo_clean_title(p.c_str());
    if (!out) return "talvo_clean_title returned NULL";
    std::string got(out);
    talvo_free(out);
    std::string err = check_title_text(got.c_str(), "cleaned title");
    if (err.empty() && got.size() > n) err = "cleaned title is longer than its input";
    std::string want = model_clean_title(p.c_str());
    if (err.empty() && got != want)
        err = "cleaned title \"" + printable(got) + "\", expected \"" + printable(want) + "\"";
    return err.empty() ? err : "title " + printable(p.c_str()) + ": " + err;
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_TITLES_H */
