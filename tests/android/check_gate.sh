#!/bin/sh
# Checks the generated Android sysroot as a gate:
#   1. each stub library defines exactly the symbols, with their version
#      nodes, that the API-24 list gives for the ABI and library;
#   2. a shared object that calls something Android API 24 lacks (getrandom,
#      API 28; strtod_l, API 26; glibc's fortify entry __printf_chk; musl's
#      __errno_location) fails to link, naming the symbol; one that calls
#      what API 24 has (arc4random_buf, strtod, pthread_key_create, dladdr,
#      sqrt) links.
# Usage: check_gate.sh CC TARGET SYSROOT ABI SYMBOL-LIST ABI-TABLE   (READELF)
#   ABI-TABLE  cmake/android/abis.txt (the ABI's arch and triple)
set -u
cc=${1:?usage: check_gate.sh CC TARGET SYSROOT ABI SYMBOL-LIST ABI-TABLE}
target=${2:?target}
sysroot=${3:?sysroot}
abi=${4:?abi}
list=${5:?list}
TALVO_ABI_TABLE=${6:?abi table}
readelf=${READELF:-readelf}
. "$(dirname "$0")/../../scripts/android-abis.sh"
arch=$(abi_field "$abi" arch) && triple=$(abi_field "$abi" triple) || { echo "FAIL: unknown ABI $abi"; exit 1; }
libdir="$sysroot/usr/lib/$triple/24"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# 1. stubs against the list
for lib in libc.so libm.so libdl.so; do
  awk -v a="$arch" -v l="$lib" '$1 == a && $2 == l { print $3 "@" $4 }' "$list" | sort >"$tmp/want"
  "$readelf" --dyn-syms -W "$libdir/$lib" |
    awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" && $4 != "SECTION" { n = $8; sub(/@@/, "@", n); print n }' |
    grep -v '^LIBC\(_N\)\{0,1\}@' | sort >"$tmp/got"
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    fail "$lib does not define exactly the listed symbols:"
    diff "$tmp/want" "$tmp/got" | head -n 20
  fi
  echo "$lib: $(wc -l <"$tmp/got") symbols as listed"
done

# 2. links
link() {  # link NAME: a shared object that takes the function's address
  printf 'void %s(void);\nvoid *f(void) { return (void *)&%s; }\n' "$1" "$1" >"$tmp/$1.c"
  "$cc" "--target=$target" "--sysroot=$sysroot" -fno-builtin -w -fPIC -shared -fuse-ld=lld -Wl,--no-undefined \
    -o "$tmp/$1.so" "$tmp/$1.c" -lm -ldl >"$tmp/$1.log" 2>&1
}
for sym in getrandom strtod_l __printf_chk __errno_location; do
  if link "$sym"; then
    fail "a call of $sym links, but Android API 24 has no $sym"
  elif ! grep -q "undefined symbol: $sym" "$tmp/$sym.log"; then
    fail "linking $sym failed for another reason:"
    cat "$tmp/$sym.log"
  else
    echo "refused: $sym"
  fi
done
for sym in arc4random_buf strtod pthread_key_create dladdr sqrt; do
  if link "$sym"; then
    echo "linked: $sym"
  else
    fail "$sym, which API 24 has, does not link:"
    cat "$tmp/$sym.log"
  fi
done
[ "$failed" -eq 0 ] && echo "gate: ok ($abi)"
exit "$failed"
