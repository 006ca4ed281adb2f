#!/bin/bash
# How the fleet scales (a measurement, not a test):
#     sudo fleet/scale_bench.sh N [PROGRAM [FLEET_ARGS...]]
# makes N hosts, each a network namespace with its own sshd and suite_root
# (the namespaces share the file system), on a bridge in one more namespace
# that holds Ansible, and runs `make fleet` on them once with PROGRAM
# (default brasmoor) as the suite (suite_only).  Prints the wall time of the
# whole run, the slowest host's own run (the program's wall_s in runs.jsonl),
# the difference, and where the time went: each task's time from its
# banner to the next one's, as the output showed them (the last "task" is
# from PLAY RECAP to the end of the output, then to make's exit).
# Environment: SCALE_POLL (suite_poll, default 1), SCALE_BIN (the native
# build, default build/native/bin), SCALE_RUNS (fleet runs one after the
# other, default 2: the first copies the package to every host, the next
# find it there), SCALE_HOST_CPUS and SCALE_CTL_CPUS (taskset core lists
# for the hosts' sshd, and so their runs, and for make fleet: on one
# machine the hosts' programs would otherwise take the cores Ansible
# needs, which a lab's boards do not), ANSIBLE_* as Ansible reads them (say
# ANSIBLE_FORKS=100, ANSIBLE_PIPELINING=0,
# ANSIBLE_SSH_ARGS="-o ControlMaster=no").
# Contacts only the addresses it makes (10.78.0.0/16) and removes
# everything it made when it ends, also when it fails or is interrupted.
set -u
n=${1:?usage: scale_bench.sh N [PROGRAM [FLEET_ARGS...]]}
program=${2:-brasmoor}
shift 2 2>/dev/null || shift $#
src=$(cd "$(dirname "$0")/.." && pwd)
bin=${SCALE_BIN:-$src/build/native/bin}
poll=${SCALE_POLL:-1}
python=/usr/bin/python3
sshd=/usr/sbin/sshd
die() { echo "scale_bench: $*" >&2; exit 1; }
case $n in '' | *[!0-9]*) die "N must be a number of hosts" ;; esac
[ "$n" -ge 1 ] && [ "$n" -le 400 ] || die "N from 1 to 400"
[ "$(id -u)" -eq 0 ] || die "needs root (network namespaces, sshd)"
for tool in ip ansible-playbook ssh ssh-keygen make; do command -v $tool > /dev/null || die "$tool not installed"; done
[ -x $sshd ] || die "$sshd not installed"
[ -x "$bin/benchlog" ] || die "no native build in $bin"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/fleet-scale.XXXXXX") || die mktemp
cp_dir=$(mktemp -d /tmp/fleet-scp.XXXXXX) || die mktemp
tag=fs$$
nets=""
# shellcheck source=ns_host.sh
. "$src/fleet/ns_host.sh"
cleanup() {
  # shellcheck disable=SC2086
  ns_remove $nets
  rm -rf "$tmp" "$cp_dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ip netns add "$tag-ctl" || die "cannot make network namespaces"
nets=$tag-ctl
in_ctl() { ip netns exec "$tag-ctl" "$@"; }
in_ctl true || die "ip netns exec does not work here"
in_ctl ip link set lo up
in_ctl ip link add br0 type bridge || die "no bridge"
in_ctl ip addr add 10.78.0.1/16 dev br0
in_ctl ip link set br0 up

addr_of() { echo "10.78.$(($1 / 200 + 1)).$(($1 % 200 + 10))"; }
ssh-keygen -q -t ed25519 -N '' -f "$tmp/client_key" || die ssh-keygen
cp "$tmp/client_key.pub" "$tmp/authorized_keys"
: > "$tmp/known_hosts"
[ -d /run/sshd ] || mkdir -p /run/sshd
t_setup=$(date +%s)
for k in $(seq 1 "$n"); do
  ns=$tag-h$k h=$tmp/h$k
  nets="$nets $ns"
  ns_host "$ns" "$tag-v$k" "$tag-ctl" "$(addr_of "$k")/16" "$h" "$tmp" || die "host $k"
  ip netns exec "$ns" ${SCALE_HOST_CPUS:+taskset -c "$SCALE_HOST_CPUS"} $sshd -D -e -f "$h/sshd_config" 2>> "$h/sshd.log" &
done
ssh_opts="-F /dev/null -o UserKnownHostsFile=$tmp/known_hosts -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -o BatchMode=yes"
for k in $(seq 1 "$n"); do
  i=0
  # shellcheck disable=SC2086
  until in_ctl ssh $ssh_opts -i "$tmp/client_key" -o ConnectTimeout=2 "root@$(addr_of "$k")" true 2> /dev/null; do
    i=$((i + 1))
    [ $i -lt 100 ] || die "sshd of host $k does not answer: $(cat "$tmp/h$k/sshd.log")"
    sleep 0.2
  done
done
echo "$n hosts up in $(($(date +%s) - t_setup)) s"

sh "$src/tools/make_dist.sh" x86_64 "$bin" "$tmp/dist" > /dev/null || die "make_dist.sh"
{
  echo "all:"
  echo "  vars:"
  echo "    ansible_user: root"
  echo "    ansible_ssh_private_key_file: $tmp/client_key"
  echo "    ansible_ssh_common_args: \"$ssh_opts\""
  echo "    ansible_python_interpreter: $python"
  echo "    suite_poll: $poll"
  echo "    suite_only: $program"
  echo "  hosts:"
  for k in $(seq 1 "$n"); do
    echo "    host-$k: {ansible_host: $(addr_of "$k"), suite_root: $tmp/h$k/root, ansible_remote_tmp: $tmp/h$k/ansible-tmp, ansible_async_dir: $tmp/h$k/ansible-async}"
  done
} > "$tmp/inventory.yml"
mkdir -p "$tmp/ctl-home"

# Each line of the output with the time it came (the output is a pipe, as
# when a person pipes make fleet into tee).
stamp() { "$python" -u -c '
import sys, time
for line in sys.stdin:
    sys.stdout.write("%.3f %s" % (time.time(), line))
'; }
for run in $(seq 1 "${SCALE_RUNS:-2}"); do
t0=$(date +%s.%N)
in_ctl env LC_ALL=C.UTF-8 HOME="$tmp/ctl-home" ANSIBLE_HOME="$tmp/ctl-home/.ansible" \
  ANSIBLE_LOCAL_TEMP="$tmp/ctl-home/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$cp_dir" \
  ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 \
  ${SCALE_CTL_CPUS:+taskset -c "$SCALE_CTL_CPUS"} make -s -C "$src" fleet INVENTORY="$tmp/inventory.yml" FLEET_RESULTS="$tmp/results" \
  FLEET_ARGS="-e fleet_packages=$tmp/dist -e fleet_benchlog=$bin/benchlog $*" 2>&1 |
  { stamp; echo "$(date +%s.%N) make-ended"; } > "$tmp/out"
t1=$(date +%s.%N)
cp "$tmp/out" "${SCALE_TRANSCRIPT:-/dev/null}" 2> /dev/null
id=$(sed -n 's/^[0-9.]* *Fleet run \([^:]*\):.*/\1/p' "$tmp/out" | head -n 1)
echo "run $run of $n hosts:"
"$python" - "$tmp/out" "$tmp/results" "$t0" "$t1" "$n" "$id" << 'EOF'
import glob, json, sys
out, results, t0, t1, n, run = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
walls = []
for path in glob.glob(results + "/host-*/" + run + "/runs.jsonl"):
    for line in open(path):
        walls.append(float(json.loads(line)["wall_s"]))
gathered = len(glob.glob(results + "/host-*/" + run + "/"))
steps, last, name = [], t0, "start"
for line in open(out):
    t, _, text = line.partition(" ")
    t = float(t)
    text = text.rstrip("\n")
    if text.startswith("TASK [") or text.startswith("PLAY RECAP") or text == "make-ended":
        steps.append((t - last, name))
        last, name = t, text.split("]")[0].replace("TASK [", "") if text.startswith("TASK") else text
steps.append((t1 - last, name))
slowest = max(walls) if walls else 0.0
print("hosts %d, gathered %d; wall %.1f s; slowest host's program %.1f s (median %.1f s); beyond it %.1f s"
      % (n, gathered, t1 - t0, slowest, sorted(walls)[len(walls) // 2] if walls else 0, t1 - t0 - slowest))
for d, name in sorted(steps, reverse=True)[:10]:
    print("  %6.1f s  %s" % (d, name))
EOF
grep -m 1 '^[0-9.]* *Fleet run' "$tmp/out" | cut -d ' ' -f 2-
done
