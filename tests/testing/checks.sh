# The shell tests' tally, sourced by each: pass and fail count the checks,
# check compares two texts exactly, finish prints the tally and ends with its
# verdict (0 when nothing failed).
passed=0
failures=0

pass() {
  echo "ok: $1"
  passed=$((passed + 1))
}

fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

# check DESCRIPTION ACTUAL EXPECTED: exact comparison of two texts.
check() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    echo "    got:      $(printf '%q' "$2")"
    echo "    expected: $(printf '%q' "$3")"
  fi
}

finish() {
  echo "$passed passed, $failures failed"
  [ "$failures" -eq 0 ]
}
