# android-abis.sh - the Android ABI table, cmake/android/abis.txt, for the
# shell scripts (sourced, POSIX sh; scripts/android_abis.py is the Python
# reader). TALVO_ABI_TABLE names another table (default the project's).
#
#   abi_names            the ABIs, one a line, in the table's order
#   abi_field ABI COLUMN one column of the ABI's row ("-" reads as empty);
#                        fails when the table has no such ABI or column
: "${TALVO_ABI_TABLE:=$(cd "$(dirname "${BASH_SOURCE:-$0}")/.." && pwd)/cmake/android/abis.txt}"

abi_names() {
  awk -F'|' '/^#/ || !NF { next } { gsub(/^[ \t]+|[ \t]+$/, "", $1); print $1 }' "$TALVO_ABI_TABLE"
}

abi_field() {
  awk -F'|' -v abi="$1" -v col="$2" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    /^#:/ { sub(/^#:/, ""); n = split($0, h, "|"); for (i = 1; i <= n; i++) at[trim(h[i])] = i; next }
    /^#/ || !NF { next }
    trim($1) == abi && (col in at) { v = trim($(at[col])); print (v == "-" ? "" : v); found = 1; exit }
    END { if (!found) { printf "abi_field: no column %s of ABI %s in %s\n", col, abi, FILENAME > "/dev/stderr"; exit 1 } }' \
    "$TALVO_ABI_TABLE"
}
