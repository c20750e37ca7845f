#!/usr/bin/env bash
# Records the golden documents of talvo_parse_feed_json_ex, one set for each
# of the flags TALVO_FEED_EXTENDED (1), TALVO_FEED_TEXTS (2) and both (3), that
# tests/api/test_golden.cpp compares against: for every feed of tests/corpus/
# and for the generated 1,000-item feed (bench/gen_feed.py --items 1000), the
# SHA-256 of the document with the feed URL
# "https://feeds.example.org/<file name>/feed.xml", and the document itself
# when it is at most 4096 bytes, in tests/golden/flags-N/ (documents.sha256
# and docs/, as tests/golden/ holds them for the 1.0 document).
#
#   bench/record_golden_ex.sh TALVO
#
# TALVO is the command-line tool of the build to record from (build/tools/
# talvo): the documents come from `talvo parse --extended` and
# `talvo parse --texts`. Record once, read a few documents against their feeds,
# and re-record only for a deliberate change of output, saying which in the
# commit message.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
talvo=$(realpath "${1:?usage: bench/record_golden_ex.sh TALVO}")
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen_feed.py --items 1000 -o "$work/gen-1000.xml"
[ "$(sha256sum <"$work/gen-1000.xml" | cut -d' ' -f1)" = "$(cut -d' ' -f1 tests/golden/inputs.sha256)" ] ||
  { echo "record_golden_ex.sh: bench/gen_feed.py no longer writes the recorded feed" >&2; exit 1; }

for flags in 1 2 3; do
  opts=()
  [ $((flags & 1)) -eq 0 ] || opts+=(--extended)
  [ $((flags & 2)) -eq 0 ] || opts+=(--texts)
  out=tests/golden/flags-$flags
  mkdir -p "$out/docs"
  rm -f "$out"/docs/*.json
  sums="$out/documents.sha256"
  : >"$sums"
  for f in tests/corpus/*.xml tests/corpus/*.rss "$work/gen-1000.xml"; do
    name=$(basename "$f")
    # the tool ends the document with a newline, which is not part of it
    "$talvo" parse "$f" --url "https://feeds.example.org/$name/feed.xml" "${opts[@]}" |
      head -c -1 >"$work/doc"
    echo "$(sha256sum <"$work/doc" | cut -d' ' -f1)  $name" >>"$sums"
    if [[ $(stat -c %s "$work/doc") -le 4096 ]]; then
      cp "$work/doc" "$out/docs/$name.json"
    fi
  done
  echo "recorded $(wc -l <"$sums") documents with ${opts[*]} into $out"
done
