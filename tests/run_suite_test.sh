#!/bin/sh
# The suite runner against fake builds: fake programs that log the line
# they were answered with, and a fake /proc and /sys tree for the machine's
# state (RUN_SUITE_SYSROOT, the runner's hook for this test).  Every case
# runs under each POSIX shell installed (dash, bash --posix, busybox sh
# with its own tools), since the runner must work on a board too.  The
# real benchlog (which reads the state for the runner) sits beside the
# fake programs.
# Usage: run_suite_test.sh RUNNER BENCHLOG
set -u
runner=$1
benchlog=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tab=$(printf '\t')
export TZ=UTC
unset OMP_NUM_THREADS OMP_THREAD_LIMIT OMP_PROC_BIND OMP_PLACES RUN_SUITE_HOST RUN_SUITE_LAUNCHER
py=/usr/bin/python3
[ -x "$py" ] || py=""

fail() { echo "FAIL [$shell]: $*"; cat "$tmp/out" 2>/dev/null; exit 1; }

# A fake program: answers --version, says it runs, reads the answer line,
# appends it to LOG (if any) and ends with STATUS.
fake() { # NAME LOG STATUS
  cat > "$tmp/bin/$1" <<FAKE
#!/bin/sh
[ "\${1-}" != --version ] || { echo "$1, suite version 0"; exit 0; }
echo "$1 running"
IFS= read -r line
[ -z "$2" ] || printf '%s\n' "record of $1: \$line" >> "$2"
exit $3
FAKE
  chmod +x "$tmp/bin/$1"
}

# programs.txt lines from "program binary label role flags" arguments.
programs() {
  : > "$tmp/bin/programs.txt"
  for l in "$@"; do printf '%s\n' "$l" >> "$tmp/bin/programs.txt"; done
}

# A fake machine: proc/ and sys/ under $tmp/root from "path=content" pairs.
machine() {
  rm -rf "$tmp/root"
  mkdir -p "$tmp/root/proc" "$tmp/root/sys"
  for pc in "$@"; do
    p=${pc%%=*}
    mkdir -p "$(dirname "$tmp/root/$p")"
    printf '%b' "${pc#*=}" > "$tmp/root/$p"
  done
}
cpu0=sys/devices/system/cpu/cpu0
full_machine() { # GOVERNOR LOAD1 CUR_KHZ MAX_KHZ
  machine "proc/device-tree/model=Board \"X\" 4|5 Rev 1.4\0" \
    "sys/class/dmi/id/product_name=Not this one\n" \
    "proc/loadavg=$2 0.10 0.12 1/100 123\n" \
    "$cpu0/cpufreq/scaling_governor=$1\n" \
    "$cpu0/cpufreq/scaling_cur_freq=$3\n" \
    "$cpu0/cpufreq/cpuinfo_min_freq=600000\n" \
    "$cpu0/cpufreq/cpuinfo_max_freq=$4\n" \
    "sys/class/thermal/thermal_zone0/temp=45678\n" \
    "sys/class/thermal/thermal_zone1/temp=51234\n" \
    "sys/class/thermal/thermal_zone2/temp=-3000\n" \
    "$cpu0/cache/index0/level=1\n" "$cpu0/cache/index0/type=Data\n" "$cpu0/cache/index0/size=32K\n" \
    "$cpu0/cache/index1/level=1\n" "$cpu0/cache/index1/type=Instruction\n" "$cpu0/cache/index1/size=48K\n" \
    "$cpu0/cache/index2/level=2\n" "$cpu0/cache/index2/type=Unified\n" "$cpu0/cache/index2/size=1024K\n" \
    "$cpu0/cache/index3/level=3\n" "$cpu0/cache/index3/type=Unified\n" "$cpu0/cache/index3/size=8192K\n"
}

run() { # runner arguments; output in $tmp/out, stderr also in $tmp/err
  PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root timeout 60 $shell "$runner" "$@" > "$tmp/out" 2> "$tmp/err"
  st=$?
  cat "$tmp/err" >> "$tmp/out"
  return $st
}

# The fields part of alpha's answer line, after the last " | ".
fields_of() { sed -n 's/^record of alpha: .* | //p' "$1" | tail -n 1; }

cpus=$( (unset OMP_NUM_THREADS OMP_THREAD_LIMIT; nproc) )
cpus_text="$cpus CPUs"
[ "$cpus" -ne 1 ] || cpus_text="1 CPU"
# The CPUs of this test's set, one a line ("0-6,8" -> 0 1 2 3 4 5 6 8).
set_ids=$(awk '/^Cpus_allowed_list:/ { k = split($2, r, ",")
           for (i = 1; i <= k; i++) { m = split(r[i], e, "-"); for (c = e[1]; c <= (m == 2 ? e[2] : e[1]); c++) print c } }' /proc/self/status)

