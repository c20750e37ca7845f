#!/usr/bin/env python3
"""Deterministic generator of podcast RSS feeds for benchmarks and golden tests.

    gen_feed.py --items N [--kind KIND] [--seed S] [--notes-scale K] [-o FILE]
                                                  (default: standard output)

The same N and seed always give the same bytes, on any Python 3: the
generator draws from its own 64-bit PRNG (splitmix64) rather than the random
module, and never consults the clock, the locale or hash ordering.

Every item looks like one of a real podcast feed: a title (now and then with
entities, a CDATA section, non-ASCII text, or a downloaded file name carrying
an 11-character identifier), link and guid, show notes of a few hundred bytes
to a few kilobytes (CDATA-wrapped HTML, or entity-escaped HTML), sometimes a
content:encoded block, an RFC 2822 pubDate with varied zones, an
itunes:duration in the forms feeds use (H:MM:SS, MM:SS, plain and fractional
seconds), authors, per-item artwork, keywords and an enclosure whose URL
carries an escaped query. About 2 % of the items repeat an earlier item's
enclosure URL and about 1 % have none. The output is well-formed XML, so
validating parsers read it too.

--notes-scale K repeats every item's show notes K times (default 1), for
measuring what texts that no capture rule keeps cost; it draws nothing more
from the PRNG, so all else stays as with K = 1.

--music puts every element a music player reads from the podcast namespace
into the channel and into every item (bench/music.sh): podcast:medium, remote
items (and a podroll's, which count for nothing), a value block with
recipients and time splits (each with its remote item), live items with
their own title, guid, enclosure, artwork and persons, persons, srcset
images, funding and itunes:block in the channel; per item its own value
block, alternate enclosures with several sources, persons, srcset images,
soundbites, itunes:block and transcripts with a language and a rel. These
draw from a second PRNG, so the feed without --music stays byte for byte
what it was, and with it only gains lines.

--kind selects what the items look like:
  podcast        (default) the items described above;
  crafted        short items whose enclosure URLs are all distinct but share
                 one value of the unkeyed hash the duplicate sets once used
                 (bench/hashflood.py): a hash flood;
  crafted-plain  the same items with URLs of the same length and alphabet
                 that do not collide, the control for crafted.
generate_crafted() makes the last two for other generators.
"""

import argparse
import sys

import hashflood

MASK64 = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def below(self, n):
        """Integer in [0, n)."""
        return self.next() % n

    def chance(self, percent):
        return self.below(10000) < int(percent * 100)

    def pick(self, seq):
        return seq[self.below(len(seq))]


WORDS = (
    "game news review interview music history science space coffee bread "
    "garden travel code compiler kernel network memory cache audio vinyl "
    "synth guitar drum jazz folk opera cinema comic novel poetry chess go "
    "football tennis cycling weather ocean forest mountain river city night "
    "morning winter summer harvest market economy policy election archive "
    "mystery detective ghost robot dragon castle island bridge tunnel signal"
).split()

NAMES = ["Alex Moreau", "Jo Tanaka", "Sam Okafor", "Riley Novak", "Kim Larsen",
         "Dana Ruiz", "Chris Weber", "Pat O'Neill", "Mika Virtanen", "Lee Park"]

# Non-ASCII fragments, written as UTF-8.
INTL = ["Café Crème", "Über Alles", "Niño", "Smørrebrød", "Łódź Nights",
        "東京 Calling", "Ça va?", "naïve", "São Paulo", "Crème brûlée \U0001F3A7"]

DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
ZONES = ["+0000", "+0000", "GMT", "-0500", "-0800", "PST", "EDT", "+0100", "+0530"]

ID_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def civil_from_days(z):
    """Proleptic Gregorian (year, month, day) of day number z since 1970-01-01."""
    z += 719468
    era = (z if z >= 0 else z - 146096) // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return (y + (1 if m <= 2 else 0), m, d)


def rfc2822(ts, zone):
    days, secs = divmod(ts, 86400)
    y, m, d = civil_from_days(days)
    wd = DAYS[(days + 3) % 7]  # 1970-01-01 was a Thursday
    hh, rem = divmod(secs, 3600)
    mm, ss = divmod(rem, 60)
    return "%s, %02d %s %04d %02d:%02d:%02d %s" % (wd, d, MONTHS[m - 1], y, hh, mm, ss, zone)


