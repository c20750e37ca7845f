#!/bin/sh
# Compiles the comma-decimal locale de_DE.UTF-8 into DIR (for LOCPATH), so
# that the locale tests never depend on the locales the machine happens to
# have generated and never need root. Needs localedef (libc-bin) and the
# locale sources of Debian's "locales" package, which scripts/setup-deps.sh
# installs. When they are missing it says so and exits 0: the tests then
# skip, or fail where TALVO_REQUIRE_LOCALE=1 (the test command sets it).
#
#   make_locale.sh DIR
set -u
dir=${1:?usage: make_locale.sh DIR}
name=de_DE.UTF-8
if [ -f "$dir/$name/LC_NUMERIC" ]; then
  echo "make_locale: $dir/$name present"
  exit 0
fi
if ! command -v localedef >/dev/null 2>&1; then
  echo "make_locale: no localedef; cannot make $name"
  exit 0
fi
mkdir -p "$dir"
# Exit status 1 means warnings with the locale written; judge by the result.
localedef --no-archive -i de_DE -f UTF-8 "$dir/$name" >"$dir/localedef.log" 2>&1
if [ -f "$dir/$name/LC_NUMERIC" ]; then
  echo "make_locale: made $dir/$name"
else
  echo "make_locale: localedef could not make $name:"
  cat "$dir/localedef.log"
fi
exit 0
