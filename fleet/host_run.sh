#!/bin/sh
# The host's side of one fleet run, started by the playbook as an async job
# (as the text of sh -c, so that nothing but the package is copied):
#     host_run.sh SUITE_ROOT PACKAGE RUN_ID BOUND_S [RUN_SUITE_OPTIONS...]
# Under SUITE_ROOT/fleet.lock (one fleet run at a time measures this host;
# a second one is refused at once, status 75), unpacks
# SUITE_ROOT/packages/PACKAGE.tar.gz afresh into SUITE_ROOT/PACKAGE and runs
# its run_suite.sh with the results in SUITE_ROOT/runs/RUN_ID/results and
# the runner's console in SUITE_ROOT/runs/RUN_ID/console.log; then packs
# both, as plain files side by side, into SUITE_ROOT/runs/RUN_ID.tar for the
# playbook to fetch, and the exit status into SUITE_ROOT/runs/RUN_ID.status
# (written last: a run with a status file has ended, and a later gather
# reads why).  The host keeps every run's folder.
# BOUND_S: at that many seconds the run gets SIGTERM (a program ends its
# record after the measurement in progress), and SIGKILL 10 s later for
# whatever is still there, so nothing of the run outlives its bound.
# Exit status: the runner's (0 all programs ended with 0, 1 otherwise),
# 124 the bound passed, 75 another fleet run holds the host, 69 this host
# lacks a tool, 73 the run folder could not be made.
set -u
[ $# -ge 4 ] || { echo "Usage: host_run.sh SUITE_ROOT PACKAGE RUN_ID BOUND_S [RUN_SUITE_OPTIONS...]" >&2; exit 2; }
root=$1 package=$2 run_id=$3 bound=$4
shift 4
grace=10

for tool in flock timeout tar gzip; do
  command -v "$tool" >/dev/null 2>&1 || { echo "this host has no $tool" >&2; exit 69; }
done
for name in "$package" "$run_id"; do
  case $name in '' | .* | */*) echo "$name is not a plain name" >&2; exit 2 ;; esac
done
case $bound in ''|*[!0-9]*) echo "time bound $bound is not a number of seconds" >&2; exit 2 ;; esac

cd "$root" || exit 73
# The lock is held by this shell and everything it starts (they inherit the
# descriptor): it is free again only when the last process of the run is gone.
exec 9>> fleet.lock || exit 73
if ! flock -n 9; then
  echo "another fleet run is measuring this host (it holds $root/fleet.lock)" >&2
  exit 75
fi

run=runs/$run_id
mkdir -p runs && mkdir "$run" && mkdir "$run/results" || { echo "cannot make $root/$run (a run of that name exists?)" >&2; exit 73; }

# The package is unpacked afresh each time: what runs is what was copied.
rm -rf "$package" && tar -xzf "packages/$package.tar.gz" || { echo "cannot unpack packages/$package.tar.gz" >&2; exit 73; }
[ -x "$package/run_suite.sh" ] || { echo "$package.tar.gz holds no run_suite.sh" >&2; exit 73; }

# timeout leads its own process group: at the bound it signals the runner
# and the program it is running alike.
timeout -k "$grace" "$bound" "$package/run_suite.sh" "$root/$package" "$root/$run/results" "$@" \
  > "$run/console.log" 2>&1 < /dev/null
status=$?
case $status in
  124|137) echo "the run passed its time bound of $bound s and was stopped" >&2; status=124 ;;
  0) ;;
  *) tail -n 1 "$run/console.log" >&2 ;;
esac
# Whatever the run left, also after its bound: partial records are records.
tar -cf "$run.tar" -C "$run/results" . -C .. console.log || { echo "cannot pack $root/$run" >&2; status=73; }
echo "$status" > "$run.status"
exit $status
