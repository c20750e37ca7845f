#!/usr/bin/env bash
# Installs what building and testing the library needs, and nothing that is
# already there. Safe to run again: with everything present it only checks.
#
#   Debian packages   cmake, compilers, GoogleTest, Google Benchmark, clang's
#                     sanitizer/fuzzer runtimes, clang-format-19 (the format
#                     check), caddy and curl (integration
#                     tests), locales (the locale sources from which the
#                     locale tests compile de_DE.UTF-8), python3-jsonschema
#                     (the documents checked against docs/schema/), plus any
#                     extra packages asked for.
#   yyjson 0.12       Debian's stable release does not carry it: libyyjson0 and
#                     libyyjson-dev are fetched from the unstable suite with an
#                     apt state of their own (under .deps/apt/, signatures
#                     checked against the machine's debian-archive-keyring, on
#                     the mirror named in the machine's own apt sources). As
#                     root they are installed with dpkg; otherwise, or with
#                     --extract, they are unpacked into .deps/prefix and CMake
#                     is pointed there (see .deps/cmake-prefix-path).
#
# Usage: scripts/setup-deps.sh [--packages "PKG ..."] [--arch ARCH]...
#                              [--extract] [--no-host-packages]
#   --packages LIST     also make sure these Debian packages are installed
#                       (also taken from $TALVO_EXTRA_PACKAGES)
#   --arch ARCH         also unpack yyjson for Debian architecture ARCH (i386,
#                       arm64, ...) into .deps/ARCH/prefix, for cross builds
#   --extract           unpack yyjson into .deps/prefix even when root
#                       (also $TALVO_YYJSON_MODE=extract)
#   --no-host-packages  check/install no Debian packages of the host
#   --yyjson-source [DIR]
#                       only this: yyjson's 0.12.0 release sources, which the
#                       self-contained builds compile in (TALVO_YYJSON_SOURCE_DIR:
#                       the wheel, the Android builds): with DIR, checks that DIR
#                       is that release tree; without, downloads the release
#                       archive from yyjson's GitHub project (network needed)
#                       into .deps/yyjson-0.12.0 unless it is there already.
#                       Either way the SHA-256 sums of src/yyjson.c,
#                       src/yyjson.h and LICENSE must be the release's, below.
# Environment: TALVO_DEPS_DIR (default: <repo>/.deps).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS_DIR=${TALVO_DEPS_DIR:-$ROOT/.deps}
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
YYJSON_PACKAGES=(libyyjson0 libyyjson-dev)
YYJSON_SUITE=unstable
YYJSON_MINOR=12

HOST_PACKAGES=(cmake g++ make binutils dpkg-dev debian-archive-keyring
  googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-19
  caddy curl locales python3 python3-jsonschema)

extra_packages=${TALVO_EXTRA_PACKAGES:-}
yyjson_mode=${TALVO_YYJSON_MODE:-auto}
host_packages=1
archs=()

log() { printf 'setup-deps: %s\n' "$*"; }
die() {
  printf 'setup-deps: error: %s\n' "$*" >&2
  exit 1
}

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --packages) [ $# -ge 2 ] || die "--packages needs a list"; extra_packages="$extra_packages $2"; shift 2 ;;
    --packages=*) extra_packages="$extra_packages ${1#*=}"; shift ;;
    --arch) [ $# -ge 2 ] || die "--arch needs an architecture"; archs+=("$2"); shift 2 ;;
    --arch=*) archs+=("${1#*=}"); shift ;;
    --extract) yyjson_mode=extract; shift ;;
    --no-host-packages) host_packages=0; shift ;;
    --yyjson-source)
      shift
      src_dir=""
      if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then src_dir=$1; shift; fi
      yyjson_source_only=1 ;;
    -h|--help) usage; exit 0 ;;
    *) die "unknown argument '$1' (see --help)" ;;
  esac
done

is_root() { [ "$(id -u)" -eq 0 ]; }