def words(rng, n):
    return " ".join(rng.pick(WORDS) for _ in range(n))


def sentence(rng):
    s = words(rng, 6 + rng.below(12))
    return s[0].upper() + s[1:] + rng.pick([".", ".", ".", "!", "?"])


def slugify(text):
    out = []
    for ch in text.lower():
        if ch.isascii() and ch.isalnum():
            out.append(ch)
        elif out and out[-1] != "-":
            out.append("-")
    return "".join(out).strip("-")[:48] or "episode"


def esc_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def esc_attr(s, quote):
    s = esc_text(s)
    return s.replace('"', "&quot;") if quote == '"' else s.replace("'", "&apos;")


def show_notes_html(rng, n):
    parts = []
    for _ in range(1 + rng.below(4)):
        parts.append("<p>%s %s</p>" % (sentence(rng), sentence(rng)))
    if rng.chance(60):
        items = "".join("<li>%02d:%02d &ndash; %s</li>" % (rng.below(90), rng.below(60),
                                                          words(rng, 3 + rng.below(4)))
                        for _ in range(2 + rng.below(6)))
        parts.append("<ul>%s</ul>" % items)
    if rng.chance(70):
        parts.append('<p>Links: <a href="https://www.example.com/notes/%d?from=rss&amp;ep=%d">'
                     "show notes</a> &amp; <a href=\"https://shop.example.com/\">merch</a></p>" % (n, n))
    return "".join(parts)


def title_for(rng, n):
    base = words(rng, 2 + rng.below(4)).title()
    r = rng.below(100)
    if r < 50:
        return "<title>Episode %d: %s</title>" % (n, esc_text(base))
    if r < 62:
        return "<title>Episode %d: %s &amp; %s Q&amp;A</title>" % (n, esc_text(base), rng.pick(WORDS))
    if r < 72:
        return "<title>Let&#8217;s Talk %s &#x2014; Part %d</title>" % (esc_text(base), 1 + rng.below(3))
    if r < 82:
        return "<title><![CDATA[Episode %d: %s & <More>]]></title>" % (n, base)
    if r < 88:
        return "<title>%s: %s</title>" % (rng.pick(INTL), esc_text(base))
    if r < 95:
        ident = "".join(rng.pick(ID_CHARS) for _ in range(11))
        return "<title>%s [%s]</title>" % (base.replace(" ", "_"), ident)
    if r < 98:
        return "<title>  %s\n   (rebroadcast)  </title>" % esc_text(base)
    return "<title></title>"  # the title then comes from the enclosure's file name


