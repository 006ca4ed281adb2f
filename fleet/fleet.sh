#!/bin/sh
# make fleet and make fleet-gather:
#     INVENTORY=FILE [FLEET_RESULTS=DIR] fleet.sh [ANSIBLE_PLAYBOOK_ARGS...]
#     INVENTORY=FILE RUN=ID FLEET_GATHER=1 fleet.sh [ANSIBLE_PLAYBOOK_ARGS...]
# Runs fleet/run.yml on the inventory and makes sure the run's summary is
# written however the playbook ends: when it did not reach its end (Ctrl-C,
# a crash), the summary is made here from what the playbook noted so far
# (fleet/summary.py), each host that was running named as such, with the
# command that gathers it later.
# The inventory's path, the run id and the results folder reach the
# playbook through the environment (FLEET_RUN_ID, FLEET_RESULTS,
# FLEET_GATHER), never as shell or playbook text.
# A new run gets an id of its own: the UTC time to the microsecond and six
# random hex digits (two control machines, or two runs started in the same
# second, never share one), reserved by making its state folder
# RESULTS/.fleet/ID/.
# Exit status: 0 every host gathered and every record passed its check,
# 2 otherwise (a host failed, a record failed, the run was interrupted, no
# host in the inventory).
set -u
here=$(cd "$(dirname "$0")" && pwd)
inventory=${INVENTORY:-}
if [ -z "$inventory" ] || [ ! -f "$inventory" ]; then
  echo "No inventory ${inventory:-given}: make fleet INVENTORY=FILE (fleet/inventory.example.yml shows one)" >&2
  exit 2
fi
for arg; do
  case $arg in
    *fleet_results=* | *fleet_run_id=* | *fleet_gather=*)
      echo "Give the results folder as FLEET_RESULTS=DIR and the run to gather as RUN=ID, not as -e $arg" >&2
      exit 2 ;;
  esac
done
results=${FLEET_RESULTS:-$PWD/fleet-results}
mkdir -p "$results/.fleet" || exit 2
results=$(cd "$results" && pwd) || exit 2

is_id() { case $1 in '' | .* | *[!A-Za-z0-9._-]*) return 1 ;; esac; }
if [ -n "${FLEET_GATHER:-}" ]; then
  run=${RUN:-}
  is_id "$run" || { echo "make fleet-gather needs RUN=ID, the id of a fleet run (its summary-ID.txt; letters, digits, '.', '_', '-'), not '$run'" >&2; exit 2; }
  mkdir -p "$results/.fleet/$run" || exit 2
  gather=1
else
  gather=""
  i=0
  while :; do
    run=$(date -u +%Y%m%dT%H%M%S.%6NZ)-$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
    is_id "$run" && mkdir "$results/.fleet/$run" 2>/dev/null && break
    i=$((i + 1))
    [ $i -lt 10 ] || { echo "cannot make a run folder in $results/.fleet" >&2; exit 2; }
  done
fi
state=$results/.fleet/$run
rm -f "$state/ended"

# Ctrl-C reaches the playbook (the same process group at the terminal);
# this shell waits for it to end and then writes the summary.
stopped=""
trap 'stopped=SIGINT' INT
trap 'stopped=SIGTERM' TERM
trap 'stopped=SIGHUP' HUP
FLEET_RUN_ID=$run FLEET_RESULTS=$results FLEET_GATHER=$gather ANSIBLE_CONFIG=$here/ansible.cfg \
  PYTHONDONTWRITEBYTECODE=1 ansible-playbook -i "$inventory" "$here/run.yml" "$@"
status=$?

if [ -f "$state/ended" ]; then
  # The playbook wrote the summary at its end.
  [ $status -eq 0 ] || status=2
  exit $status
fi
if [ ! -s "$state/hosts.txt" ]; then
  rmdir "$state" 2>/dev/null
  echo "The fleet run measured no host: the inventory $inventory holds none, or none is left by --limit (status $status)" >&2
  exit 2
fi
if [ -n "$stopped" ]; then
  how="was interrupted by $stopped"
elif [ $status -eq 99 ]; then
  # ansible-playbook's status when it was interrupted alone.
  how="was interrupted (status 99)"
else
  how="stopped with status $status before its end"
fi
echo
python3 "$here/summary.py" "$results" "$run" --ended "$how" \
  --gather-hint "Gather what the hosts ran later: make fleet-gather INVENTORY=$inventory RUN=$run"
exit 2
