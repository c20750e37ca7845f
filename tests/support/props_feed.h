/*
 * props_feed.h - talvo_parse_feed_json against a simple model of the feed
 * road, written from the rules: a byte-at-a-time markup scan (no SIMD, no
 * views), the capture rules, entity decoding, attribute reading and the
 * document output. It checks the fast scanner and the capture; the values
 * inside the document (durations, dates) come from the library's own value
 * readers, which props_durations.h and props_dates.h check.
 *
 * Input layout: [mode][k][k bytes feed URL][feed text...]
 *   mode bit0: pass the text with its exact length (else NUL-terminated, up
 *   to its first NUL); bit1: feed URL null; bit2: when the text holds no
 *   NUL, also parse it the other way and compare.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_FEED_H
#define TALVO_TESTS_SUPPORT_PROPS_FEED_H

#include <float.h>
#include <string.h>

#include <string>
#include <vector>

#include <yyjson.h>

#include "talvo.h"
#include "props_document.h"
#include "props_titles.h"

namespace talvo_props {

/* windows-1252 to UTF-8, one byte; the five unassigned bytes map to the C1
 * controls of the same value. */
inline void cp1252_append(std::string *out, unsigned char c) {
    // Indexed by c - 0x80. Byte 0x80 gives 0x20AC, which the three-byte branch below writes as E2
    // 82 AC.
    static const uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        return;
    }
    // From 0xA0 up the byte value is already the code point: 0xE9 stays U+00E9 and becomes C3 A9.
    // No four-byte form is needed, since the largest table entry is 0x2122.
    uint32_t cp = c < 0xA0 ? kHigh[c - 0x80] : c;
    if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
inline std::string cp1252_text(const std::string &in) {
    std::string out;
    // The loop variable is unsigned so that high bytes compare as 0x80 to 0xFF, not as negative
    // numbers on platforms where char is signed.
    for (unsigned char c : in) cp1252_append(&out, c);
    return out;
}

/* Entity decoding and trimming of one element text or attribute value; with
 * `cp1252` the text's own bytes are read as windows-1252 (what references
 * produce is Unicode already). */
