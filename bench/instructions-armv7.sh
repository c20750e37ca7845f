#!/usr/bin/env bash
# Instructions per input byte of talvo_parse_feed_json in the Android
# armeabi-v7a library (cmake/toolchains/android24-debian.cmake: clang-19,
# Thumb-2, NEON, yyjson compiled in), once with its 32-bit NEON scans and
# once with the portable byte loops (TALVO_NO_SIMD) of the same ABI, counted
# by qemu-arm as bench/instructions-arm64.sh counts arm64: in single-step
# mode every guest instruction is one translation block, and -d exec logs
# each block run. The count of two parses minus that of one leaves program
# start, file reading and exit out. The Android library runs on glibc's
# soft-float ARM loader through the forwarding libc.so of
# scripts/android-shim.py, as in scripts/android-test.sh.
#
#   bench/instructions-armv7.sh [--json FILE] [--portable-json FILE] [FILE...]
#     (default files: the giantbomb feed and the generated 1,000-item feed)
# Needs the Android sysroot (scripts/setup-android-deps.sh) and yyjson's
# source tree (TALVO_YYJSON_SOURCE_DIR, default ../shared/deps/yyjson-0.12.0).
. "$(dirname "$0")/lib.sh"
json="" portable_json=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --json) json=$2; shift 2 ;;
    --portable-json) portable_json=$2; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
yysrc=$(cd "${TALVO_YYJSON_SOURCE_DIR:-$root/../shared/deps/yyjson-0.12.0}" && pwd)
feeds="$root/build-bench-armv7/feeds"
mkdir -p "$feeds"
if [ ${#files[@]} -eq 0 ]; then
  [ -s "$feeds/gen-1000.xml" ] || python3 bench/gen_feed.py --items 1000 -o "$feeds/gen-1000.xml"
  files=(tests/corpus/rss-parser__giantbomb-podcast.rss "$feeds/gen-1000.xml")
fi

# build_variant DIR [CMAKE ARGS]: the Android library, its shim and the
# counting program (a glibc armel program, linked against the library).
build_variant() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/android24-debian.cmake" -DTALVO_ANDROID_ABI=armeabi-v7a \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_SANITIZE= -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_FUZZ=OFF \
    -DTALVO_BUILD_BENCH=OFF "-DTALVO_YYJSON_SOURCE_DIR=$yysrc" "$@" >/dev/null
  cmake --build "$dir" -j "${TALVO_JOBS:-4}" --target talvo >/dev/null
  python3 scripts/android-shim.py --abi armeabi-v7a --out "$dir/shim" --cc "clang-19 --target=arm-linux-gnueabi" \
    --glibc-libdir /usr/arm-linux-gnueabi/lib --symbols cmake/android/bionic-api24.txt \
    "$dir/libhalvren-cadencia-feed-rss-parser.so" >/dev/null
  arm-linux-gnueabi-g++ -O2 -std=c++17 -DTALVO_INSTR_TALVO_ONLY -I include bench/tools/instr_count.cpp \
    "$dir/libhalvren-cadencia-feed-rss-parser.so" -Wl,-rpath-link,"$dir/shim" -o "$dir/instr_count"
}
count() { # DIR FILE RUNS: guest instructions of the whole program
  qemu-arm -L /usr/arm-linux-gnueabi -E "LD_LIBRARY_PATH=$1:$1/shim:/usr/arm-linux-gnueabi/lib" \
    -singlestep -d exec,nochain -D /dev/stdout "$1/instr_count" talvo "$2" "$3" | grep -c '^Trace'
}
# measure LABEL DIR JSON
measure() {
  local label=$1 dir=$2 out=$3 f bytes one two per rows=()
  for f in "${files[@]}"; do
    bytes=$(stat -c %s "$f")
    one=$(count "$dir" "$f" 1)
    two=$(count "$dir" "$f" 2)
    per=$((two - one))
    printf '%-10s %-36s %10d %14d %10s\n' "$label" "$(basename "$f")" "$bytes" "$per" \
      "$(python3 -c "print('%.3f' % ($per / $bytes))")"
    rows+=("{\"file\": \"$(basename "$f")\", \"bytes\": $bytes, \"talvo\": $per}")
  done
  if [ -n "$out" ]; then
    { printf '{"variant": "%s", "compiler": "%s", "date": "%s", "files": [' "$label" \
        "$(clang-19 --version | head -1) --target=armv7a-linux-androideabi24 -mthumb" "$(date -u +%Y-%m-%dT%H:%M:%SZ)"
      (IFS=,; printf '%s' "${rows[*]}"); printf ']}\n'; } >"$out"
  fi
}

build_variant "$root/build-bench-armv7"
# (the toolchain file sets CMAKE_CXX_FLAGS; the switch goes with the build
# type's flags, which are otherwise its defaults)
build_variant "$root/build-bench-armv7-portable" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG -DTALVO_NO_SIMD"
printf '%-10s %-36s %10s %14s %10s\n' build file bytes "talvo instr" "talvo i/B"
measure armv7-neon "$root/build-bench-armv7" "$json"
measure armv7-portable "$root/build-bench-armv7-portable" "$portable_json"
