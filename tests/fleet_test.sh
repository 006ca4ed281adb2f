#!/bin/bash
# The fleet playbook against a fleet of its own: network namespaces on a
# bridge, each with its own sshd, host key and suite_root (the namespaces
# share the file system), and Ansible in one more namespace that holds the
# bridge, so that nothing but these addresses can be reached.  Checks the
# package choice table first (fleet_test.py), then three fleet runs:
#   1. all hosts at once: two x86-64 hosts running brasmoor, one running the
#      aarch64 package under qemu-aarch64 (ostrelle): every log and runs.jsonl
#      gathered whole, each record carrying its host, benchlog check passing,
#      compare with one column per host;
#   2. one host at a time, --limit to two hosts: the runs never overlap, each
#      gathered into a new folder, nothing of run 1 changed;
#   3. failures: a host whose sshd is stopped, a run past its time bound, a
#      host with no package, a host another fleet run holds; each named in
#      the summary with its reason, the good host gathered all the same,
#      exit status non-zero, nothing left running on the stopped host.
# Usage: fleet_test.sh SOURCE_DIR NATIVE_BIN_DIR
# Exit 77 (skipped, and said why) without root, network namespaces, sshd,
# Ansible, qemu-aarch64 or the aarch64 compiler.
set -u
src=$1 bin=$2
export LC_ALL=C
python=/usr/bin/python3
[ -x $python ] || python=python3

fail() { echo "FAIL fleet: $*"; exit 1; }
skip() { echo "SKIPPED fleet test: $*"; exit 77; }

"$python" -B "$src/tests/fleet_test.py" "$src/fleet/filter_plugins" || fail "package choice table"

# The playbook parses, and so does the example inventory: three groups of
# hosts, each with its address, and its own variables where it sets them.
if command -v ansible-playbook >/dev/null; then
  home=$(mktemp -d "${TMPDIR:-/tmp}/fleet-home.XXXXXX") || fail "mktemp"
  trap 'rm -rf "$home"' EXIT
  export LC_ALL=C.UTF-8 ANSIBLE_CONFIG="$src/fleet/ansible.cfg" ANSIBLE_HOME="$home" ANSIBLE_LOCAL_TEMP="$home/tmp"
  ansible-playbook --syntax-check -i "$src/fleet/inventory.example.yml" "$src/fleet/run.yml" > /dev/null ||
    fail "the playbook does not parse"
  ansible-inventory -i "$src/fleet/inventory.example.yml" --list | "$python" -c '
import json, sys
d = json.load(sys.stdin)
hosts = d["_meta"]["hostvars"]
groups = [g for g in ("boards32", "boards64", "lab_pcs") if d.get(g, {}).get("hosts")]
assert len(groups) == 3, groups
assert all("ansible_host" in v for v in hosts.values()), hosts
assert hosts["heron-a"]["suite_root"] == "/srv/benchsuite", hosts["heron-a"]
assert hosts["lark-old"]["suite_time_bound"] == 14400, hosts["lark-old"]
assert hosts["lark-1"]["suite_time_bound"] == 5400, hosts["lark-1"]
' || fail "the example inventory"
  export LC_ALL=C
  unset ANSIBLE_CONFIG ANSIBLE_HOME ANSIBLE_LOCAL_TEMP
  rm -rf "$home"
fi

[ "$(id -u)" -eq 0 ] || skip "needs root (network namespaces, sshd)"
for tool in ip ansible-playbook ssh ssh-keygen qemu-aarch64 aarch64-linux-gnu-g++ cmake make; do
  command -v "$tool" >/dev/null || skip "$tool not installed (Debian: iproute2 ansible-core openssh-client qemu-user g++-aarch64-linux-gnu)"