inline std::string model_decode_trim(const char *s, size_t len, bool cp1252 = false) {
    // One pass from left to right. Decoded output is not scanned again, so "&amp;lt;" gives "&lt;"
    // and not "<".
    std::string out;
    for (size_t i = 0; i < len;) {
        char c = s[i];
        // An ampersand in the last byte cannot start a reference and is copied like ordinary text.
        if (c != '&' || i + 1 == len) {
            if (cp1252) cp1252_append(&out, static_cast<unsigned char>(c));
            else out.push_back(c);
            i++;
            continue;
        }
        size_t stop = 0;
        bool found = false;
        // The ';' may stand at most 13 bytes after the '&', which leaves room for a name of 12
        // bytes. Another '&' ends the search early: in "&a&lt;" the first ampersand stays literal,
        // the second starts its own reference, and the result is "&a<".
        for (size_t j = i + 1; j < len && j - i <= 13; j++)
            if (s[j] == ';' || s[j] == '&') {
                stop = j;
                found = true;
                break;
            }
        // Just the ampersand is written and i moves one byte, so what follows is scanned again as
        // normal text.
        if (!found || s[stop] != ';') {
            out.push_back('&');
            i++;
            continue;
        }
        std::string name(s + i + 1, stop - i - 1);
        const char *rep = nullptr;
        // The names are compared with exact case, so "&LT;" matches none of them and is left as
        // written.
        if (name == "lt") rep = "<";
        else if (name == "gt") rep = ">";
        else if (name == "amp") rep = "&";
        else if (name == "quot") rep = "\"";
        else if (name == "apos") rep = "'";
        if (rep) {
            out += rep;
            i = stop + 1;
            continue;
        }
        bool ok = false;
        // No overflow is possible: with a name of at most 12 bytes there are at most 10 hex digits
        // after "#x" or 11 decimal digits after "#".
        uint64_t v = 0;
        if (name.size() >= 2 && name[0] == '#') {
            if (name[1] == 'x' || name[1] == 'X') {
                // "&#x;" has no digits, so it is not a reference and stays literal.
                ok = name.size() >= 3;
                for (size_t k = 2; k < name.size() && ok; k++) {
                    char d = name[k];
                    int dv = (d >= '0' && d <= '9')   ? d - '0'
                             : (d >= 'a' && d <= 'f') ? d - 'a' + 10
                             : (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                      : -1;
                    if (dv < 0) ok = false;
                    else v = v * 16 + static_cast<uint64_t>(dv);
                }
            } else {
                ok = true;
                for (size_t k = 1; k < name.size() && ok; k++) {
                    char d = name[k];
                    if (d < '0' || d > '9') ok = false;
                    else v = v * 10 + static_cast<uint64_t>(d - '0');
                }
            }
        }
        // Zero and values past the last Unicode code point count as unknown references. "&#0;"
        // therefore comes out unchanged and does not put a NUL into the value.
        if (ok && v != 0 && v <= 0x10FFFF) {
            uint32_t cp = static_cast<uint32_t>(v);
            if (cp < 0x80) out.push_back(static_cast<char>(cp));
            else if (cp < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            }
            i = stop + 1;
            continue;
        }
        // Reached for unknown names, bad digits and out-of-range numbers. The ampersand is kept,
        // and the rest of the name follows in later turns of the loop.
        out.push_back('&');
        i++;
    }
    // Trimming runs after decoding, so whitespace that a reference produced at either end is
    // removed as well.
    size_t b = 0, e = out.size();
    while (b < e && is_ws6(static_cast<unsigned char>(out[b]))) b++;
    while (e > b && is_ws6(static_cast<unsigned char>(out[e - 1]))) e--;
    return out.substr(b, e - b);
}

/* The value of attribute `want` in an attribute text, decoded; false when
 * absent. A bare word is passed over by itself. */
inline bool model_attr(const char *a, size_t n, const char *want, std::string *val) {
    // Each full turn of the loop reads a name, an '=' and a value. The attribute text is not
    // NUL-terminated, so each read of a[i] is guarded by i < n.
    size_t wl = strlen(want), i = 0;
    while (i < n) {
        while (i < n && is_ws6(static_cast<unsigned char>(a[i]))) i++;
        if (i >= n) return false;
        size_t ns = i;
        while (i < n && !is_ws6(static_cast<unsigned char>(a[i])) && a[i] != '=' && a[i] != '/')
            i++;
        if (i >= n) return false;
        size_t ne = i;
        // Remembered before the blanks are skipped, because it tells a name that ended at a slash
        // from one that ended at whitespace.
        bool at_slash = a[i] == '/';
        while (i < n && is_ws6(static_cast<unsigned char>(a[i]))) i++;
        if (i >= n) return false;
        // After a slash the scan jumps to the next whitespace; staying on the '/' would give an
        // empty name at the same place forever. In a/b="x" href="y" the whole a/b="x" is passed
        // over and href is still found. In checked href="u" the scan resumes at href without
        // skipping.
        if (a[i] != '=') {
            if (at_slash)
                while (i < n && !is_ws6(static_cast<unsigned char>(a[i]))) i++;
            continue;  // a bare word: the next attribute starts here
        }
        i++;
        while (i < n && is_ws6(static_cast<unsigned char>(a[i]))) i++;
        if (i >= n) return false;
        size_t vs, ve;
        // A quoted value without its closing quote runs to the end of the text. Nothing has to
        // separate a closing quote from the next name, so in a="1"b="2" both attributes are read.
        if (a[i] == '"' || a[i] == '\'') {
            char q = a[i++];
            vs = i;
            while (i < n && a[i] != q) i++;
            ve = i;
            if (i < n) i++;
        } else {
            // An unquoted value ends at whitespace alone, so slashes stay in it: href=a/b gives
            // "a/b".
            vs = i;
            while (i < n && !is_ws6(static_cast<unsigned char>(a[i]))) i++;
            ve = i;
        }
        // The lengths are compared first, which keeps a[ns + k] within the name. The first
        // attribute with the wanted name wins, and *val is left untouched when there is none.
        if (ne - ns == wl) {
            bool same = true;
            for (size_t k = 0; k < wl; k++)
                if (fold(static_cast<unsigned char>(a[ns + k])) !=
                    fold(static_cast<unsigned char>(want[k])))
                    same = false;
            if (same) {
                *val = model_decode_trim(a + vs, ve - vs);
                return true;
            }
        }
    }
    return false;
}

inline std::string model_stem(const std::string &url) {
    size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name = name.substr(0, dot);
    return name.empty() ? std::string("Track") : name;
}

// p points into the feed text and has no terminator, so the length check must come before the
// bytes are compared.
inline bool name_eq(const char *p, size_t n, const char *lit) {
    size_t l = strlen(lit);
    if (n != l) return false;
    for (size_t k = 0; k < l; k++)
        if (fold(static_cast<unsigned char>(p[k])) != fold(static_cast<unsigned char>(lit[k])))
            return false;
    return true;
}

/* The playlist name a feed URL gives when the channel has no title, found
 * by cutting the URL into its '/'-separated parts: trailing empty parts (the
 * trailing slashes) dropped, the last part but one when there is one and it
 * is not empty, else "Playlist". */
inline std::string fallback_name_by_parts(const char *url) {
    // Starting with one empty part keeps parts.back() valid from the first byte. A null URL is
    // treated as an empty one.
    std::vector<std::string> parts(1);
    for (const char *p = url ? url : ""; *p; p++) {
        if (*p == '/') parts.emplace_back();
        else parts.back().push_back(*p);
    }
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    if (parts.size() < 2 || parts[parts.size() - 2].empty()) return "Playlist";
    return parts[parts.size() - 2];
}

/* The expected feed document for exactly n bytes of text; `known` is cleared
 * when the text may be read as windows-1252 and holds bytes that this model
 * does not convert, or has a channel tag inside a live item (then the caller
 * compares nothing). */
inline std::string model_feed(const char *x, size_t n, const char *feed_url, bool *known) {
    *known = true;
    // Pure ASCII reads the same in both encodings, so the declaration matters only when a high
    // byte is present.
    bool high = false;
    for (size_t k = 0; k < n; k++) high = high || static_cast<unsigned char>(x[k]) >= 0x80;
    // An XML declaration at the start (after blanks) naming ISO-8859-1 or
    // windows-1252 makes the titles and authors read as windows-1252. Its
    // attribute text ends before the "?>".
    bool cp = false;
    if (high) {
        size_t p0 = 0;
        while (p0 < n && is_ws6(static_cast<unsigned char>(x[p0]))) p0++;
        const void *gtp = memchr(x + p0, '>', n - p0);
        size_t gt = gtp ? static_cast<size_t>(static_cast<const char *>(gtp) - x) : n;
        // The length test makes x[p0 + 5] readable. The blank after "<?xml" is required, so
        // "<?xml-stylesheet" is not taken for a declaration.
        bool decl = n - p0 >= 6 && memcmp(x + p0, "<?xml", 5) == 0 &&
                    is_ws6(static_cast<unsigned char>(x[p0 + 5]));
        if (decl) {
            size_t as = p0 + 5, ae = gt;
            if (ae > as && x[ae - 1] == '?') ae--;
            std::string enc;
            if (model_attr(x + as, ae - as, "encoding", &enc)) {
                static const char *const kNames[] = {"iso-8859-1", "latin1",       "l1",
                                                     "iso_8859-1", "windows-1252", "cp1252"};
                for (const char *nm : kNames) cp = cp || eq_fold(enc.c_str(), nm);
            }
        } else if (tolerated("xml-pi") && n - p0 >= 5 && memcmp(x + p0, "<?xml", 5) == 0) {
            *known = false;  // a processing instruction "<?xml...": see D3
            // The caller tests known before it compares, so this empty result is not judged.
            return "";
        }
    }

    // One finished track, filled when its </item> is reached and read by the output code at the
    // end.
    struct Tr {
        std::string title, artist, stream;
        double dur;
        bool has_art;
        std::string art;
        int64_t ts, len;
    };
    std::vector<Tr> tracks;
    // Stream URLs already taken, in the form they have in the document. A later item with the same
    // one is dropped, so the first wins.
    std::vector<std::string> seen;
    // The two flags are independent: an <item> outside a channel still opens an item and can give
    // a track.
    bool in_channel = false, in_item = false;
    // Inside a podcast:liveItem opened in the channel while no item is open:
    // its elements are its own, until its closing tag or the next <item>. A
    // <channel> or </channel> tag inside it is not modelled.
    bool in_live = false;
    bool has_ctitle = false, has_cart = false;
    std::string ctitle, cart;
    // State of the item being read. <item> resets it and </item> turns it into a track, so an item
    // that is never closed leaves nothing behind.
    bool has_ititle = false, has_iauthor = false, has_iencl = false, has_iart = false;
    std::string ititle, iauthor, iencl, iart;
    double idur = 0;
    int64_t ilen = 0, its = 0;
    // A value as the library keeps it: up to its first NUL byte, then without
    // the ASCII whitespace the cut left at its end.
    auto cstr = [](const std::string &v) {
        // Building from c_str() makes the cut at the first NUL. The copy then holds no NUL, so
        // strchr cannot match the terminator of its own list.
        std::string c(v.c_str());
        while (!c.empty() && strchr(" \t\n\v\f\r", c.back())) c.pop_back();
        return c;
    };

    // The order of the tests matters: channel and item come before the in_live return, so they act
    // inside a live item too, while an enclosure or image there is ignored.
    auto open_tag = [&](const char *nm, size_t nl, const char *at, size_t al, bool self_closing) {
        std::string v;
        if (name_eq(nm, nl, "channel")) {
            if (in_live) *known = false;
            in_channel = true;
        } else if (name_eq(nm, nl, "item")) {
            in_live = false;
            has_ititle = has_iauthor = has_iencl = has_iart = false;
            ititle.clear();
            iauthor.clear();
            iencl.clear();
            iart.clear();
            idur = 0;
            ilen = 0;
            its = 0;
            in_item = true;
        } else if (in_live) {
            return;
        } else if (name_eq(nm, nl, "podcast:liveItem")) {
            // A self-closing live item has no closing tag to clear the flag, so it must not set
            // it; otherwise the channel's later elements would be swallowed until the next <item>.
            in_live = in_channel && !in_item && !self_closing;
        } else if (name_eq(nm, nl, "enclosure") && in_item) {
            // An empty url leaves an earlier enclosure in place; among filled ones the last wins.
            if (model_attr(at, al, "url", &v) && !cstr(v).empty()) {
                iencl = cstr(v);
                has_iencl = true;
            }
            // The length is read separately from the url, so an enclosure without a usable url can
            // still change it.
            if (model_attr(at, al, "length", &v)) {
                // strtoll takes the leading digits, so "12abc" gives 12, and text without digits
                // gives 0. Negative lengths become 0, and too large ones stop at the largest long
                // long.
                long long L = strtoll(cstr(v).c_str(), nullptr, 10);
                ilen = L > 0 ? L : 0;
            }
        } else if (name_eq(nm, nl, "itunes:image")) {
            if (model_attr(at, al, "href", &v) && !cstr(v).empty()) {
                // The item is asked first, because in_channel is normally still set while an item
                // is open.
                if (in_item) {
                    iart = cstr(v);
                    has_iart = true;
                } else if (in_channel) {
                    cart = cstr(v);
                    has_cart = true;
                }
            }
        }
    };
    auto close_tag = [&](const char *nm, size_t nl, const std::string &text) {
        std::string d = cstr(model_decode_trim(text.data(), text.size()));
        // Titles and authors use dt, the converted text. Durations and dates are parsed from d,
        // the bytes as they stand.
        std::string dt = cp ? cstr(model_decode_trim(text.data(), text.size(), true)) : d;
        if (in_live) {
            if (name_eq(nm, nl, "podcast:liveItem")) in_live = false;
            if (name_eq(nm, nl, "channel")) *known = false;
        } else if (in_item) {
            if (name_eq(nm, nl, "title")) {
                // The last title of an item wins, even an empty one. The author below and the
                // channel title work the other way: the first filled one is kept.
                ititle = dt;
                has_ititle = true;
            } else if (name_eq(nm, nl, "itunes:author") || name_eq(nm, nl, "author")) {
                if (!has_iauthor || iauthor.empty()) {
                    iauthor = dt;
                    has_iauthor = true;
                }
            } else if (name_eq(nm, nl, "itunes:duration")) idur = talvo_parse_duration(d.c_str());
            else if (name_eq(nm, nl, "pubDate")) its = talvo_parse_rfc2822_date(d.c_str());
            else if (name_eq(nm, nl, "item")) {
                in_item = false;
                // An item without an enclosure URL gives no track and does not enter seen.
                if (!has_iencl || iencl.empty()) return;
                std::string key = url_member(iencl.c_str());
                for (const std::string &k : seen)
                    if (k == key) return;
                seen.push_back(key);
                Tr t;
                // iencl holds the feed's own bytes, so a title made from it still needs the
                // conversion; ititle was converted when its tag closed.
                std::string raw = (has_ititle && !ititle.empty()) ? ititle
                                  : cp                            ? cp1252_text(model_stem(iencl))
                                                                  : model_stem(iencl);
                t.title =
                    (has_ititle && !ititle.empty()) || cp || valid_utf8(iencl.data(), iencl.size())
                        ? text_member(model_clean_title(raw.c_str()))
                        : std::string("\x01?");  // title from an ill-formed URL: not modelled
                t.artist = text_member(iauthor);
                t.stream = key;
                // JSON has no infinity or NaN, so such a duration is stored as 0.
                t.dur = isfinite(idur) ? idur : 0.0;
                // The channel image is the one known at this </item>; an image that follows later
                // in the channel does not reach tracks already added.
                t.has_art = (has_iart && !iart.empty()) || (has_cart && !cart.empty());
                t.art = t.has_art ? url_member(((has_iart && !iart.empty()) ? iart : cart).c_str())
                                  : "";
                t.ts = its;
                t.len = ilen;
                tracks.push_back(t);
            }
        } else if (in_channel) {
            if (name_eq(nm, nl, "title")) {
                // Nesting is not tracked, so the title of an <image> in the channel also counts if
                // no filled title came before it.
                if (!has_ctitle || ctitle.empty()) {
                    ctitle = dt;
                    has_ctitle = true;
                }
            } else if (name_eq(nm, nl, "channel")) in_channel = false;
        }
    };

    // Text since the last opening or closing tag. Comments, CDATA sections and instructions do not
    // clear it, so "a<!-- x -->b" collects "ab".
    std::string text;
    size_t i = 0;
    while (i < n) {
        if (x[i] != '<') {
            size_t t0 = i;
            while (i < n && x[i] != '<') i++;
            text.append(x + t0, i - t0);
            continue;
        }
        size_t rem = n - i;
        if (rem >= 4 && memcmp(x + i, "<!--", 4) == 0) {
            // The search starts after the opening dashes, so "<!-->" does not close itself. A
            // comment without an end stops the whole scan, and the tracks found so far stand.
            size_t j = i + 4;
            while (j + 3 <= n && memcmp(x + j, "-->", 3) != 0) j++;
            if (j + 3 > n) break;
            i = j + 3;
            continue;
        }
        if (rem >= 9 && memcmp(x + i, "<![CDATA[", 9) == 0) {
            size_t j = i + 9;
            while (j + 3 <= n && memcmp(x + j, "]]>", 3) != 0) j++;
            if (j + 3 > n) break;
            // CDATA content joins the ordinary text and is decoded with it when the tag closes, so
            // "&lt;" inside CDATA also becomes "<".
            text.append(x + i + 9, j - i - 9);
            i = j + 3;
            continue;
        }
        // Comments and CDATA also start with "<!", so this must come after both tests. The
        // construct ends at the first '>', quoted or not.
        if (rem >= 2 && (x[i + 1] == '?' || x[i + 1] == '!')) {
            const void *gt = memchr(x + i, '>', n - i);
            if (!gt) break;
            i = static_cast<size_t>(static_cast<const char *>(gt) - x) + 1;
            continue;
        }
        size_t ts = i + 1, j = ts;
        // Holds the open quote character, so a '>' inside an attribute value does not end the tag.
        char q = 0;
        for (; j < n; j++) {
            char c = x[j];
            if (q) {
                if (c == q) q = 0;
            } else if (c == '"' || c == '\'') q = c;
            else if (c == '>') break;
        }
        if (j >= n) break;
        size_t gt = j, te = j;
        bool is_close = false;
        if (ts < te && x[ts] == '/') {
            is_close = true;
            ts++;
        }
        const bool self_closing = !is_close && ts < te && x[te - 1] == '/';
        // Without this the slash would become part of the name in "<item/>" or of an unquoted last
        // value.
        if (self_closing) te--;
        size_t ns = ts;
        while (ns < te && is_ws6(static_cast<unsigned char>(x[ns]))) ns++;
        size_t ne = ns;
        while (ne < te && !is_ws6(static_cast<unsigned char>(x[ne]))) ne++;
        if (!is_close) {
            // A child element discards the text before it: "<title>a<b>c</b>d</title>" gives "d".
            // A self-closing tag clears the text too but has no close_tag call, so "<title/>" sets
            // no title.
            text.clear();
            open_tag(x + ns, ne - ns, x + ne, te - ne, self_closing);
        } else {
            // Closing tags are not matched against the opening ones; the name and the current
            // flags alone decide the effect.
            close_tag(x + ns, ne - ns, text);
            text.clear();
        }
        i = gt + 1;
    }

    std::string name = (has_ctitle && !ctitle.empty()) ? ctitle : fallback_name_by_parts(feed_url);
    double total = 0.0;
    for (const Tr &t : tracks)
        if (t.dur > 0) total += t.dur;
    // Finite durations can still add up to infinity, which yyjson does not write by default.
    if (!isfinite(total)) total = DBL_MAX;
    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    yyjson_mut_val *root = yyjson_mut_obj(doc);
    yyjson_mut_doc_set_root(doc, root);
    // The value is copied into the document, so temporaries may be passed. The key is not copied,
    // so it must outlive the document; string literals do.
    auto add = [&](yyjson_mut_val *o, const char *k, const std::string &v) {
        yyjson_mut_obj_add_strncpy(doc, o, k, v.data(), v.size());
    };
    // The documents are compared as text, so the order of the members and their number types
    // count: a real zero is written "0.0", an integer zero "0".
    add(root, "name", text_member(name));
    add(root, "feedURL", feed_url ? url_member(feed_url) : std::string());
    if (has_cart) add(root, "artworkURL", url_member(cart.c_str()));
    else yyjson_mut_obj_add_null(doc, root, "artworkURL");
    yyjson_mut_obj_add_uint(doc, root, "trackCount", tracks.size());
    yyjson_mut_obj_add_real(doc, root, "totalDuration", total);
    yyjson_mut_val *arr = yyjson_mut_arr(doc);
    yyjson_mut_obj_add_val(doc, root, "tracks", arr);
    for (const Tr &t : tracks) {
        yyjson_mut_val *o = yyjson_mut_obj(doc);
        add(o, "title", t.title);
        add(o, "artist", t.artist);
        yyjson_mut_obj_add_real(doc, o, "duration", t.dur);
        add(o, "streamURL", t.stream);
        if (t.has_art) add(o, "artworkURL", t.art);
        else yyjson_mut_obj_add_null(doc, o, "artworkURL");
        yyjson_mut_obj_add_sint(doc, o, "publishTimestamp", t.ts);
        yyjson_mut_obj_add_sint(doc, o, "byteLength", t.len);
        yyjson_mut_arr_append(arr, o);
    }
    char *w = yyjson_mut_write(doc, 0, nullptr);
    yyjson_mut_doc_free(doc);
    std::string out = w ? w : "<model document not written>";
    // yyjson allocated this string with malloc because no allocator was given, so it is released
    // with free, after the copy into out.
    free(w);
    return out;
}

/* Compares a document with the model's, letting a title marked "\x01?"
 * (not modelled) match any title. */
inline bool docs_match(const std::string &got, const std::string &want) {
    if (want.find("\"\\u0001?\"") == std::string::npos) return got == want;
    size_t g = 0, w = 0;
    // The marker with its quotes, as it appears in the written JSON.
    const std::string mark = "\"\\u0001?\"";
    while (w < want.size()) {
        if (want.compare(w, mark.size(), mark) == 0) {
            // The marker stands for one whole JSON string, so the other document must have an
            // opening quote here. The loop below steps over escapes two bytes at a time, so the \"
            // in "a\"b" does not end the string.
            if (g >= got.size() || got[g] != '"') return false;
            g++;
            while (g < got.size() && got[g] != '"') g += (got[g] == '\\') ? 2 : 1;
            if (g >= got.size()) return false;
            g++;
            w += mark.size();
            continue;
        }
        if (g >= got.size() || got[g] != want[w]) return false;
        g++, w++;
    }
    // Bytes left over in got are a mismatch too.
    return g == got.size();
}

inline std::string first_difference(const std::string &got, const std::string &want) {
    size_t k = 0;
    while (k < got.size() && k < want.size() && got[k] == want[k]) k++;
    // Shows up to 60 bytes of shared text before the difference: with k at 100 the excerpt runs
    // from byte 40 to 199. from is at most k, so substr stays in range for both strings.
    size_t from = k > 60 ? k - 60 : 0;
    return "at byte " + std::to_string(k) + ": got ..." + printable(got.substr(from, 160)) +
           "... expected ..." + printable(want.substr(from, 160)) + "...";
}

/* One input of the feed layout: [mode][k][k bytes feed URL][feed text...]. */
struct FeedInput {
    uint8_t mode;
    std::string url;
    // Points into the caller's input, so it is valid only as long as that buffer and is not
    // NUL-terminated. url is a copy.
    const char *text;
    size_t tlen;
};

inline FeedInput split_feed_input(const uint8_t *data, size_t size) {
    FeedInput in;
    in.mode = size > 0 ? data[0] : 0;
    size_t k = size > 1 ? data[1] : 0;
    // Inputs shorter than the two header bytes leave no URL and no text. A k larger than the rest
    // is cut: with size 5 and k 200, off is 2, the URL takes 3 bytes and tlen is 0.
    size_t off = size > 2 ? 2 : size;
    if (k > size - off) k = size - off;
    in.url.assign(reinterpret_cast<const char *>(data + off), k);
    in.text = reinterpret_cast<const char *>(data + off + k);
    in.tlen = size - off - k;
    return in;
}

// Returns an empty string when the checks pass, else a message about the first failure.
inline std::string check_parse_feed_json(const uint8_t *data, size_t size) {
    const FeedInput in = split_feed_input(data, size);
    const uint8_t mode = in.mode;
    const std::string &url = in.url;
    const char *text = in.text;
    const size_t tlen = in.tlen;
    bool explicit_len = (mode & 1) != 0;
    bool url_null = (mode & 2) != 0;
    bool has_nul = memchr(text, 0, tlen) != nullptr;

    Placed purl(url.data(), url.size(), true);
    if (!purl.ok()) return "";  // out of address space: nothing to judge
    const char *feed_url = url_null ? nullptr : purl.c_str();
    // A null feed URL is expected as an empty "feedURL" string.
    std::string expect_url = feed_url ? url_member(feed_url) : std::string();

    // Parses the text one way and returns the first problem found. The later checks are skipped
    // once err is set.
    auto run = [&](bool exact, std::string *out_doc) -> std::string {
        size_t n = exact ? tlen : strnlen(text, tlen);
        // A length argument of 0 makes the library read up to the NUL, so an empty text cannot be
        // passed by exact length and needs a terminator.
        bool as_nul = !exact || n == 0;
        Placed ptext(text, n, as_nul);
        if (!ptext.ok()) return "";
        char *out = talvo_parse_feed_json(ptext.c_str(), as_nul ? 0 : n, feed_url);
        std::string ctx =
            std::string(exact ? "exact length " : "NUL-terminated, length ") + std::to_string(n);
        if (!out) return ctx + ": talvo_parse_feed_json returned NULL";
        std::string err;
        if (talvo_last_error()[0] != '\0')
            err = "last error not cleared: \"" + std::string(talvo_last_error()) + "\"";
        FeedDoc fd;
        if (err.empty()) err = read_feed_doc(out, true, &fd);
        if (err.empty() && fd.feed_url != expect_url)
            err = "\"feedURL\" is \"" + printable(fd.feed_url) + "\", expected \"" +
                  printable(expect_url) + "\"";
        if (err.empty()) {
            bool known;
            std::string want = model_feed(ptext.c_str(), n, feed_url, &known);
            if (known && !docs_match(out, want))
                err = "document differs from the model " + first_difference(out, want);
        }
        // Without any "title" in the text there is no channel title, so the
        // name comes from the feed URL.
        if (err.empty() && (!feed_url || valid_utf8(feed_url, strlen(feed_url))) &&
            !contains_fold(ptext.c_str(), n, "title")) {
            // This check does not depend on known, so it also covers texts the model gives up on.
            // The URL must be valid UTF-8 because its raw part is compared with the name read from
            // the document.
            std::string want = fallback_name_by_parts(feed_url);
            if (fd.name != want)
                err = "\"name\" is \"" + printable(fd.name) + "\", expected \"" + printable(want) +
                      "\" from the feed URL";
        }
        // The copy and the checks above use out, so it is freed after them.
        if (out_doc) *out_doc = out;
        talvo_free(out);
        return err.empty() ? err : ctx + ": " + err;
    };

    std::string doc1;
    std::string err = run(explicit_len, &doc1);
    if (!err.empty()) return err;
    // With a NUL inside, the two ways would read different amounts of text, and an empty text is
    // parsed the same way in both.
    if ((mode & 4) && !has_nul && tlen > 0) {
        std::string doc2;
        err = run(!explicit_len, &doc2);
        if (!err.empty()) return err;
        if (doc1 != doc2) return "exact-length and NUL-terminated parses of the same text differ";
    }
    if (tlen == 0) {
        // mode serves as an arbitrary length here: a null text must be refused whether the length
        // is zero or not.
        char *out = talvo_parse_feed_json(nullptr, mode, feed_url);
        if (out) {
            talvo_free(out);
            return "NULL xml did not give NULL";
        }
        if (strcmp(talvo_last_error(), "null xml") != 0)
            return "NULL xml: last error \"" + std::string(talvo_last_error()) + "\"";
    }
    return "";
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_FEED_H */
