#!/usr/bin/env bash
# make test's run of the suite: one short line per finished test (its name
# cut to fit the terminal), the output of each failure, then what ran per
# label and what was skipped and why.
#
# Usage: run_tests.sh BUILD_DIR [ctest arguments...]
# Exits with ctest's own status.
set -uo pipefail
build=${1:?usage: run_tests.sh BUILD_DIR [ctest arguments...]}
shift
cd "$build" || exit 1

columns=${COLUMNS:-}
if [ -z "$columns" ] && [ -t 1 ]; then columns=$(tput cols 2>/dev/null || true); fi
columns=${columns:-100}
# "123/456 " before the name, " Skipped   12.34 s" after it.
name_width=$((columns - 27))
[ "$name_width" -ge 30 ] || name_width=30

junit=Testing/quorl-junit.xml
rm -f "$junit"
ctest --output-on-failure --output-junit "$junit" "$@" |
  awk -v width="$name_width" '
    # Blank lines wait for the next line that is printed.
    function emit(line) {
      for (; blanks > 0; blanks--) print ""
      print line
      fflush()
    }
    /^ +Start +[0-9]+: / { next }
    # The summary below says this per label, and why each skip was.
    /^Label Time Summary:$/ || /^The following tests did not run:$/ { dropping = 1; next }
    dropping && (/^[a-z]+ +=/ || /^\t/ || /^$/) { next }
    { dropping = 0 }
    /^$/ { blanks++; next }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / && match($0, / \.+ *(\*\*\*)?[A-Z][^.]* +[0-9.]+ sec$/) {
      head = substr($0, 1, RSTART - 1)
      tail = substr($0, RSTART)
      sub(/^ \.+ *(\*\*\*)?/, "", tail)
      seconds = tail
      sub(/ +[0-9.]+ sec$/, "", tail)
      sub(/ sec$/, "", seconds)
      sub(/^.* /, "", seconds)
      count = head
      sub(/ +Test.*/, "", count)
      name = head
      sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", name)
      # Cut in the middle: the suite and the case start, the variant ends.
      if (length(name) > width) {
        keep_end = int((width - 3) * 2 / 5)
        name = substr(name, 1, width - 3 - keep_end) "..." substr(name, length(name) - keep_end + 1)
      }
      emit(sprintf("%7s %-" width "s %-8s %6s s", count, name, tail, seconds))
      next
    }
    { emit($0) }'
status=${PIPESTATUS[0]}

[ -f "$junit" ] || exit "$status"

# Every test's name and status (run, fail, notrun), and for a skipped one the
# line that follows GoogleTest's "Skipped" (the reason given to GTEST_SKIP).
results=$(awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function flush() {
    if (name != "") printf "%s\t%s\t%s\n", name, status, reason
    name = ""; reason = ""; want_reason = 0
  }
  /<testcase name="/ {
    flush()
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); name = unescape(name)
    status = $0; sub(/.*status="/, "", status); sub(/".*/, "", status)
    next
  }
  want_reason { if ($0 !~ /^\[/) reason = unescape($0); want_reason = 0; next }
  name != "" && status == "notrun" && /: Skipped$/ { want_reason = 1 }
  END { flush() }' "$junit")

echo
echo "Tests by label:"
for label in $(ctest --print-labels | sed -n 's/^  //p'); do
  ctest -N -L "^${label}\$" | sed -n 's/^ *Test *#[0-9]*: //p' >Testing/quorl-label-names.txt
  printf '%s\n' "$results" | awk -F '\t' -v label="$label" '
    NR == FNR { wanted[$0] = 1; next }
    ($1 in wanted) { counts[$2]++ }
    END {
      line = ""
      if (counts["run"]) line = line ", " counts["run"] " passed"
      if (counts["fail"]) line = line ", " counts["fail"] " failed"
      if (counts["notrun"]) line = line ", " counts["notrun"] " skipped"
      if (line != "") printf "  %-8s %s\n", label, substr(line, 3)
    }' Testing/quorl-label-names.txt -
done
rm -f Testing/quorl-label-names.txt

skipped=$(printf '%s\n' "$results" | awk -F '\t' '$2 == "notrun" { printf "  %s: %s\n", $1, ($3 == "" ? "(no reason given)" : $3) }')
if [ -n "$skipped" ]; then
  echo "Skipped, and why:"
  printf '%s\n' "$skipped"
fi
failed=$(printf '%s\n' "$results" | awk -F '\t' '$2 == "fail" { printf "  %s\n", $1 }')
if [ -n "$failed" ]; then
  echo "Failed:"
  printf '%s\n' "$failed"
fi
exit "$status"
