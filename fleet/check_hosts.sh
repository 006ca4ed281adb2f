#!/bin/sh
# check_hosts.sh RESULTS BENCHLOG FOLDER...: benchlog check of each host's
# gathered run, host by host, so that a record that fails is seen with its
# host (each folder named from RESULTS on).  Exit status 1 when any failed.
results=$1 benchlog=$2
shift 2
status=0
out=$(mktemp) || exit 2
for d; do
  echo "${d#"$results"/}:"
  "$benchlog" check "$d" > "$out" 2>&1 || status=1
  sed 's/^/  /' "$out"
done
rm -f "$out"
exit $status
