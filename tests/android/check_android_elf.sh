#!/bin/sh
# Checks a shared object built for Android API 24 (cmake/toolchains/
# android24-debian.cmake) with readelf:
#   1. ELF machine of the ABI, and the ABI's ELF flags where the table gives
#      some (armeabi-v7a: soft-float, doubles in core registers, the ABI's
#      calling convention);
#   2. NEEDED: only bionic's libc.so, libm.so and libdl.so (the glue also
#      the library itself): yyjson is compiled into the library;
#   3. every version reference is to a node of bionic's libraries (LIBC,
#      LIBC_N), or TALVO_1.0 or TALVO_1.1 of the library; every undefined versioned symbol
#      is one that the API-24 symbol list gives for that library and node,
#      and none is unversioned;
#   4. the .note.android.ident note, owner "Android", type 1, API level 24;
#   5. every LOAD segment aligned to 16 KB or more;
#   6. no text relocations, no RPATH or RUNPATH;
#   7. thread-local storage the way API 24 has it: no PT_TLS segment and no
#      .tdata/.tbss (bionic's loader takes ELF TLS only from API 29); for
#      the library, g_last_err behind an emulated-TLS control block and
#      __emutls_get_address linked in from the compiler runtime, not imported
#      (these two need the static symbol table: skipped for a stripped
#      library, whose imports are still checked);
#   8. for the library, the vector form of the feed scan's block classifier:
#      its table lookup instruction (the table's lookup: arm64-v8a tbl,
#      armeabi-v7a vtbl.8, x86_64 and x86 pshufb) is in the code, so that no
#      ABI falls back to the portable byte loops unseen (GNU objdump of the
#      ABI's binutils, or OBJDUMP; skipped for a stripped library).
# Usage: check_android_elf.sh SO ABI KIND SYMBOL-LIST ABI-TABLE
#   ABI   an ABI of ABI-TABLE (cmake/android/abis.txt: its machine, arch,
#         tools and lookup)                              KIND  library | glue
#   SYMBOL-LIST  the bionic API-24 list (ARCH LIBRARY NAME VERSION KIND)
set -u
so=${1:?usage: check_android_elf.sh SO ABI KIND SYMBOL-LIST ABI-TABLE}
abi=${2:?abi}
kind=${3:?kind}
list=${4:?symbol list}
TALVO_ABI_TABLE=${5:?abi table}
readelf=${READELF:-readelf}
library=libhalvren-cadencia-feed-rss-parser.so

. "$(dirname "$0")/../../scripts/android-abis.sh"
machine=$(abi_field "$abi" machine) && arch=$(abi_field "$abi" arch) &&
  objdump=$(abi_field "$abi" tools)objdump && lookup=$(abi_field "$abi" lookup) ||
  { echo "FAIL: unknown ABI $abi"; exit 1; }
[ -f "$so" ] || { echo "FAIL: no such file: $so"; exit 1; }
[ -f "$list" ] || { echo "FAIL: no such file: $list"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# 1. machine
got=$("$readelf" -h "$so" | sed -n 's/^ *Machine: *//p')
[ "$got" = "$machine" ] || fail "machine is '$got', expected '$machine'"
elfflags=$(abi_field "$abi" elfflags)
if [ -n "$elfflags" ]; then
  flags=$("$readelf" -h "$so" | sed -n 's/^ *Flags: *//p')
  hexflags=$(printf '%s\n' "$flags" | sed -n 's/^\(0x[0-9a-fA-F]*\).*/\1/p')
  case "$flags" in
    *"$elfflags"*) ;;
    # LLVM's readelf (an NDK's) prints the number only: EF_ARM_ABI_FLOAT_SOFT is 0x200.
    *) [ "$elfflags" = "soft-float ABI" ] && [ -n "$hexflags" ] && [ $((hexflags & 0x200)) -ne 0 ] ||
      fail "ELF flags '$flags': expected '$elfflags' (cmake/android/abis.txt)" ;;
  esac
