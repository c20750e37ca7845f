# The one timing mechanism of the scripts: sourced by scripts/test.sh (its
# stages), scripts/cross-test.sh and scripts/android-test.sh (their steps).
# Timed steps with a closing report. The caller defines say().
#
#   timed LABEL COMMAND...   runs COMMAND and records its duration under
#                            LABEL; on failure reports and exits 1
#   report                   prints every recorded step and the total

timings=()
start_all=$SECONDS

timed() {
  local label=$1 t=$SECONDS
  shift
  if "$@"; then
    timings+=("$label $((SECONDS - t)) s")
  else
    timings+=("$label FAILED after $((SECONDS - t)) s")
    say "$label failed"
    report
    exit 1
  fi
}

report() {
  say "timings:"
  local line
  for line in "${timings[@]}"; do say "  $line"; done
  say "  total $((SECONDS - start_all)) s"
}
