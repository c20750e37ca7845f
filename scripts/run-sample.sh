#!/usr/bin/env bash
# Builds the library and its command-line tool, then turns the sample podcast
# feed into the playlist document and prints it indented.
#
# Usage: scripts/run-sample.sh
# Environment: TALVO_BUILD_DIR (default: build), TALVO_JOBS (default 4).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
BUILD_DIR=${TALVO_BUILD_DIR:-build}
JOBS=${TALVO_JOBS:-4}

say() { printf 'run-sample: %s\n' "$*" >&2; }

say "checking dependencies"
scripts/setup-deps.sh >&2

args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
if [ -s .deps/cmake-prefix-path ]; then
  args+=("-DCMAKE_PREFIX_PATH=$(cat .deps/cmake-prefix-path)")
fi

say "configuring $BUILD_DIR/"
mkdir -p "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" "${args[@]}" >"$BUILD_DIR/configure.log" 2>&1 ||
  { cat "$BUILD_DIR/configure.log" >&2; say "configuring failed"; exit 1; }
say "building the library and the talvo tool"
cmake --build "$BUILD_DIR" -j "$JOBS" --target talvo_cli >&2

say "parsing examples/sample-feed.xml"
exec "$BUILD_DIR/tools/talvo" parse examples/sample-feed.xml \
  --url https://media.cadencia.example/music/demo/worship/feed.xml --pretty