fi

# 2. NEEDED
dyn=$("$readelf" -d -W "$so")
needed=$(printf '%s\n' "$dyn" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
for lib in $needed; do
  case "$lib" in
    libc.so|libm.so|libdl.so) ;;
    "$library") [ "$kind" = glue ] || fail "NEEDED lists $lib" ;;
    *) fail "NEEDED lists $lib (only bionic's libc.so, libm.so, libdl.so may be needed)" ;;
  esac
done
printf '%s\n' "$needed" | grep -qx libc.so || fail "NEEDED does not list libc.so"
[ "$kind" != glue ] || printf '%s\n' "$needed" | grep -qx "$library" || fail "the glue does not need $library"

# 3. version references and undefined symbols, symbol by symbol
verneed=$("$readelf" -V -W "$so" | awk '
  /^Version needs section/ { on = 1; next }
  /^Version (symbols|definition) section/ { on = 0 }
  on && /File:/ { for (i = 1; i <= NF; i++) if ($i == "File:") file = $(i + 1) }
  on && /Name:/ { for (i = 1; i <= NF; i++) if ($i == "Name:") print file, $(i + 1) }')
printf '%s\n' "$verneed" | while read -r file node; do
  [ -n "$file" ] || continue
  case "$file $node" in
    "libc.so LIBC"|"libc.so LIBC_N"|"libm.so LIBC"|"libdl.so LIBC"|"libdl.so LIBC_N") ;;
    "$library TALVO_1.0"|"$library TALVO_1.1") [ "$kind" = glue ] || echo "FAIL: version reference $node of $file" ;;
    *) echo "FAIL: version reference $node of $file (not a bionic node)" ;;
  esac
done | grep . && failed=1

