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
#   2. one host at a time, --limit to two hosts, suite_repeat=2: the runs
#      never overlap, each gathered into a new folder with the program's two
#      rounds, nothing of run 1 changed;
#   3. failures: a host whose sshd is stopped, a run past its time bound, a
#      host with no package, a host another fleet run holds, a host whose
#      suite_root is a full disk (the copy fails), a host lost mid-run (its
#      sshd stopped, not restarted during the run): each named in the
#      summary (text and JSON) with its reason, the lost one within its
#      deadline of seconds, the good host gathered all the same, exit status
#      non-zero, nothing left running on the stopped host; the lost host's
#      run, ended on the host, gathered later by make fleet-gather;
#   4. Ctrl-C (SIGINT to ansible-playbook) while a host runs: the summary
#      written all the same, naming the host as running; a later
#      make fleet-gather brings the run home, once (a second gather leaves
#      the one folder as it is);
#   5. two fleet runs started together: both end with their own id and
#      summary.
# Also: make fleet passes INVENTORY through the environment (a path with a
# backquote runs nothing, one with a '"' works) and refuses an inventory
# without hosts (status 2); ansible-lint finds nothing in fleet/; two
# make_dist.sh of one target at once both write the package whole.
# Usage: fleet_test.sh SOURCE_DIR NATIVE_BIN_DIR
# Exit 77 (skipped, and said why) without root, network namespaces that
# ip netns exec can enter (not in a chroot whose root is not a mount
# point), sshd, Ansible, qemu-aarch64 or the aarch64 compiler.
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
  # No inventory, none with hosts, and paths that are not shell text.
  inv=$home/inv
  mkdir -p "$inv/res"
  printf 'all:\n  hosts: {}\n' > "$inv/empty.yml"
  printf 'all: [unclosed\n' > "$inv/broken.yml"
  cp "$inv/empty.yml" "$inv/q\"uote.yml"
  cp "$inv/empty.yml" "$inv/b\`touch pwned\`q.yml"
  for f in "$inv/empty.yml" "$inv/broken.yml" "$inv/q\"uote.yml" "$inv/b\`touch pwned\`q.yml" "$inv/missing.yml"; do
    (cd "$inv" && make -s -C "$src" fleet INVENTORY="$f" FLEET_RESULTS="$inv/res" > "$inv/out" 2>&1)
    status=$?
    [ $status -eq 2 ] || { cat "$inv/out"; fail "make fleet INVENTORY=$f: status $status, not 2"; }
    case $f in
      */missing.yml) grep -q "^No inventory $f: make fleet INVENTORY=FILE" "$inv/out" ;;
      *) grep -q "The fleet run measured no host: the inventory $f holds none" "$inv/out" ;;
    esac || { cat "$inv/out"; fail "make fleet INVENTORY=$f: no reason given"; }
  done
  [ ! -e "$inv/pwned" ] && [ ! -e "$src/pwned" ] || fail "make fleet ran the command in an inventory's path"
  [ -z "$(ls "$inv/res/.fleet")" ] || fail "a run without hosts left a run folder: $(ls "$inv/res/.fleet")"
  [ -z "$(ls "$inv/res" | grep summary)" ] || fail "a run without hosts wrote a summary"

  if command -v ansible-lint >/dev/null; then
    (cd "$src/fleet" && ansible-lint --nocolor run.yml) > "$home/lint.out" 2>&1 ||
      { cat "$home/lint.out"; fail "ansible-lint finds faults in fleet/run.yml"; }
  else
    echo "note: ansible-lint not installed (Debian: ansible-lint): the playbook is not linted"
  fi
  export LC_ALL=C
  unset ANSIBLE_CONFIG ANSIBLE_HOME ANSIBLE_LOCAL_TEMP
  rm -rf "$home"
fi

