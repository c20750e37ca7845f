#!/usr/bin/env bash
# What the music document (TALVO_FEED_MUSIC) costs, in one run:
#
#   flags   on the giantbomb feed of the corpus (no podcast-namespace tags)
#           and on a namespace-heavy generated feed (gen_feed.py --music:
#           every music element in the channel and on every item), for the
#           flag sets 0, EXTENDED, TEXTS, MUSIC, EXTENDED|MUSIC and all three:
#           instructions per parse (callgrind, inside instr_count's parse
#           loop) and time per parse (time_parse --flags F, interleaved
#           rounds), side by side with the old main (BASE, default 96096a4,
#           the tree before the flag) built in the same run; checks flags 0
#           within 1% of BASE and MUSIC alone at most 1.10x flags 0, both in
#           instructions on giantbomb (exit status 3 when one is missed).
#   linear  one long list of each music kind (gen_lists.py: 100,000
#           recipients, persons, sources, srcset candidates, remote items and
#           the others at 16 MiB) in feeds of 1 to 16 MiB: instructions per
#           byte, and their ratio of the largest size to the smallest.
#
#   bench/music.sh [--part flags|linear|all] [--base REV] [--runs N] [--rounds R]
#                  [--seconds S] [--items N] [--sizes 1,2,4,8,16] [--kinds K,...] [--jobs J]
#
# Writes bench/results/music.json (the part measured replaces its entry) and
# the note bench/results/music.md from it, which bench/report.py appends to
# RESULTS.md (python3 bench/report.py --write). BASE is a git worktree in
# build-music-base/src (detached), built in build-music-base/build; this
# tree's Release build is build-bench/ (BENCH_BUILD_DIR). Flag sets the
# library refuses are listed as refused and left out.
. "$(dirname "$0")/lib.sh"

base=96096a4
part=all
args=()
cmdline="bench/music.sh $*"
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --part) part=$2; args+=(--part "$2"); shift 2 ;;
    --runs | --rounds | --seconds | --items | --sizes | --kinds | --jobs) args+=("$1" "$2"); shift 2 ;;
    *) echo "music.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
base=$(git rev-parse --verify "$base^{commit}")

command -v valgrind >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y valgrind >/dev/null
bench_build -- instr_count time_parse heap_peak

based="$root/build-music-base"
if [ "$part" != linear ]; then
  if [ "$(git -C "$based/src" rev-parse HEAD 2>/dev/null)" != "$base" ]; then
    git worktree remove --force "$based/src" 2>/dev/null || rm -rf "$based/src"
    git worktree prune
    mkdir -p "$based"
    git worktree add --detach "$based/src" "$base" >/dev/null 2>&1
  fi
  cmake -S "$based/src" -B "$based/build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON \
    -DTALVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$based/build" -j "${TALVO_JOBS:-4}" --target instr_count time_parse >/dev/null
fi

python3 bench/music.py run --build "$build" --base-build "$based/build" --base "$base" \
  --command "$cmdline" "${args[@]}"
