# common.sh - shared by smoke.sh and run.sh (sourced, not run).
#
# Builds the fuzz targets in build-fuzz/ with clang, lays out a working
# corpus per target in fuzz/corpus-work/<target>/ (the committed seeds, the
# regression cases and the bundled real feeds, fitted to the target's input
# layout) and runs one target with the options every campaign shares.

FUZZ_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$FUZZ_DIR/.." && pwd)
BUILD_DIR=${TALVO_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
WORK_DIR=$FUZZ_DIR/corpus-work
ARTIFACT_DIR=$FUZZ_DIR/artifacts
MAX_LEN=65536

FUZZ_TARGETS="parse_feed_json parse_feed_json_ex discover_slugs_json parse_duration format_duration
parse_rfc2822_date clean_title validate_feed_url build_user_feed_url parse_feed_json_nosimd"

# The checks, seeds and regression cases of a target: a *_nosimd variant
# (the library built with its portable byte searches) shares those of its
# base target.
fuzz_base() { echo "${1%_nosimd}"; }

# Make sanitizer findings fatal and their reports readable.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

fuzz_build() {
    local cc=${TALVO_FUZZ_CC:-clang} cxx=${TALVO_FUZZ_CXX:-clang++}
    cmake -S "$FUZZ_DIR" -B "$BUILD_DIR" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || return 1
    cmake --build "$BUILD_DIR" -j "${TALVO_FUZZ_JOBS:-4}" || return 1
}

# fuzz_prepare TARGET: fill the working corpus of TARGET.
fuzz_prepare() {
    local t=$1 dir=$WORK_DIR/$1 f n url k
    mkdir -p "$dir" "$ARTIFACT_DIR/$t"
    cp -n "$FUZZ_DIR/seeds/$(fuzz_base "$t")/"* "$dir/" 2>/dev/null || true
    case $(fuzz_base "$t") in
    parse_feed_json)
        # [mode 5: exact length, compare with the NUL-terminated parse][URL length][URL][feed]
        url=https://feeds.example.org/all/feed.xml
        for f in "$ROOT"/tests/corpus/*.xml "$ROOT"/tests/corpus/*.rss; do
            [ -f "$f" ] || continue
            n=$dir/corpus-$(basename "$f")
            [ -f "$n" ] && continue
            { printf '\005'; printf "\\$(printf '%03o' ${#url})"; printf '%s' "$url"; head -c $((MAX_LEN - 64)) "$f"; } >"$n"
        done
        ;;
    parse_feed_json_ex)
        # [flags: each non-zero set in turn, 15 down to 1][mode 5][URL length][URL][feed]
        url=https://feeds.example.org/all/feed.xml
        k=0
        for f in "$ROOT"/tests/corpus/*.xml "$ROOT"/tests/corpus/*.rss; do
            [ -f "$f" ] || continue
            n=$dir/corpus-$(basename "$f")
            [ -f "$n" ] && continue
            { printf "\\$(printf '%03o' $((15 - k % 15)))"; printf '\005'; printf "\\$(printf '%03o' ${#url})"; printf '%s' "$url"; head -c $((MAX_LEN - 64)) "$f"; } >"$n"
            k=$((k + 1))
        done
        ;;
    discover_slugs_json)
        for f in "$ROOT"/tests/corpus/*.xml; do
            [ -f "$f" ] || continue
            n=$dir/corpus-$(basename "$f")
            [ -f "$n" ] && continue
            { printf '\001'; head -c $((MAX_LEN - 1)) "$f"; } >"$n"
        done
        ;;
    esac
    # Regression cases: raw inputs as they are, a named feed case (NAME.xml,
    # see tests/regress/README.md) in the target's layout.
    for f in "$ROOT/tests/regress/$(fuzz_base "$t")"/*; do
        [ -f "$f" ] || continue
        case $f in
        *.json | */README.md) ;;
        *.xml)
            n=$dir/regress-$(basename "$f")
            url=https://feeds.example.org/regress/$(basename "$f" .xml)/feed.xml
            [ -f "$n" ] || { printf '\005'; printf "\\$(printf '%03o' ${#url})"; printf '%s' "$url"; cat "$f"; } >"$n"
            ;;
        *) cp -n "$f" "$dir/" ;;
        esac
    done
}

# fuzz_run TARGET SECONDS [extra libFuzzer options...]: run from the
# artifact directory so that logs land there too; returns libFuzzer's status.
fuzz_run() {
    local t=$1 secs=$2 base
    shift 2
    base=$(fuzz_base "$t")
    (cd "$ARTIFACT_DIR/$t" &&
        "$BUILD_DIR/fuzz_$t" -max_total_time="$secs" -max_len=$MAX_LEN -timeout=25 -rss_limit_mb=2048 \
            -dict="$FUZZ_DIR/feed.dict" -artifact_prefix="$ARTIFACT_DIR/$t/" -print_final_stats=1 "$@" \
            "$WORK_DIR/$t" "$FUZZ_DIR/seeds/$base")
}

# fuzz_summary LOG: one line with executions, edges covered and run time.
fuzz_summary() {
    local log=$1
    local execs cov secs
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    echo "execs=${execs:-?} cov=${cov:-?} exec/s=${secs:-?}"
}
