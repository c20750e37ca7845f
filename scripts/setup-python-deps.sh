#!/usr/bin/env bash
# Installs what the Python package's tests, its benchmark and the Dask example
# need, for Debian's own interpreter /usr/bin/python3 (the Python whose
# packages these are; a pyenv or other python3 first on PATH does not see
# them):
#   python3-setuptools, -wheel, -pip, -venv
#                             building and installing the package offline
#   python3-pytest, python3-hypothesis
#                             its tests
#   python3-dask, python3-distributed, python3-pandas
#                             examples/dask (dask.bag on a distributed cluster,
#                             its tables as dask.dataframe)
#   pkg-config                one of the ways the package finds an installed library
#   mypy                      checks the package's type hints
#
# Idempotent: installed packages are left alone; the package lists are read
# again only when an install fails. Packages come from the machine's own apt
# configuration; this script names no mirror.
set -euo pipefail

pkgs=(python3 python3-setuptools python3-wheel python3-pip python3-venv
  python3-pytest python3-hypothesis python3-dask python3-distributed python3-pandas pkg-config mypy)

log() { printf 'setup-python-deps: %s\n' "$*"; }

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  log "all present (${pkgs[*]})"
  exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
apt_get() { "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

log "installing ${missing[*]}"
if ! apt_get install -y -q --no-install-recommends "${missing[@]}"; then
  log "install failed; refreshing the package lists (apt-get update)"
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
log "installed ${missing[*]}"