check_shell() {
  rm -rf "$tmp/bin" "$tmp/results" "$tmp/root"
  mkdir "$tmp/bin"
  cp "$benchlog" "$tmp/bin/benchlog"
  machine

  # Nothing built.
  : > "$tmp/bin/programs.txt"
  run "$tmp/bin" "$tmp/results" || fail "empty list: non-zero exit"
  grep -q "No programs have been built yet" "$tmp/out" || fail "empty list not reported"

  # Two reference builds and one other build; only the references run,
  # each answered with its label, the compiler and its own flags.
  fake alpha alpha.txt 0
  fake beta beta.txt 0
  fake gamma-y gamma.txt 0
  programs "alpha${tab}alpha-x${tab}Label A${tab}reference${tab}-fextra" \
           "gamma${tab}gamma-y${tab}Label G${tab}${tab}" \
           "beta${tab}beta${tab}Label B${tab}reference${tab}"
  echo "GNU 12 -O3" > "$tmp/bin/compiler.txt"
  run "$tmp/bin" "$tmp/results" || fail "non-zero exit"
  grep -q '^\[1/2\] alpha (Label A)$' "$tmp/out" || fail "first program not announced"
  grep -q '^\[2/2\] beta (Label B)$' "$tmp/out" || fail "second program not announced"
  grep -q 'alpha running' "$tmp/out" || fail "program output not shown"
  grep -q gamma "$tmp/out" && fail "a build that is not the reference was run"
  grep -q '^record of alpha: Label A, GNU 12 -O3 -fextra | ' "$tmp/results/alpha.txt" ||
    fail "answer line: $(cat "$tmp/results/alpha.txt")"
  grep -q '^record of beta: Label B, GNU 12 -O3 | ' "$tmp/results/beta.txt" ||
    fail "answer line: $(cat "$tmp/results/beta.txt")"
  grep -q '^  alpha.txt (.* bytes)$' "$tmp/out" && grep -q '^  beta.txt (.* bytes)$' "$tmp/out" ||
    fail "logs not listed"
  grep -qx '2 programs run, 0 failed' "$tmp/out" || fail "summary line"
  [ -s "$tmp/err" ] && fail "stderr on a fake machine with no sources: $(cat "$tmp/err")"

  # Missing sources: only what the runner knows itself.
  [ "$(fields_of "$tmp/results/alpha.txt")" = "cpus=$cpus omp_threads=$cpus omp_bind=ours suite=unknown tz=UTC" ] ||
    fail "fields with no sources: $(fields_of "$tmp/results/alpha.txt")"

  # Every field from a full fake machine, in their order; the model loses
  # its NUL and its '"' and '|'.  The governor decides whether a clock
  # below the maximum counts as throttling: table of governor, load,
  # current and maximum kHz, the expected fields that vary.
  echo "v1.2-3-gabc" > "$tmp/bin/version.txt"
  echo "znver3" > "$tmp/bin/march.txt"
  while read -r gov load cur max expect; do
    full_machine "$gov" "$load" "$cur" "$max"
    rm -rf "$tmp/results"
    run "$tmp/bin" "$tmp/results" --only alpha || fail "full machine: non-zero exit"
    want="load1=$load cpus=$cpus omp_threads=$cpus omp_bind=ours suite=v1.2-3-gabc model=\"Board 'X' 4/5 Rev 1.4\" governor=$gov $expect temp_c=51.2 march=znver3 tz=UTC cache_l1d=32K cache_l1i=48K cache_l2=1024K cache_l3=8192K"
    [ "$(fields_of "$tmp/results/alpha.txt")" = "$want" ] ||
      fail "fields ($gov $load $cur $max):
 got  $(fields_of "$tmp/results/alpha.txt")
 want $want"
  done <<EOF
performance 0.08 1200000 1500000 cur_mhz=1200 min_mhz=600 max_mhz=1500 throttled=yes
performance 0.08 1499600 1500000 cur_mhz=1500 min_mhz=600 max_mhz=1500 throttled=no
schedutil 0.08 600000 1500000 cur_mhz=600 min_mhz=600 max_mhz=1500 throttled=no
schedutil 2.00 600000 1500000 cur_mhz=600 min_mhz=600 max_mhz=1500 throttled=yes
ondemand 2.00 1500000 1500000 cur_mhz=1500 min_mhz=600 max_mhz=1500 throttled=no
powersave 2.00 600000 1500000 cur_mhz=600 min_mhz=600 max_mhz=1500 throttled=no
EOF

  # Sources one by one: the product name when there is no device tree;
  # a temperature below zero; a frequency that is no number is left out,
  # and so is throttled, which needs it.
  machine "sys/class/dmi/id/product_name=Standard PC (Q35 + ICH9, 2009)\n" \
    "sys/class/thermal/thermal_zone0/temp=-1450\n" \
    "$cpu0/cpufreq/scaling_governor=performance\n" "$cpu0/cpufreq/scaling_cur_freq=n/a\n" \
    "$cpu0/cpufreq/cpuinfo_max_freq=1500000\n"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --only alpha || fail "partial machine: non-zero exit"
  want="cpus=$cpus omp_threads=$cpus omp_bind=ours suite=v1.2-3-gabc model=\"Standard PC (Q35 + ICH9, 2009)\" governor=performance max_mhz=1500 temp_c=-1.5 march=znver3 tz=UTC"
  [ "$(fields_of "$tmp/results/alpha.txt")" = "$want" ] ||
    fail "partial machine:
 got  $(fields_of "$tmp/results/alpha.txt")
 want $want"

  # The CPU set, not the machine's processors; the OpenMP team follows
  # OMP_NUM_THREADS (its first level) and OMP_THREAD_LIMIT when set.
  machine
  if command -v taskset > /dev/null && taskset -c 0 true 2> /dev/null; then
    rm -rf "$tmp/results"
    PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root taskset -c 0 $shell "$runner" "$tmp/bin" "$tmp/results" --only alpha > "$tmp/out" 2>&1
    fields_of "$tmp/results/alpha.txt" | grep -q '^cpus=1 omp_threads=1 ' || fail "pinned to one CPU: $(fields_of "$tmp/results/alpha.txt")"
  fi
  for case in "3,2:-:3" "3:2:2" "-:1:1"; do
    n=${case%%:*} lim=${case#*:} lim=${lim%%:*} want=${case##*:}
    rm -rf "$tmp/results"
    (
      [ "$n" = - ] || export OMP_NUM_THREADS="$n"
      [ "$lim" = - ] || export OMP_THREAD_LIMIT="$lim"
      run "$tmp/bin" "$tmp/results" --only alpha
    )
    fields_of "$tmp/results/alpha.txt" | grep -q "^cpus=$cpus omp_threads=$want " ||
      fail "OMP_NUM_THREADS=$n OMP_THREAD_LIMIT=$lim: $(fields_of "$tmp/results/alpha.txt")"
  done

  # The line fits the frame's 1023 bytes with its newline: whole fields are
  # dropped from the end, the label never cut.
  full_machine performance 0.08 1200000 1500000
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --only alpha
  all=$(fields_of "$tmp/results/alpha.txt")
  for pad in 860 930 985 1005; do
    long=$(printf "%${pad}s" "" | tr ' ' L)
    human="$long, GNU 12 -O3"
    programs "alpha${tab}alpha${tab}$long${tab}reference${tab}"
    rm -rf "$tmp/results"
    run "$tmp/bin" "$tmp/results" || fail "long label: non-zero exit"
    line=$(sed -n 's/^record of alpha: //p' "$tmp/results/alpha.txt")
    size=$(printf '%s' "$line" | wc -c)
    [ "$size" -le 1022 ] || fail "long label $pad: line of $size bytes"
    if [ "$line" = "$human" ]; then
      got="" sep=3
    else
      case $line in "$human | "*) ;; *) fail "long label $pad: label or compiler cut" ;; esac
      got=${line#"$human | "} sep=1
      case "$all " in "$got "*) ;; *) fail "long label $pad: not whole leading fields: $got" ;; esac
    fi
    rest=${all#"$got"} rest=${rest# } next=${rest%% *}
    case $next in *=\"*) v=${rest#*\"} next="${rest%%\"*}\"${v%%\"*}\"" ;; esac
    [ -n "$next" ] || fail "long label $pad: nothing had to be cut"
    [ $((size + sep + ${#next})) -gt 1022 ] || fail "long label $pad: $next would have fit"
  done
  # Label and compiler alone too long: the line is their first 1022 bytes.
  long=$(printf "%1100s" "" | tr ' ' L)
  programs "alpha${tab}alpha${tab}$long${tab}reference${tab}"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" || fail "too long label: non-zero exit"
  [ "$(sed -n 's/^record of alpha: //p' "$tmp/results/alpha.txt")" = "$(printf '%s' "$long" | cut -b 1-1022)" ] ||
    fail "too long label"

  # The run index: two programs into one log (as brasmoor and velshade),
  # run twice, and a third that fails before writing any log.  Labels,
  # compiler and flags with a backslash, quotes and a control character
  # must come back from the JSON as they are.
  machine "proc/loadavg=0.25 0.10 0.12 1/100 123\n" "proc/device-tree/model=Tab\tboard\0"
  fake alpha Shared.txt 0
  fake beta Shared.txt 0
  fake delta "" 3
  odd=$(printf 'B \\ "q" \001 end')
  programs "alpha${tab}alpha-x${tab}Label A${tab}reference${tab}-DX=\"1\"${tab}Shared.txt" \
           "beta${tab}beta${tab}$odd${tab}reference${tab}-fb${tab}Shared.txt" \
           "delta${tab}delta${tab}Label D${tab}reference${tab}${tab}Delta.txt"
  printf 'GNU 12 C:\\path\n' > "$tmp/bin/compiler.txt"
  rm -rf "$tmp/results"
  mkdir "$tmp/results"
  printf 'an older record\n' > "$tmp/results/Shared.txt"
  run "$tmp/bin" "$tmp/results" && fail "a failed program, yet exit status 0"
  grep -q '^\[3/3\] delta ended with status 3$' "$tmp/out" || fail "failure not reported"
  grep -qx '3 programs run, 1 failed: delta (status 3)' "$tmp/out" || fail "summary of a failure"
  run "$tmp/bin" "$tmp/results" --only beta || fail "second run: non-zero exit"
  grep -qx '1 program run, 0 failed' "$tmp/out" || fail "summary of one run"
  if [ -n "$py" ]; then
    "$py" - "$tmp/results" "$odd" <<'PY' || fail "runs.jsonl"
import json, sys, os
folder, odd = sys.argv[1], sys.argv[2]
lines = open(os.path.join(folder, "runs.jsonl"), "rb").read().decode().split("\n")
assert lines[-1] == "", "last line not ended"
runs = [json.loads(l) for l in lines[:-1]]
keys = ["log", "program", "binary", "label", "compiler", "flags", "start_offset",
        "end_offset", "status", "wall_s", "started", "fields"]
assert [r["program"] for r in runs] == ["alpha", "beta", "delta", "beta"], runs
log = open(os.path.join(folder, "Shared.txt"), "rb").read()
want = {"alpha": ("alpha-x", "Label A", '-DX="1"', 0), "beta": ("beta", odd, "-fb", 0),
        "delta": ("delta", "Label D", "", 3)}
previous_end = len(b"an older record\n")
for r in runs:
    assert list(r) == keys, list(r)
    binary, label, flags, status = want[r["program"]]
    assert (r["binary"], r["label"], r["flags"], r["status"]) == (binary, label, flags, status), r
    assert r["compiler"] == "GNU 12 C:\\path", r["compiler"]
    assert isinstance(r["wall_s"], float) and 0 <= r["wall_s"] < 60, r["wall_s"]
    assert len(r["started"]) == 19 and r["started"][10] == "T", r["started"]
    f = r["fields"]
    assert all(isinstance(v, str) for v in f.values()), f
    assert f["load1"] == "0.25" and f["model"] == "Tab board" and f["tz"] == "UTC", f
    if r["program"] == "delta":
        assert (r["log"], r["start_offset"], r["end_offset"]) == ("", 0, 0), r
        continue
    # The range is exactly this run's record, right after the one before.
    assert r["log"] == "Shared.txt", r
    assert r["start_offset"] == previous_end, (r, previous_end)
    record = log[r["start_offset"]:r["end_offset"]].decode()
    assert record.startswith("record of %s: %s, GNU 12 C:\\path" % (r["program"], label)), record
    assert record.count("\n") == 1 and record.endswith("\n"), record
    previous_end = r["end_offset"]
assert previous_end == len(log)
PY
  else
    echo "runs.jsonl not parsed: no /usr/bin/python3"
  fi

  # A busy machine is warned about before the program starts, with the
  # load and the CPUs of the run; a load average that only remembers
  # this runner's last program is not, when /proc/stat shows the
  # processors idle now.  Only the CPUs of the run's set count: the fake
  # /proc/stat has a line for each of them and one for a CPU outside the
  # set that is always busy.  It is a pipe: two readings, one second
  # apart, from the lines below (the writer waits half a second after the
  # first, so that the first reading has ended before the second is
  # offered).  Table of load, the set's CPUs' times in the second reading
  # (user nice system idle, from 100 0 100 1000), expected warning.
  fake alpha alpha.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}"
  outside=$(($(printf '%s\n' "$set_ids" | tail -n 1) + 1))
  stat_lines() { # USER NICE SYSTEM IDLE of each CPU of the set; OUTSIDE's busy time
    printf 'cpu  1 0 0 0 0 0 0 0 0 0\n'
    for c in $set_ids; do printf 'cpu%s %s %s %s %s 0 0 0 0 0 0\n' "$c" "$1" "$2" "$3" "$4"; done
    printf 'cpu%s %s 0 0 100 0 0 0 0 0 0\n' "$outside" "$5"
  }
  three_quarters=$(awk -v n="$cpus" 'BEGIN { printf "%.1f", 0.75 * n }')
  for case in "0.40::" "3.50::warn" "3.50:101 0 100 1400:" "3.50:250 0 100 1050:warn $three_quarters"; do
    load=${case%%:*} after=${case#*:} after=${after%%:*} want=${case##*:}
    machine "proc/loadavg=$load 0.10 0.12 1/100 123\n"
    writer=""
    if [ -n "$after" ]; then
      mkfifo "$tmp/root/proc/stat"
      # shellcheck disable=SC2086
      { stat_lines 100 0 100 1000 100 > "$tmp/root/proc/stat"
        sleep 0.5
        stat_lines $after 5000 > "$tmp/root/proc/stat"; } &
      writer=$!
    fi
    rm -rf "$tmp/results"
    run "$tmp/bin" "$tmp/results" || fail "busy machine: non-zero exit"
    [ -z "$writer" ] || { kill "$writer" 2> /dev/null; wait "$writer" 2> /dev/null; }
    case $want in
      "") [ -s "$tmp/err" ] && fail "load $load ($after): warned" ;;
      warn) [ "$(sed -n '1p' "$tmp/err")" = "Warning: machine busy: 1-minute load average $load ($cpus_text for this run)." ] ||
              fail "load $load: no warning" ;;
      *) [ "$(sed -n '1p' "$tmp/err")" = "Warning: machine busy: 1-minute load average $load ($cpus_text for this run; ${want#warn } of them busy in the last second)." ] ||
           fail "load $load ($after): no warning: $(cat "$tmp/err")" ;;
    esac
  done
  # Between the announcement (with the last run's time) and the program's
  # start.
  machine "proc/loadavg=3.50 0.10 0.12 1/100 123\n"
  PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root timeout 60 $shell "$runner" "$tmp/bin" "$tmp/results" > "$tmp/out" 2>&1
  [ "$(sed -n '2,3p;5s/ .*//p' "$tmp/out" | tr '\n' '|')" = "[1/1] alpha (Label A): about 1 s (its last run here)|Warning: machine busy: 1-minute load average 3.50 ($cpus_text for this run).|alpha|" ] ||
    fail "warning not between announcement and program"

  # From an unpacked package: no BINDIR means the script's own folder,
  # results in ./results of the current folder.
  machine
  rm -rf "$tmp/pkg" "$tmp/elsewhere"
  mkdir "$tmp/pkg" "$tmp/elsewhere"
  cp "$runner" "$tmp/pkg/run_suite.sh"
  cp "$tmp/bin/alpha" "$tmp/bin/programs.txt" "$tmp/bin/benchlog" "$tmp/pkg/"
  (cd "$tmp/pkg" && PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root $shell ./run_suite.sh > "$tmp/out" 2>&1) || fail "package: non-zero exit"
  grep -q '^record of alpha: Label A, ' "$tmp/pkg/results/alpha.txt" || fail "package: no log in ./results"
  [ -s "$tmp/pkg/results/runs.jsonl" ] || fail "package: no runs.jsonl"
  (cd "$tmp/elsewhere" && PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root $shell "$tmp/pkg/run_suite.sh" --only alpha > "$tmp/out" 2>&1) ||
    fail "package run from another folder: non-zero exit"
  [ -f "$tmp/elsewhere/results/alpha.txt" ] || fail "package run from another folder: results not in that folder"
  # The real machine's /proc and /sys (no RUN_SUITE_SYSROOT).
  (cd "$tmp/elsewhere" && PATH=$runpath $shell "$tmp/pkg/run_suite.sh" --only alpha > "$tmp/out" 2>&1) ||
    fail "on the real /proc: non-zero exit"
  grep -q '^record of alpha: Label A, .* | .*cpus=[0-9]' "$tmp/elsewhere/results/alpha.txt" ||
    fail "on the real /proc: $(cat "$tmp/out")"
  # The source tree's runner has no programs.txt beside it.
  (cd "$tmp/elsewhere" && PATH=$runpath $shell "$runner" > "$tmp/out" 2>&1)
  [ $? -eq 2 ] && grep -q '^Usage: run_suite.sh \[BINDIR \[RESULTS\]\] \[--only NAME\] \[--skip NAME\]\.\.\. \[--launcher COMMAND\] \[--repeat N\]$' "$tmp/out" ||
    fail "no BINDIR and no list: no usage"

  # --only: a program's reference build, or any build by its binary.
  programs "alpha${tab}alpha-x${tab}Label A${tab}reference${tab}" \
           "gamma${tab}gamma-y${tab}Label G${tab}${tab}-fg"
  fake alpha alpha.txt 0
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --only gamma-y || fail "--only gamma-y: non-zero exit"
  grep -q '^\[1/1\] gamma (Label G)$' "$tmp/out" || fail "--only gamma-y not announced"
  grep -q '^record of gamma-y: Label G, GNU 12 C:\\path -fg | ' "$tmp/results/gamma.txt" || fail "--only gamma-y: answer: $(cat "$tmp/results/gamma.txt")"
  [ -f "$tmp/results/alpha.txt" ] && fail "--only gamma-y ran alpha"
  run "$tmp/bin" "$tmp/results" --only gamma && fail "--only gamma (no reference build): exit 0"
  grep -q "No program or build gamma in " "$tmp/out" || fail "--only of an unknown name not reported"

  # A signal to the runner stops the suite after the program that is
  # running; that program's run is still in the index.
  cat > "$tmp/bin/alpha" <<'FAKE'
#!/bin/sh
echo "alpha running"
while [ ! -f go ]; do sleep 0.1; done
IFS= read -r line
printf '%s\n' "record of alpha: $line" >> alpha.txt
FAKE
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}" \
           "beta${tab}beta${tab}Label B${tab}reference${tab}"
  rm -rf "$tmp/results"
  PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root $shell "$runner" "$tmp/bin" "$tmp/results" > "$tmp/out" 2>&1 &
  pid=$!
  i=0
  until grep -q 'alpha running' "$tmp/out" || [ $i -gt 300 ]; do sleep 0.1; i=$((i + 1)); done
  kill -TERM "$pid"
  sleep 0.2
  touch "$tmp/results/go"
  wait "$pid"
  [ $? -ne 0 ] || fail "stopped suite: exit status 0"
  grep -q '^Stopped by SIGTERM after alpha$' "$tmp/out" || fail "stop not reported"
  grep -q 'beta running' "$tmp/out" && fail "the suite went on after the signal"
  [ "$(grep -c '"program":"alpha"' "$tmp/results/runs.jsonl")" -eq 1 ] || fail "interrupted run not indexed"

  # RUN_SUITE_HOST: the first field of the note and of the JSON fields; a
  # name with blanks is quoted as the model is; one the note cannot carry
  # whole is refused before anything runs.  Table of name (printf %b),
  # expected field ("-" for refused).
  machine
  fake alpha alpha.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}"
  long=$(printf "%65s" "" | tr ' ' h)
  while IFS=: read -r name want; do
    name=$(printf '%b' "$name")
    rm -rf "$tmp/results"
    RUN_SUITE_HOST=$name run "$tmp/bin" "$tmp/results"
    st=$?
    if [ "$want" = - ]; then
      [ "$st" -eq 2 ] || fail "host [$name]: status $st, not 2"
      grep -q '^RUN_SUITE_HOST must be ' "$tmp/err" || fail "host [$name]: no message"
      [ -e "$tmp/results" ] && fail "host [$name]: refused, yet the results folder was made"
      continue
    fi
    [ "$st" -eq 0 ] || fail "host [$name]: status $st"
    case $(fields_of "$tmp/results/alpha.txt") in
      "$want cpus=$cpus "*) ;;
      *) fail "host [$name]: fields $(fields_of "$tmp/results/alpha.txt")" ;;
    esac
    if [ -n "$py" ]; then
      "$py" -c 'import json, sys; f = json.loads(open(sys.argv[1]).read())["fields"]; assert list(f)[0] == "host" and f["host"] == sys.argv[2], f' \
        "$tmp/results/runs.jsonl" "$name" || fail "host [$name]: runs.jsonl"
    fi
  done <<EOF
