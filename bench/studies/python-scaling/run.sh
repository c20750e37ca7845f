#!/usr/bin/env bash
# The Python package's benchmarks (not part of CI):
#   python_threads.py        parse throughput from 1, 2, 4 and 8 Python threads
#                            (giantbomb and the generated 1,000-item feed),
#                            beside podcastparser; python_threads.json here
#   dask_scaling.py          examples/dask/parse_feeds.py on a generated set of
#                            DASK_FEEDS feeds (default 10,000) with 1, 2, 4 and 8
#                            local workers; dask.json here
# Both use the package staged in the build tree with the Release library
# (build-bench/bindings/python/stage) and Debian's /usr/bin/python3. The
# figures of the study are frozen in README.md here.
#   PYTHON_THREADS_MIN_SECONDS (default 2)  time per workload and thread count
#   DASK_FEEDS (default 10000), DASK_WORKERS (default 1,2,4,8)
#   BENCH_BUILD_DIR (default build-bench)   the feed set goes to its dask/
. "$(dirname "$0")/../../lib.sh"
here="$root/bench/studies/python-scaling"
scripts/setup-python-deps.sh
scripts/setup-bench-deps.sh --feedparsers
bench_build -- bench_feeds talvo_python
export PYTHONPATH="$build/bindings/python/stage"

echo "threads" >&2
/usr/bin/python3 "$here/python_threads.py" "$here/python_threads.json" \
  tests/corpus/rss-parser__giantbomb-podcast.rss "$build/bench/feeds/gen-1000.xml"
echo "dask" >&2
/usr/bin/python3 "$here/dask_scaling.py" --dir "$build/dask" --results "$here/dask.json" \
  --feeds "${DASK_FEEDS:-10000}" --workers "${DASK_WORKERS:-1,2,4,8}"