done
sshd=/usr/sbin/sshd
[ -x $sshd ] || skip "$sshd not installed (Debian: openssh-server)"
[ -x "$bin/benchlog" ] && [ -f "$bin/programs.txt" ] || fail "no native build in $bin"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/fleet.XXXXXX") || fail "mktemp"
# ssh's control sockets need a short path.
cp_dir=$(mktemp -d /tmp/fleet-cp.XXXXXX) || fail "mktemp"
tag=fl$$
nets=""
cleanup() {
  # Everything started in the namespaces is ours: sshd, Ansible's ssh
  # masters, anything left of a run.
  {
    for ns in $nets; do
      pids=$(ip netns pids "$ns")
      [ -n "$pids" ] && kill -9 $pids
    done
    wait
  } 2>/dev/null
  for ns in $nets; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$tmp" "$cp_dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ip netns add "$tag-ctl" 2>/dev/null || skip "cannot make network namespaces here"
nets=$tag-ctl
in_ctl() { ip netns exec "$tag-ctl" "$@"; }
in_ctl ip link set lo up
in_ctl ip link add br0 type bridge || fail "no bridge"
in_ctl ip addr add 10.77.0.1/24 dev br0
in_ctl ip link set br0 up

# --- the hosts -------------------------------------------------------------

ssh-keygen -q -t ed25519 -N '' -f "$tmp/client_key" || fail "ssh-keygen"
cp "$tmp/client_key.pub" "$tmp/authorized_keys"
: > "$tmp/known_hosts"
[ -d /run/sshd ] || mkdir -p /run/sshd   # sshd's privilege separation folder
sshd_pid=()
start_sshd() { # N: the sshd of host N, in the background
  n=$1 h=$tmp/h$1
  ip netns exec "$tag-h$n" $sshd -D -e -f "$h/sshd_config" 2>> "$h/sshd.log" &
  sshd_pid[$n]=$!
  disown
}
for n in 1 2 3; do
  ns=$tag-h$n h=$tmp/h$n addr=10.77.0.1$n
  mkdir -p "$h/root" "$h/ansible-tmp" "$h/ansible-async"
  ip netns add "$ns" || fail "ip netns add $ns"
  nets="$nets $ns"
  ip link add "$tag-v$n" type veth peer name eth0 netns "$ns" || fail "veth $n"
  ip link set "$tag-v$n" netns "$tag-ctl"
  in_ctl ip link set "$tag-v$n" master br0 up
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" ip addr add "$addr/24" dev eth0
  ip netns exec "$ns" ip link set eth0 up
  ssh-keygen -q -t ed25519 -N '' -f "$h/host_key"
  echo "$addr $(cut -d ' ' -f 1-2 "$h/host_key.pub")" >> "$tmp/known_hosts"
  cat > "$h/sshd_config" <<EOF
ListenAddress $addr:22
HostKey $h/host_key
PidFile none
AuthorizedKeysFile $tmp/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxSessions 50
MaxStartups 50
Subsystem sftp internal-sftp
EOF
  start_sshd "$n"
done

ssh_opts="-F /dev/null -o UserKnownHostsFile=$tmp/known_hosts -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -o BatchMode=yes"
# Each sshd answers within ten seconds.
for n in 1 2 3; do
  i=0
  # shellcheck disable=SC2086
  until in_ctl ssh $ssh_opts -i "$tmp/client_key" -o ConnectTimeout=2 "root@10.77.0.1$n" true 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 50 ] || fail "sshd of host $n does not answer: $(cat "$tmp/h$n/sshd.log")"
    sleep 0.2
  done
done

# --- the packages ------------------------------------------------------------

# x86-64: this build.  aarch64: ostrelle and benchlog alone, built here.
sh "$src/tools/make_dist.sh" x86_64 "$bin" "$tmp/dist" > /dev/null || fail "make_dist.sh x86_64"
a64=$tmp/build-aarch64
{ cmake -S "$src" -B "$a64" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64.cmake" -DBENCH_ONLY=ostrelle &&
  cmake --build "$a64" --target ostrelle-aarch64 benchlog -j 2; } > "$tmp/a64.log" 2>&1 ||
  { tail -n 20 "$tmp/a64.log"; fail "aarch64 build of ostrelle"; }
