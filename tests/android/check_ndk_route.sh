#!/usr/bin/env bash
# The NDK route of scripts/android-aar.sh (--ndk DIR), offline: a stand-in
# NDK directory laid out like an installed one (build/cmake/
# android.toolchain.cmake, toolchains/llvm/prebuilt/<host>/bin/llvm-strip and
# llvm-readelf, source.properties) whose toolchain file takes ANDROID_ABI and
# ANDROID_PLATFORM as the NDK's does and builds with the project's Debian
# toolchain (cmake/toolchains/android24-debian.cmake), its tools Debian's
# LLVM ones. The AAR it makes must be the one of the default route
# (REFERENCE_OUT, scripts/android-test.sh's build-android-aar/): the same
# entries, every entry byte for byte but the jar, whose class files must be
# (its zip entries carry the build's times), and the libraries, whose code,
# data, dynamic symbols, version nodes and ABI note must be (the routes strip
# with different tools, GNU strip and the NDK's llvm-strip, which lay the
# files out differently, and the build-ids hash the debug information, which
# names the build directories). The
# route's own checks (tests/android/check_aar.py, with the NDK's llvm-readelf)
# pass inside android-aar.sh.
#
# Usage: check_ndk_route.sh REFERENCE_OUT WORK_DIR
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ref=${1:?usage: check_ndk_route.sh REFERENCE_OUT WORK_DIR}
work=${2:?usage: check_ndk_route.sh REFERENCE_OUT WORK_DIR}
die() {
  printf 'ndk-route: FAIL: %s\n' "$*" >&2
  exit 1
}

ndk="$work/ndk"
rm -rf "$work"
mkdir -p "$ndk/build/cmake" "$ndk/toolchains/llvm/prebuilt/linux-x86_64/bin"
for t in strip readelf objcopy; do
  p=$(command -v "llvm-$t-19" || command -v "llvm-$t") || die "llvm-$t is missing (the llvm package)"
  ln -s "$p" "$ndk/toolchains/llvm/prebuilt/linux-x86_64/bin/llvm-$t"
done
printf 'Pkg.Desc = Android NDK (stand-in around the project'"'"'s Debian toolchain)\nPkg.Revision = 0.0.0\n' \
  >"$ndk/source.properties"
cat >"$ndk/build/cmake/android.toolchain.cmake" <<TOOLCHAIN
# Stand-in for an NDK's toolchain file: ANDROID_ABI and ANDROID_PLATFORM as
# the NDK takes them, the build itself by the project's Debian toolchain.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ANDROID_ABI ANDROID_PLATFORM)
if(NOT ANDROID_PLATFORM STREQUAL "android-24")
  message(FATAL_ERROR "stand-in NDK: ANDROID_PLATFORM '\${ANDROID_PLATFORM}', only android-24 here")
endif()
set(TALVO_ANDROID_ABI "\${ANDROID_ABI}")
include("$ROOT/cmake/toolchains/android24-debian.cmake")
TOOLCHAIN

out="$work/aar"
TALVO_ANDROID_BUILD_PREFIX="$work/build" "$ROOT/scripts/android-aar.sh" --ndk "$ndk" --out "$out" ||
  die "scripts/android-aar.sh --ndk failed"

aar_ref=$(echo "$ref"/talvo-*.aar)
aar_new=$(echo "$out"/talvo-*.aar)
[ -f "$aar_ref" ] && [ -f "$aar_new" ] || die "expected talvo-<version>.aar in $ref and in $out"
[ "$(basename "$aar_ref")" = "$(basename "$aar_new")" ] || die "$(basename "$aar_new") is not $(basename "$aar_ref")"
python3 - "$aar_ref" "$aar_new" "$ndk/toolchains/llvm/prebuilt/linux-x86_64/bin/llvm-objcopy" "$work" <<'PY' ||
import io, os, subprocess, sys, zipfile
ref, new, objcopy, work = sys.argv[1:]
a, b = zipfile.ZipFile(ref), zipfile.ZipFile(new)
fails = []
if a.namelist() != b.namelist():
    fails.append("entries differ: %s" % sorted(set(a.namelist()) ^ set(b.namelist())))
# What a library is made of: the two routes strip with different tools (GNU
# strip, the NDK's llvm-strip), which lay the files out differently.
SECTIONS = (".text", ".rodata", ".data", ".data.rel.ro", ".dynsym", ".dynstr", ".gnu.version_d",
            ".gnu.version_r", ".note.android.ident")
def contents(data, name):
    path = os.path.join(work, name.replace("/", "_"))
    with open(path, "wb") as f:
        f.write(data)
    out = {}
    for sec in SECTIONS:
        dump = path + sec.replace(".", "_")
        r = subprocess.run([objcopy, "--dump-section", "%s=%s" % (sec, dump), path, path + ".o"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0 and os.path.exists(dump):
            with open(dump, "rb") as f:
                out[sec] = f.read()
    return out
def jar_classes(data):
    z = zipfile.ZipFile(io.BytesIO(data))
    return {n: z.read(n) for n in z.namelist() if n.endswith(".class")}
libs = 0
for name in a.namelist():
    if name not in b.namelist():
        continue
    x, y = a.read(name), b.read(name)
    if name.endswith(".so"):
        libs += 1
        x, y = contents(x, "ref_" + name), contents(y, "new_" + name)
        if ".text" not in x:
            fails.append("%s: no .text read" % name)
    elif name.endswith(".jar"):
        x, y = jar_classes(x), jar_classes(y)
    if x != y:
        diff = sorted(k for k in set(x) | set(y) if x.get(k) != y.get(k)) if isinstance(x, dict) else ""
        fails.append("%s differs %s" % (name, diff))
for f in fails:
    print("ndk-route: FAIL: " + f)
print("ndk-route: %d entries compared; %d libraries by their sections %s" % (len(a.namelist()), libs, " ".join(SECTIONS)))
sys.exit(1 if fails else 0)
PY
  die "the NDK route's AAR is not the default route's"
echo "ndk-route: ok ($aar_new is the AAR of the default route)"
