#!/usr/bin/env python3
"""Feeds with one very long list of a music member, for bench/music.sh's
linearity check.

    gen_lists.py --list KIND --mb M [-o FILE]     (default: standard output)
    gen_lists.py --list KIND --count N [-o FILE]
    gen_lists.py --kinds                           the kinds, one a line

Each feed is a small channel with one playable item, and one list that grows
until the file reaches M MiB (or has N entries): with 16 MiB some 100,000
entries of about 160 bytes. The kinds:

  recipients           valueRecipients of the channel's podcast:value
  persons              podcast:person elements of the item
  sources              podcast:source children of one alternateEnclosure
  srcset               candidates of one podcast:images srcset attribute
  remoteItems          podcast:remoteItem children of the channel
  timeSplits           valueTimeSplits (each with its remoteItem) of the
                       channel's value block
  alternateEnclosures  alternateEnclosures of the item, one source each
  soundbites           podcast:soundbite elements of the item
  liveItems            podcast:liveItem elements of the channel
  funding              podcast:funding elements of the channel
  channelPersons       podcast:person elements of the channel
  transcripts          podcast:transcript elements of the item (language, rel)

Every entry differs from the others (its index is in its text), so no
de-duplication or caching can make a list cheaper than it is. Deterministic:
no PRNG, no clock.
"""

import argparse
import sys

from gen_feed import PODCAST_NS, write_output


def recipient(k):
    return ('<podcast:valueRecipient name="Recipient %d" type="node" address="03%062x" split="%d" '
            'fee="%s"/>\n' % (k, k * 0x9E3779B97F4A7C15, 1 + k % 97, "true" if k % 50 == 0 else "false"))


def person(k):
    return ('<podcast:person role="guest" group="cast" img="https://media.example.net/p/%d.jpg" '
            'href="https://www.example.com/people/%d">Person number %d</podcast:person>\n' % (k, k, k))


def source(k):
    return '<podcast:source uri="https://cdn-%d.example.net/audio/track-%d.mp3"/>\n' % (k % 7, k)


def srcset(k):
    return "https://media.example.net/art/cover-%d.jpg %dw, " % (k, 100 + k % 3000)


def remote_item(k):
    return ('<podcast:remoteItem feedGuid="917393e3-1b1e-5cef-ace4-%012x" itemGuid="track-%d" '
            'feedUrl="https://feeds.example.org/album/%d.xml" medium="music"/>\n' % (k, k, k // 12))


def time_split(k):
    return ('<podcast:valueTimeSplit startTime="%d" duration="180" remotePercentage="90">'
            '<podcast:remoteItem feedGuid="917393e3-1b1e-5cef-ace4-%012x" itemGuid="t-%d"/>'
            '</podcast:valueTimeSplit>\n' % (k * 180, k, k))


def alternate_enclosure(k):
    return ('<podcast:alternateEnclosure type="audio/mpeg" length="%d" bitrate="128000" title="Take %d">'
            '<podcast:source uri="https://media.example.net/alt/%d.mp3"/></podcast:alternateEnclosure>\n'
            % (1000000 + k, k, k))


def soundbite(k):
    return ('<podcast:soundbite startTime="%d.5" duration="30.0">The chorus of take number %d, once more'
            '</podcast:soundbite>\n' % (k * 40, k))


def live_item(k):
    return ('<podcast:liveItem status="ended" start="2024-06-01T20:00:00-05:00" end="2024-06-01T22:00:00-05:00">'
            '<title>Concert %d</title><guid>live-%d</guid>'
            '<enclosure url="https://live.example.net/%d.m3u8" type="application/x-mpegURL"/></podcast:liveItem>\n'
            % (k, k, k))


def funding(k):
    return '<podcast:funding url="https://www.example.com/support/%d">Support us, way number %d</podcast:funding>\n' % (
        k, k)


def transcript(k):
    return ('<podcast:transcript url="https://media.example.net/tx/%d.vtt" type="text/vtt" language="en-%d" '
            'rel="captions"/>\n' % (k, k % 100))


ITEM = ('<item><title>The one track</title><guid>track-0</guid>'
        '<enclosure url="https://media.example.net/track-0.mp3" length="1000" type="audio/mpeg"/>\n')

# kind: (entry, scope "channel" or "item", text before the entries, text after)
KINDS = {
    "recipients": (recipient, "channel", '<podcast:value type="lightning" method="keysend">\n',
                   "</podcast:value>\n"),
    "persons": (person, "item", "", ""),
    "sources": (source, "item", '<podcast:alternateEnclosure type="audio/mpeg" length="1000" bitrate="128000">\n',
                "</podcast:alternateEnclosure>\n"),
    "srcset": (srcset, "item", '<podcast:images srcset="', 'https://media.example.net/art/last.jpg 1w"/>\n'),
    "remoteItems": (remote_item, "channel", "", ""),
    "timeSplits": (time_split, "channel", '<podcast:value type="lightning" method="keysend">\n'
                   '<podcast:valueRecipient name="Band" type="node" address="03ab" split="100"/>\n',
                   "</podcast:value>\n"),
    "alternateEnclosures": (alternate_enclosure, "item", "", ""),
    "soundbites": (soundbite, "item", "", ""),
    "liveItems": (live_item, "channel", "", ""),
    "funding": (funding, "channel", "", ""),
    "channelPersons": (person, "channel", "", ""),
    "transcripts": (transcript, "item", "", ""),
}


def generate(kind, out, target_bytes=None, count=None):
    """The feed of one long list of KIND into out (a list of str): count
    entries, or as many as reach target_bytes. Returns the entry count."""
    entry, scope, before, after = KINDS[kind]
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" '
            'xmlns:podcast="%s">\n<channel>\n<title>One long %s list</title>\n'
            '<podcast:medium>music</podcast:medium>\n' % (PODCAST_NS, kind))
    tail_list = after + ("" if scope == "channel" else "</item>\n")
    tail = ("" if scope == "item" else ITEM + "</item>\n") + "</channel>\n</rss>\n"
    w = out.append
    w(head)
    if scope == "item":
        w(ITEM)
    w(before)
    size = len(head) + len(before) + len(tail_list) + len(tail) + (len(ITEM) if scope == "item" else 0)
    n = 0
    while (count is not None and n < count) or (count is None and size < target_bytes):
        e = entry(n)
        w(e)
        size += len(e)
        n += 1
    w(tail_list)
    w(tail)
    return n


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--list", choices=sorted(KINDS), help="which list grows")
    ap.add_argument("--kinds", action="store_true", help="print the kinds and exit")
    size = ap.add_mutually_exclusive_group()
    size.add_argument("--mb", type=float, help="size of the feed in MiB")
    size.add_argument("--count", type=int, help="entries of the list")
    ap.add_argument("-o", "--output", default="-", help="output file, - for standard output")
    args = ap.parse_args()
    if args.kinds:
        print("\n".join(KINDS))
        return
    if not args.list or (args.mb is None and args.count is None):
        ap.error("--list and one of --mb, --count are required")
    if (args.mb is not None and args.mb <= 0) or (args.count is not None and args.count < 0):
        ap.error("the size must be positive")
    out = []
    n = generate(args.list, out, target_bytes=int(args.mb * 1048576) if args.mb else None, count=args.count)
    write_output("".join(out).encode("ascii"), args.output)
    print("%s: %d entries" % (args.list, n), file=sys.stderr)


if __name__ == "__main__":
    main()