sh "$src/tools/make_dist.sh" aarch64 "$a64/bin" "$tmp/dist" > /dev/null || fail "make_dist.sh aarch64"
ls "$tmp/dist"/*-x86_64.tar.gz "$tmp/dist"/*-aarch64.tar.gz > /dev/null || fail "packages missing"

# --- the fleet ---------------------------------------------------------------

inventory() { # FILE, then the host lines
  f=$1
  shift
  {
    echo "all:"
    echo "  vars:"
    echo "    ansible_user: root"
    echo "    ansible_ssh_private_key_file: $tmp/client_key"
    echo "    ansible_ssh_common_args: \"$ssh_opts\""
    echo "    ansible_python_interpreter: $python"
    echo "    suite_poll: 1"
    echo "  hosts:"
    for line in "$@"; do echo "    $line"; done
  } > "$f"
}
# host N's connection and per-host folders
host_vars() { # N [SUITE_ROOT]
  echo "ansible_host: 10.77.0.1$1, suite_root: ${2:-$tmp/h$1/root}, ansible_remote_tmp: $tmp/h$1/ansible-tmp, ansible_async_dir: $tmp/h$1/ansible-async"
}
host1="board-x1: {$(host_vars 1), suite_only: brasmoor}"
host2="board-x2: {$(host_vars 2), suite_only: brasmoor}"
host3="board-a64: {$(host_vars 3), suite_only: ostrelle, suite_target: aarch64, suite_launcher: qemu-aarch64 -cpu cortex-a53}"
inventory "$tmp/fleet.yml" "$host1" "$host2" "$host3"

results=$tmp/fleet-results
fleet() { # OUTPUT ARGS...: make fleet in the controller's namespace
  out=$1
  shift
  echo "fleet run ($FLEET_EXTRA) at $(date +%T)"
  in_ctl env LC_ALL=C.UTF-8 HOME="$tmp/ctl-home" ANSIBLE_HOME="$tmp/ctl-home/.ansible" \
    ANSIBLE_LOCAL_TEMP="$tmp/ctl-home/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$cp_dir" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 \
    make -s -C "$src" fleet "$@" \
    FLEET_ARGS="-e fleet_packages=$tmp/dist -e fleet_benchlog=$bin/benchlog -e fleet_results=$results $FLEET_EXTRA" \
    > "$out" 2>&1
  status=$?
  echo "fleet run ended $(date +%T), status $status"
  return $status
}
host_root() { # HOST: its suite_root
  case $1 in board-x1) echo "$tmp/h1/root" ;; board-x2) echo "$tmp/h2/root" ;; board-a64) echo "$tmp/h3/root" ;; esac
}
run_dirs() { # HOST: its gathered run folders, oldest first
  ls -d "$results/$1"/*/ 2>/dev/null | sed 's|/$||'
}

# 1. All at once.
mkdir -p "$tmp/ctl-home"
FLEET_EXTRA="" fleet "$tmp/run1.out" INVENTORY="$tmp/fleet.yml"
status=$?
[ $status -eq 0 ] || { cat "$tmp/run1.out"; fail "run 1 ended with $status"; }
for h in board-x1 board-x2 board-a64; do
  d=$(run_dirs $h)
  [ "$(printf '%s\n' "$d" | grep -c .)" -eq 1 ] || fail "run 1: $h has run folders: $d"
  case $h in board-a64) log=Ostrelle.txt ;; *) log=Brasmoor.txt ;; esac
  [ -s "$d/$log" ] && [ -s "$d/runs.jsonl" ] && [ -s "$d/console.log" ] || fail "run 1: $h: $(ls "$d")"
  # Whole: byte for byte what the host wrote.
  for f in "$log" runs.jsonl; do
    cmp -s "$d/$f" "$(host_root $h)/runs/$(basename "$d")/results/$f" || fail "run 1: $h: $f differs from the host's"
  done
  [ "$(wc -l < "$d/runs.jsonl")" -eq 1 ] || fail "run 1: $h: runs.jsonl: $(cat "$d/runs.jsonl")"
  grep -q "\"host\":\"$h\"" "$d/runs.jsonl" || fail "run 1: $h: no host in runs.jsonl: $(cat "$d/runs.jsonl")"
  grep -q "^Additional information - .* | .*host=$h\( \|$\)" "$d/$log" ||
    fail "run 1: $h: no host= in the note: $(grep '^Additional' "$d/$log")"
  grep -q '"status":0' "$d/runs.jsonl" || fail "run 1: $h: the program failed: $(cat "$d/runs.jsonl")"
