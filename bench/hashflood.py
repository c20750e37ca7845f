#!/usr/bin/env python3
"""Distinct strings that share one value of an unkeyed hash: hash floods.

The duplicate sets of the feed capture and of slug discovery once hashed their
strings with a fixed, unkeyed function (kept here as `unkeyed_set_hash`):

    h = 0x9E3779B97F4A7C15 ^ len
    for each whole 8-byte word w (little-endian):  h = mix64(h ^ w)
    return mix64(h ^ tail ^ 0xFF51AFD7ED558CCD)   (tail: the last len % 8
                                                   bytes, little-endian)

with mix64 the invertible splitmix64 finaliser. `colliding_strings` builds
any number of distinct strings with one value of it, from a small alphabet of
printable ASCII that needs no escaping in an XML attribute, in a URL path or
in a directory listing's link. A table keyed on such strings by that hash
puts them all in one cluster, so every lookup compares along all of them.

Construction (a multicollision, one block after another). A string is
    prefix | block 1 | ... | block k | suffix
with the prefix a whole number of words and each block two words (a, b).
With state s before a block, the state after it is mix64(mix64(s ^ a) ^ b).
For a first pair (a, b), another first word a' gives the same state when
b' = b ^ mix64(s ^ a) ^ mix64(s ^ a'); that b' lies in the alphabet when the
high bit of every byte of mix64(s ^ a) ^ mix64(s ^ a') is clear (one try in
256) and b is chosen bytewise so that b and every b' stay in the alphabet.
`ways` such variants per block give ways**k strings with the same state
after block k, hence (same length, same suffix) the same hash.

`plain_strings` makes strings of the same length and alphabet that do not
collide: the control that a crafted input is timed against.

Both are deterministic for a given seed. Used by gen_feed.py (--kind crafted,
crafted-plain) and gen_listing.py; callable from other generators:

    import hashflood
    urls = hashflood.colliding_strings(40000, b"https://h/x/", b".mp3")
"""

import sys

MASK64 = (1 << 64) - 1

# Printable ASCII without space, quotes, '&', '<', '>', '#', '%', '/', '?'
# and '\\': raw in an XML attribute, a URL path and a listing's link alike.
ALPHABET = bytes(c for c in range(0x21, 0x7F) if chr(c) not in "\"'&<>#%/?\\")


def mix64(h):
    h ^= h >> 30
    h = (h * 0xBF58476D1CE4E5B9) & MASK64
    h ^= h >> 27
    h = (h * 0x94D049BB133111EB) & MASK64
    return h ^ (h >> 31)


def unkeyed_set_hash(data):
    """The unkeyed hash the duplicate sets used before they were keyed."""
    n = len(data)
    h = 0x9E3779B97F4A7C15 ^ n
    i = 0
    while i + 8 <= n:
        h = mix64(h ^ int.from_bytes(data[i:i + 8], "little"))
        i += 8
    tail = int.from_bytes(data[i:], "little") if i < n else 0
    return mix64(h ^ tail ^ 0xFF51AFD7ED558CCD)


class _Rng:
    """splitmix64, as in gen_feed.py."""

    def __init__(self, seed):
        self.state = seed & MASK64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        return mix64(self.state)

    def word(self):
        """Eight bytes of the alphabet, as a little-endian number."""
        v = self.next()
        return int.from_bytes(bytes(ALPHABET[(v >> (8 * k)) % len(ALPHABET)] for k in range(8)), "little")


_IN = [False] * 256
for _c in ALPHABET:
    _IN[_c] = True


def _block(rng, s, ways):
    """`ways` two-word blocks that all take state s to one state."""
    while True:
        a = rng.word()
        x = mix64(s ^ a)
        firsts, deltas = [a], [0]
        # per byte position, the alphabet bytes c with c ^ d in the alphabet
        # for every variant's difference d so far
        ok = [list(ALPHABET) for _ in range(8)]
        tries = 0
        while len(firsts) < ways and tries < 200000:
            tries += 1
            a2 = rng.word()
            if a2 in firsts:
                continue
            d = x ^ mix64(s ^ a2)
            if d & 0x8080808080808080:
                continue
            narrowed = []
            for k in range(8):
                dk = (d >> (8 * k)) & 0xFF
                cs = [c for c in ok[k] if _IN[c ^ dk]]
                if not cs:
                    break
                narrowed.append(cs)
            if len(narrowed) < 8:
                continue
            ok = narrowed
            firsts.append(a2)
            deltas.append(d)
        if len(firsts) < ways:
            continue
        b = 0
        for k in range(8):
            b |= ok[k][rng.next() % len(ok[k])] << (8 * k)
        blocks = [(f.to_bytes(8, "little") + (b ^ d).to_bytes(8, "little")) for f, d in zip(firsts, deltas)]
        return blocks, mix64(x ^ b)


def _blocks_needed(count, ways):
    k, reach = 1, ways
    while reach < count:
        k += 1
        reach *= ways
    return k


def _assemble(count, prefix, suffix, table):
    """String m takes block variant (m // ways**j) % ways at block j."""
    ways = len(table[0])
    out = []
    for m in range(count):
        parts = [prefix]
        q = m
        for variants in table:
            parts.append(variants[q % ways])
            q //= ways
        parts.append(suffix)
        out.append(b"".join(parts))
    return out


def colliding_strings(count, prefix, suffix=b"", seed=1, ways=8):
    """`count` distinct strings prefix | blocks | suffix, all of one
    unkeyed_set_hash value. len(prefix) must be a multiple of 8; prefix and
    suffix should be alphabet bytes too where the strings must stay clean."""
    if len(prefix) % 8:
        raise ValueError("prefix length must be a multiple of 8")
    n = len(prefix) + 16 * _blocks_needed(count, ways) + len(suffix)
    s = 0x9E3779B97F4A7C15 ^ n
    for i in range(0, len(prefix), 8):
        s = mix64(s ^ int.from_bytes(prefix[i:i + 8], "little"))
    rng = _Rng(seed)
    table = []
    for _ in range(_blocks_needed(count, ways)):
        variants, s = _block(rng, s, ways)
        table.append(variants)
    out = _assemble(count, prefix, suffix, table)
    # Check the construction on a sample against the hash itself.
    h = unkeyed_set_hash(out[0])
    for m in sorted({0, 1, count // 3, count // 2, count - 1}):
        if m < count and unkeyed_set_hash(out[m]) != h:
            raise AssertionError("string %d does not collide" % m)
    return out


def plain_strings(count, prefix, suffix=b"", seed=1, ways=8):
    """`count` distinct strings of the same length and alphabet as
    colliding_strings gives, with unrelated hash values."""
    rng = _Rng(seed ^ 0x5DEECE66D)
    nblocks = _blocks_needed(count, ways)
    seen = set()
    out = []
    while len(out) < count:
        body = b"".join(rng.word().to_bytes(8, "little") for _ in range(2 * nblocks))
        if body in seen:
            continue
        seen.add(body)
        out.append(prefix + body + suffix)
    return out


if __name__ == "__main__":
    # hashflood.py N: N colliding strings, one a line, and their hash.
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    strs = colliding_strings(n, b"https://media.example.net/flood/", b".mp3")
    for st in strs:
        print(st.decode("ascii"))
    print("unkeyed hash of all: %016x" % unkeyed_set_hash(strs[0]), file=sys.stderr)
