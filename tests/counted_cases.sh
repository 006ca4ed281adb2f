# shellcheck shell=sh
# Sourced by a shell test whose cases go on after one fails: a scratch
# folder $tmp that is removed at exit, fail() to report and count a failed
# case, and finish NAME to end with the count (status 1 when any failed).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "$1: all cases passed"
}
