/*
 * props_dates.h - talvo_parse_rfc2822_date on any text against a reader
 * built on the C library's sscanf, and on dates built from the fuzz bytes
 * against timegm.
 */
#ifndef TALVO_TESTS_SUPPORT_PROPS_DATES_H
#define TALVO_TESTS_SUPPORT_PROPS_DATES_H

#include <time.h>

#include <string>

#include "talvo.h"
#include "props_text.h"

namespace talvo_props {

/* The zone names of RFC 2822 (universal time and the US zones) with their
 * offsets in hours, and zone words that read as UTC (a military letter, an
 * unknown name): the model and the generators take them from here. */
struct NamedZone {
    const char *name;
    int hours;
};
// clang-format off
inline constexpr NamedZone kNamedZones[] = {
    {"UT",  0 }, {"GMT", 0 },
    {"EST", -5}, {"EDT", -4},
    {"CST", -6}, {"CDT", -5},
    {"MST", -7}, {"MDT", -6},
    {"PST", -8}, {"PDT", -7},
};
// clang-format on
inline constexpr const char *kUtcZoneWords[] = {"Z", "A", "XYZ"};

/* Days from 1970-01-01 to a proleptic Gregorian date (month 1..12), by
 * counting whole years and months: independent of the era formula. */
inline int64_t model_days(int64_t y, int64_t m, int64_t d) {
    auto leap = [](int64_t yy) { return (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0; };
    static const int kCum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // days before year y, relative to 1970, via 400-year cycles of 146097 days
    int64_t q = (y >= 1970) ? (y - 1970) / 400 : -((1970 - y + 399) / 400);
    int64_t days = q * 146097;
    for (int64_t yy = 1970 + q * 400; yy < y; yy++) days += leap(yy) ? 366 : 365;
    days += kCum[m - 1] + (m > 2 && leap(y) ? 1 : 0) + d - 1;
    return days;
}

/* The date reader as the contract states it, on the C library's sscanf, with
 * the decisions taken on top of it: named US zones, ISO offsets, RFC 2822
 * times without seconds, fields beyond 32 bits refused. *known is cleared
 * for the one reading the contract leaves open (a colon after the minutes
 * that starts no seconds field). */
inline int64_t model_date(const char *str, bool *known) {
    *known = true;
    if (!str) return 0;
    const char *st = str;
    while (is_ws6(static_cast<unsigned char>(*st))) st++;
    if (*st == '\0') return 0;
    auto in32 = [](long long v) { return v >= INT32_MIN && v <= INT32_MAX; };
    bool iso_shape = true;
    for (int k = 0; k < 4; k++) iso_shape = iso_shape && st[k] >= '0' && st[k] <= '9';
    iso_shape = iso_shape && st[4] == '-';
    if (iso_shape) {
        long long f[6];
        int pos = -1;
        int got = sscanf(st, "%lld-%lld-%lldT%lld:%lld:%lld%n", &f[0], &f[1], &f[2], &f[3], &f[4],
                         &f[5], &pos);
        if (got == 6) {
            for (long long v : f)
                if (!in32(v)) return 0;
            if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31) return 0;
            const char *z = st + pos;
            int64_t off = 0;
            if (*z == '.') {
                z++;
                while (*z >= '0' && *z <= '9') z++;
            }
            if ((*z == '+' || *z == '-') && z[1] >= '0' && z[1] <= '9' && z[2] >= '0' &&
                z[2] <= '9') {
                int64_t hh = (z[1] - '0') * 10 + (z[2] - '0'), mm = 0;
                const char *q = z + 3;
                if (*q == ':') q++;
                if (q[0] >= '0' && q[0] <= '9' && q[1] >= '0' && q[1] <= '9')
                    mm = (q[0] - '0') * 10 + (q[1] - '0');
                off = (*z == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
            }
            return model_days(f[0], f[1], f[2]) * 86400 + f[3] * 3600 + f[4] * 60 + f[5] - off;
        }
        for (int k = 0; k < got && k < 6; k++)
            if (!in32(f[k])) return 0;
    }
    const char *r = st;
    const char *comma = strchr(st, ',');
    if (comma && comma - st <= 10) {
        r = comma + 1;
        while (is_ws6(static_cast<unsigned char>(*r))) r++;
    }
    long long day = 0, y = 0, hh = 0, mm = 0, ss = 0;
    char mon_str[16] = {0}, tz[16] = {0};
    int pos_mm = -1;
    int matched = sscanf(r, "%lld %15s %lld %lld:%lld%n:%lld %15s", &day, mon_str, &y, &hh, &mm,
                         &pos_mm, &ss, tz);
    // %n is not counted; matched counts day, month, year, hours, minutes, seconds, zone
    long long vals[5] = {day, y, hh, mm, ss};
    int nums = matched >= 6   ? 5
               : matched == 5 ? 4
               : matched >= 3 ? matched - 1
               : matched >= 1 ? 1
                              : 0;
    for (int k = 0; k < nums; k++)
        if (!in32(vals[k])) return 0;
    if (matched < 5) return 0;
    if (matched == 5) {
        // hours and minutes only: the zone is read after the minutes
        ss = 0;
        const char *after = r + pos_mm;
        if (*after == ':') {
            *known = false;
            return 0;
        }
        memset(tz, 0, sizeof tz);
        sscanf(after, " %15s", tz);
    }
    int mon = 0;
    static const char *const kM[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int k = 0; k < 12 && !mon; k++) {
        bool same = true;
        for (int c = 0; c < 3; c++) {
            if (fold(static_cast<unsigned char>(mon_str[c])) !=
                fold(static_cast<unsigned char>(kM[k][c])))
                same = false;
            if (mon_str[c] == '\0') break;
        }
        if (same) mon = k + 1;
    }
    if (mon == 0 || day < 1 || day > 31 || y < 1970) return 0;
    int64_t off = 0;
    if ((tz[0] == '+' || tz[0] == '-') && strlen(tz) == 5) {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(tz) + 1;
        off = (((t[0] - 48) * 10 + (t[1] - 48)) * 3600 + ((t[2] - 48) * 10 + (t[3] - 48)) * 60);
        if (tz[0] == '-') off = -off;
    } else {
        for (const NamedZone &z : kNamedZones)
            if (eq_fold(tz, z.name)) off = z.hours * 3600;
    }
    return model_days(y, mon, day) * 86400 + hh * 3600 + mm * 60 + ss - off;
}

/* A valid date of either form built from the fuzz bytes, with the value
 * that timegm gives for it. */
struct GenDate {
    std::string text;
    int64_t want;
};

/* timegm of the fields (month 1 to 12): the reference for built dates. */
inline int64_t timegm_of(int y, int mon, int day, int hh, int mm, int ss) {
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    return static_cast<int64_t>(timegm(&tm));
}

inline GenDate gen_date(const uint8_t *data, size_t size) {
    Draw draw(data, size, 24);
    auto next = [&]() { return draw.next(); };
    auto next16 = [&]() { return draw.next16(); };
    static const int kDim[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static const char *const kMon[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    static const char *const kDay[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Saturday", "Sunday"};
    unsigned form = next();
    bool iso = form & 1;
    int y = iso ? static_cast<int>(next16() % 10000) : 1970 + static_cast<int>(next16() % 8030);
    int mon = static_cast<int>(next() % 12) + 1;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int dim = kDim[mon - 1] + (mon == 2 && leap ? 1 : 0);
    int day = static_cast<int>(next() % static_cast<unsigned>(dim)) + 1;
    int hh = static_cast<int>(next() % 24), mm = static_cast<int>(next() % 60),
        ss = static_cast<int>(next() % 60);
    std::string t;
    unsigned lead = next();
    static const char *const kLead[4] = {"", " ", "\t ", "\n"};
    t += kLead[lead & 3];
    int offset = 0;  // seconds east of UTC
    char tmp[96];
    unsigned zsel = next();
    int zh = static_cast<int>(next() % 15), zm = static_cast<int>(next() % 60);
    int sign = (zsel & 0x80) ? -1 : 1;
    if (iso) {
        snprintf(tmp, sizeof tmp, "%04d-%02d-%02dT%02d:%02d:%02d", y, mon, day, hh, mm, ss);
        t += tmp;
        unsigned frac = next();
        if (frac & 1) {
            snprintf(tmp, sizeof tmp, ".%u", frac >> 1);
            t += tmp;
        }
        switch (zsel % 5) {
        case 0: break;
        case 1: t += "Z"; break;
        case 2:
            snprintf(tmp, sizeof tmp, "%c%02d:%02d", sign < 0 ? '-' : '+', zh, zm);
            t += tmp;
            offset = sign * (zh * 3600 + zm * 60);
            break;
        case 3:
            snprintf(tmp, sizeof tmp, "%c%02d%02d", sign < 0 ? '-' : '+', zh, zm);
            t += tmp;
            offset = sign * (zh * 3600 + zm * 60);
            break;
        default:
            snprintf(tmp, sizeof tmp, "%c%02d", sign < 0 ? '-' : '+', zh);
            t += tmp;
            offset = sign * zh * 3600;
            break;
        }
    } else {
        unsigned opts = next();
        const char *sep = (opts & 0x40) ? "  " : " ";
        if (opts & 1) {
            t += kDay[(opts >> 1) % 7];
            t += (opts & 0x10) ? ", " : ",";
        }
        snprintf(tmp, sizeof tmp, (opts & 0x20) ? "%02d" : "%d", day);
        t += tmp;
        t += sep;
        std::string mname = (opts & 8) ? kMon[mon - 1] : std::string(kMon[mon - 1], 3);
        unsigned cs = next();
        for (size_t i = 0; i < mname.size(); i++)
            if (cs >> (i % 8) & 1) mname[i] = static_cast<char>(mname[i] ^ 0x20);
        t += mname;
        t += sep;
        bool with_secs = (opts & 0x80) == 0 || (zsel & 0x40);
        if (with_secs) snprintf(tmp, sizeof tmp, "%d%s%02d:%02d:%02d", y, sep, hh, mm, ss);
        else {
            snprintf(tmp, sizeof tmp, "%d%s%02d:%02d", y, sep, hh, mm);
            ss = 0;
        }
        t += tmp;
        switch (zsel % 4) {
        case 0: break;  // no zone: UTC
        case 1:
            snprintf(tmp, sizeof tmp, " %c%02d%02d", sign < 0 ? '-' : '+', zh, zm);
            t += tmp;
            offset = sign * (zh * 3600 + zm * 60);
            break;
        case 2:  // a colon in the zone makes it six characters: read as UTC
            snprintf(tmp, sizeof tmp, " %c%02d:%02d", sign < 0 ? '-' : '+', zh, zm);
            t += tmp;
            break;
        default: {
            // the named zones, then the words read as UTC
            constexpr size_t kNamed = sizeof kNamedZones / sizeof kNamedZones[0];
            constexpr size_t kWords = sizeof kUtcZoneWords / sizeof kUtcZoneWords[0];
            const size_t k = (zsel >> 2) % (kNamed + kWords);
            const NamedZone z =
                k < kNamed ? kNamedZones[k] : NamedZone{kUtcZoneWords[k - kNamed], 0};
            std::string zn = z.name;
            for (size_t i = 0; i < zn.size(); i++)
                if (cs >> ((i + 3) % 8) & 1)
                    zn[i] = static_cast<char>(tolower(static_cast<unsigned char>(zn[i])));
            t += " " + zn;
            offset = z.hours * 3600;
            break;
        }
        }
    }
    GenDate g;
    g.text = t;
    g.want = timegm_of(y, mon, day, hh, mm, ss) - offset;
    return g;
}

/* A date text at the edges of the rules, built from the fuzz bytes: fields
 * without padding or with a sign, whitespace where the readers skip it,
 * hours, minutes and seconds beyond their usual range (never tested, so
 * they count on), months and days just outside their range, years before
 * 1970 in the RFC 2822 form and fields that overflow a 32-bit int (refused).
 * The expected value is timegm of the fields, or 0 when a rule refuses. */
inline GenDate gen_date_edge(const uint8_t *data, size_t size) {
    // the bytes from the end, so that this generator varies independently of
    // gen_date for the same input
    Draw draw(data, size, 24, true);
    auto next = [&]() { return draw.next(); };
    static const char *const kMon[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "December"};
    unsigned form = next();
    bool iso = form & 1;
    bool ok = true;
    int y = iso ? static_cast<int>((next() << 8 | next()) % 10000)
                : 1960 + static_cast<int>(next() % 141);
    if (!iso && y < 1970) ok = false;
    int mon = static_cast<int>(next() % 14);  // 0 and 13 are refused
    if (mon < 1 || mon > 12) ok = false;
    int day = static_cast<int>(next() % 33);  // 0 and 32 are refused
    if (day < 1 || day > 31) ok = false;
    int hh = static_cast<int>(next() % 100), mm = static_cast<int>(next() % 100),
        ss = static_cast<int>(next() % 100);
    unsigned style = next(), style2 = next();
    int overflow = static_cast<int>(style2 % 20);  // 1..5: that field overflows
    if (overflow >= 1 && overflow <= 5) ok = false;
    auto field = [&](int which, int v, bool pad) {
        if (overflow == which) return std::string("99999999999");
        char tmp[16];
        snprintf(tmp, sizeof tmp, pad ? "%02d" : "%d", v);
        std::string f = tmp;
        if (style2 & 0x80 && which == 3) f = "+" + f;  // a sign is part of a number
        return f;
    };
    bool pad = style & 1;
    const char *after_colon = (style & 2) ? " " : "";  // a number skips leading whitespace
    std::string t;
    int offset = 0;
    bool secs = true;
    bool month_named = true;
    char tmp[64];
    if (iso) {
        snprintf(tmp, sizeof tmp, "%04d-", y);
        t = tmp;
        t += field(1, mon, pad) + "-" + field(2, day, pad) + "T" + after_colon + field(3, hh, pad) +
             ":" + after_colon + field(4, mm, pad) + ":" + after_colon + field(5, ss, pad);
        unsigned z = next();
        int zh = static_cast<int>(next() % 24), zm = static_cast<int>(next() % 60);
        char sg = (z & 0x10) ? '-' : '+';
        int sign = sg == '-' ? -1 : 1;
        if (z & 0x20) t += ".25";
        switch (z % 4) {
        case 0: break;
        case 1: t += "Z"; break;
        case 2:
            snprintf(tmp, sizeof tmp, "%c%02d:%02d", sg, zh, zm);
            t += tmp;
            offset = sign * (zh * 3600 + zm * 60);
            break;
        default:
            snprintf(tmp, sizeof tmp, "%c%02d%02d", sg, zh, zm);
            t += tmp;
            offset = sign * (zh * 3600 + zm * 60);
            break;
        }
    } else {
        static const char *const kSep[4] = {" ", "\t", "  ", ""};
        if (style & 4) t += (style & 8) ? "Thu, " : "Wednesday,";
        t += field(2, day, pad);
        t += kSep[(style >> 4) & 3];  // blanks of the format match any whitespace, or none
        unsigned mw = next();
        if (mon >= 1 && mon <= 12 && !(mw & 0x40)) {
            std::string m = kMon[mon - 1];
            if (mw & 1)
                for (char &c : m) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            t += m;
        } else {
            t += (mw & 2) ? "Ja" : "Foo";  // names no month
            ok = false;
            month_named = false;
        }
        t += " ";
        snprintf(tmp, sizeof tmp, "%d", y);
        t += (overflow == 1 ? std::string("99999999999") : std::string(tmp)) + " ";
        secs = !(style & 0x40);
        t += field(3, hh, pad) + ":" + after_colon + field(4, mm, pad);
        if (secs) t += std::string(":") + after_colon + field(5, ss, pad);
        unsigned z = next();
        int zh = static_cast<int>(next() % 24), zm = static_cast<int>(next() % 60);
        char sg = (z & 0x10) ? '-' : '+';
        switch (z % 4) {
        case 0: break;
        case 1:
            snprintf(tmp, sizeof tmp, " %c%02d%02d", sg, zh, zm);
            t += tmp;
            offset = (sg == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
            break;
        case 2:
            t += (z & 0x20) ? " pdt" : " EST";
            offset = (z & 0x20) ? -7 * 3600 : -5 * 3600;
            break;
        default: t += (z & 0x20) ? " +05:30" : " CEST"; break;  // read as UTC
        }
    }
    if (!secs) {
        ss = 0;
        if (overflow == 5) {
            // no seconds field, so nothing overflows: only the other rules refuse
            ok =
                (iso || y >= 1970) && mon >= 1 && mon <= 12 && day >= 1 && day <= 31 && month_named;
        }
    }
    GenDate g;
    g.text = t;
    g.want = ok ? timegm_of(y, mon, day, hh, mm, ss) - offset : 0;
    return g;
}

/* A date of the usual shape "Ddd, DD Mon YYYY HH:MM:SS", with no zone, a
 * zone word or a numeric zone, then changed in up to three places the fuzz
 * bytes choose: a byte replaced by one that can change how the text reads
 * (a comma, whitespace, a sign, a colon, a digit, a letter, '&', a high
 * byte), a byte taken out or one put in. The library reads this shape on a
 * quick path of its own; on texts near it, inside and just outside the
 * shape, both readers must still agree with the model. */
inline std::string gen_date_common_near(const uint8_t *data, size_t size) {
    Draw draw(data, size, 20);
    auto next = [&]() { return draw.next(); };
    static const char *const kDay[7] = {"Mon", "tue", "WED", "Thu", "fRi", "Sat", "Sun"};
    static const char *const kMon[12] = {"Jan", "feb", "MAR", "Apr", "May", "Jun",
                                         "Jul", "aUg", "Sep", "Oct", "Nov", "Dec"};
    static const char *const kZone[10] = {"",       " GMT",   " pst", "\tEDT", " UT",
                                          " +0530", " -0800", " +99", " Zulu", "\t-1200"};
    static const char kByte[16] = {',', ' ', '\t', ':', '+', '-',    '0',    '9',
                                   '5', 'a', 'Z',  '&', ';', '\x80', '\xff', '.'};
    char tmp[64];
    // one draw per statement: the order of the draws is the same everywhere
    unsigned y = draw.next16() % 140 + 1950;
    const char *dname = kDay[next() % 7];
    unsigned day = next() % 34;
    const char *mname = kMon[next() % 12];
    unsigned hh = next() % 30;
    unsigned mm = next() % 64;
    unsigned ss = next() % 64;
    snprintf(tmp, sizeof tmp, "%s, %02u %s %04u %02u:%02u:%02u", dname, day, mname, y, hh, mm, ss);
    std::string t = std::string(tmp) + kZone[next() % 10];
    unsigned edits = next() % 4;
    for (unsigned k = 0; k < edits && !t.empty(); k++) {
        unsigned op = next(), at = next() % t.size();
        char c = kByte[(op >> 2) % 16];
        if ((op & 3) == 0) t.erase(at, 1);
        else if ((op & 3) == 1) t.insert(t.begin() + at, c);
        else t[at] = c;
    }
    return t;
}

inline std::string check_parse_rfc2822_date(const uint8_t *data, size_t size) {
    const char *s = reinterpret_cast<const char *>(data);
    {
        Placed p(s, strnlen(s, size), true);
        if (!p.ok()) return "";
        int64_t got =
            talvo_parse_rfc2822_date(p.c_str());  // any text: no crash, over-read or write
        bool known;
        int64_t want = model_date(p.c_str(), &known);
        if (known && got != want)
            return "date " + printable(p.c_str()) + " gave " + std::to_string(got) + ", expected " +
                   std::to_string(want);
    }
    {
        std::string t = gen_date_common_near(data, size);
        Placed p(t.data(), t.size(), true);
        if (!p.ok()) return "";
        int64_t got = talvo_parse_rfc2822_date(p.c_str());
        bool known;
        int64_t want = model_date(p.c_str(), &known);
        if (known && got != want)
            return "near-usual date \"" + printable(t) + "\" gave " + std::to_string(got) +
                   ", expected " + std::to_string(want);
    }
    for (int k = 0; k < 2; k++) {
        GenDate g = k == 0 ? gen_date(data, size) : gen_date_edge(data, size);
        Placed p(g.text.data(), g.text.size(), true);
        if (!p.ok()) return "";
        int64_t got = talvo_parse_rfc2822_date(p.c_str());
        if (got != g.want)
            return std::string(k ? "edge " : "") + "date \"" + printable(g.text) + "\" gave " +
                   std::to_string(got) + ", expected " + std::to_string(g.want) +
                   (g.want ? " (timegm)" : " (refused)");
    }
    return "";
}

}  // namespace talvo_props

#endif /* TALVO_TESTS_SUPPORT_PROPS_DATES_H */
