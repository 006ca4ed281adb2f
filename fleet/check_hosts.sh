#!/bin/sh
# check_hosts.sh RESULTS BENCHLOG FOLDER...: benchlog check of each host's
# gathered run, host by host, so that a record that fails is seen with its
# host (each folder named from RESULTS on).  Exit status 1 when any failed
# (or could not be read), else 3 when a record is unverified (benchlog
# check's own status: printed errors its log can neither confirm nor
# refute), else 0.
results=$1 benchlog=$2
shift 2
status=0
out=$(mktemp) || exit 2
for d; do
  echo "${d#"$results"/}:"
  rc=0
  "$benchlog" check "$d" > "$out" 2>&1 || rc=$?
  if [ "$rc" -eq 3 ]; then
    [ "$status" -eq 0 ] && status=3
  elif [ "$rc" -ne 0 ]; then
    status=1
  fi
  sed 's/^/  /' "$out"
done
rm -f "$out"
exit $status
