/*
 * props_durations.h - talvo_parse_duration and talvo_format_duration.
 *
 * No second reader of durations is kept here: one written from the rules
 * would be the same loop over strtod again. Durations are instead built from
 * fields the check chooses itself, so that their value is known before the
 * text exists, and any text is held to relations between results. The
 * formatter's text is read back by parsing it, the reverse of writing it.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_DURATIONS_H
#define TALVO_TESTS_SUPPORT_PROPS_DURATIONS_H

#include <math.h>

#include <string>
#include <vector>

#include "talvo.h"
#include "props_text.h"

namespace talvo_props {

/* A duration text built from the fuzz bytes, with the seconds it stands for
 * (0 when a rule refuses it). */
struct GenDuration {
    std::string text;
    double want;
};

/* One number as the value reader must read it, and its value. Every value is
 * the correctly rounded one by construction: an integer below 2^53 times or
 * divided by a power of ten up to 10^22 (both exact doubles, so one IEEE
 * operation rounds once), or an exact integer. */
struct GenNumber {
    std::string text;
    double value;
};

inline GenNumber gen_number(unsigned kind, unsigned a, unsigned b, bool first) {
    static const double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    char tmp[48];
    GenNumber g;
    switch (kind % 6) {
    case 0:  // whole seconds or minutes, perhaps zero-padded
    case 1: {
        unsigned v = first ? a * 7 % 100000 : a % 100;
        snprintf(tmp, sizeof tmp, (b & 1) ? "%02u" : "%u", v);
        g.value = v;
        break;
    }
    case 2: {  // a decimal fraction: 3.44, 0007.250, 12.000001
        unsigned digits = 1 + b % 6, whole = a % 10000, frac = (a * 2654435761u >> 8) % 1000000;
        frac %= static_cast<unsigned>(kPow10[digits]);
        snprintf(tmp, sizeof tmp, "%0*u.%0*u", (b & 8) ? 4 : 1, whole, static_cast<int>(digits),
                 frac);
        g.value = (static_cast<double>(whole) * kPow10[digits] + frac) / kPow10[digits];
        break;
    }
    case 3: {  // a fraction alone: .5
        unsigned digits = 1 + b % 3, frac = a % static_cast<unsigned>(kPow10[digits]);
        snprintf(tmp, sizeof tmp, ".%0*u", static_cast<int>(digits), frac);
        g.value = frac / kPow10[digits];
        break;
    }
    case 4: {  // an exponent: 5e3, 25E-2, 7e+1
        unsigned m = a % 1000, e = b % 5;
        bool neg = (b & 0x20) != 0;
        snprintf(tmp, sizeof tmp, "%u%c%s%u", m, (b & 0x10) ? 'E' : 'e',
                 neg          ? "-"
                 : (b & 0x40) ? "+"
                              : "",
                 e);
        g.value = neg ? m / kPow10[e] : m * kPow10[e];
        break;
    }
    default: {  // hexadecimal: 0x1A
        unsigned v = a % 0x10000;
        snprintf(tmp, sizeof tmp, (b & 1) ? "0x%X" : "0X%x", v);
        g.value = v;
        break;
    }
    }
    g.text = tmp;
    if (kind & 0x40) g.text = "+" + g.text;  // a sign belongs to the number
    return g;
}

inline GenDuration gen_duration(const uint8_t *data, size_t size) {
    Draw draw(data, size, 32);
    auto next = [&]() { return draw.next(); };
    auto next16 = [&]() { return draw.next16(); };
    static const char *const kBlank[8] = {"", "", "", " ", "\t", "  ", "\n\r", "\v\f"};

    unsigned shape = next();
    int count = 1 + static_cast<int>(shape % 3);
    double f[3] = {0, 0, 0};
    std::string t = kBlank[next() % 8];
    for (int k = 0; k < count; k++) {
        if (k > 0)
            t += std::string(":") + kBlank[next() % 8];  // the number reader skips blanks too
        unsigned kind = next();
        unsigned a = next16();
        GenNumber n = gen_number(kind, a, next(), k == 0);
        t += n.text;
        f[k] = n.value;
        t += kBlank[next() % 8];
    }
    // The weighting the rules state, one rounding per operation (separate
    // statements, so that no compiler fuses a product and a sum).
    double want = f[0];
    if (count >= 2) {
        double hours = count == 3 ? f[0] * 3600 : 0, minutes = f[count - 2] * 60;
        double sum = count == 3 ? hours + minutes : minutes;
        want = sum + f[count - 1];
    }

    // How the text ends: as it is, with a colon that ends the reading, or,
    // after three fields, a colon and whatever follows it unread.
    unsigned end = next();
    if (count < 3 && (end & 3) == 1) t += ":";
    if (count == 3 && (end & 3) == 1) t += (end & 4) ? ":4" : ":xyz";

    // One fault that refuses the whole text, now and then.
    static const char *const kBadNumber[] = {"-5", "-0.5", "inf", "nan", "1e400", "INFINITY"};
    switch ((end >> 4) % 16) {
    case 0:
        t = "0:" + std::string(kBadNumber[next() % 6]) + (count > 1 ? ":" + t : "");
        want = 0;
        break;
    case 1:  // not a colon after a field (after three fields and a colon nothing counts)
        if (!(count == 3 && (end & 3) == 1)) {
            t += (end & 8) ? "x" : ",5";
            want = 0;
        }
        break;
    case 2:
        if (count < 3 && (end & 3) != 1) {
            t += ": ";
            want = 0;
        }  // a colon and only a blank
        break;
    case 3:
        t = ":" + t;
        want = 0;
        break;
    default: break;
    }
    return GenDuration{t, want};
}