# ---------------------------------------------------------------------------
# yyjson's release sources (--yyjson-source)
YYJSON_RELEASE=0.12.0
YYJSON_ARCHIVE=https://github.com/ibireme/yyjson/archive/refs/tags/$YYJSON_RELEASE.tar.gz
# The release's files that the builds use, by their SHA-256.
YYJSON_SOURCE_SUMS="ac2e9bbb2e2d9149d90878d40506a1d624fa0b33c979a11b61075c54782c6d6a  src/yyjson.c
175867c5493a5df648cec566717fa1c29aa2f6096f5f0cf1efad0b65e1f6d7b3  src/yyjson.h
45e384d3d52c73cba3a64d6e6c25d47cd738cd8a55c30629e3201046eda62947  LICENSE"
yyjson_source_ok() { (cd "$1" 2>/dev/null && printf '%s\n' "$YYJSON_SOURCE_SUMS" | sha256sum --quiet -c - >/dev/null 2>&1); }
yyjson_source() {
  local dir=${1:-} archive
  if [ -n "$dir" ]; then
    yyjson_source_ok "$dir" || die "$dir is not yyjson's $YYJSON_RELEASE release tree (checksums differ or files missing)"
    log "yyjson $YYJSON_RELEASE release sources verified in $dir"
    return
  fi
  dir="$DEPS_DIR/yyjson-$YYJSON_RELEASE"
  if yyjson_source_ok "$dir"; then
    log "yyjson $YYJSON_RELEASE release sources already in $dir"
  else
    archive="$DEPS_DIR/yyjson-$YYJSON_RELEASE.tar.gz"
    mkdir -p "$DEPS_DIR"
    log "downloading $YYJSON_ARCHIVE"
    curl -fsSL --retry 3 -o "$archive" "$YYJSON_ARCHIVE" || die "downloading $YYJSON_ARCHIVE failed (no network?)"
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xzf "$archive" -C "$dir" --strip-components=1 || die "unpacking $archive failed"
    yyjson_source_ok "$dir" || die "the downloaded tree in $dir does not have the release's checksums"
    log "yyjson $YYJSON_RELEASE release sources in $dir (checksums verified)"
  fi
  log "build with TALVO_YYJSON_SOURCE_DIR=$dir"
}

if [ "${yyjson_source_only:-0}" -eq 1 ]; then
  yyjson_source "$src_dir"
  exit 0
fi

mkdir -p "$DEPS_DIR/logs"

# ---------------------------------------------------------------------------
# Debian packages of the host
# ---------------------------------------------------------------------------

pkg_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | cut -c1-2)" = "ii" ]
}

# ensure_packages PKG...: installs those that are missing.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    pkg_installed "$p" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    log "present: $*"
    return 0
  fi
  is_root || die "missing Debian packages, and installing them needs root: ${missing[*]}"
  local logf="$DEPS_DIR/logs/apt-install.log"
  log "installing: ${missing[*]}"
  # Other jobs on the machine may hold the dpkg lock for a while; wait for it.
  local lock=(-o DPkg::Lock::Timeout=600)
  if ! DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -q --no-install-recommends \
      "${missing[@]}" >"$logf" 2>&1; then
    # Most often the package lists are missing or stale; refresh them once.
    log "install failed; refreshing the package lists (apt-get update)"
    apt-get "${lock[@]}" update -q >>"$logf" 2>&1 || { tail -n 20 "$logf" >&2; die "apt-get update failed (log: $logf)"; }
    DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -q --no-install-recommends \
      "${missing[@]}" >>"$logf" 2>&1 || { tail -n 20 "$logf" >&2; die "cannot install ${missing[*]} (log: $logf)"; }
  fi
  log "installed: ${missing[*]}"
}

# ---------------------------------------------------------------------------
# yyjson 0.12 from Debian unstable
# ---------------------------------------------------------------------------

native_arch() { dpkg --print-architecture; }

multiarch_of() {
  local a=$1 ma
  if ma=$(dpkg-architecture -a"$a" -qDEB_HOST_MULTIARCH 2>/dev/null) && [ -n "$ma" ]; then
    echo "$ma"
    return
  fi
  case "$a" in
    amd64) echo x86_64-linux-gnu ;;
    i386) echo i386-linux-gnu ;;
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) die "unknown architecture '$a'" ;;
  esac
}

