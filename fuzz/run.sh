#!/usr/bin/env bash
# run.sh TARGET SECONDS [libFuzzer options...] - long fuzzing campaign for one
# target (see fuzz/common.sh for the target names). The working corpus in
# fuzz/corpus-work/<target>/ grows across campaigns. Every crash, leak or
# timeout input found is minimised and kept in tests/regress/<target>/, where
# tests/api/test_regress.cpp replays it on every test run; rename it after
# what it caught (tests/regress/README.md).
set -u
. "$(dirname "$0")/common.sh"
if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    echo "targets: $(echo $FUZZ_TARGETS)" >&2
    exit 2
fi
t=$1 secs=$2
shift 2
case " $(echo $FUZZ_TARGETS) " in *" $t "*) ;; *) echo "unknown target $t" >&2; exit 2 ;; esac

[ -x "$BUILD_DIR/fuzz_$t" ] && [ -z "${TALVO_FUZZ_REBUILD:-}" ] || fuzz_build || exit 1
fuzz_prepare "$t"
log=$ARTIFACT_DIR/$t/campaign-$(date +%Y%m%d-%H%M%S).log
start=$(date +%s)
fuzz_run "$t" "$secs" -jobs=1 "$@" >"$log" 2>&1
status=$?
# With -jobs libFuzzer writes the job's own output to fuzz-0.log.
[ -f "$ARTIFACT_DIR/$t/fuzz-0.log" ] && cat "$ARTIFACT_DIR/$t/fuzz-0.log" >>"$log" && rm -f "$ARTIFACT_DIR/$t/fuzz-0.log"
echo "run: $t $(fuzz_summary "$log") time=$(( $(date +%s) - start ))s status=$status log=$log"

regress=$ROOT/tests/regress/$(fuzz_base "$t")
mkdir -p "$regress"
kept=0
for a in "$ARTIFACT_DIR/$t"/crash-* "$ARTIFACT_DIR/$t"/leak-* "$ARTIFACT_DIR/$t"/timeout-* "$ARTIFACT_DIR/$t"/oom-*; do
    [ -f "$a" ] || continue
    dest=$regress/$(basename "$a")
    [ -f "$dest" ] && continue
    # Minimise: the smallest input that still fails; fall back to the original.
    if ! (cd "$ARTIFACT_DIR/$t" && "$BUILD_DIR/fuzz_$t" -minimize_crash=1 -max_total_time=60 \
            -exact_artifact_path="$dest" "$a" >"$a.minimize.log" 2>&1) || [ ! -s "$dest" ]; then
        cp "$a" "$dest"
    fi
    echo "run: kept $dest ($(wc -c <"$dest") bytes)"
    kept=$((kept + 1))
done
[ "$kept" -gt 0 ] && echo "run: $kept new regression case(s) in $regress/"
exit $status