inline bool same_duration(double a, double b) { return same_bits(a, b) || (a == 0 && b == 0); }

/* A text that does not end in a colon reads the same with a colon added: the
 * colon comes where the text ended, after a field (a colon at the very end
 * ends the reading, as the end does), after a third field and its colon
 * (unread either way), or where the reading had already failed. The text
 * with the colon is no digits-only duration, whose quick reading the library
 * keeps, so the general reading of it holds the quick one to the same value
 * on every text that takes it. `got` is the duration of `text`. */
inline std::string check_colon_after(const std::string &text, double got) {
    if (!text.empty() && text.back() == ':') return "";
    std::string colon = text + ":";
    Placed pc(colon.data(), colon.size(), true);
    if (!pc.ok()) return "";
    double with_colon = talvo_parse_duration(pc.c_str());
    if (!same_duration(with_colon, got))
        return "duration of " + printable(text) + " is " + dbl(got) + " but " + dbl(with_colon) +
               " with a colon after it";
    return "";
}

inline std::string check_parse_duration(const uint8_t *data, size_t size) {
    // Any text: never NaN or negative, and two relations that hold whatever
    // the fields: blanks before a text change nothing, and a text of at most
    // one colon reads the same behind a field of zero ("0:" adds nothing
    // whether it makes minutes:seconds of seconds or hours:minutes:seconds of
    // minutes:seconds).
    const char *s = reinterpret_cast<const char *>(data);
    std::string text(s, strnlen(s, size));
    Placed p(text.data(), text.size(), true);
    if (!p.ok()) return "";
    double got = talvo_parse_duration(p.c_str());
    std::string what = "duration of " + printable(p.c_str());
    if (isnan(got)) return what + " is NaN";
    if (got < 0) return what + " is negative: " + dbl(got);
    std::string blanks = " \t\n\v\f\r" + text;
    Placed pb(blanks.data(), blanks.size(), true);
    if (!pb.ok()) return "";
    double with_blanks = talvo_parse_duration(pb.c_str());
    if (!same_duration(with_blanks, got))
        return what + " is " + dbl(got) + " but " + dbl(with_blanks) + " after blanks";
    size_t colons = 0;
    for (char c : text) colons += c == ':';
    if (colons <= 1) {
        std::string zero = "0:" + text;
        Placed pz(zero.data(), zero.size(), true);
        if (!pz.ok()) return "";
        double behind_zero = talvo_parse_duration(pz.c_str());
        if (!same_duration(behind_zero, got))
            return what + " is " + dbl(got) + " but " + dbl(behind_zero) + " behind \"0:\"";
    }

    std::string err = check_colon_after(text, got);
    if (!err.empty()) return err;

    // A duration whose fields the check chose.
    GenDuration g = gen_duration(data, size);
    Placed pg(g.text.data(), g.text.size(), true);
    if (!pg.ok()) return "";
    double v = talvo_parse_duration(pg.c_str());
    if (!same_duration(v, g.want))
        return "built duration " + printable(pg.c_str()) + " is " + dbl(v) + ", expected " +
               dbl(g.want);
    return check_colon_after(g.text, v);
}

/* Reads a formatted duration back: "M:SS" or "H:MM:SS", the first field
 * unpadded, the others two digits below 60, the long form only from one hour
 * on. Returns false when the text has another shape. */