# header_minor FILE: prints yyjson's minor version from yyjson.h (0.x only).
header_minor() {
  awk '/^#define[ \t]+YYJSON_VERSION_MAJOR[ \t]/ { major = $3 }
       /^#define[ \t]+YYJSON_VERSION_MINOR[ \t]/ { minor = $3 }
       END { if (major == "0" && minor != "") print minor }' "$1" 2>/dev/null
}

# yyjson_present ROOT MULTIARCH: header of 0.12 or newer, package config and
# run-time library under ROOT (/ for the system).
yyjson_present() {
  local root=${1%/} ma=$2 minor
  [ -f "$root/usr/include/yyjson.h" ] || return 1
  minor=$(header_minor "$root/usr/include/yyjson.h")
  [ -n "$minor" ] && [ "$minor" -ge "$YYJSON_MINOR" ] || return 1
  [ -f "$root/usr/lib/$ma/cmake/yyjson/yyjson-config.cmake" ] || return 1
  [ -e "$root/usr/lib/$ma/libyyjson.so.0" ] || return 1
}

# mirror_uri: the Debian archive URI of the machine's own apt sources (the
# first enabled "deb" entry that is not a security suite).
mirror_uri() {
  local uri="" f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "" && suites != "") {
          n = split(suites, s, " ")
          for (i = 1; i <= n; i++)
            if (s[i] !~ /security/) { split(uris, u, " "); print u[1]; found = 1; exit }
        }
        types = uris = suites = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "types" { types = $0 }
      key == "uris" { uris = $0 }
      key == "suites" { suites = $0 }
      key == "enabled" { enabled = tolower($0) }
      END { if (!found) flush() }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) !~ /security/) { print $i; exit }
      }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || die "no Debian archive found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
  echo "$uri"
}

# fetch_yyjson_debs ARCH: downloads the two packages for ARCH into
# .deps/apt/ARCH/debs (kept for later runs); their paths end up in YYJSON_DEBS.
YYJSON_DEBS=()
fetch_yyjson_debs() {
  local arch=$1 apt_dir="$DEPS_DIR/apt/$1" debs have=1 p
  debs="$apt_dir/debs"
  for p in "${YYJSON_PACKAGES[@]}"; do
    compgen -G "$debs/${p}_0.*_${arch}.deb" >/dev/null || have=0
  done
  if [ "$have" -eq 1 ]; then
    log "yyjson ($arch): using the packages downloaded before in $debs"
  else
    [ -f "$KEYRING" ] || die "$KEYRING is missing (Debian package debian-archive-keyring)"
    local uri
    uri=$(mirror_uri)
    mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" \
      "$apt_dir/sources.list.d" "$apt_dir/preferences.d" "$debs"
    : >"$apt_dir/state/status"
    cat >"$apt_dir/sources.list.d/$YYJSON_SUITE.sources" <<EOF
Types: deb
URIs: $uri
Suites: $YYJSON_SUITE
Components: main
Signed-By: $KEYRING
EOF
    {
      echo "Dir::State \"$apt_dir/state\";"
      echo "Dir::State::status \"$apt_dir/state/status\";"
      echo "Dir::Cache \"$apt_dir/cache\";"
      echo "Dir::Etc::SourceList \"/dev/null\";"
      echo "Dir::Etc::SourceParts \"$apt_dir/sources.list.d\";"
      echo "Dir::Etc::Preferences \"/dev/null\";"
      echo "Dir::Etc::PreferencesParts \"$apt_dir/preferences.d\";"
      echo "APT::Architecture \"$arch\";"
      echo "APT::Architectures { \"$arch\"; };"
      echo "Acquire::Languages \"none\";"
      echo "Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled \"false\";"
      # Downloads into this private tree run as the calling user.
      if is_root; then echo "APT::Sandbox::User \"root\";"; fi
    } >"$apt_dir/apt.conf"
    local logf="$DEPS_DIR/logs/apt-yyjson-$arch.log"
    log "yyjson ($arch): reading the $YYJSON_SUITE package index (private apt state in $apt_dir)"
    APT_CONFIG="$apt_dir/apt.conf" apt-get -q update >"$logf" 2>&1 ||
      { tail -n 20 "$logf" >&2; die "apt-get update of the $YYJSON_SUITE index failed (log: $logf)"; }
    log "yyjson ($arch): downloading ${YYJSON_PACKAGES[*]}"
    (cd "$debs" && APT_CONFIG="$apt_dir/apt.conf" apt-get -q download "${YYJSON_PACKAGES[@]}") >>"$logf" 2>&1 ||
      { tail -n 20 "$logf" >&2; die "downloading ${YYJSON_PACKAGES[*]} failed (log: $logf)"; }
  fi
  local v
  YYJSON_DEBS=()
  for p in "${YYJSON_PACKAGES[@]}"; do
    local f
    f=$(compgen -G "$debs/${p}_0.*_${arch}.deb" | sort -V | tail -n 1)
    v=$(dpkg-deb -f "$f" Version)
    case "$v" in
      0.$YYJSON_MINOR.*) ;;
      *) log "warning: $p $v is not a 0.$YYJSON_MINOR release; the library is tested with 0.$YYJSON_MINOR" ;;
    esac
    YYJSON_DEBS+=("$f")
  done
}