bench-01.lan:host=bench-01.lan
living room (2):host="living room (2)"
a=b#c:host=a=b#c
say "hi":-
it's:-
a|b:-
back\\\\slash:-
tab\there:-
new\nline:-
 lead:-
$long:-
EOF
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" || fail "no host: status"
  fields_of "$tmp/results/alpha.txt" | grep -q 'host=' && fail "no RUN_SUITE_HOST, yet a host field"
  grep -q '"host"' "$tmp/results/runs.jsonl" && fail "no RUN_SUITE_HOST, yet a host in runs.jsonl"

  # A launcher starts every program: its words are a command and its
  # arguments, taken as they are (no globbing, no $(...), no quotes
    # removed), and the program gets the answer line through it; benchlog
  # is started through it too (a package's benchlog is of the package's
  # kind).  The fake launcher notes its arguments and starts what follows
  # its four own.
  cat > "$tmp/bin/launch" <<'FAKE'
#!/bin/sh
for a in "$@"; do printf '[%s]' "$a"; done >> "$LAUNCHED"
echo >> "$LAUNCHED"
shift 4
exec "$@"
FAKE
  chmod +x "$tmp/bin/launch"
  fake beta beta.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}" \
           "beta${tab}beta${tab}Label B${tab}reference${tab}"
  for how in env option; do
    rm -rf "$tmp/results" "$tmp/launched"
    mkdir "$tmp/results"
    cmd="$tmp/bin/launch -cpu  x\$(touch pwned) '*'"
    if [ $how = env ]; then
      LAUNCHED=$tmp/launched RUN_SUITE_LAUNCHER=$cmd run "$tmp/bin" "$tmp/results" --only beta
    else
      LAUNCHED=$tmp/launched run --launcher "$cmd" "$tmp/bin" "$tmp/results" --only beta
    fi || fail "launcher ($how): status"
    grep -qxF "[-cpu][x\$(touch][pwned)]['*'][$tmp/bin/beta]" "$tmp/launched" ||
      fail "launcher ($how): arguments $(cat "$tmp/launched")"
    [ "$(grep -cF "[-cpu][x\$(touch][pwned)]['*'][$tmp/bin/benchlog][state][" "$tmp/launched")" -eq 2 ] ||
      fail "launcher ($how): benchlog not started through it: $(cat "$tmp/launched")"
    grep -q '^\[1/1\] beta (Label B)$' "$tmp/out" || fail "launcher ($how): announcement"
    [ -e "$tmp/results/pwned" ] && fail "launcher ($how): evaluated"
    grep -q '^record of beta: Label B, ' "$tmp/results/beta.txt" || fail "launcher ($how): no answer line"
  done
  RUN_SUITE_LAUNCHER="$tmp/no-such-qemu -cpu a53" run "$tmp/bin" "$tmp/results" --only beta
  [ $? -eq 2 ] || fail "missing launcher: status not 2"
  grep -q "^Launcher $tmp/no-such-qemu not found" "$tmp/err" || fail "missing launcher: message"

  # Two suite runs into one results folder at once: each run's entry names
  # the log its program writes (from the program list), not whichever log
  # changed meanwhile.  zeta waits until eta (started by a second runner)
  # has written its log; eta's log comes first in the folder.
  machine
  cat > "$tmp/bin/zeta" <<'FAKE'
#!/bin/sh
IFS= read -r line
while [ ! -f eta-done ]; do sleep 0.1; done
printf 'record of zeta: %s\n' "$line" >> Zeta.txt
FAKE
  cat > "$tmp/bin/eta" <<'FAKE'
#!/bin/sh
IFS= read -r line
printf 'record of eta: %s\n' "$line" >> Eta.txt
touch eta-done
FAKE
  chmod +x "$tmp/bin/zeta" "$tmp/bin/eta"
  programs "zeta${tab}zeta${tab}Label Z${tab}reference${tab}${tab}Zeta.txt" \
           "eta${tab}eta${tab}Label E${tab}reference${tab}${tab}Eta.txt"
  rm -rf "$tmp/results"
  mkdir "$tmp/results"
  PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root timeout 60 $shell "$runner" "$tmp/bin" "$tmp/results" --only zeta > "$tmp/out.zeta" 2>&1 &
  first=$!
  sleep 0.3
  run "$tmp/bin" "$tmp/results" --only eta || fail "concurrent runs: eta's runner failed"
  wait "$first" || fail "concurrent runs: zeta's runner failed: $(cat "$tmp/out.zeta")"
  for p in zeta:Zeta.txt eta:Eta.txt; do
    grep -q "^{\"log\":\"${p#*:}\",\"program\":\"${p%%:*}\",.*\"start_offset\":0,\"end_offset\":$(wc -c < "$tmp/results/${p#*:}")," "$tmp/results/runs.jsonl" ||
      fail "concurrent runs: no entry of ${p%%:*} for ${p#*:}: $(cat "$tmp/results/runs.jsonl")"
  done

  # Two suite runs of the same build into one folder at once, answered with
  # the same line: the runs take turns with the log, and each entry names
  # the bytes its own program wrote (the fake writes a while after it
  # started, and takes no lock of its own).
  cat > "$tmp/bin/same" <<'FAKE'
#!/bin/sh
IFS= read -r line
sleep 0.3
printf 'record of same: %s\n' "$line" >> Same.txt
FAKE
  chmod +x "$tmp/bin/same"
  programs "same${tab}same${tab}Label S${tab}reference${tab}${tab}Same.txt"
  rm -rf "$tmp/results"
  mkdir "$tmp/results"
  PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root timeout 60 $shell "$runner" "$tmp/bin" "$tmp/results" --only same > "$tmp/out.same" 2>&1 &
  first=$!
  run "$tmp/bin" "$tmp/results" --only same || fail "same build twice: a runner failed"
  wait "$first" || fail "same build twice: a runner failed: $(cat "$tmp/out.same")"
  one=$(head -n 1 "$tmp/results/Same.txt" | wc -c)
  [ "$(sort -u "$tmp/results/Same.txt" | wc -l)" -eq 1 ] && [ "$(wc -l < "$tmp/results/Same.txt")" -eq 2 ] ||
    fail "same build twice: not two like records: $(cat "$tmp/results/Same.txt")"
  ranges=$(sed -n 's/.*"start_offset":\([0-9]*\),"end_offset":\([0-9]*\),.*/\1 \2/p' "$tmp/results/runs.jsonl" | sort -n | tr '\n' ' ')
  [ "$ranges" = "0 $one $one $((2 * one)) " ] ||
    fail "same build twice: not each its own record: $ranges: $(cat "$tmp/results/runs.jsonl")"

  # Runs of one log at once: the entry's range is the program's own record,
  # told apart by the reader from those of other runs written meanwhile
  # (another build, the same build with another answer line).  Each fake
  # record is a record as the programs write it, cut to what the reader
  # needs.  The fake brasmoor writes those of the other runs first.
  cat > "$tmp/bin/brasmoor" <<'FAKE'
#!/bin/sh
[ "${1-}" != --version ] || exit 0
IFS= read -r line
record() { # BANNER_LABEL NOTE (empty: none)
  printf ' #####################################################\n\n'
  printf ' Brasmoor %s Fri Dec 25 08:15:33 2026\n\n' "$1"
  printf '    FPU Add & Multiply using 1, 2, 4 and 8 Threads\n\n'
  printf '\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\nprocessor\t: 0\n\n'
  printf 'From File /proc/version\nLinux version 1\n \n\n'
  [ -z "$2" ] || printf 'Additional information - %s\n\n' "$2"
}
{ record "Linux/Intel v1.0" "Linux/Intel v1.0, another runner's line | host=other"
  record "NEON Intrinsics v1.0" ""; } >> Brasmoor.txt
wc -c < Brasmoor.txt > mark
note=""
[ ! -f with-note ] || note=$line
record "Linux/Intel v1.0" "$note" >> Brasmoor.txt
FAKE
  chmod +x "$tmp/bin/brasmoor"
  programs "brasmoor${tab}brasmoor-intel${tab}Linux/Intel v1.0${tab}reference${tab}"
  for how in with-note without-note; do
    rm -rf "$tmp/results"
    mkdir "$tmp/results"
    printf 'an older record\n' > "$tmp/results/Brasmoor.txt"
    [ $how = without-note ] || touch "$tmp/results/with-note"
    run "$tmp/bin" "$tmp/results" || fail "shared log ($how): status"
    start=$(cat "$tmp/results/mark") end=$(wc -c < "$tmp/results/Brasmoor.txt")
    grep -q "^{\"log\":\"Brasmoor.txt\",\"program\":\"brasmoor\",.*\"start_offset\":$start,\"end_offset\":$end," "$tmp/results/runs.jsonl" ||
      fail "shared log ($how): not the own record [$start, $end): $(cat "$tmp/results/runs.jsonl")"
  done

  # An index that cannot be written fails the run, with its name.
  fake alpha alpha.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}"
  rm -rf "$tmp/results"
  mkdir "$tmp/results"
  ln -s /dev/full "$tmp/results/runs.jsonl"
  run "$tmp/bin" "$tmp/results" && fail "runs.jsonl on a full disk: exit status 0"
  grep -qx "Could not append to $tmp/results/runs.jsonl" "$tmp/err" || fail "runs.jsonl on a full disk: no message"
  grep -qx "1 program run, 0 failed; 1 not written to $tmp/results/runs.jsonl" "$tmp/out" || fail "runs.jsonl on a full disk: no summary"
  grep -q '^record of alpha: ' "$tmp/results/alpha.txt" || fail "runs.jsonl on a full disk: the program did not run"

  # The wall time comes from the machine's /proc/uptime too (a pipe that
  # gives 100.00 s at the start, 103.25 s at the end).
  machine
  mkfifo "$tmp/root/proc/uptime"
  { echo "100.00 5.00" > "$tmp/root/proc/uptime"; sleep 0.5; echo "103.25 6.00" > "$tmp/root/proc/uptime"; } &
  writer=$!
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" || fail "fake uptime: status"
  kill "$writer" 2> /dev/null; wait "$writer" 2> /dev/null
  grep -q '"wall_s":3.25,' "$tmp/results/runs.jsonl" || fail "fake uptime: $(cat "$tmp/results/runs.jsonl")"

  # omp_bind: who places the OpenMP threads.  Table of OMP_PROC_BIND,
  # OMP_PLACES ("-": unset), the field.
  machine
  for case in "-:-:ours" "true:-:runtime" "spread:-:runtime" "-:cores:runtime" "false:-:none" \
              "FALSE:cores:none" ":-:ours"; do
    bind=${case%%:*} places=${case#*:} places=${places%%:*} want=${case##*:}
    rm -rf "$tmp/results"
    (
      [ "$bind" = - ] || export OMP_PROC_BIND="$bind"
      [ "$places" = - ] || export OMP_PLACES="$places"
      run "$tmp/bin" "$tmp/results"
    )
    fields_of "$tmp/results/alpha.txt" | grep -q " omp_bind=$want " ||
      fail "OMP_PROC_BIND=$bind OMP_PLACES=$places: $(fields_of "$tmp/results/alpha.txt")"
  done

  # --skip, several times, by program or binary; an unknown name is refused.
  fake alpha alpha.txt 0
  fake beta-b beta.txt 0
  fake gamma gamma.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}" \
           "beta${tab}beta-b${tab}Label B${tab}reference${tab}" \
           "gamma${tab}gamma${tab}Label G${tab}reference${tab}"
  cp "$tmp/bin/beta-b" "$tmp/bin/beta"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --skip alpha --skip=beta-b || fail "--skip: status"
  [ "$(grep '^\[' "$tmp/out")" = "[1/1] gamma (Label G)" ] || fail "--skip: $(grep '^\[' "$tmp/out")"
  run "$tmp/bin" "$tmp/results" --skip nosuch && fail "--skip nosuch: status 0"
  grep -qx "No program or build nosuch in $tmp/bin/programs.txt (--skip)" "$tmp/err" || fail "--skip nosuch: message"

  # A program of the suite is announced with a typical time before its first
  # run into the folder, with its last run's time after.
  fake dravolt Dravolt.txt 0
  programs "dravolt${tab}dravolt${tab}Label V${tab}reference${tab}${tab}${tab}it starts many threads"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" || fail "typical time: status"
  grep -qx '\[1/1\] dravolt (Label V): about [0-9]* min\( [0-9]* s\)\{0,1\} (typical of a PC)' "$tmp/out" ||
    fail "typical time: $(grep '^\[' "$tmp/out")"
  run "$tmp/bin" "$tmp/results" || fail "last run's time: status"
  grep -qx '\[1/1\] dravolt (Label V): about [0-9]* s (its last run here)' "$tmp/out" ||
    fail "last run's time: $(grep '^\[' "$tmp/out")"

  # The package against the machine (a fake uname -m): a package for
  # another kind is refused with the one to use; one whose programs run
  # here anyway (an older ARM package, or an emulator registered for it)
  # runs with a note, under emulation without dravolt, unless --only names
  # it.  The package's copy of the table of targets decides.  Table of the
  # package's target, the machine, its processor's features (the Features
  # line of its /proc/cpuinfo, comma-separated; "-": no such line, as on
  # x86), whether its programs start, the expected outcome.
  mkdir -p "$tmp/uname"
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}" \
           "dravolt${tab}dravolt${tab}Label V${tab}reference${tab}${tab}${tab}it starts many threads"
  cp "$(dirname "$runner")/../targets.tsv" "$tmp/bin/targets.tsv"
  while read -r target machine features starts outcome; do
    printf '#!/bin/sh\necho %s\n' "$machine" > "$tmp/uname/uname"
    chmod +x "$tmp/uname/uname"
    rm -f "$tmp/root/proc/cpuinfo"
    if [ "$features" != - ]; then
      mkdir -p "$tmp/root/proc"
      words=$(echo "$features" | tr , ' ')
      printf 'processor\t: 0\nFeatures\t: %s\n\nprocessor\t: 1\nFeatures\t: %s\n' \
        "$words" "$words" > "$tmp/root/proc/cpuinfo"
    fi
    echo "$target" > "$tmp/bin/target.txt"
    fake alpha alpha.txt 0
    # A program for another kind of machine does not start: an ELF header
    # of another machine (each shell says so in its own words, which the
    # refusal leaves out); one for this kind that refuses ends with 126.
    case $starts/$outcome in
      no/refuse=*) { printf '\177ELF\002\001\001\000\000\000\000\000\000\000\000\000\002\000\267\000\001\000\000\000'
                     head -c 100 /dev/zero; } > "$tmp/bin/alpha" ;;
      no/*) printf '#!/bin/sh\nexit 126\n' > "$tmp/bin/alpha" ;;
    esac
    rm -rf "$tmp/results"
    PATH=$tmp/uname:$runpath RUN_SUITE_SYSROOT=$tmp/root timeout 60 $shell "$runner" "$tmp/bin" "$tmp/results" > "$tmp/out" 2> "$tmp/err"
    st=$?
    case $outcome in
      run) [ $st -eq 0 ] && [ ! -s "$tmp/err" ] && grep -q '^\[2/2\] dravolt' "$tmp/out" &&
             ! grep -q '^Note' "$tmp/out" || fail "$target on $machine: not run plainly: $(cat "$tmp/out" "$tmp/err")" ;;
      refuse=* | nostart=*)
        [ $st -eq 1 ] || fail "$target on $machine: status $st"
        case $outcome in
          refuse=*) want="This package is for $target machines; this machine is $machine: use ${outcome#*=} instead." ;;
          nostart=) want="This package's programs do not start on this machine ($machine)." ;;
          nostart=without*)
            lacks=${outcome#nostart=without }
            want="This package's programs do not start on this machine ($machine, without ${lacks%%:*}): use ${lacks#*: } instead." ;;
          *) want="This package's programs do not start on this machine ($machine): use ${outcome#*=} instead." ;;
        esac
        [ "$(cat "$tmp/err")" = "$want" ] || fail "$target on $machine: $(cat "$tmp/err")"
        [ -e "$tmp/results" ] && fail "$target on $machine: refused, yet the results folder was made" ;;
      older=*)
        [ $st -eq 0 ] && grep -qx "Note: this machine ($machine) runs this $target package, but ${outcome#older=} is made for it." "$tmp/out" &&
          grep -q '^\[2/2\] dravolt' "$tmp/out" || fail "$target on $machine: $(cat "$tmp/out" "$tmp/err")" ;;
      emulated)
        [ $st -eq 0 ] && grep -q "^Note: this $target package runs under emulation on this machine ($machine)" "$tmp/out" &&
          grep -qx 'Skipping dravolt under emulation: it starts many threads. Run it alone with --only dravolt.' "$tmp/out" &&
          grep -qx '\[1/1\] alpha (Label A)' "$tmp/out" || fail "$target on $machine: $(cat "$tmp/out" "$tmp/err")" ;;
    esac
  done <<EOF
aarch64 aarch64 - yes run
x86_64 x86_64 - yes run
native x86_64 - yes run
armv6 armv6l - yes run
armv7a x86_64 - no refuse=the x86_64 package
aarch64 armv7l - no refuse=the armv7a package
armv7a armv6l - no refuse=the armv6 package
armv7a aarch64 - yes older=the aarch64 package
armv6 armv7l - yes older=the armv7a package
aarch64 x86_64 - yes emulated
native x86_64 - no nostart=the x86_64 package (for any x86-64 processor)
aarch64 aarch64 - no nostart=
aarch64 arm64 fp,asimd,crc32 yes run
armv7a armv7l half,vfp,neon,vfpv4,idiva,lpae yes run
armv6 armv7l half,vfp,neon,vfpv4,idiva yes older=the armv7a package
armv6 armv7l half,vfp,neon,vfpv3 yes run
armv7a armv7l half,vfp,neon,vfpv3 no nostart=without vfpv4 idiva: the armv6 package
aarch64 armv7l half,vfp,neon,vfpv3 no refuse=the armv6 package
armv7a armv7l half,vfp,neon,vfpv4,idiva no nostart=
EOF
  rm -f "$tmp/bin/target.txt" "$tmp/bin/targets.tsv" "$tmp/root/proc/cpuinfo"
  # A package without its table of targets runs unchecked, and says so.
  echo armv7a > "$tmp/bin/target.txt"
  fake alpha alpha.txt 0
  printf '#!/bin/sh\necho armv6l\n' > "$tmp/uname/uname"
  rm -rf "$tmp/results"
  PATH=$tmp/uname:$runpath RUN_SUITE_SYSROOT=$tmp/root timeout 60 $shell "$runner" "$tmp/bin" "$tmp/results" --only alpha > "$tmp/out" 2> "$tmp/err" ||
    fail "no targets.tsv: status $?"
  grep -qx "Note: $tmp/bin has no targets.tsv (the table of targets): this armv7a package is not checked against this machine." "$tmp/out" ||
    fail "no targets.tsv: $(cat "$tmp/out" "$tmp/err")"
  rm -f "$tmp/bin/target.txt"
  # A launcher: emulated too; --only dravolt runs it.
  fake alpha alpha.txt 0
  printf '#!/bin/sh\nexec "$@"\n' > "$tmp/bin/plain-launcher"
  chmod +x "$tmp/bin/plain-launcher"
  rm -rf "$tmp/results"
  run --launcher "$tmp/bin/plain-launcher" "$tmp/bin" "$tmp/results" || fail "launcher and dravolt: status"
  grep -q '^Skipping dravolt under emulation' "$tmp/out" && grep -qx '1 program run, 0 failed' "$tmp/out" ||
    fail "launcher and dravolt: $(cat "$tmp/out")"
  run --launcher "$tmp/bin/plain-launcher" "$tmp/bin" "$tmp/results" --only dravolt || fail "launcher, --only dravolt: status"
  grep -q '^Skipping' "$tmp/out" && fail "launcher, --only dravolt: skipped"
  grep -q '^\[1/1\] dravolt (Label V): about .*, longer under emulation$' "$tmp/out" || fail "launcher, --only dravolt: $(cat "$tmp/out")"
  # --benchlog: the folder's benchlog with the rest of the line, through
  # the launcher (a package's reader under emulation); nothing is run.
  printf '#!/bin/sh\necho launched >> "%s"\nexec "$@"\n' "$tmp/launched" > "$tmp/bin/count-launcher"
  chmod +x "$tmp/bin/count-launcher"
  rm -f "$tmp/launched"
  "$tmp/bin/benchlog" list "$tmp/results" > "$tmp/direct" 2> "$tmp/direct.err" || fail "--benchlog: benchlog list failed"
  cat "$tmp/direct.err" >> "$tmp/direct"
  run "$tmp/bin" --launcher "$tmp/bin/count-launcher" --benchlog list "$tmp/results" || fail "--benchlog list: status $st"
  cmp -s "$tmp/direct" "$tmp/out" || fail "--benchlog list: $(diff "$tmp/direct" "$tmp/out")"
  [ "$(cat "$tmp/launched")" = launched ] || fail "--benchlog: benchlog not started through the launcher"
  run "$tmp/bin" --benchlog check --no-such-option
  [ $st -ne 0 ] || fail "--benchlog: benchlog's failure not passed on"
  grep -q '^Skipping\|^\[1/' "$tmp/out" && fail "--benchlog ran programs: $(cat "$tmp/out")"

  # --repeat N: the list N times in rounds, each run's index line naming
  # its set (one id) and round; the progress line says the round.
  machine
  fake alpha alpha.txt 0
  fake beta beta.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}" \
           "beta${tab}beta${tab}Label B${tab}reference${tab}"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --repeat 3 || fail "--repeat 3: status"
  [ "$(grep -e '^alpha running$' -e '^beta running$' "$tmp/out" | tr '\n' ' ')" = "alpha running beta running alpha running beta running alpha running beta running " ] ||
    fail "--repeat 3: not in rounds"
  [ "$(grep '^\[' "$tmp/out" | sed 's/: about.*//' | tr '\n' '|')" = "[1/2] alpha (Label A), round 1 of 3|[2/2] beta (Label B), round 1 of 3|[1/2] alpha (Label A), round 2 of 3|[2/2] beta (Label B), round 2 of 3|[1/2] alpha (Label A), round 3 of 3|[2/2] beta (Label B), round 3 of 3|" ] ||
    fail "--repeat 3: progress lines"
  grep -Eqx '6 programs run, 3 of 3 rounds finished \(set [0-9]{8}T[0-9]{6}Z-[0-9]+\), 0 failed' "$tmp/out" ||
    fail "--repeat 3: summary"
  [ "$(grep -c '^record of alpha' "$tmp/results/alpha.txt")" -eq 3 ] || fail "--repeat 3: alpha's records"
  # Every line ends with the set, the round and the rounds; one set id.
  one_set=$(sed -n 's/.*,"set":"\([^"]*\)","round":[0-9]*,"rounds":3}$/\1/p' "$tmp/results/runs.jsonl" | sort -u)
  [ "$(sed -n 's/.*,"round":\([0-9]*\),"rounds":3}$/\1/p' "$tmp/results/runs.jsonl" | tr '\n' ' ')" = "1 1 2 2 3 3 " ] &&
    [ "$(printf '%s\n' "$one_set" | grep -c .)" -eq 1 ] || fail "--repeat 3: runs.jsonl: $(cat "$tmp/results/runs.jsonl")"
  # A second set has another id; without --repeat nothing names a set.
  run "$tmp/bin" "$tmp/results" --repeat=1 --only alpha || fail "--repeat=1: status"
  grep -q ', round 1 of 1: ' "$tmp/out" && grep -q ', 1 of 1 round finished (set ' "$tmp/out" || fail "--repeat=1: $(cat "$tmp/out")"
  [ "$(sed -n 's/.*,"set":"\([^"]*\)".*/\1/p' "$tmp/results/runs.jsonl" | sort -u | grep -c .)" -eq 2 ] || fail "--repeat=1: the same set id"
  run "$tmp/bin" "$tmp/results" --only alpha || fail "no --repeat: status"
  tail -n 1 "$tmp/results/runs.jsonl" | grep -q '"set"' && fail "no --repeat: a set named"
  grep -q 'round' "$tmp/out" && fail "no --repeat: rounds said"
  # A failed run names its round.
  fake beta beta.txt 3
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --repeat 2 && fail "--repeat 2, beta fails: status 0"
  grep -qx '\[2/2\] beta ended with status 3, round 2' "$tmp/out" &&
    grep -Eq '^4 programs run, 2 of 2 rounds finished \(set .*\), 2 failed: beta \(status 3, round 1\), beta \(status 3, round 2\)$' "$tmp/out" ||
    fail "--repeat 2, beta fails: $(cat "$tmp/out")"
  fake beta beta.txt 0
  # Not a number of rounds: one line, status 2, nothing run.
  for bad in 0 00 x -1 1.5 " 2" 10000 ""; do
    rm -rf "$tmp/results"
    run "$tmp/bin" "$tmp/results" --repeat "$bad"
    st=$?
    [ "$st" -eq 2 ] && [ ! -e "$tmp/results" ] &&
      [ "$(cat "$tmp/err")" = "--repeat takes the number of rounds, a whole number from 1 to 9999: not '$bad'" ] ||
      fail "--repeat [$bad]: status $st, $(cat "$tmp/err")"
  done
  run "$tmp/bin" "$tmp/results" --repeat && fail "--repeat without N: status 0"
  # Stopped in round 2 of 3: round 1 and the run that was going stay in
  # the index, with the set.
  cat > "$tmp/bin/beta" <<'FAKE'
#!/bin/sh
echo "beta running"
[ "$(grep -c . beta.txt 2> /dev/null)" = 1 ] && while [ ! -f go ]; do sleep 0.1; done
IFS= read -r line
printf '%s\n' "record of beta: $line" >> beta.txt
FAKE
  chmod +x "$tmp/bin/beta"
  rm -rf "$tmp/results"
  PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root $shell "$runner" "$tmp/bin" "$tmp/results" --repeat 3 > "$tmp/out" 2>&1 &
  pid=$!
  i=0
  until [ "$(grep -c 'beta running' "$tmp/out")" -eq 2 ] || [ $i -gt 300 ]; do sleep 0.1; i=$((i + 1)); done
  kill -TERM "$pid"
  sleep 0.2
  touch "$tmp/results/go"
  wait "$pid"
  [ $? -ne 0 ] || fail "stopped set: exit status 0"
  grep -Eq '^4 programs run, 1 of 3 rounds finished \(set .*\), 0 failed$' "$tmp/out" &&
    [ "$(sed -n 's/.*"program":"\([a-z]*\)".*,"round":\([0-9]*\),"rounds":3}$/\1 \2/p' "$tmp/results/runs.jsonl" | tr '\n' ' ')" = "alpha 1 beta 1 alpha 2 beta 2 " ] ||
    fail "stopped set: $(cat "$tmp/out" "$tmp/results/runs.jsonl")"
  fake beta beta.txt 0

  # One CPU: no plural.
  if command -v taskset > /dev/null && taskset -c 0 true 2> /dev/null; then
    machine "proc/loadavg=3.50 0.10 0.12 1/100 123\n"
    rm -rf "$tmp/results"
    PATH=$runpath RUN_SUITE_SYSROOT=$tmp/root taskset -c 0 $shell "$runner" "$tmp/bin" "$tmp/results" --only alpha > "$tmp/out" 2> "$tmp/err"
    grep -qx 'Warning: machine busy: 1-minute load average 3.50 (1 CPU for this run).' "$tmp/err" || fail "one CPU: $(cat "$tmp/err")"
  fi

  # The run ends with its verdict: each record it wrote checked by
  # benchlog, a line per program (check's own verdict and reasons), then
  # the logs and the next step.  The fakes append real records (with the
  # answer line as their note, as the programs write it): one that passes,
  # dravolt's (whatever check makes of it), a brasmoor record whose first
  # check value was changed, and a program that writes none.
  data=$(cd "$(dirname "$runner")/.." && pwd)/benchlog/testdata/native
  fake_record() { # NAME LOG FILE STATUS
    cat > "$tmp/bin/$1" <<FAKE
#!/bin/sh
[ "\${1-}" != --version ] || { echo "$1, suite version 0"; exit 0; }
IFS= read -r line
NOTE=\$line awk '/^Additional information - / { \$0 = "Additional information - " ENVIRON["NOTE"] } { print }' "$3" >> "$2"
exit $4
FAKE
    chmod +x "$tmp/bin/$1"
  }
  machine
  mkdir -p "$tmp/records"
  awk 'NR > 1 && /^ #####/ { exit } { print }' "$data/Brasmoor.txt" |
    awk '/Results x 100000/ { r = 1 } r && /^ 1T / { sub(/ 1T    [0-9]+/, " 1T    12345"); r = 0 } { print }' > "$tmp/records/Brasmoor.txt"
  fake_record ostrelle Ostrelle.txt "$data/Ostrelle.txt" 0
  fake_record dravolt Dravolt.txt "$data/Dravolt.txt" 0
  fake_record brasmoor Brasmoor.txt "$tmp/records/Brasmoor.txt" 0
  fake quiet "" 3
  programs "ostrelle${tab}ostrelle${tab}Linux/Intel v1.0${tab}reference${tab}${tab}Ostrelle.txt" \
           "dravolt${tab}dravolt${tab}Using NEON Intrinsics${tab}reference${tab}${tab}Dravolt.txt" \
           "brasmoor${tab}brasmoor${tab}Linux/Intel v1.0${tab}reference${tab}${tab}Brasmoor.txt" \
           "quiet${tab}quiet${tab}Label Q${tab}reference${tab}${tab}quiet.txt"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" && fail "verdict: a program ended with 3, status 0"
  dravolt_verdict=$("$benchlog" check "$data/Dravolt.txt" | sed -n '1s/^.* printed [^ ]* *derived [^ ]* *//p')
  [ -n "$dravolt_verdict" ] || fail "verdict: benchlog check of dravolt's record: $("$benchlog" check "$data/Dravolt.txt")"
  {
    echo "Verdicts (benchlog check of the records this run wrote):"
    echo "  ostrelle (Linux/Intel v1.0): pass"
    echo "  dravolt (Using NEON Intrinsics): $dravolt_verdict"
    echo "  brasmoor (Linux/Intel v1.0): FAIL"
    "$benchlog" check "$tmp/records/Brasmoor.txt" | sed -n 's/^    /      /p'
    echo "  quiet (Label Q): FAIL: no record in its log (status 3)"
    echo
    echo "Results logs in $tmp/results:"
  } > "$tmp/expected"
  [ "$(grep -c '^      ' "$tmp/expected")" -ge 1 ] || fail "verdict: check gives no reason for the changed brasmoor record"
  sed -n '/^Verdicts/,/^Results logs/p' "$tmp/out" | diff "$tmp/expected" - > "$tmp/diff" ||
    fail "verdict lines: $(cat "$tmp/diff")"
  [ "$(tail -n 2 "$tmp/out" | head -n 1)" = "4 programs run, 1 failed: quiet (status 3)" ] ||
    fail "verdict: the summary before the next step"
  [ "$(tail -n 1 "$tmp/out")" = "Next: make report RESULTS=$tmp/results (charts and tables of these logs in $tmp/results/report.html)" ] ||
    fail "verdict: the next step"
  # Rounds of a set: one line per program, how many of them as it says.
  programs "ostrelle${tab}ostrelle${tab}Linux/Intel v1.0${tab}reference${tab}${tab}Ostrelle.txt"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results" --repeat 2 || fail "verdict of rounds: status"
  [ "$(sed -n '/^Verdicts/,/^$/p' "$tmp/out")" = "Verdicts (benchlog check of the records this run wrote):
  ostrelle (Linux/Intel v1.0): pass (2 of 2 rounds)" ] || fail "verdict of rounds: $(cat "$tmp/out")"
  # Nothing written: no verdict and no next step.
  programs "quiet${tab}quiet${tab}Label Q${tab}reference${tab}${tab}quiet.txt"
  rm -rf "$tmp/results"
  run "$tmp/bin" "$tmp/results"
  grep -q '^Next: ' "$tmp/out" && fail "nothing written: a next step"
  grep -qx '  quiet (Label Q): FAIL: no record in its log (status 3)' "$tmp/out" || fail "nothing written: $(cat "$tmp/out")"
}

# Under busybox the runner gets busybox's own awk, sed, tr and the rest,
# as on a small board.
for shell in dash "bash --posix" "busybox sh"; do
  command -v "${shell%% *}" > /dev/null || continue
  runpath=$PATH
  if [ "$shell" = "busybox sh" ]; then
    mkdir -p "$tmp/busybox"
    busybox --install -s "$tmp/busybox" 2> /dev/null
    runpath=$tmp/busybox:$PATH
  fi
  check_shell
  echo "suite runner under $shell: ok"
done

# make run and make report with a results folder whose name has blanks,
# quotes and a backquote: one argument each time, never shell text.  The
# Makefile's build step is left out and its programs are the fakes.
shell=make
src=$(cd "$(dirname "$runner")/.." && pwd)
if command -v make > /dev/null && [ -f "$src/Makefile" ]; then
  rm -rf "$tmp/bin" "$tmp/root"
  mkdir "$tmp/bin"
  cp "$benchlog" "$tmp/bin/benchlog"
  machine
  fake alpha alpha.txt 0
  programs "alpha${tab}alpha${tab}Label A${tab}reference${tab}"
  odd="$tmp/a folder with \"quotes\", 'these' and \`touch pwned\`"
  (cd "$src" && RUN_SUITE_SYSROOT=$tmp/root make -s run RUN_BUILD= RUN_BINDIR="$tmp/bin" RESULTS="$odd") > "$tmp/out" 2>&1 ||
    fail "make run: status"
  grep -q '^record of alpha: Label A' "$odd/alpha.txt" || fail "make run: no log in the folder"
  (cd "$src" && RUN_SUITE_SYSROOT=$tmp/root make -s run RUN_BUILD= RUN_BINDIR="$tmp/bin" RESULTS="$odd" REPEAT=2) > "$tmp/out" 2>&1 ||
    fail "make run REPEAT=2: status"
  [ "$(grep -c '^record of alpha: Label A' "$odd/alpha.txt")" -eq 3 ] && grep -q ', 2 of 2 rounds finished (set ' "$tmp/out" ||
    fail "make run REPEAT=2: $(cat "$tmp/out")"
  (cd "$src" && RUN_SUITE_SYSROOT=$tmp/root make -s run RUN_BUILD= RUN_BINDIR="$tmp/bin" RESULTS="$odd" REPEAT=no) > "$tmp/out" 2>&1 &&
    fail "make run REPEAT=no: status 0"
  grep -q "^--repeat takes the number of rounds" "$tmp/out" || fail "make run REPEAT=no: $(cat "$tmp/out")"
  # ./run.sh --repeat N becomes make run REPEAT=N; a wrong N is said
  # before anything is installed or built.
  for bad in 0 x ""; do
    sh "$src/run.sh" --repeat "$bad" > "$tmp/out" 2>&1
    [ $? -eq 2 ] && [ "$(cat "$tmp/out")" = "--repeat takes the number of rounds, a whole number from 1 to 9999: not '$bad'" ] ||
      fail "./run.sh --repeat [$bad]: $(cat "$tmp/out")"
  done
  [ -e "$src/pwned" ] || [ -e "$tmp/pwned" ] && fail "make run: the folder's name was run"
  if [ -n "$py" ] && "$py" -c 'import matplotlib' 2> /dev/null; then
    (cd "$src" && make -s report RUN_BUILD= RUN_BINDIR="$tmp/bin" RESULTS="$odd") > "$tmp/out" 2>&1 ||
      fail "make report: status"
    [ -s "$odd/report.html" ] || fail "make report: no report.html"
  fi
  echo "make run and make report into a folder with blanks and quotes: ok"
fi