inline bool read_back_duration(const std::string &t, uint64_t *seconds) {
    std::vector<std::string> parts(1);
    for (char c : t) {
        if (c == ':') parts.emplace_back();
        else if (c >= '0' && c <= '9') parts.back().push_back(c);
        else return false;
    }
    if (parts.size() != 2 && parts.size() != 3) return false;
    const std::string &lead = parts[0];
    if (lead.empty() || lead.size() > 19 || (lead.size() > 1 && lead[0] == '0')) return false;
    uint64_t total = 0;
    for (char c : lead) total = total * 10 + static_cast<uint64_t>(c - '0');
    if (parts.size() == 3 && total == 0) return false;   // hours only from one hour on
    if (parts.size() == 2 && total >= 60) return false;  // sixty minutes are an hour
    for (size_t k = 1; k < parts.size(); k++) {
        if (parts[k].size() != 2) return false;
        uint64_t v = static_cast<uint64_t>((parts[k][0] - '0') * 10 + (parts[k][1] - '0'));
        if (v >= 60) return false;
        total = total * 60 + v;
    }
    *seconds = total;
    return true;
}

inline std::string check_format_duration(const uint8_t *data, size_t size) {
    uint8_t b[16] = {0};
    memcpy(b, data, size < sizeof b ? size : sizeof b);
    uint64_t bits;
    memcpy(&bits, b, 8);
    uint8_t flags = b[9];
    double v;
    switch (flags & 3) {
    case 0: memcpy(&v, &bits, 8); break;  // any double
    case 1:
        v = static_cast<double>(bits & 0xFFFFFFFFu) / ((bits >> 32 & 0xFF) + 1);
        break;  // everyday values
    case 2:
        v = ldexp(static_cast<double>(bits & 0xFFFFFFFFFFFFFull) + 4503599627370496.0,
                  static_cast<int>(bits >> 52 & 0xF) + 2);  // 2^54 .. 2^69: the 2^63 edge
        break;
    default: v = static_cast<double>(static_cast<int64_t>(bits)) / 1024.0; break;
    }
    size_t buf_len = (flags & 4) ? b[8] + 16u : b[8] % 40u;
    if (flags & 8) {
        int r = talvo_format_duration(v, nullptr, buf_len);
        if (r != -1) return "NULL buffer gave " + std::to_string(r);
    }
    const size_t kCanary = 32;
    std::vector<unsigned char> buf(buf_len + kCanary, 0xA5);
    int r = talvo_format_duration(v, reinterpret_cast<char *>(buf.data()), buf_len);
    std::string ctx = "format_duration(" + dbl(v) + ", buf_len " + std::to_string(buf_len) + ")";
    for (size_t i = buf_len; i < buf.size(); i++)
        if (buf[i] != 0xA5) return ctx + " wrote past buf_len at offset " + std::to_string(i);
    if (buf_len == 0) {
        if (r != -1) return ctx + " returned " + std::to_string(r) + ", expected -1";
        return "";
    }
    if (memchr(buf.data(), 0, buf_len) == nullptr) return ctx + " left the buffer unterminated";

    // The whole text, from a buffer it always fits, must read back as the
    // whole seconds of v: floor(v) below 2^63, where whole seconds fit a
    // signed 64-bit count; from there on a count no smaller than that of the
    // largest double below 2^63 and still within the signed 64-bit range.
    char whole[64];
    int n = talvo_format_duration(v, whole, sizeof whole);
    if (n < 0 || static_cast<size_t>(n) != strlen(whole))
        return ctx + " returned " + std::to_string(n) + " for \"" + printable(whole) +
               "\" in 64 bytes";
    std::string text(whole);
    uint64_t back;
    if (!read_back_duration(text, &back))
        return ctx + " wrote \"" + printable(text) + "\", not M:SS or H:MM:SS";
    const double two63 = ldexp(1.0, 63);
    bool ok;
    if (!isfinite(v) || v <= 0) ok = text == "0:00";
    else if (v < two63) ok = back == static_cast<uint64_t>(floor(v));
    else
        ok = back >= static_cast<uint64_t>(nextafter(two63, 0)) &&
             back <= static_cast<uint64_t>(INT64_MAX);
    if (!ok)
        return ctx + " wrote \"" + text + "\", which reads back as " + std::to_string(back) +
               " seconds";

    // A small buffer holds as much of that text as fits.
    std::string got(reinterpret_cast<char *>(buf.data()));
    if (text.size() < buf_len) {
        if (r != static_cast<int>(text.size()) || got != text)
            return ctx + " gave " + std::to_string(r) + " \"" + printable(got) + "\", expected " +
                   std::to_string(text.size()) + " \"" + text + "\"";
    } else {
        if (r != -1 || got != text.substr(0, buf_len - 1))
            return ctx + " gave " + std::to_string(r) + " \"" + printable(got) +
                   "\", expected -1 \"" + text.substr(0, buf_len - 1) + "\"";
    }
    return "";
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_DURATIONS_H */