# Two make_dist.sh of one target at once (two fleet runs building
# together): both end well and the package is whole, the same bytes.
dd=$(mktemp -d "${TMPDIR:-/tmp}/fleet-dist.XXXXXX") || fail "mktemp"
sh "$src/tools/make_dist.sh" x86_64 "$bin" "$dd" > "$dd/a.out" 2>&1 &
pa=$!
sh "$src/tools/make_dist.sh" x86_64 "$bin" "$dd" > "$dd/b.out" 2>&1
sb=$?
wait $pa
sa=$?
[ $sa -eq 0 ] && [ $sb -eq 0 ] || { cat "$dd/a.out" "$dd/b.out"; rm -rf "$dd"; fail "two make_dist.sh at once: status $sa, $sb"; }
pkg=$(cat "$dd/a.out")
gzip -t "$pkg" && [ "$(ls "$dd" | grep -c 'tar\.gz')" -eq 1 ] || { ls -la "$dd"; rm -rf "$dd"; fail "two make_dist.sh at once: $(ls "$dd")"; }
rm -rf "$dd"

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
# shellcheck source=../fleet/ns_host.sh
. "$src/fleet/ns_host.sh"
cleanup() {
  # Everything started in the namespaces is ours: sshd, Ansible's ssh
  # masters, anything left of a run.
  # shellcheck disable=SC2086
  ns_remove $nets
  [ -z "${full_mounted:-}" ] || umount "$full_mounted"
  rm -rf "$tmp" "$cp_dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ip netns add "$tag-ctl" 2>/dev/null || skip "cannot make network namespaces here"
nets=$tag-ctl
in_ctl() { ip netns exec "$tag-ctl" "$@"; }
# ip netns exec remounts /sys and makes / a slave mount: in a chroot whose
# root is not a mount point (or a container without those rights) it cannot.
why=$(in_ctl true 2>&1) || skip "ip netns exec does not work here (in a chroot whose root is not a mount point?): $why"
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
# A 256 KB disk for a suite_root that a package does not fit on, mounted
# before the sshds start: each runs in a mount namespace of its own (ip
# netns exec makes one), copied from this one when it starts.
mkdir -p "$tmp/full"
full_mounted=""
if mount -t tmpfs -o size=256k fleet-full "$tmp/full" 2>/dev/null; then
  full_mounted=$tmp/full
else
  echo "note: cannot mount a tmpfs here: the full-disk case is left out"
fi
start_sshd() { # N: the sshd of host N, in the background
  n=$1 h=$tmp/h$1
  ip netns exec "$tag-h$n" $sshd -D -e -f "$h/sshd_config" 2>> "$h/sshd.log" &
  sshd_pid[$n]=$!
  disown
}
for n in 1 2 3 4; do
  nets="$nets $tag-h$n"
  ns_host "$tag-h$n" "$tag-v$n" "$tag-ctl" "10.77.0.1$n/24" "$tmp/h$n" "$tmp" || fail "host $n"
  start_sshd "$n"
done

ssh_opts="-F /dev/null -o UserKnownHostsFile=$tmp/known_hosts -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -o BatchMode=yes"
# Each sshd answers within ten seconds.
for n in 1 2 3 4; do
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
# The fleet as a person starts it at a terminal, SIGINT not ignored: a
# command started in the background of a script (this test's fleet runs,
# or the test itself under a CI script) inherits SIGINT ignored, and
# ansible-playbook would not see the test's Ctrl-C.
sigint_default=("$python" -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])')
fleet() { # OUTPUT ARGS...: make fleet in the controller's namespace
  out=$1
  shift
  echo "fleet run ($FLEET_EXTRA) at $(date +%T)"
  in_ctl env LC_ALL=C.UTF-8 HOME="$tmp/ctl-home" ANSIBLE_HOME="$tmp/ctl-home/.ansible" \
    ANSIBLE_LOCAL_TEMP="$tmp/ctl-home/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$cp_dir" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 \
    "${sigint_default[@]}" make -s -C "$src" fleet "$@" \
    FLEET_RESULTS="$results" FLEET_ARGS="-e fleet_packages=$tmp/dist -e fleet_benchlog=$bin/benchlog $FLEET_EXTRA" \
    > "$out" 2>&1
  status=$?
  echo "fleet run ended $(date +%T), status $status"
  return $status
}
host_root() { # HOST: its suite_root
  case $1 in board-x1) echo "$tmp/h1/root" ;; board-x2) echo "$tmp/h2/root" ;; board-a64) echo "$tmp/h3/root" ;; board-lost) echo "$tmp/h4/root" ;; esac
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
grep -q "^ *board-a64/[0-9TZa-f.-]*:$" "$tmp/run1.out" && grep -q "1 record checked: all pass" "$tmp/run1.out" || fail "run 1: the playbook shows no check: $(tail -n 40 "$tmp/run1.out")"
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
FLEET_EXTRA="--limit board-x1,board-x2 -e fleet_serial=1 -e suite_repeat=2" fleet "$tmp/run2.out" INVENTORY="$tmp/fleet.yml"
status=$?
[ $status -eq 0 ] || { cat "$tmp/run2.out"; fail "run 2 ended with $status"; }
[ "$(run_dirs board-a64 | grep -c .)" -eq 1 ] || fail "run 2: --limit ran board-a64 too"
(cd "$results" && find . -type f -path './board-*' -exec md5sum {} +) | sort > "$tmp/run2.sums"
missing=$(comm -23 "$tmp/run1.sums" "$tmp/run2.sums")
[ -z "$missing" ] || fail "run 2 changed what run 1 gathered: $missing"
for h in board-x1 board-x2; do
  [ "$(run_dirs $h | grep -c .)" -eq 2 ] || fail "run 2: $h: $(run_dirs $h)"
  # suite_repeat=2: the program twice, in two rounds.
  [ "$(grep -c '"program":"brasmoor"' "$(run_dirs $h | tail -n 1)/runs.jsonl")" -eq 2 ] ||
    fail "run 2: $h: suite_repeat=2: $(cat "$(run_dirs $h | tail -n 1)/runs.jsonl")"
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

