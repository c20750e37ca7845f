#!/usr/bin/env bash
# Each track written as it is committed and kept in the document as one raw
# value: the library of BASE against BASE with raw-tracks.patch (the writer,
# yyjson, still writing every byte) and with raw-hand.patch (the library
# writing the track's text), in one run.
#
#   bench/studies/raw-tracks/run.sh [--base REV] [--rounds N] [--core C]
#
# Four libraries are built from BASE (default 96096a4, the commit the patches
# apply to), Release, with the installed yyjson:
#   base     BASE as it is: the track objects are built during the scan and
#            the whole document is written once at the end;
#   raw      with the patch: push_track writes the track's object with
#            yyjson_mut_val_write_opts into an arena through a caller's
#            allocator (yyjson_alc; blocks grown in place, aligned for the
#            writer's stack) and appends the text as yyjson_mut_rawn, which
#            the final write copies;
#   raw-pool raw, and the values of each track handed back to the document's
#            pool once it is written (TALVO_STUDY_POOL_REUSE), so that the
#            pool holds one value a track: a bound for any route that reuses
#            a track's values, reached through yyjson's pool fields rather
#            than its API, built only to measure;
#   hand     with raw-hand.patch instead: the track's text written by the
#            library (keys, punctuation, plain strings between quotes), only
#            numbers (yyjson_mut_write_number) and strings that need escapes
#            (a one-value write) by yyjson, appended as yyjson_mut_rawn: what
#            the raw value gives once the writer no longer writes every byte,
#            built only to measure.
# For each: the documents of every recorded flag set against tests/golden
# (record.py --check), instructions per parse of talvo_parse_feed_json_ex at
# flags 0 and TALVO_FEED_EXTENDED on the giantbomb feed and gen-1000
# (callgrind inside run_parses, 3 runs, as bench/instructions.sh counts), and
# the time of talvo-ex0 and talvo-ext on both (this tree's talvo_bench, the
# library chosen by LD_LIBRARY_PATH, the libraries alternated round by round
# on one pinned core, 3 repetitions of at least 0.3 s each per round).
# Writes raw-tracks.json beside this script and prints the tables.
. "$(dirname "$0")/../../lib.sh"
here="$root/bench/studies/raw-tracks"
base=96096a4
rounds=4
core=$(($(nproc) - 1))
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
base=$(git rev-parse --short "$base^{commit}")
command -v valgrind >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y valgrind >/dev/null
bench_build -- talvo_bench instr_count bench_feeds
gen="$build/bench/feeds/gen-1000.xml"

study="$root/build-study-raw"
libs=()
for v in base raw raw-pool hand; do
  src="$study/$v/src"
  key="$base $(cat "$here"/*.patch | sha256sum | cut -c1-16)"
  if [ "$(cat "$study/$v/REV" 2>/dev/null)" != "$key" ]; then
    rm -rf "${study:?}/$v"
    mkdir -p "$src"
    git archive "$base" | tar -x -C "$src"
    case $v in
      raw | raw-pool) patch -p1 -s -d "$src" <"$here/raw-tracks.patch" ;;
      hand) patch -p1 -s -d "$src" <"$here/raw-hand.patch" ;;
    esac
    echo "$key" >"$study/$v/REV"
  fi
  defs=()
  [ "$v" != raw-pool ] || defs=(-DCMAKE_CXX_FLAGS=-DTALVO_STUDY_POOL_REUSE)
  cmake -S "$src" -B "$study/$v/build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=OFF \
    "${defs[@]}" >/dev/null
  cmake --build "$study/$v/build" -j "${TALVO_JOBS:-4}" --target talvo >/dev/null
  if ! LD_LIBRARY_PATH="$study/$v/build" ldd "$build/bench/talvo_bench" | grep -q "$study/$v/build/"; then
    echo "run.sh: talvo_bench would not load the library $v" >&2
    exit 1
  fi
  python3 tests/golden/record.py "$study/$v/build" --check
  libs+=("$v=$study/$v/build")
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
runs=3
for v in base raw raw-pool hand; do
  for f in tests/corpus/rss-parser__giantbomb-podcast.rss "$gen"; do
    for flags in 0 1; do
      n=$(LD_LIBRARY_PATH="$study/$v/build" callgrind_count "$tmp" "$build/bench/instr_count" \
        "talvo-ex$flags" "$f" "$runs")
      echo "$v $(basename "$f") $flags $((n / runs))"
    done
  done
done >"$tmp/instructions.txt"

python3 - "$here/raw-tracks.json" "$tmp/instructions.txt" "$build/bench/talvo_bench" "$rounds" \
  "$core" "$base" "$(bench_context)" "${libs[@]}" <<'EOF'
import json, os, statistics, subprocess, sys
out, instr_file, bench, rounds, core, base, context = sys.argv[1:8]
libs = [a.split("=", 1) for a in sys.argv[8:]]
instr = {}
for line in open(instr_file):
    v, f, flags, n = line.split()
    instr[(v, f, int(flags))] = int(n)
times = {}
for r in range(int(rounds)):
    for name, lib in (libs if r % 2 == 0 else libs[::-1]):
        env = dict(os.environ, LD_LIBRARY_PATH=lib)
        res = subprocess.run(["taskset", "-c", core, bench,
                              "--benchmark_filter=^talvo-(ex0|ext)/(giantbomb|gen1k)$",
                              "--benchmark_repetitions=3", "--benchmark_min_time=0.3",
                              "--benchmark_format=json"], env=env, capture_output=True,
                             text=True, check=True)
        for b in json.loads(res.stdout)["benchmarks"]:
            if b.get("run_type") == "iteration":
                assert b["time_unit"] == "ns"
                times.setdefault(b["run_name"] + " " + name, []).append(b["real_time"] / 1e3)
names = [n for n, _ in libs]
print("instructions per parse (callgrind), ratio to base")
for (v, f, flags), n in sorted(instr.items(), key=lambda kv: (kv[0][1], kv[0][2], names.index(kv[0][0]))):
    print("  %-34s flags %d  %-9s %12d  %.4f" % (f, flags, v, n, n / instr[("base", f, flags)]))
print("median time per parse (us), ratio to base")
for k in sorted({k.rsplit(" ", 1)[0] for k in times}):
    med = {n: statistics.median(times[k + " " + n]) for n in names}
    print("  %-22s " % k + "  ".join("%s %.1f (%.3f)" % (n, med[n], med[n] / med["base"]) for n in names))
json.dump({"base": base, "context": context, "rounds": int(rounds), "core": int(core),
           "instructions": [{"library": v, "file": f, "flags": fl, "per_parse": n}
                            for (v, f, fl), n in sorted(instr.items())],
           "time_us": {k: sorted(t) for k, t in sorted(times.items())}},
          open(out, "w"), indent=1)
EOF
