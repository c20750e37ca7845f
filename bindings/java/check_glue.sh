#!/bin/sh
# Checks the JNI glue's shared object: it defines JNI_OnLoad and no other
# dynamic symbol, it depends on the library by its soname, and it does not
# depend on the C++ runtime or on the JVM.
# Usage: check_glue.sh libtalvo_jni.so   (READELF: the readelf to use)
set -u
so=${1:?usage: check_glue.sh libtalvo_jni.so}
readelf=${READELF:-readelf}
failed=0
fail() { echo "FAIL: $*"; failed=1; }

syms=$("$readelf" --dyn-syms -W "$so") || { echo "FAIL: readelf on $so"; exit 1; }
defined=$(printf '%s\n' "$syms" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" && $5 != "LOCAL" && $4 != "SECTION" { print $8 }' | sort -u)
[ "$defined" = "JNI_OnLoad" ] || fail "defined dynamic symbols are not exactly JNI_OnLoad: $(printf '%s ' $defined)"

needed=$("$readelf" -d -W "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
printf '%s\n' "$needed" | grep -qx 'libhalvren-cadencia-feed-rss-parser.so' ||
  fail "NEEDED does not list libhalvren-cadencia-feed-rss-parser.so: $(printf '%s ' $needed)"
for lib in $needed; do
  case "$lib" in
    libstdc++*|libc++*|libgcc_s*|libjvm*|libart*|libnativehelper*) fail "NEEDED lists $lib" ;;
  esac
done
echo "NEEDED: $(printf '%s ' $needed)"
[ $failed -eq 0 ] && echo "glue: ok ($so)"
exit $failed
