#!/usr/bin/env bash
# Checks that every tracked C and C++ file is formatted as .clang-format says
# (clang-format-19, installed by scripts/setup-deps.sh). Lists the files that
# are not and exits 1; --fix formats them in place instead.
#
# Usage: scripts/check-format.sh [--fix]
# Environment: CLANG_FORMAT (default clang-format-19).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
CF=${CLANG_FORMAT:-clang-format-19}
fix=0

say() { printf 'check-format: %s\n' "$*"; }

case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) say "unknown argument '$1' (see --help)"; exit 2 ;;
esac

command -v "$CF" >/dev/null || { say "$CF is not installed (scripts/setup-deps.sh installs it)"; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp' '*.cc' '*.hpp')
else
  mapfile -t files < <(find . -path './build*' -prune -o -path './.deps' -prune -o \
    -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.cc' -o -name '*.hpp' \) -print |
    sed 's|^\./||' | sort)
fi
[ ${#files[@]} -gt 0 ] || { say "no C or C++ files found"; exit 1; }

if [ "$fix" -eq 1 ]; then
  "$CF" -i "${files[@]}"
  say "formatted ${#files[@]} files"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  "$CF" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  say "${#bad[@]} of ${#files[@]} files are not formatted (scripts/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
say "${#files[@]} files formatted"
