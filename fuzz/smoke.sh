#!/usr/bin/env bash
# smoke.sh [SECONDS] - build every fuzz target and run each for SECONDS
# (default 30). Fails when any target finds a crash, a sanitizer report, a
# leak or a failed property. Crash inputs stay in fuzz/artifacts/<target>/;
# fuzz/run.sh keeps them as regression cases.
set -u
. "$(dirname "$0")/common.sh"
SECS=${1:-30}

fuzz_build || { echo "smoke: fuzz build failed" >&2; exit 1; }
failed=""
for t in $FUZZ_TARGETS; do
    fuzz_prepare "$t"
    log=$ARTIFACT_DIR/$t/smoke.log
    if fuzz_run "$t" "$SECS" >"$log" 2>&1; then
        echo "smoke: $t ok ($(fuzz_summary "$log"), ${SECS}s)"
    else
        echo "smoke: $t FAILED ($(fuzz_summary "$log")); log: $log" >&2
        grep -E 'PROPERTY FAILED|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | head -5 >&2
        failed="$failed $t"
    fi
done
if [ -n "$failed" ]; then
    echo "smoke: failures in:$failed" >&2
    exit 1
fi
echo "smoke: all targets clean"
