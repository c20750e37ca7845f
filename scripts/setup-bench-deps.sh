#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build dependencies:
#   - the XML parsers measured side by side with the library (benchmark peers
#     only; the library itself never links them),
#   - Google Benchmark, and Debian's python3-matplotlib for bench/plot.py
#     (bench scripts call /usr/bin/python3 for Debian's Python modules),
#   - with --feedparsers: the Python feed parsers timed by bench/feedparsers.sh,
#     and cffi, which the Python package of earlier revisions (1.1 and before)
#     needs when bench/python_binding.py times it beside this tree's.
#
# Packages come from the machine's own apt configuration (the sources in
# /etc/apt/sources.list.d/); this script names no mirror. It is idempotent:
# installed packages are left alone, and the package lists are refreshed only
# when something is missing.
set -euo pipefail

pkgs=(libbenchmark-dev libpugixml-dev libexpat1-dev libxml2-dev pkg-config python3 python3-matplotlib)
if [[ "${1:-}" == "--feedparsers" ]]; then
  pkgs+=(python3-podcastparser python3-feedparser python3-cffi)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node may come from another package source than Debian's; any node with npm
# on PATH will do for the npm feed parser.
if [[ "${1:-}" == "--feedparsers" ]] && ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} == 0)); then
  echo "setup-bench-deps: all present (${pkgs[*]})"
  exit 0
fi

echo "setup-bench-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
