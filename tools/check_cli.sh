#!/bin/sh
# Exercises the talvo command-line tool: outputs of each subcommand for inputs
# whose results are fixed by hand, exit status 0/1/2, and --pretty.
# Usage: check_cli.sh path/to/talvo path/to/examples/sample-feed.xml PACKAGE_VERSION
set -u
talvo=${1:?usage: check_cli.sh TALVO SAMPLE_FEED PACKAGE_VERSION}
sample=${2:?usage: check_cli.sh TALVO SAMPLE_FEED PACKAGE_VERSION}
package=${3:?usage: check_cli.sh TALVO SAMPLE_FEED PACKAGE_VERSION}

failed=0
passed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# expect STATUS EXPECTED_STDOUT -- ARGS...   (stdin from $tmp/in if present)
expect() {
  want_status=$1
  want_out=$2
  shift 3
  if [ -f "$tmp/in" ]; then
    "$talvo" "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
  else
    "$talvo" "$@" </dev/null >"$tmp/out" 2>"$tmp/err"
  fi
  status=$?
  out=$(cat "$tmp/out")
  if [ "$status" -ne "$want_status" ] || { [ "$want_out" != "*" ] && [ "$out" != "$want_out" ]; }; then
    echo "FAIL: talvo $*"
    echo "  status $status (expected $want_status)"
    echo "  stdout: $out"
    [ "$want_out" != "*" ] && echo "  expected: $want_out"
    echo "  stderr: $(cat "$tmp/err")"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

# stderr_has TEXT: the last command's stderr contains TEXT.
stderr_has() {
  if grep -qF -- "$1" "$tmp/err"; then
    passed=$((passed + 1))
  else
    echo "FAIL: stderr lacks '$1': $(cat "$tmp/err")"
    failed=$((failed + 1))
  fi
}

stdout_has() {
  if grep -qF -- "$1" "$tmp/out"; then
    passed=$((passed + 1))
  else
    echo "FAIL: stdout lacks '$1': $(cat "$tmp/out")"
    failed=$((failed + 1))
  fi
}

B=https://media.cadencia.example/music

# The package version first, then the interface's, the ABI, yyjson and the scan.
for v in version --version; do
  expect 0 "*" -- $v
  if printf '%s\n' "$out" | grep -Eqx "talvo $(printf '%s' "$package" | sed 's/\./\\./g') \(interface 1\.0\.0, ABI 1, yyjson 0\.12\.[0-9]+, scan (avx2|sse2|neon|portable)\)"; then
    passed=$((passed + 1))
  else
    echo "FAIL: talvo $v printed '$out', expected 'talvo $package (interface 1.0.0, ABI 1, yyjson 0.12.x, scan ...)'"
    failed=$((failed + 1))
  fi
done
expect 2 "" -- --version extra
expect 0 "ok" -- selftest

expect 0 "O Holy Night" -- clean-title "O_Holy_Night [4hjgkvuKES8]"

expect 0 "224" -- duration "3:44"
expect 0 "4586" -- duration "1:16:26"
expect 0 "3.44" -- duration "3.44"
expect 0 "135" -- duration "1:75"
# A zero is printed only for text that is itself a zero duration; text the
# library does not read as a duration exits 1, with nothing on stdout.
expect 0 "0" -- duration "0"
expect 0 "0" -- duration " 00:00:00 "
expect 0 "0" -- duration "0.0"
expect 1 "" -- duration "abc"
stderr_has "'abc' is not a recognised duration"
expect 1 "" -- duration "1h30m"
expect 1 "" -- duration ""
expect 1 "" -- duration "-5"
expect 1 "" -- duration ":"
# Seconds print in plain decimal notation with the fewest digits that read back.
expect 0 "20" -- duration "00:20"
expect 0 "3600" -- duration "01:00:00"
expect 0 "5540" -- duration "92:20"
expect 0 "3723.5" -- duration "1:2:3.5"
expect 0 "0.1" -- duration "0.1"
expect 0 "0.000001" -- duration "1e-6"
expect 0 "100000000000000000000" -- duration "1e20"
expect 0 "0.30000000000000004" -- duration "0:0.30000000000000004"

expect 0 "1:16:26" -- format-duration 4586
expect 0 "25:01:01" -- format-duration 90061
expect 0 "0:59" -- format-duration 59.999
expect 0 "0:00" -- format-duration -5
expect 2 "" -- format-duration 12abc
stderr_has "12abc"

expect 0 "1705314600 2024-01-15T10:30:00Z" -- date "Mon, 15 Jan 2024 10:30:00 +0000"
expect 0 "1705311000 2024-01-15T09:30:00Z" -- date "Mon, 15 Jan 2024 10:30:00 +0100"
expect 0 "1705343400 2024-01-15T18:30:00Z" -- date "Mon, 15 Jan 2024 10:30:00 PST"
expect 0 "1705307400 2024-01-15T08:30:00Z" -- date "2024-01-15T10:30:00+02:00"
expect 0 "-1 1969-12-31T23:59:59Z" -- date "1969-12-31T23:59:59"
expect 1 "" -- date "not a date"

expect 0 "ok" -- validate-url "$B/u/all/feed.xml"
expect 1 "refused" -- validate-url "ftp://files.example.net/feed.xml"

expect 0 "$B/user-123/all/feed.xml" -- user-feed-url "$B/" user-123 all
expect 1 "" -- user-feed-url "$B" "../etc" all
stderr_has "invalid user_id"
expect 1 "" -- user-feed-url "$B" user-123 "a/b"
stderr_has "invalid slug"

printf '%s' '<a href="./worship/">w</a><a href="./video/">v</a><a href="./all/">a</a>' >"$tmp/in"
expect 0 '["all","worship"]' -- slugs
expect 0 '["all","worship"]' -- slugs -
cp "$tmp/in" "$tmp/listing.html"
rm -f "$tmp/in"
expect 0 '["all","worship"]' -- slugs "$tmp/listing.html"

# parse: compact by default, from stdin or a file, with the feed URL.
printf '%s' '<rss><channel><title>Test &amp; Mix</title><item><title>Song_One [AbCdEfGhIjK]</title><enclosure url="https://feeds.example.org/s1.m4a" length="1234"/><itunes:duration>3:44</itunes:duration></item></channel></rss>' >"$tmp/in"
expect 0 "*" -- parse --url https://feeds.example.org/all/feed.xml
stdout_has '"name":"Test & Mix"'
stdout_has '"feedURL":"https://feeds.example.org/all/feed.xml"'
stdout_has '"title":"Song One"'
stdout_has '"duration":224.0'
if [ "$(wc -l <"$tmp/out")" -ne 1 ]; then
  echo "FAIL: compact parse output is not one line"
  failed=$((failed + 1))
fi
rm -f "$tmp/in"

expect 0 "*" -- parse "$sample" --pretty --url "$B/demo/worship/feed.xml"
stdout_has '    "tracks": ['
expect 0 "*" -- parse --url="$B/demo/worship/feed.xml" "$sample"
stdout_has '"feedURL":"https://media.cadencia.example/music/demo/worship/feed.xml"'

# --extended and --texts: the members of talvo_parse_feed_json_ex, after the
# 1.0 members; without them the 1.0 document.
expect 0 "*" -- parse "$sample" --extended
stdout_has '"byteLength":5381120,"guid":"demo-worship-0001","streamType":"audio/mp4","link":null,"season":0,"episode":0,"episodeType":"full","explicit":false,"chaptersURL":null,"transcripts":[]}'
stdout_has '"author":"St. Alder’s Choir","link":"https://media.cadencia.example/music/demo/worship/"'
if grep -q '"description"' "$tmp/out"; then
  echo "FAIL: parse --extended wrote descriptions"
  failed=$((failed + 1))
fi
expect 0 "*" -- parse "$sample" --texts --extended
stdout_has '"description":"Recorded after the morning service."}'
stdout_has '"explicit":false,"description":"Hymns, anthems and organ voluntaries recorded at St. Alder'"'"'s, every Sunday."}'
expect 0 "*" -- parse "$sample" --texts
stdout_has '"byteLength":12583012,"description":"Recorded after the morning service."}'
if grep -q '"guid"' "$tmp/out"; then
  echo "FAIL: parse --texts alone wrote the extended members"
  failed=$((failed + 1))
fi
expect 0 "*" -- parse "$sample"
if grep -q '"guid"\|"description"' "$tmp/out"; then
  echo "FAIL: parse without flags wrote members of the extended document"
  failed=$((failed + 1))
fi

# --music: the members a music player reads, after those of the other flags
# and before the report.
printf '%s' '<rss xmlns:podcast="https://podcastindex.org/namespace/1.0"><channel><title>Band</title><podcast:medium>music</podcast:medium><podcast:person role="Guitar">Ann</podcast:person><item><title>Song</title><podcast:soundbite startTime="30" duration="15">Hook</podcast:soundbite><enclosure url="https://m.example/song.mp3"/></item></channel></rss>' >"$tmp/in"
expect 0 "*" -- parse --music
stdout_has '"byteLength":0,"value":null,"alternateEnclosures":[],"persons":[],"images":[],"soundbites":[{"startTime":30.0,"duration":15.0,"title":"Hook"}],"blocked":false}]'
stdout_has '],"medium":"music","remoteItems":[],"liveItems":[],"value":null,"persons":[{"name":"Ann","role":"guitar","group":"cast","img":null,"href":null}],"images":[],"funding":[],"blocked":false}'
rm -f "$tmp/in"
expect 0 "*" -- parse "$sample" --music --extended --report
stdout_has '"chaptersURL":null,"transcripts":[],"value":null,'
stdout_has ',"blocked":false,"generator":null,"report":{"root":"rss",'

# --report: the feed report as the last member; check: a summary per file,
# exit 1 when one of them is not a feed.
expect 0 "*" -- parse "$sample" --report
stdout_has ',"generator":null,"report":{"root":"rss","charset":"utf-8","itemsSeen":'
stdout_has ',"repairedBytes":0}}'
printf '<rss><channel><generator>Feedmaker 2.1</generator>' >"$tmp/dup.xml"
i=0
while [ $i -lt 104 ]; do
  printf '<item><enclosure url="https://m.example/same.mp3"/></item>' >>"$tmp/dup.xml"
  i=$((i + 1))
done
printf '</channel></rss>' >>"$tmp/dup.xml"
printf '<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head></html>\n' >"$tmp/page.html"
printf '' >"$tmp/empty.xml"
printf '\037\213\010\000\000\000\000\000\000\003' >"$tmp/feed.xml.gz"
printf '<feed xmlns="http://www.w3.org/2005/Atom"><entry/></feed>' >"$tmp/atom.xml"
expect 0 "*" -- check "$tmp/dup.xml"
stdout_has "dup.xml: RSS feed, utf-8; 104 items, 1 track kept"
stdout_has "  written by Feedmaker 2.1"
stdout_has "warning: 103 of 104 items share one stream URL and were dropped"
# Each other kind of drop, one of each, in one feed.
printf '%s' '<rss><channel><item><enclosure url="https://m.example/a.mp3"/></item><item><enclosure url="https://m.example/a.mp3"/></item><item><enclosure url="https://m.example/b.mp3"/></item><item><title>t</title></item><item><enclosure/></item><item><enclosure url="https://m.example/c.mp3"/></channel></rss>' >"$tmp/drops.xml"
expect 0 "*" -- check "$tmp/drops.xml"
stdout_has "drops.xml: RSS feed, utf-8; 6 items, 2 tracks kept"
stdout_has "warning: 1 of 6 items repeat the stream URL of an earlier item and were dropped"
stdout_has "warning: 1 of 6 items have no enclosure and were dropped"
stdout_has "warning: 1 of 6 items have an enclosure without a url and were dropped"
stdout_has "warning: 1 of 6 items were not closed before the next one or the end and were dropped"
if grep -q "share one stream URL" "$tmp/out"; then
  echo "FAIL: check says that items share one stream URL where one repeats an earlier one"
  failed=$((failed + 1))
fi
if [ "$(grep -c 'warning:' "$tmp/out")" -ne 4 ]; then
  echo "FAIL: check wrote other warnings than the four drops: $(cat "$tmp/out")"
  failed=$((failed + 1))
fi
expect 0 "*" -- check "$sample" "$tmp/atom.xml"
stdout_has "sample-feed.xml: RSS feed"
stdout_has "warning: an Atom feed: its entries are not read as tracks"
expect 1 "*" -- check "$tmp/page.html"
stdout_has "page.html: not a feed (html)"
stdout_has "warning: looks like an HTML page, not a feed"
expect 1 "*" -- check "$sample" "$tmp/empty.xml"
stdout_has "sample-feed.xml: RSS feed"
stdout_has "empty.xml: not a feed (empty)"
expect 1 "*" -- check "$tmp/feed.xml.gz"
stdout_has "warning: looks like gzip-compressed data"
expect 1 "*" -- check "$tmp/missing.xml"
stderr_has "cannot open"
expect 2 "" -- check
expect 2 "" -- check --bogus "$sample"
expect 0 "*" -- parse "$sample" --extended --pretty
stdout_has '        "guid": "demo-worship-0001",'

expect 1 "" -- parse "$tmp/does-not-exist.xml"
stderr_has "does-not-exist.xml"

# usage errors and help
expect 2 "" --
stderr_has "missing command"
expect 2 "" -- frobnicate
stderr_has "frobnicate"
expect 2 "" -- parse --bogus
stderr_has "--bogus"
expect 2 "" -- parse --url
stderr_has "--url"
expect 2 "" -- parse a.xml b.xml
expect 2 "" -- duration
expect 2 "" -- duration 1 2
expect 2 "" -- user-feed-url "$B" user-123
expect 0 "*" -- --help
stdout_has "usage: talvo"
stdout_has "--version"
stdout_has "exit status: 0 the input was read, 1 it was not recognised"
expect 0 "*" -- parse -h
stdout_has "usage: talvo"

echo "cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
