#!/usr/bin/env bash
# The Python package's benchmarks (not part of CI):
#   bench/python_threads.py  parse throughput from 1, 2, 4 and 8 Python threads
#                            (giantbomb and the generated 1,000-item feed),
#                            beside podcastparser; bench/results/python_threads.json
#   bench/dask_scaling.py    examples/dask/parse_feeds.py on a generated set of
#                            DASK_FEEDS feeds (default 10,000) with 1, 2, 4 and 8
#                            local workers; bench/results/dask.json
# Both use the package staged in the build tree with the Release library
# (build-bench/bindings/python/stage) and Debian's /usr/bin/python3. Then
# `python3 bench/report.py --write` puts the tables into bench/RESULTS.md.
#   PYTHON_THREADS_MIN_SECONDS (default 2)  time per workload and thread count
#   DASK_FEEDS (default 10000), DASK_WORKERS (default 1,2,4,8)
#   BENCH_BUILD_DIR (default build-bench)   the feed set goes to its dask/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BENCH_BUILD_DIR:-$root/build-bench}"
cd "$root"

scripts/setup-python-deps.sh
scripts/setup-bench-deps.sh --feedparsers
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_BENCH=ON -DTALVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target bench_feeds talvo_python >/dev/null
export PYTHONPATH="$build/bindings/python/stage"
mkdir -p bench/results

echo "threads" >&2
/usr/bin/python3 bench/python_threads.py bench/results/python_threads.json \
  tests/corpus/rss-parser__giantbomb-podcast.rss "$build/bench/feeds/gen-1000.xml"
echo "dask" >&2
/usr/bin/python3 bench/dask_scaling.py --dir "$build/dask" --results bench/results/dask.json \
  --feeds "${DASK_FEEDS:-10000}" --workers "${DASK_WORKERS:-1,2,4,8}"