done
grep -q 'Linux/AArch64 v1.0' "$(run_dirs board-a64)/Ostrelle.txt" || fail "run 1: board-a64 did not run the aarch64 package"
grep -q 'Linux/Intel v1.0' "$(run_dirs board-x1)/Brasmoor.txt" || fail "run 1: board-x1 did not run the x86-64 package"
ok_dirs="$(run_dirs board-x1) $(run_dirs board-x2) $(run_dirs board-a64)"
# shellcheck disable=SC2086
"$bin/benchlog" check $ok_dirs > "$tmp/check.out" || { cat "$tmp/check.out"; fail "run 1: benchlog check"; }
grep -q '^3 records checked: all pass$' "$tmp/check.out" || fail "run 1: check: $(cat "$tmp/check.out")"
grep -q "^ *board-a64/[0-9TZ]*:$" "$tmp/run1.out" && grep -q "1 record checked: all pass" "$tmp/run1.out" || fail "run 1: the playbook shows no check: $(tail -n 40 "$tmp/run1.out")"
# shellcheck disable=SC2086
"$bin/benchlog" compare --by host $ok_dirs > "$tmp/compare.out" 2>&1 || { cat "$tmp/compare.out"; fail "run 1: compare"; }
for h in board-x1 board-x2 board-a64; do
  [ "$(grep -c "^\[[0-9]\] .*$h" "$tmp/compare.out")" -eq 1 ] || fail "run 1: compare has no one column for $h: $(cat "$tmp/compare.out")"
  grep -q "$h" "$tmp/run1.out" || fail "run 1: playbook output does not name $h"
done
[ "$(grep -c '^\[[0-9]\] ' "$tmp/compare.out")" -eq 3 ] || fail "run 1: compare columns: $(cat "$tmp/compare.out")"
[ -s "$results/report.html" ] || fail "run 1: no report.html"
grep -q 'board-a64' "$results/report.html" || echo "note: the report does not name the hosts yet"
grep -q '3 hosts, 3 gathered, 0 failed' "$results"/summary-*.txt || fail "run 1: summary: $(cat "$results"/summary-*.txt)"
(cd "$results" && find . -type f -path './board-*' -exec md5sum {} +) | sort > "$tmp/run1.sums"

# 2. One at a time, two of the hosts.
sleep 1   # a new run id
FLEET_EXTRA="--limit board-x1,board-x2 -e fleet_serial=1" fleet "$tmp/run2.out" INVENTORY="$tmp/fleet.yml"
status=$?
[ $status -eq 0 ] || { cat "$tmp/run2.out"; fail "run 2 ended with $status"; }
[ "$(run_dirs board-a64 | grep -c .)" -eq 1 ] || fail "run 2: --limit ran board-a64 too"
(cd "$results" && find . -type f -path './board-*' -exec md5sum {} +) | sort > "$tmp/run2.sums"
missing=$(comm -23 "$tmp/run1.sums" "$tmp/run2.sums")
[ -z "$missing" ] || fail "run 2 changed what run 1 gathered: $missing"
for h in board-x1 board-x2; do
  [ "$(run_dirs $h | grep -c .)" -eq 2 ] || fail "run 2: $h: $(run_dirs $h)"
done
# Each run from its runs.jsonl: start (seconds) and wall time; sorted by
# start, a run starts after the one before ended (the start is cut to the
# second: a second's slack).
"$python" - "$(run_dirs board-x1 | tail -n 1)/runs.jsonl" "$(run_dirs board-x2 | tail -n 1)/runs.jsonl" <<'EOF' || fail "run 2: the hosts' runs overlap"
import datetime, json, sys
runs = []
for path in sys.argv[1:]:
    for line in open(path):
        r = json.loads(line)
        start = datetime.datetime.strptime(r["started"], "%Y-%m-%dT%H:%M:%S").timestamp()
        runs.append((start, start + float(r["wall_s"]), path))
