#!/usr/bin/env bash
# Instructions per input byte of talvo_parse_feed_json in the arm64 build
# (NEON byte searches), counted by qemu-user: in single-step mode every guest
# instruction is one translation block, and -d exec logs each block run. The
# count of RUNS parses minus that of one parse, divided by RUNS - 1, leaves
# program start, file reading and exit out. Needs build-arm64/ (made by
# scripts/cross-test.sh arm64, -O2), or the build given with --build (for
# the release flags, an arm64 build configured with CMAKE_BUILD_TYPE=Release
# and the same toolchain file); pugixml is not built for arm64.
#
#   bench/instructions-arm64.sh [--build DIR] [--json FILE] [FILE...]
. "$(dirname "$0")/lib.sh"
json=""
files=()
build="$root/build-arm64"
while [ $# -gt 0 ]; do
  case "$1" in
    --json) json=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || files=(tests/corpus/rss-parser__giantbomb-podcast.rss)
lib="$build/libhalvren-cadencia-feed-rss-parser.so"
[ -f "$lib" ] || { echo "instructions-arm64: $lib missing (scripts/cross-test.sh arm64)" >&2; exit 1; }
yy=$(find "$root/.deps/arm64/prefix" -name 'libyyjson.so*' -printf '%h\n' | head -1)
exe="$build/instr_count"
aarch64-linux-gnu-g++ -O2 -std=c++17 -DTALVO_INSTR_TALVO_ONLY -I include bench/tools/instr_count.cpp \
  "$lib" -Wl,-rpath,"$build" -Wl,-rpath-link,"$yy" -o "$exe"
count() { # FILE RUNS: guest instructions of the whole program
  QEMU_LD_PREFIX=/usr/aarch64-linux-gnu LD_LIBRARY_PATH="$build:$yy" \
    qemu-aarch64 -singlestep -d exec,nochain -D /dev/stdout "$exe" talvo "$1" "$2" | grep -c '^Trace'
}
rows=()
printf '%-44s %10s %14s %10s\n' file bytes "talvo instr" "talvo i/B"
for f in "${files[@]}"; do
  bytes=$(stat -c %s "$f")
  one=$(count "$f" 1)
  three=$(count "$f" 3)
  per=$(( (three - one) / 2 ))
  printf '%-44s %10d %14d %10s\n' "$(basename "$f")" "$bytes" "$per" "$(python3 -c "print('%.3f' % ($per / $bytes))")"
  rows+=("{\"file\": \"$(basename "$f")\", \"bytes\": $bytes, \"talvo\": $per}")
done
if [ -n "$json" ]; then
  { printf '{"variant": "arm64", "compiler": "%s", "date": "%s", "files": [' \
      "$(aarch64-linux-gnu-g++ --version | head -1)" "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    (IFS=,; printf '%s' "${rows[*]}"); printf ']}\n'; } >"$json"
fi