def duration_for(rng):
    secs = 300 + rng.below(3 * 3600)
    r = rng.below(100)
    if r < 50:
        return "%d:%02d:%02d" % (secs // 3600, secs // 60 % 60, secs % 60)
    if r < 75:
        return "%02d:%02d" % (secs // 60, secs % 60)
    if r < 95:
        return "%d" % secs
    return "%d.%d" % (secs, rng.below(10))


# ---------------------------------------------------------------- the music elements

PODCAST_NS = "https://podcastindex.org/namespace/1.0"
ROLES = [("host", "cast"), ("guest", "cast"), ("vocals", "music"), ("guitar", "music"),
         ("drums", "music"), ("cover art designer", "visuals"), ("producer", "audio post-production")]
MUSIC_SEED_SALT = 0x6D7573696362656E  # keeps the music PRNG apart from the feed's


def guid_for(rng):
    x = "%032x" % ((rng.next() << 64) | rng.next())
    return "%s-%s-%s-%s-%s" % (x[:8], x[8:12], x[12:16], x[16:20], x[20:])


def node_address(rng):
    return "03" + "".join("%016x" % rng.next() for _ in range(4))


def remote_item(rng, indent, medium=True):
    attrs = 'feedGuid="%s" itemGuid="%s" feedUrl="https://feeds.example.org/remote/%d.xml"' % (
        guid_for(rng), guid_for(rng), rng.below(100000))
    if medium:
        attrs += ' medium="%s"' % rng.pick(["music", "music", "podcast", "musicL"])
    return "%s<podcast:remoteItem %s/>\n" % (indent, attrs)


def value_block(rng, indent, n_recipients, n_splits):
    out = ['%s<podcast:value type="lightning" method="keysend" suggested="0.00000005000">\n' % indent]
    splits = [1 + rng.below(90) for _ in range(n_recipients)]
    for k, split in enumerate(splits):
        custom = ' customKey="696969" customValue="%s"' % "".join(
            rng.pick(ID_CHARS) for _ in range(20)) if rng.chance(50) else ""
        out.append('%s  <podcast:valueRecipient name="%s" type="node" address="%s" split="%d"%s%s/>\n'
                   % (indent, esc_attr(rng.pick(NAMES), '"'), node_address(rng), split,
                      ' fee="true"' if k == len(splits) - 1 else "", custom))
    start = 0
    for _ in range(n_splits):
        start += 30 + rng.below(600)
        out.append('%s  <podcast:valueTimeSplit startTime="%d" duration="%d" remotePercentage="%d">\n'
                   % (indent, start, 60 + rng.below(300), 50 + rng.below(51)))
        out.append(remote_item(rng, indent + "    ", medium=False))
        out.append("%s  </podcast:valueTimeSplit>\n" % indent)
    out.append("%s</podcast:value>\n" % indent)
    return "".join(out)


def persons(rng, indent, n):
    out = []
    for _ in range(n):
        role, group = rng.pick(ROLES)
        name = rng.pick(NAMES)
        slug = slugify(name)
        out.append('%s<podcast:person role="%s" group="%s" img="https://media.example.net/people/%s.jpg" '
                   'href="https://www.example.com/people/%s">%s</podcast:person>\n'
                   % (indent, role, group, slug, slug, esc_text(name)))
    return "".join(out)


def images(rng, indent, stem):
    widths = [3000, 1500, 600, 300][: 2 + rng.below(3)]
    srcset = ", ".join("https://media.example.net/art/%s-%d.jpg %dw" % (stem, w, w) for w in widths)
    return '%s<podcast:images srcset="%s"/>\n' % (indent, srcset)


def live_item(rng, indent, n, status, start):
    i2 = indent + "  "
    return "".join([
        '%s<podcast:liveItem status="%s" start="%s" end="%s">\n'
        % (indent, status, iso8601(start), iso8601(start + 7200)),
        "%s<title>Live from the %s stage, night %d</title>\n" % (i2, rng.pick(WORDS), n),
        "%s<guid>live-%d-%016x</guid>\n" % (i2, n, rng.next()),
        "%s<itunes:explicit>yes</itunes:explicit>\n" % i2,
        "%s<itunes:summary>%s</itunes:summary>\n" % (i2, esc_text(sentence(rng))),
        '%s<itunes:image href="https://media.example.net/art/live-%d.jpg"/>\n' % (i2, n),
        persons(rng, i2, 1),
        '%s<enclosure url="https://live.example.net/stream/%d.m3u8" type="application/x-mpegURL" length="0"/>\n'
        % (i2, n),
        "%s</podcast:liveItem>\n" % indent])


def iso8601(ts):
    days, secs = divmod(ts, 86400)
    y, m, d = civil_from_days(days)
    return "%04d-%02d-%02dT%02d:%02d:%02d.000-05:00" % (y, m, d, secs // 3600, secs // 60 % 60, secs % 60)


def music_channel(rng, w):
    w("  <podcast:medium>music</podcast:medium>\n")
    w("  <podcast:guid>%s</podcast:guid>\n" % guid_for(rng))
    w("  <itunes:block>no</itunes:block>\n")
    w(persons(rng, "  ", 3))
    w(images(rng, "  ", "show"))
    w('  <podcast:funding url="https://www.example.com/support">Support the band &amp; crew</podcast:funding>\n')
    w('  <podcast:funding url="https://shop.example.com/">Merch</podcast:funding>\n')
    w(value_block(rng, "  ", 4, 2))
    for _ in range(3):
        w(remote_item(rng, "  "))
    w("  <podcast:podroll>\n")
    for _ in range(2):
        w(remote_item(rng, "    "))
    w("  </podcast:podroll>\n")
    w(live_item(rng, "  ", 2, "pending", 1717300000))
    w(live_item(rng, "  ", 1, "ended", 1717000000))


def music_item(rng, w, n, url):
    w(value_block(rng, "    ", 2 + rng.below(3), 1 + rng.below(2)))
    base = url or "https://media.example.net/shows/generated/%05d.mp3" % n
    stem = base.split("?", 1)[0].rsplit(".", 1)[0]
    for k, (kind, bitrate, height) in enumerate([("audio/mpeg", 128000, 0), ("audio/opus", 64000, 0),
                                                 ("video/mp4", 2500000, 1080)][: 2 + rng.below(2)]):
        ext = ["mp3", "opus", "mp4"][k]
        attrs = 'type="%s" length="%d" bitrate="%d"' % (kind, 1000000 + rng.below(200000000), bitrate)
        if height:
            attrs += ' height="%d"' % height
        attrs += ' lang="en" title="%s" rel="%s" codecs="%s"' % (
            ["Standard", "Low bandwidth", "Video"][k], ["main", "low", "video"][k],
            ["mp3", "opus", "avc1.4D401E,mp4a.40.2"][k])
        if k == 0:
            attrs += ' default="true"'
        w("    <podcast:alternateEnclosure %s>\n" % attrs)
        w('      <podcast:source uri="%s.%s"/>\n' % (esc_attr(stem, '"'), ext))
        w('      <podcast:source uri="ipfs://bafy%016x%016x"/>\n' % (rng.next(), rng.next()))
        if rng.chance(50):
            # url in place of uri: a common mistake that the library forgives
            w('      <podcast:source url="https://mirror.example.org/%05d.%s" contentType="%s"/>\n'
              % (n, ext, kind))
        w('      <podcast:integrity type="sri" value="sha384-%016x"/>\n' % rng.next())
        w("    </podcast:alternateEnclosure>\n")
    w(persons(rng, "    ", 2 + rng.below(2)))
    w(images(rng, "    ", "ep-%d" % n))
    start = rng.below(600)
    for k in range(1 + rng.below(2)):
        w('    <podcast:soundbite startTime="%d.%d" duration="%d.0">%s</podcast:soundbite>\n'
          % (start, rng.below(10), 15 + rng.below(45), esc_text(words(rng, 3).title())))
        start += 120 + rng.below(600)
    w("    <itunes:block>%s</itunes:block>\n" % ("Yes" if rng.chance(5) else "no"))
    w('    <podcast:transcript url="https://media.example.net/tx/%05d.vtt" type="text/vtt" language="en" '
      'rel="captions"/>\n' % n)
    w('    <podcast:transcript url="https://media.example.net/tx/%05d.srt" type="application/x-subrip" '
      'language="%s"/>\n' % (n, rng.pick(["en", "es", "de", "fr"])))


def generate(n_items, seed, out, notes_scale=1, music=False):
    rng = SplitMix64(seed)
    mrng = SplitMix64(seed ^ MUSIC_SEED_SALT) if music else None
    w = out.append
    w('<?xml version="1.0" encoding="UTF-8"?>\n')
    w('<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" '
      'xmlns:content="http://purl.org/rss/1.0/modules/content/" '
      'xmlns:atom="http://www.w3.org/2005/Atom"%s>\n' % (' xmlns:podcast="%s"' % PODCAST_NS if music else ""))
    w("<channel>\n")
    w("  <title>The Generated Hour &amp; Friends</title>\n")
    w("  <link>https://www.example.com/show</link>\n")
    w('  <atom:link href="https://feeds.example.org/generated/feed.xml" rel="self" type="application/rss+xml"/>\n')
    w("  <description>%s %s</description>\n" % (esc_text(sentence(rng)), esc_text(sentence(rng))))
    w("  <language>en-us</language>\n")
    w("  <itunes:author>The Generated Collective</itunes:author>\n")
    w('  <itunes:image href="https://media.example.net/art/show-3000.jpg"/>\n')
    w('  <itunes:category text="Society &amp; Culture"><itunes:category text="Documentary"/></itunes:category>\n')
    w("  <image><url>https://media.example.net/art/show-144.jpg</url>"
      "<title>The Generated Hour &amp; Friends</title><link>https://www.example.com/show</link></image>\n")
    if music:
        music_channel(mrng, w)

    # Publication times run backwards from 2024-06-01 over roughly twenty years.
    newest = 1717200000
    step = max(60, (20 * 365 * 86400) // max(1, n_items))
    ts = newest
    urls = []
    for k in range(n_items):
        n = n_items - k  # episode number, newest first
        ts -= step // 2 + rng.below(step)
        w("  <item>\n")
        w("    %s\n" % title_for(rng, n))
        w("    <link>https://www.example.com/show/%d</link>\n" % n)
        w('    <guid isPermaLink="false">gen-%d-%016x</guid>\n' % (n, rng.next()))
        notes = show_notes_html(rng, n) * notes_scale
        if rng.chance(75):
            w("    <description><![CDATA[%s]]></description>\n" % notes)
        else:
            w("    <description>%s</description>\n" % esc_text(notes))
        if rng.chance(30):
            w("    <content:encoded><![CDATA[%s%s]]></content:encoded>\n"
              % (notes, show_notes_html(rng, n) * notes_scale))
        w("    <pubDate>%s</pubDate>\n" % rfc2822(ts, rng.pick(ZONES)))
        r = rng.below(100)
        if r < 70:
            w("    <itunes:author>%s</itunes:author>\n" % esc_text(rng.pick(NAMES)))
        elif r < 80:
            w("    <author>host@example.com (%s)</author>\n" % esc_text(rng.pick(NAMES)))
        w("    <itunes:summary>%s</itunes:summary>\n" % esc_text(sentence(rng)))
        w("    <itunes:explicit>%s</itunes:explicit>\n" % rng.pick(["no", "no", "false", "yes"]))
        w("    <itunes:episode>%d</itunes:episode>\n" % n)
        w("    <itunes:duration>%s</itunes:duration>\n" % duration_for(rng))
        w("    <itunes:keywords>%s</itunes:keywords>\n" % ", ".join(rng.pick(WORDS) for _ in range(5)))
        if rng.chance(40):
            w('    <itunes:image href="https://media.example.net/art/ep-%d.jpg"/>\n' % n)
        if rng.chance(5):
            w("    <!-- sponsor slot %d -->\n" % n)
        r = rng.below(100)
        url = None
        if r < 1:
            pass  # no enclosure: the item is not playable
        else:
            if r < 3 and urls:
                url = urls[rng.below(len(urls))]  # a re-published episode
            else:
                url = ("https://media.example.net/shows/generated/%05d-%s.mp3?source=rss&utm=feed"
                       % (n, slugify(words(rng, 3))))
                urls.append(url)
            q = '"' if rng.chance(85) else "'"
            w("    <enclosure url=%s%s%s length=%s%d%s type=%saudio/mpeg%s/>\n"
              % (q, esc_attr(url, q), q, q, 1000000 + rng.below(200000000), q, q, q))
        if music:
            music_item(mrng, w, n, url)
        w("  </item>\n")
    w("</channel>\n</rss>\n")


def generate_crafted(n_items, seed, out, collide=True):
    """n_items items, each a title and an enclosure; the URLs collide under
    hashflood.unkeyed_set_hash when collide is set."""
    make = hashflood.colliding_strings if collide else hashflood.plain_strings
    urls = make(n_items, b"https://media.example.net/flood/", b".mp3", seed=seed) if n_items else []
    w = out.append
    w('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel>\n')
    w("<title>Flood</title>\n")
    for k, url in enumerate(urls):
        w('<item><title>Episode %d</title><enclosure url="%s" length="%d" type="audio/mpeg"/></item>\n'
          % (k + 1, url.decode("ascii"), 1000000 + k))
    w("</channel></rss>\n")


def write_output(data, path):
    """data to the file at path, or to standard output for "-"."""
    if path == "-":
        sys.stdout.buffer.write(data)
    else:
        with open(path, "wb") as f:
            f.write(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--items", type=int, required=True, help="number of items")
    ap.add_argument("--kind", choices=["podcast", "crafted", "crafted-plain"], default="podcast",
                    help="what the items look like (see above)")
    ap.add_argument("--seed", type=int, default=20240115, help="PRNG seed")
    ap.add_argument("--notes-scale", type=int, default=1, help="repeat each item's show notes K times")
    ap.add_argument("--music", action="store_true",
                    help="every podcast-namespace element of a music feed in the channel and each item")
    ap.add_argument("-o", "--output", default="-", help="output file, - for standard output")
    args = ap.parse_args()
    if args.items < 0:
        ap.error("--items must not be negative")
    if args.music and args.kind != "podcast":
        ap.error("--music goes with --kind podcast")
    if args.notes_scale < 1:
        ap.error("--notes-scale must be at least 1")
    out = []
    if args.kind == "podcast":
        generate(args.items, args.seed, out, args.notes_scale, args.music)
    else:
        generate_crafted(args.items, args.seed, out, collide=args.kind == "crafted")
    write_output("".join(out).encode("utf-8"), args.output)


if __name__ == "__main__":
    main()