undefined=$("$readelf" --dyn-syms -W "$so" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 == "UND" { print $5, $8 }')
# name@node -> library, from the version-reference table is not per symbol;
# a symbol of bionic must be in the list under its node for one of the
# three libraries.
bad=$(printf '%s\n' "$undefined" | awk -v arch="$arch" -v kind="$kind" -v listfile="$list" '
  BEGIN {
    while ((getline line < listfile) > 0) {
      if (line ~ /^#/) continue
      split(line, f, " ")
      if (f[1] == arch) ok[f[3] "@" f[4]] = 1
    }
  }
  NF < 2 { next }
  {
    sym = $2
    if (sym ~ /@/) {
      if (sym in ok) next
      if (kind == "glue" && sym ~ /^talvo_[a-z0-9_]+@TALVO_1\.[01]$/) next
      print "  " sym " (not offered by bionic at API 24 under this node)"
    } else {
      print "  " sym " (" $1 ", unversioned: from no bionic library)"
    }
  }')
if [ -n "$bad" ]; then
  fail "undefined symbols that Android API 24 does not provide:"
  printf '%s\n' "$bad"
fi
libc_refs=$(printf '%s\n' "$undefined" | awk 'NF >= 2 && $2 ~ /@LIBC/ { print $2 }' | sort | tr '\n' ' ')

# 4. API-24 note
notes=$("$readelf" -n -W "$so")
# (GNU readelf writes the description on the note's line, LLVM's on the next.)
desc=$(printf '%s\n' "$notes" | awk '
  /^Displaying notes found in: \.note\.android\.ident/ { sec = 1; next }
  /^Displaying notes/ { sec = 0 }
  sec && $1 == "Android" && $3 == "NT_VERSION" { note = 1 }
  sec && note && /description data:/ {
    sub(/.*description data: */, ""); sub(/ *$/, ""); print; exit }')
[ "$desc" = "18 00 00 00" ] || fail ".note.android.ident: expected owner Android, type 1, API 24 (18 00 00 00), got '${desc}'"

# 5. LOAD alignment
small=$("$readelf" -l -W "$so" | awk '
  function hex(s,   i, n, c) {
    n = 0; s = tolower(s); sub(/^0x/, "", s)
    for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); if (!c) return -1; n = n * 16 + c - 1 }
    return n
  }
  $1 == "LOAD" { a = hex($NF); if (a < 16384) print $NF }')
[ -z "$small" ] || fail "LOAD segments aligned below 16 KB: $(printf '%s ' $small)"
"$readelf" -l -W "$so" | awk '$1 == "LOAD" { n++ } END { exit n > 0 ? 0 : 1 }' || fail "no LOAD segment"

# 6. text relocations, run paths
printf '%s\n' "$dyn" | grep -Eq '\(TEXTREL\)|\(FLAGS\).*TEXTREL' && fail "text relocations (DT_TEXTREL)"
printf '%s\n' "$dyn" | grep -Eq '\((RPATH|RUNPATH)\)' && fail "RPATH/RUNPATH set: $(printf '%s\n' "$dyn" | grep -E 'RPATH|RUNPATH')"

# 7. thread-local storage
"$readelf" -l -W "$so" | awk '$1 == "TLS" { f = 1 } END { exit f }' || fail "PT_TLS segment (ELF TLS needs API 29)"
"$readelf" -S -W "$so" | grep -Eq '\] \.t(data|bss) ' && fail ".tdata/.tbss sections (ELF TLS needs API 29)"
printf '%s\n' "$undefined" | grep -Eq ' (__tls_get_addr|__emutls_get_address)(@|$)' &&
  fail "TLS access imported (__tls_get_addr or __emutls_get_address undefined)"
if [ "$kind" = library ] && ! "$readelf" -S -W "$so" | grep -q '\] \.symtab '; then
  echo "note: $so has no static symbol table; the emulated-TLS symbols are not looked for"
elif [ "$kind" = library ]; then
  statics=$("$readelf" -s -W "$so")
  printf '%s\n' "$statics" | awk '$4 == "OBJECT" && $7 != "UND" && $8 ~ /^__emutls_v\..*g_last_err/ { f = 1 } END { exit !f }' ||
    fail "no emulated-TLS control block for g_last_err (__emutls_v.*g_last_err*)"
  printf '%s\n' "$statics" | awk '$4 == "FUNC" && $7 != "UND" && $8 == "__emutls_get_address" { f = 1 } END { exit !f }' ||
    fail "__emutls_get_address is not linked in"
fi

# arm64: whether the linker marked the object for branch protection (the GNU
# property note; it does only when every object linked in has the marking:
# reported, not required, see docs/android.md).
if [ "$abi" = arm64-v8a ]; then
  prop=$(printf '%s\n' "$notes" | sed -n 's/.*AArch64 feature: *//p' | head -n 1)
  echo "branch protection note: ${prop:-none}"
fi
# 8. the vector block classifier (a stripped object lacks the mapping
# symbols that tell Thumb code from ARM code and data, so that its
# disassembly would find instructions that are not there)
if [ "$kind" = library ]; then
  objdump=${OBJDUMP:-$objdump}
  if ! "$readelf" -S -W "$so" | grep -q '\] \.symtab '; then
    echo "note: $so has no static symbol table; the vector classifier is not looked for"
  elif ! command -v "$objdump" >/dev/null; then
    fail "$objdump not found (the ABI's binutils)"
  else
    n=$("$objdump" -d "$so" | grep -Ec "[[:space:]]$lookup")
    [ "$n" -gt 0 ] || fail "no table lookup ($lookup) in the code: the block classifier is the portable one"
    echo "vector classifier: $n table lookups ($lookup)"
  fi
fi

echo "NEEDED: $(printf '%s ' $needed)"
echo "bionic symbols used: $libc_refs"
if [ "$failed" -ne 0 ]; then
  echo "android-elf: check(s) failed for $so"
  exit 1
fi
echo "android-elf: ok ($abi $kind, $so)"