runs.sort()
for a, b in zip(runs, runs[1:]):
    print("run %s: %.0f..%.1f; next %s starts %.0f" % (a[2], a[0], a[1], b[2], b[0]))
    if b[0] < a[1] - 1:
        sys.exit(1)
EOF

# 3. Failures.  board-x2's sshd stopped; board-a64 past its bound (ostrelle
# runs for seconds); a host whose package does not exist; a host whose
# suite_root another fleet run holds (the test holds its lock).  board-x1
# must still be gathered.
# Its sshd and the sessions Ansible kept open: every process of its namespace.
# shellcheck disable=SC2046
kill $(ip netns pids "$tag-h2")
i=0
while [ -n "$(ip netns pids "$tag-h2")" ]; do
  i=$((i + 1))
  [ $i -lt 50 ] || fail "host 2 does not stop"
  sleep 0.1
done
mkdir -p "$tmp/h1/busy"
# The lock is held by this shell (descriptor 8), not by a process that
# could outlive the test.
exec 8>> "$tmp/h1/busy/fleet.lock"
flock -n 8 || fail "cannot take $tmp/h1/busy/fleet.lock"
inventory "$tmp/broken.yml" "$host1" "$host2" \
  "board-a64: {$(host_vars 3), suite_only: ostrelle, suite_target: aarch64, suite_launcher: qemu-aarch64 -cpu cortex-a53, suite_time_bound: 2}" \
  "board-odd: {$(host_vars 1 "$tmp/h1/odd"), suite_target: sparc}" \
  "board-busy: {$(host_vars 1 "$tmp/h1/busy"), suite_only: brasmoor}"
sleep 1
t0=$(date +%s)
FLEET_EXTRA="" fleet "$tmp/run3.out" INVENTORY="$tmp/broken.yml" 8>&-
status=$?
t1=$(date +%s)
exec 8>&-
cp "$tmp/run3.out" "${FLEET_TRANSCRIPT:-/dev/null}" 2>/dev/null
[ $status -ne 0 ] || { cat "$tmp/run3.out"; fail "run 3: exit status 0 with failed hosts"; }
summary=$(ls -t "$results"/summary-*.txt | head -n 1)
expect() { # WHAT PATTERN: a summary line
  grep -q -- "$2" "$summary" || { cat "$tmp/run3.out"; fail "run 3: summary lacks $1: $(cat "$summary")"; }
  grep -q -- "${2#^  }" "$tmp/run3.out" || { cat "$tmp/run3.out"; fail "run 3: the playbook's output lacks $1"; }
}
expect "the unreachable host" '^  board-x2: FAILED: unreachable: .*10\.77\.0\.12.*'
expect "the host past its bound" '^  board-a64: FAILED: the run passed its time bound of 2 s and was stopped (status 124); partial results in '
expect "the host without a package" "^  board-odd: FAILED: suite_target 'sparc' is not a package"
expect "the busy host" '^  board-busy: FAILED: another fleet run is measuring this host'
expect "the good host" "^  board-x1: ok: benchsuite-.*-x86_64 (x86_64) -> $results/board-x1/"
expect "the counts" '5 hosts, 1 gathered, 4 failed'
[ "$(run_dirs board-x1 | grep -c .)" -eq 3 ] || fail "run 3: board-x1 not gathered: $(run_dirs board-x1)"
[ -s "$(run_dirs board-x1 | tail -n 1)/Brasmoor.txt" ] || fail "run 3: board-x1's log not gathered"
[ "$(run_dirs board-a64 | grep -c .)" -eq 2 ] || fail "run 3: board-a64's partial results not gathered"
[ -d "$tmp/h1/busy/runs" ] && fail "run 3: the busy host was run"
# Nothing of the stopped run is left on its host.
for pid in $(ip netns pids "$tag-h3"); do
  tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q "$tmp/h3/root" &&
    fail "run 3: still running on board-a64: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
done
echo "run 3 took $((t1 - t0)) s"
echo "fleet test: all checks passed"
exit 0
