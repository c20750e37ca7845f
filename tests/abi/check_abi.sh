#!/bin/sh
# Checks the exported surface of the shared object:
#   1. every defined dynamic symbol is one of the thirteen talvo_ functions
#      of the 1.0 interface, bound as the default version TALVO_1.0,
#      talvo_parse_feed_json_ex, bound as the default version TALVO_1.1, or
#      talvo_info, bound as the default version TALVO_1.2 (the version
#      nodes' own ABS symbols apart): no helper, no yyjson_ symbol, no C++
#      runtime symbol;
#   2. all fifteen are there, once each: exactly thirteen functions at
#      TALVO_1.0, exactly one at TALVO_1.1 and exactly one at TALVO_1.2, and
#      TALVO_1.1 is defined as depending on TALVO_1.0, TALVO_1.2 on TALVO_1.1;
#   3. the soname is libhalvren-cadencia-feed-rss-parser.so;
#   4. no run-time dependency on libstdc++ or libgcc_s;
#   5. immediate binding (linked with -z now);
#   6. no mutable global state: no data object in .data or .bss apart from
#      the C runtime's own, and no thread-local object but g_last_err (needs
#      the static symbol table, so it is skipped for a stripped library).
#      With emulated TLS (Android below API 29) g_last_err is a control block
#      __emutls_v.<g_last_err> in .data, and the compiler runtime adds its
#      pthread key and lock; those are accepted, as are the processor
#      feature words (__cpu_model, __cpu_features2) that the compiler runtime
#      fills once, in its load-time constructor, for the AVX2 test of the
#      x86-64 feed scan;
#   7. nothing that reads, writes or sets numbers by the locale is imported
#      (strtod and its kin, sscanf, printf's floating-point users, setlocale,
#      uselocale, localeconv): numbers are read with strtod_l in the C locale
#      (on Android with bionic's strtod, which has no locale to follow) and
#      written by yyjson's own code and snprintf's integer conversions;
#   8. no I/O among the imports: no stdio stream function or stream object
#      (fopen, fread, fwrite, printf, stderr, bionic's __sF, ...) and no file
#      descriptor call (open, read, write, close, ...);
#   9. with --yyjson-inside (yyjson compiled into the shared object): no
#      yyjson symbol imported or exported, and no libyyjson among NEEDED.
# Usage: check_abi.sh [--yyjson-inside] path/to/libhalvren-cadencia-feed-rss-parser.so
set -u

inside=0
if [ "${1:-}" = --yyjson-inside ]; then
  inside=1
  shift
fi
so=${1:?usage: check_abi.sh [--yyjson-inside] LIBRARY.so}
readelf=${READELF:-readelf}
expected_soname=libhalvren-cadencia-feed-rss-parser.so
functions="talvo_version talvo_abi_version talvo_last_error talvo_free
talvo_parse_feed_json talvo_clean_title talvo_parse_duration
talvo_format_duration talvo_parse_rfc2822_date talvo_validate_feed_url
talvo_build_user_feed_url talvo_discover_slugs_json talvo_selftest"
functions_11="talvo_parse_feed_json_ex"
functions_12="talvo_info"

if [ ! -f "$so" ]; then
  echo "FAIL: no such file: $so"
  exit 1
fi

syms=$("$readelf" --dyn-syms -W "$so") || { echo "FAIL: readelf --dyn-syms failed on $so"; exit 1; }
dyn=$("$readelf" -d -W "$so") || { echo "FAIL: readelf -d failed on $so"; exit 1; }

failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

