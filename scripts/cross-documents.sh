#!/usr/bin/env bash
# Holds the cross builds to the documents of the native one: the corpus
# feeds, the feed regression cases and fuzz seeds, and generated feeds, each
# whole, moved behind spaces and cut short
# (tests/cross/documents.c), with every set of flags, parsed by each cross
# build's talvo_documents and by two native builds compiled here (the
# default one, with the SSE2 or AVX2 scans of this machine, and the
# portable byte loops). Every build must give the same lines: the same
# document lengths and hashes, or the same failures. scripts/cross-test.sh
# runs it after the suites.
#
# Usage: scripts/cross-documents.sh ARCH=BUILD_DIR...   (ARCH: i386, arm64, armhf)
# Environment: TALVO_BUILD_PREFIX (default "build": the native builds and
# the feeds go to build-cross-documents/)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
PREFIX=${TALVO_BUILD_PREFIX:-build}
work="$ROOT/$PREFIX-cross-documents"

say() { printf 'cross-documents: %s\n' "$*"; }
[ $# -gt 0 ] || { say "usage: $0 ARCH=BUILD_DIR..."; exit 2; }

# How a program of each architecture is started (CTest's emulator for the
# cross builds; i386 runs natively).
run_as() {
  local arch=$1
  shift
  case "$arch" in
    i386) "$@" ;;
    arm64) qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib "$@" ;;
    armhf) qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib "$@" ;;
    *) say "unknown architecture '$arch'"; return 2 ;;
  esac
}

mkdir -p "$work/feeds"
# Generated feeds beside the corpus: podcast items of several seeds, and
# the hash-flood items (long URLs of one alphabet).
for seed in 1 2 3; do
  f="$work/feeds/gen-300-seed$seed.xml"
  [ -s "$f" ] || python3 bench/gen_feed.py --items 300 --seed "$seed" -o "$f"
done
[ -s "$work/feeds/crafted-200.xml" ] ||
  python3 bench/gen_feed.py --items 200 --kind crafted -o "$work/feeds/crafted-200.xml"
# Quoted attribute values holding '>', '<' and the other quote, in both
# quotes, at every offset of a 64-byte block: where a scan took a quote or
# an angle bracket for another byte, its tags would end elsewhere.
[ -s "$work/feeds/quotes.xml" ] || python3 - "$work/feeds/quotes.xml" <<'PY'
import sys
parts = ['<?xml version="1.0"?><rss><channel><title>Quotes</title>']
for k in range(256):
    pad = " " * (k % 64)
    q, o = ("'", '"') if k % 2 else ('"', "'")
    parts.append(
        f"<item>{pad}<title>T{k} {o}a>b{o}</title>"
        f"<enclosure{pad} url={q}https://e.example/{k}{o}>x<y.mp3{q} length={q}{k}{q}/>"
        f"<itunes:duration>{k}</itunes:duration></item>")
parts.append("</channel></rss>")
open(sys.argv[1], "w").write("".join(parts))
PY
feeds=(tests/corpus/*.rss tests/corpus/*.xml tests/regress/parse_feed_json/*.xml fuzz/seeds/parse_feed_json/* "$work"/feeds/*.xml)

# The native builds: the library source compiled into the program.
native_flags=(-O2 -std=c++17 -Iinclude)
if [ -s "$ROOT/.deps/cmake-prefix-path" ]; then
  yyprefix=$(cut -d';' -f1 "$ROOT/.deps/cmake-prefix-path")
  yylib=$(dirname "$(find "$yyprefix" -name 'libyyjson.so*' | head -n 1)")
  native_flags+=("-I$yyprefix/include" "-L$yylib" "-Wl,-rpath,$yylib")
fi
for variant in default portable; do
  defs=()
  [ "$variant" = portable ] && defs=(-DTALVO_NO_SIMD)
  exe="$work/documents-$variant"
  if [ ! -x "$exe" ] || [ src/talvo.cpp -nt "$exe" ] || [ tests/cross/documents.c -nt "$exe" ]; then
    gcc -O2 -std=c11 -Iinclude -c tests/cross/documents.c -o "$work/documents.o"
    g++ "${native_flags[@]}" "${defs[@]}" src/talvo.cpp "$work/documents.o" -lyyjson -o "$exe"
  fi
  "$exe" "${feeds[@]}" >"$work/native-$variant.txt"
done
cmp -s "$work/native-default.txt" "$work/native-portable.txt" ||
  { diff "$work/native-default.txt" "$work/native-portable.txt" | head -n 20; say "the native default and portable builds differ"; exit 1; }
lines=$(wc -l <"$work/native-default.txt")

failed=0
for pair in "$@"; do
  arch=${pair%%=*} dir=${pair#*=}
  exe="$dir/tests/talvo_documents"
  [ -x "$exe" ] || { say "$exe is missing"; exit 1; }
  run_as "$arch" "$exe" "${feeds[@]}" >"$work/$arch.txt"
  if cmp -s "$work/native-default.txt" "$work/$arch.txt"; then
    say "$arch: the native documents ($lines parses of ${#feeds[@]} feeds)"
  else
    diff "$work/native-default.txt" "$work/$arch.txt" | head -n 20
    say "$arch: documents differ from the native build's ($work/$arch.txt)"
    failed=1
  fi
done
exit "$failed"
