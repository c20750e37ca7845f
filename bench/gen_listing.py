#!/usr/bin/env python3
"""Deterministic HTML directory listings of playlist folders, for benchmarks.

    gen_listing.py --slugs N [--kind KIND] [--seed S] [-o FILE]
                                                  (default: standard output)

One link per folder, as a file server's listing writes it
(<a href="./NAME/">NAME/</a>), N distinct folder names:
  crafted  (default) names that all share one value of the unkeyed hash the
           duplicate sets once used (bench/hashflood.py): a hash flood;
  plain    names of the same length and alphabet that do not collide.
generate_listing() makes either for other generators.
"""

import argparse

import hashflood
from gen_feed import write_output


def generate_listing(n_slugs, seed, out, collide=True):
    make = hashflood.colliding_strings if collide else hashflood.plain_strings
    names = make(n_slugs, b"playlist", seed=seed) if n_slugs else []
    w = out.append
    w("<!DOCTYPE html>\n<html><head><title>Index of /u/</title></head><body><pre>\n")
    for name in names:
        n = name.decode("ascii")
        w('<a href="./%s/">%s/</a>\n' % (n, n))
    w("</pre></body></html>\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--slugs", type=int, required=True, help="number of folder links")
    ap.add_argument("--kind", choices=["crafted", "plain"], default="crafted")
    ap.add_argument("--seed", type=int, default=20240115, help="PRNG seed")
    ap.add_argument("-o", "--output", default="-", help="output file, - for standard output")
    args = ap.parse_args()
    if args.slugs < 0:
        ap.error("--slugs must not be negative")
    out = []
    generate_listing(args.slugs, args.seed, out, collide=args.kind == "crafted")
    write_output("".join(out).encode("ascii"), args.output)


if __name__ == "__main__":
    main()