# Defined, non-local dynamic symbols: "TYPE BIND NDX NAME" per line.
defined=$(printf '%s\n' "$syms" | awk '
  $1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" && $5 != "LOCAL" { print $4, $5, $7, $8 }')

# Check 1: nothing but the fifteen functions and the version nodes.
unexpected=$(printf '%s\n' "$defined" | awk -v list="$functions" -v list11="$functions_11" -v list12="$functions_12" '
  BEGIN {
    n = split(list, f, /[ \n]+/); for (i = 1; i <= n; i++) if (f[i] != "") ok[f[i] "@@TALVO_1.0"] = 1
    n = split(list11, f, /[ \n]+/); for (i = 1; i <= n; i++) if (f[i] != "") ok[f[i] "@@TALVO_1.1"] = 1
    n = split(list12, f, /[ \n]+/); for (i = 1; i <= n; i++) if (f[i] != "") ok[f[i] "@@TALVO_1.2"] = 1
  }
  NF == 0 { next }
  ($4 ~ /^TALVO_1\.[012](@@TALVO_1\.[012])?$/) && $1 == "OBJECT" && $3 == "ABS" { next }
  ($4 in ok) && $1 == "FUNC" && ($2 == "GLOBAL") { next }
  { print "  " $4 " (" $1 ", " $2 ", section " $3 ")" }')
if [ -n "$unexpected" ]; then
  fail "symbols other than the thirteen talvo_ functions @@TALVO_1.0, talvo_parse_feed_json_ex@@TALVO_1.1 and talvo_info@@TALVO_1.2 are defined:"
  printf '%s\n' "$unexpected"
fi

# Check 2: each function present exactly once, as a default-version FUNC of
# its node, and each node holding exactly its own functions.
check_node() { # NODE EXPECTED-COUNT FUNCTIONS...
  local node=$1 want_count=$2 f n
  shift 2
  for f in "$@"; do
    n=$(printf '%s\n' "$defined" | awk -v want="$f@@$node" '$4 == want && $1 == "FUNC" { c++ } END { print c + 0 }')
    if [ "$n" -ne 1 ]; then
      fail "$f@@$node is defined $n times (expected once)"
    fi
  done
  n=$(printf '%s\n' "$defined" | awk -v node="@@$node" '$1 == "FUNC" && substr($4, length($4) - length(node) + 1) == node { c++ } END { print c + 0 }')
  if [ "$n" -ne "$want_count" ]; then
    fail "$n functions carry the version $node (expected $want_count)"
  fi
}
# shellcheck disable=SC2086 # the lists are words
check_node TALVO_1.0 13 $functions
# shellcheck disable=SC2086
check_node TALVO_1.1 1 $functions_11
# shellcheck disable=SC2086
check_node TALVO_1.2 1 $functions_12
# The version definitions: each node names the one before as its parent. GNU ld
# writes the parent into the definition; LLD (the Android builds) accepts the
# dependency in the version script but writes no parent, and the dynamic
# loader reads none, so there only the nodes' symbols above are checked. (A
# library without any parent is taken as LLD's: llvm-strip drops the .comment
# section that names the linker.)
verdef=$("$readelf" -V -W "$so")
if "$readelf" -p .comment "$so" 2>/dev/null | grep -q 'Linker:.*LLD' ||
  ! printf '%s\n' "$verdef" | grep -q 'Parent 1:'; then
  :
else
  for pair in TALVO_1.1:TALVO_1.0 TALVO_1.2:TALVO_1.1; do
    if ! printf '%s\n' "$verdef" | awk -v node="${pair%%:*}" -v parent="${pair#*:}" '
        /Version definition section/ { inside = 1; next }
        /Version needs section/ { inside = 0 }
        inside && index($0, "Name: " node) { getline; if (index($0, "Parent 1: " parent)) found = 1 }
        END { exit !found }'; then
      fail "${pair%%:*} is not defined with ${pair#*:} as its parent"
    fi
  done
fi

# Check 3: soname.
soname=$(printf '%s\n' "$dyn" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
if [ "$soname" != "$expected_soname" ]; then
  fail "soname is '${soname}', expected '$expected_soname'"
fi

# Check 4: run-time dependencies.
needed=$(printf '%s\n' "$dyn" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
for lib in $needed; do
  case "$lib" in
    libstdc++*|libgcc_s*) fail "NEEDED lists $lib (the library must not depend on the C++ runtime)" ;;
  esac
done

# Check 5: bound immediately.
if ! printf '%s\n' "$dyn" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW'; then
  fail "no BIND_NOW / NOW flag in the dynamic section (expected -z now)"
fi

# Check 6: mutable global state.
if "$readelf" -S -W "$so" | grep -q '\] \.symtab '; then
  sections=$("$readelf" -S -W "$so")
  writable=$(printf '%s\n' "$sections" | sed -n 's/^ *\[ *\([0-9]*\)\] \(\.data\|\.bss\|\.tdata\|\.tbss\) .*/\1 \2/p')
  state=$("$readelf" -s -W "$so" | awk -v writable="$writable" '
    BEGIN {
      n = split(writable, w, /[ \n]+/)
      for (i = 1; i + 1 <= n; i += 2) sec[w[i]] = w[i + 1]
      # objects of the C runtime start-up files
      crt["completed.0"] = crt["__dso_handle"] = crt["__TMC_END__"] = 1
    }
    # Size-0 symbols hold no state: AArch64 mapping symbols ($d, $x) and the
    # linker anchor _TLS_MODULE_BASE_ of TLS descriptors.
    $1 ~ /^[0-9]+:$/ && NF >= 8 && ($4 == "OBJECT" || $4 == "TLS") && ($7 in sec) &&
      $3 != 0 && $8 !~ /^\$/ {
      name = $8
      if ($4 == "TLS") {
        if (name !~ /g_last_err/) print "  thread-local " name " (" $3 " bytes)"
      } else if (name ~ /^__emutls_v\..*g_last_err/) {
        # emulated TLS (Android below API 29): the control block of g_last_err
      } else if (name ~ /^emutls_(init_once\.once|mutex|num_object|pthread_key)$/) {
        # emulated TLS: key and lock of the compiler runtime
      } else if (name ~ /^__cpu_(model|features2)$/) {
        # processor features, written once by the compiler runtime at load
      } else if (!(name in crt) && name !~ /^__(asan|odr_asan|tsan|ubsan)/) {
        print "  " name " (" $3 " bytes in " sec[$7] ")"
      }
    }' | sort -u)
  if [ -n "$state" ]; then
    fail "mutable global state besides the per-thread g_last_err:"
    printf '%s\n' "$state"
  fi
else
  echo "note: $so has no static symbol table; the global-state check is skipped"
fi

# Check 7: no locale-following number function among the imports.
imported=$(printf '%s\n' "$syms" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 == "UND" { sub(/@.*/, "", $8); print $8 }')
# An Android build (NEEDED bionic's libc.so, not glibc's libc.so.6) reads
# durations with plain strtod: bionic's never follows a locale.
bionic_ok=__none__
printf '%s\n' "$needed" | grep -qx libc.so && bionic_ok=strtod
localed=$(printf '%s\n' "$imported" | grep -Ex 'strto(d|f|ld)|ato(f|i|l|ll)|v?f?sscanf|__isoc99_v?sscanf|v?s?n?printf|v?fprintf|v?asprintf|__v?s?n?printf_chk|setlocale|uselocale|localeconv|nl_langinfo|strfmon|strtoimax' | grep -vx -e snprintf -e __snprintf_chk -e "$bionic_ok" | sort -u)
if [ -n "$localed" ]; then
  fail "imports that follow the locale: $(printf '%s\n' "$localed" | tr '\n' ' ')"
fi

# Check 8: no I/O. (snprintf, which only formats into memory, is allowed.)
io=$(printf '%s\n' "$imported" | grep -Ex 'f(open|open64|dopen|reopen|close|read|write|flush|puts|putc|gets|getc|seek|seeko|tell|tello|getpos|setpos|printf|scanf|ileno|purge|_flush|lock|unlock)(_unlocked)?|v?printf|puts|putchar|getchar|putc|getc|gets|perror|tmpfile|tmpnam|rewind|setvbuf|setbuf|popen|pclose|remove|rename|std(in|out|err)|_IO_.*|__sF|__(fread|fgets|printf|fprintf|vfprintf)_chk|(open|openat|creat|read|write|pread|pwrite|close|lseek|readv|writev)(64)?' | sort -u)
if [ -n "$io" ]; then
  fail "I/O imports: $(printf '%s\n' "$io" | tr '\n' ' ')"
fi

# Check 9: yyjson compiled in, nothing of it linked dynamically.
if [ "$inside" -eq 1 ]; then
  yy=$(printf '%s\n' "$syms" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $8 ~ /^yyjson_/ { sub(/@.*/, "", $8); print $8 " (" ($7 == "UND" ? "imported" : "defined, " $5) ")" }' | sort -u)
  if [ -n "$yy" ]; then
    fail "yyjson symbols in the dynamic symbol table: $(printf '%s\n' "$yy" | tr '\n' ' ')"
  fi
  if printf '%s\n' "$needed" | grep -q '^libyyjson'; then
    fail "NEEDED lists libyyjson, yet yyjson is meant to be compiled in"
  fi
fi

echo "NEEDED: $(printf '%s\n' "$needed" | tr '\n' ' ')"
if [ "$failed" -ne 0 ]; then
  echo "abi: $failed check(s) failed for $so"
  exit 1
fi
echo "abi: ok ($so)"
