#!/usr/bin/env bash
# Records the golden documents in tests/golden/ that tests/api/test_golden.cpp
# compares against: for every feed of tests/corpus/ and for the generated
# 1,000-item feed (bench/gen_feed.py --items 1000), the SHA-256 of the
# document talvo_parse_feed_json returns for it with the feed URL
# "https://feeds.example.org/<file name>/feed.xml", and the document itself
# when it is at most 1024 bytes.
#
#   bench/record_golden.sh COMMIT
#
# The library is compiled from src/talvo.cpp as it stood at COMMIT (with the
# header and version script of the work tree), so that the documents come from
# the chosen version and not from whatever is being optimised. The baseline in
# the tree was recorded from the first complete version, before any
# optimisation. Re-record only for a deliberate change of output, and say which
# in the commit message.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:?usage: bench/record_golden.sh COMMIT}
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git show "$commit:src/talvo.cpp" > "$work/talvo.cpp"
yy_cflags=$(pkg-config --cflags yyjson 2>/dev/null || true)
yy_libs=$(pkg-config --libs yyjson 2>/dev/null || echo -lyyjson)
g++ -std=c++17 -O2 -fPIC -shared -fno-exceptions -fno-rtti -Iinclude -Isrc $yy_cflags \
  "$work/talvo.cpp" -o "$work/libtalvo-golden.so" $yy_libs -Wl,--version-script=src/talvo.map
gcc -std=c11 -O2 -Iinclude bench/tools/time_parse.c -o "$work/time_parse" \
  "$work/libtalvo-golden.so" -Wl,-rpath,"$work"
python3 bench/gen_feed.py --items 1000 -o "$work/gen-1000.xml"

out=tests/golden
mkdir -p "$out/docs"
rm -f "$out"/docs/*.json
sums="$out/documents.sha256"
: > "$sums"
for f in tests/corpus/*.xml tests/corpus/*.rss "$work/gen-1000.xml"; do
  name=$(basename "$f")
  "$work/time_parse" --dump "$f" "https://feeds.example.org/$name/feed.xml" > "$work/doc"
  echo "$(sha256sum < "$work/doc" | cut -d' ' -f1)  $name" >> "$sums"
  if [[ $(stat -c %s "$work/doc") -le 1024 ]]; then
    cp "$work/doc" "$out/docs/$name.json"
  fi
done
echo "$(sha256sum < "$work/gen-1000.xml" | cut -d' ' -f1)  gen-1000.xml" > "$out/inputs.sha256"
echo "recorded $(wc -l < "$sums") documents from $commit ($(git show -s --format=%h "$commit")) into $out"