# extract_yyjson ARCH PREFIX: unpacks the two packages into PREFIX.
extract_yyjson() {
  local arch=$1 prefix=$2 f ma
  ma=$(multiarch_of "$arch")
  if yyjson_present "$prefix" "$ma"; then
    log "yyjson ($arch): present in $prefix"
    return 0
  fi
  mkdir -p "$prefix"
  fetch_yyjson_debs "$arch"
  for f in "${YYJSON_DEBS[@]}"; do
    log "yyjson ($arch): unpacking $(basename "$f") into $prefix"
    dpkg-deb -x "$f" "$prefix"
  done
  yyjson_present "$prefix" "$ma" || die "yyjson ($arch): unpacked, but $prefix lacks header, package config or library"
}

install_yyjson_native() {
  local arch ma prefix="$DEPS_DIR/prefix" marker="$DEPS_DIR/cmake-prefix-path"
  arch=$(native_arch)
  ma=$(multiarch_of "$arch")
  if [ "$yyjson_mode" != extract ] && yyjson_present / "$ma"; then
    log "yyjson: $(awk '/^#define YYJSON_VERSION_STRING/ { gsub(/"/, "", $3); print $3 }' /usr/include/yyjson.h) present (system)"
    rm -f "$marker"
    return 0
  fi
  if [ "$yyjson_mode" != extract ] && is_root; then
    local f
    fetch_yyjson_debs "$arch"
    log "yyjson: installing $(for f in "${YYJSON_DEBS[@]}"; do basename "$f"; done | tr '\n' ' ')with dpkg"
    dpkg -i "${YYJSON_DEBS[@]}" >"$DEPS_DIR/logs/dpkg-yyjson.log" 2>&1 ||
      { tail -n 20 "$DEPS_DIR/logs/dpkg-yyjson.log" >&2; die "dpkg -i of yyjson failed"; }
    yyjson_present / "$ma" || die "yyjson: installed, but the header, package config or library is missing"
    rm -f "$marker"
    return 0
  fi
  extract_yyjson "$arch" "$prefix"
  echo "$prefix/usr" >"$marker"
  log "yyjson: configure CMake with -DCMAKE_PREFIX_PATH=$prefix/usr (recorded in $marker)"
}

# ---------------------------------------------------------------------------

read -r -a extra_list <<<"$extra_packages" || true
if [ "$host_packages" -eq 1 ]; then
  ensure_packages "${HOST_PACKAGES[@]}" "${extra_list[@]}"
elif [ ${#extra_list[@]} -gt 0 ]; then
  ensure_packages "${extra_list[@]}"
fi

install_yyjson_native

for a in "${archs[@]}"; do
  if [ "$a" = "$(native_arch)" ]; then
    log "yyjson ($a): the native architecture, handled above"
    continue
  fi
  extract_yyjson "$a" "$DEPS_DIR/$a/prefix"
  log "yyjson ($a): CMAKE_PREFIX_PATH=$DEPS_DIR/$a/prefix/usr"
done

log "done"
