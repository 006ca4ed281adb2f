# Sourced by tests/fleet_test.sh and fleet/scale_bench.sh (bash): one namespace
# host of a test fleet.
#     ns_host NS VETH CTL_NS ADDR/PREFIX DIR TMP
# makes network namespace NS with eth0 at ADDR on the bridge br0 of CTL_NS
# (its other end VETH), DIR/root, DIR/ansible-tmp, DIR/ansible-async, a
# host key DIR/host_key (its line added to TMP/known_hosts) and
# DIR/sshd_config: an sshd on ADDR:22 that lets in the keys of
# TMP/authorized_keys.  Starts nothing; returns non-zero when a step fails.
# The caller adds NS to what it removes (ns_remove) before calling.
ns_host() {
  local ns=$1 veth=$2 ctl=$3 cidr=$4 dir=$5 tmpdir=$6
  local addr=${cidr%/*}
  mkdir -p "$dir/root" "$dir/ansible-tmp" "$dir/ansible-async" &&
    ip netns add "$ns" &&
    ip link add "$veth" type veth peer name eth0 netns "$ns" &&
    ip link set "$veth" netns "$ctl" &&
    ip netns exec "$ctl" ip link set "$veth" master br0 up &&
    ip netns exec "$ns" ip link set lo up &&
    ip netns exec "$ns" ip addr add "$cidr" dev eth0 &&
    ip netns exec "$ns" ip link set eth0 up &&
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" || return 1
  echo "$addr $(cut -d ' ' -f 1-2 "$dir/host_key.pub")" >> "$tmpdir/known_hosts"
  cat > "$dir/sshd_config" << EOF
ListenAddress $addr:22
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $tmpdir/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxSessions 50
MaxStartups 50
Subsystem sftp internal-sftp
EOF
}

#     ns_remove NS...
# kills everything running in the namespaces NS (sshd, ssh masters,
# anything left of a run) and removes them; quiet about those already gone.
ns_remove() {
  local ns pids
  {
    for ns in "$@"; do
      pids=$(ip netns pids "$ns")
      # shellcheck disable=SC2086 # one word a process
      [ -n "$pids" ] && kill -9 $pids
    done
    wait
  } 2> /dev/null
  for ns in "$@"; do ip netns del "$ns" 2> /dev/null; done
  return 0
}