# A launcher that makes a program (not benchlog) start 12 s late: a run
# long enough to be stopped in the middle.
cat > "$tmp/slow" <<'SLOW'
#!/bin/sh
case $1 in */benchlog) ;; *) sleep 12 ;; esac
exec "$@"
SLOW
chmod +x "$tmp/slow"
wait_run_started() { # SUITE_ROOT AFTER_FILE: a run folder newer than AFTER_FILE (bounded wait)
  i=0
  while [ $i -lt 600 ]; do
    for c in "$1"/runs/*/console.log; do
      [ -f "$c" ] && [ "$c" -nt "$2" ] && { dirname "$c"; return 0; }
    done
    i=$((i + 1))
    sleep 0.2
  done
  return 1
}
wait_run_ended() { # RUN_FOLDER: its status file there (bounded wait)
  i=0
  until [ -f "$1.status" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || return 1
    sleep 0.2
  done
}
stop_sshd() { # NS: the sshd of a namespace and its sessions, nothing else
  for pid in $(ip netns pids "$1"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sshd ] && kill "$pid" 2>/dev/null
  done
  i=0
  while :; do
    left=""
    for pid in $(ip netns pids "$1"); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sshd ] && left="$left $pid"
    done
    [ -n "$left" ] || return 0
    i=$((i + 1))
    [ $i -lt 50 ] || fail "the sshd of $1 does not stop:$left"
    sleep 0.1
  done
}

# 3. Failures.  board-x2's sshd stopped; board-a64 past its bound (ostrelle
# runs for seconds); a host whose package does not exist; a host whose
# suite_root another fleet run holds (the test holds its lock); a host
# whose suite_root is a 256 KB disk (the package does not fit); board-lost
# loses its sshd once its run has begun, with a lost deadline of 4 s and the
# default bound of 7200 s.  board-x1 must still be gathered.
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
full_host=""
[ -z "$full_mounted" ] || full_host="board-full: {$(host_vars 1 "$tmp/full"), suite_only: brasmoor}"
# The lock is held by this shell (descriptor 8), not by a process that
# could outlive the test.
exec 8>> "$tmp/h1/busy/fleet.lock"
flock -n 8 || fail "cannot take $tmp/h1/busy/fleet.lock"
inventory "$tmp/broken.yml" "$host1" "$host2" \
  "board-a64: {$(host_vars 3), suite_only: ostrelle, suite_target: aarch64, suite_launcher: qemu-aarch64 -cpu cortex-a53, suite_time_bound: 2}" \
  "board-odd: {$(host_vars 1 "$tmp/h1/odd"), suite_target: sparc}" \
  "board-busy: {$(host_vars 1 "$tmp/h1/busy"), suite_only: brasmoor}" \
  "board-lost: {$(host_vars 4), suite_only: brasmoor, suite_launcher: $tmp/slow, suite_lost_after: 4}" \
  ${full_host:+"$full_host"}
sleep 1
touch "$tmp/run3.mark"
t0=$(date +%s)
FLEET_EXTRA="" fleet "$tmp/run3.out" INVENTORY="$tmp/broken.yml" 8>&- &
fleet_pid=$!
lost_run=$(wait_run_started "$tmp/h4/root" "$tmp/run3.mark") || { kill $fleet_pid; fail "run 3: board-lost's run did not start"; }
stop_sshd "$tag-h4"
t_lost=$(date +%s)
wait $fleet_pid
status=$?
t1=$(date +%s)
exec 8>&-
cp "$tmp/run3.out" "${FLEET_TRANSCRIPT:-/dev/null}" 2>/dev/null
[ $status -eq 2 ] || { cat "$tmp/run3.out"; fail "run 3: exit status $status with failed hosts, not 2"; }
summary=$(ls -t "$results"/summary-*.txt | head -n 1)
expect() { # WHAT PATTERN: a summary line
  grep -q -- "$2" "$summary" || { cat "$tmp/run3.out"; fail "run 3: summary lacks $1: $(cat "$summary")"; }
  grep -q -- "${2#^  }" "$tmp/run3.out" || { cat "$tmp/run3.out"; fail "run 3: the playbook's output lacks $1"; }
}
expect "the unreachable host" '^  board-x2: FAILED: unreachable: .*10\.77\.0\.12.*'
expect "the host past its bound" '^  board-a64: FAILED: the run passed its time bound of 2 s and was stopped (status 124); partial results in '
expect "the host without a package" "^  board-odd: FAILED: suite_target 'sparc' is not a package"
expect "the busy host" '^  board-busy: FAILED: another fleet run is measuring this host'
expect "the lost host" '^  board-lost: FAILED: lost mid-run: no answer for 4 s (.*); make fleet-gather INVENTORY=... RUN=.* brings it home$'
expect "the good host" "^  board-x1: ok: benchsuite-.*-x86_64 (x86_64) -> $results/board-x1/"
if [ -n "$full_host" ]; then
  expect "the full disk" '^  board-full: FAILED: copy the package to the host failed: .*[Nn]o space left on device'
  expect "the counts" '7 hosts, 1 gathered, 6 failed'
else
  expect "the counts" '6 hosts, 1 gathered, 5 failed'
fi
grep -q 'board-lost: poll 1 failed, [0-9]* s without an answer (lost after 4 s)' "$tmp/run3.out" ||
  fail "run 3: the failed polls of board-lost are not shown: $(grep board-lost "$tmp/run3.out")"
echo "run 3: board-lost's sshd stopped $((t_lost - t0)) s into the run, the run ended $((t1 - t_lost)) s later"
run3_id=$(basename "$summary" .txt)
run3_id=${run3_id#summary-}
# The summary as JSON: every host with its status, the same reasons.
"$python" - "$results/summary-$run3_id.json" "$run3_id" ${full_host:+full} <<'PY' || fail "run 3: summary JSON: $(cat "$results/summary-$run3_id.json")"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["run"] == sys.argv[2] and s["ended"] == "complete" and s["all_passed"] is False, s
st = {h["host"]: (h["status"], h["reason"]) for h in s["hosts"]}
want = {"board-x1": "gathered", "board-x2": "failed", "board-a64": "failed", "board-odd": "failed",
        "board-busy": "failed", "board-lost": "failed"}
if len(sys.argv) > 3:
    want["board-full"] = "failed"
assert {h: v[0] for h, v in st.items()} == want, st
assert st["board-lost"][1].startswith("lost mid-run"), st
assert st["board-x1"][1] == "", st
PY
[ "$(run_dirs board-x1 | grep -c .)" -eq 3 ] || fail "run 3: board-x1 not gathered: $(run_dirs board-x1)"
[ -s "$(run_dirs board-x1 | tail -n 1)/Brasmoor.txt" ] || fail "run 3: board-x1's log not gathered"
[ "$(run_dirs board-a64 | grep -c .)" -eq 2 ] || fail "run 3: board-a64's partial results not gathered"
[ -z "$(run_dirs board-lost)" ] || fail "run 3: board-lost gathered: $(run_dirs board-lost)"
[ -d "$tmp/h1/busy/runs" ] && fail "run 3: the busy host was run"
# Nothing of the stopped run is left on its host.
for pid in $(ip netns pids "$tag-h3"); do
  tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q "$tmp/h3/root" &&
    fail "run 3: still running on board-a64: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
done
if [ -n "${full_mounted:-}" ]; then
  umount "$full_mounted" && full_mounted=""
fi
echo "run 3 took $((t1 - t0)) s"

# The lost host's run ends on the host; with its sshd back it is gathered
# later, into the run's folder, and the summary says so.
wait_run_ended "$lost_run" || fail "run 3: board-lost's run did not end on the host"
start_sshd 4
start_sshd 2
gather() { # OUTPUT INVENTORY RUN ARGS...: make fleet-gather in the controller's namespace
  out=$1 inv=$2 id=$3
  shift 3
  echo "fleet gather of $id ($*) at $(date +%T)"
  in_ctl env LC_ALL=C.UTF-8 HOME="$tmp/ctl-home" ANSIBLE_HOME="$tmp/ctl-home/.ansible" \
    ANSIBLE_LOCAL_TEMP="$tmp/ctl-home/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$cp_dir" \
    ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 \
    make -s -C "$src" fleet-gather INVENTORY="$inv" RUN="$id" FLEET_RESULTS="$results" \
    FLEET_ARGS="-e fleet_benchlog=$bin/benchlog $*" > "$out" 2>&1
  status=$?
  echo "fleet gather ended $(date +%T), status $status"
  return $status
}
sleep 1
# Status 2 all the same: other hosts of that run failed.
gather "$tmp/gather3.out" "$tmp/broken.yml" "$run3_id" --limit board-lost
[ $? -eq 2 ] || { cat "$tmp/gather3.out"; fail "the gather of board-lost: status not 2"; }
[ "$(run_dirs board-lost)" = "$results/board-lost/$run3_id" ] || fail "gather: board-lost: $(run_dirs board-lost)"
cmp -s "$(run_dirs board-lost)/Brasmoor.txt" "$lost_run/results/Brasmoor.txt" || fail "gather: board-lost's log differs from the host's"
grep -q "^  board-lost: ok: benchsuite-.*-x86_64 (x86_64) -> $results/board-lost/$run3_id$" "$results/summary-$run3_id.txt" ||
  fail "gather: summary: $(cat "$results/summary-$run3_id.txt")"
grep -q "^  board-x1: ok: " "$results/summary-$run3_id.txt" || fail "gather: the summary lost board-x1: $(cat "$results/summary-$run3_id.txt")"

# 4. Ctrl-C while board-x1 runs (slowly): the summary names it as running;
# the run ends on the host and a later gather brings it home, once.
inventory "$tmp/slow.yml" "board-x1: {$(host_vars 1), suite_only: brasmoor, suite_launcher: $tmp/slow}"
touch "$tmp/run4.mark"
FLEET_EXTRA="" fleet "$tmp/run4.out" INVENTORY="$tmp/slow.yml" &
fleet_pid=$!
int_run=$(wait_run_started "$tmp/h1/root" "$tmp/run4.mark") || { kill $fleet_pid; fail "run 4: board-x1's run did not start"; }
# ansible-playbook itself (fleet.sh's child), not its workers (forks of it).
main=""
for pid in $(ip netns pids "$tag-ctl"); do
  tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q "ansible-playbook -i $tmp/slow.yml" || continue
  parent=$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null)
  tr '\0' ' ' < "/proc/$parent/cmdline" 2>/dev/null | grep -q "fleet/fleet.sh" && main=$pid
done
[ -n "$main" ] || { kill $fleet_pid; fail "run 4: no ansible-playbook found"; }
kill -INT "$main"
wait $fleet_pid
status=$?
[ $status -eq 2 ] || { cat "$tmp/run4.out"; fail "run 4: status $status after SIGINT, not 2"; }
run4_id=$(basename "$int_run")
grep -q "^Fleet run $run4_id: 1 host, 0 gathered, 0 failed; the playbook was interrupted (status 99)$" "$results/summary-$run4_id.txt" &&
  grep -q "^  board-x1: RUNNING: the run was started on the host and not seen to end" "$results/summary-$run4_id.txt" &&
  grep -q "^Gather what the hosts ran later: make fleet-gather INVENTORY=$tmp/slow.yml RUN=$run4_id$" "$tmp/run4.out" ||
  { cat "$tmp/run4.out"; fail "run 4: summary after SIGINT: $(cat "$results/summary-$run4_id.txt" 2>&1)"; }
wait_run_ended "$int_run" || fail "run 4: board-x1's run did not end on the host"
for k in 1 2; do
  gather "$tmp/gather4-$k.out" "$tmp/slow.yml" "$run4_id" || { cat "$tmp/gather4-$k.out"; fail "run 4: gather $k failed"; }
  [ "$(ls -d "$results/board-x1/$run4_id"* | wc -l)" -eq 1 ] || fail "run 4: gather $k: $(ls -d "$results/board-x1/$run4_id"*)"
  grep -q "^Fleet run $run4_id: 1 host, 1 gathered, 0 failed$" "$results/summary-$run4_id.txt" ||
    fail "run 4: gather $k: summary: $(cat "$results/summary-$run4_id.txt")"
done
cmp -s "$results/board-x1/$run4_id/Brasmoor.txt" "$int_run/results/Brasmoor.txt" || fail "run 4: the gathered log differs from the host's"

# 5. Two runs started together (in the same second, as near as the
# machine lets them), each on its own host: both end with their own run id
# and summary.
ls "$results"/summary-*.json | sort > "$tmp/summaries.before"
FLEET_EXTRA="--limit board-x1" fleet "$tmp/run5a.out" INVENTORY="$tmp/fleet.yml" &
pa=$!
FLEET_EXTRA="--limit board-x2" fleet "$tmp/run5b.out" INVENTORY="$tmp/fleet.yml"
sb=$?
wait $pa
sa=$?
[ $sa -eq 0 ] && [ $sb -eq 0 ] || { cat "$tmp/run5a.out" "$tmp/run5b.out"; fail "run 5: two runs at once: status $sa and $sb"; }
ls "$results"/summary-*.json | sort | comm -13 "$tmp/summaries.before" - > "$tmp/summaries.new"
[ "$(wc -l < "$tmp/summaries.new")" -eq 2 ] || fail "run 5: summaries: $(cat "$tmp/summaries.new")"
# shellcheck disable=SC2046
"$python" - $(cat "$tmp/summaries.new") <<'PY' || fail "run 5: the summaries: $(cat "$tmp/summaries.new")"
import json, sys
runs = [json.load(open(p)) for p in sys.argv[1:]]
assert runs[0]["run"] != runs[1]["run"], runs
assert sorted(h["host"] for r in runs for h in r["hosts"]) == ["board-x1", "board-x2"], runs
assert all(r["all_passed"] and r["hosts"][0]["status"] == "gathered" for r in runs), runs
PY
echo "fleet test: all checks passed"
exit 0
