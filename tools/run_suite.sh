#!/bin/sh
# Runs the reference build of every program, one after another, in the
# results folder, answering each closing prompt with one line that names
# the build and the state of the machine:
#     <label>, <compiler and flags> | key=value key=value ...
# and appends one JSON line per program run to runs.jsonl beside the logs
# (which log grew, its byte range, exit status, wall time, the same fields),
# so that records of programs that never read the line (cindral, dravolt,
# tessivar) still have their build and machine data.
#
# Usage: run_suite.sh [BINDIR [RESULTS]] [--only NAME] [--launcher COMMAND]
#   BINDIR   folder with the programs and programs.txt; default: the folder
#            this script is in (an unpacked package), when programs.txt is there
#   RESULTS  results folder, default ./results
#   --only   run just NAME: a program (its reference build) or a build's binary
#   --launcher COMMAND  start every program through COMMAND, e.g.
#            "qemu-aarch64 -cpu cortex-a53" (split at blanks into a command
#            and its arguments, never evaluated by a shell); default: the
#            environment's RUN_SUITE_LAUNCHER
# Environment:
#   RUN_SUITE_HOST      a name for this machine, written as the field host=NAME
#                       (printable ASCII without '"', '|', '\' or "'")
#   RUN_SUITE_LAUNCHER  as --launcher
# Exit status: 0 when every program ended with 0, 1 otherwise.
#
# Plain POSIX sh (dash, busybox ash): it runs on the boards as well.
set -u

# Test hook: the tests point RUN_SUITE_SYSROOT at a fake tree holding proc/
# and sys/, to check the fields and what happens when sources are missing.
# Unset in normal use: the real /proc and /sys are read.
root=${RUN_SUITE_SYSROOT-}

# The warning threshold: a 1-minute load average above 0.5 means that for
# half of the last minute something else wanted a processor.  Every program
# runs up to 8 threads (the OpenMP ones one per processor), and even a
# single-thread row shares caches, memory bandwidth and clock boost with
# that other work, so a figure taken then is lower than the machine can do.
busy_load=0.5

# The frame reads at most 1023 bytes, the newline included: the line itself
# gets at most 1022, so that the newline still fits and the log's record
# ends as with a typed line.
note_max=1022

tab=$(printf '\t')

usage_line="Usage: run_suite.sh [BINDIR [RESULTS]] [--only NAME] [--launcher COMMAND]"
usage() {
  echo "$usage_line" >&2
  exit 2
}

bindir="" results="" only="" nargs=0
launcher=${RUN_SUITE_LAUNCHER-}
while [ $# -gt 0 ]; do
  case $1 in
    --only) [ $# -ge 2 ] || usage; only=$2; shift 2 ;;
    --only=*) only=${1#--only=}; shift ;;
    --launcher) [ $# -ge 2 ] || usage; launcher=$2; shift 2 ;;
    --launcher=*) launcher=${1#--launcher=}; shift ;;
    -h|--help) echo "$usage_line"; exit 0 ;;
    -*) usage ;;
    *) nargs=$((nargs + 1))
       case $nargs in 1) bindir=$1 ;; 2) results=$1 ;; *) usage ;; esac
       shift ;;
  esac
done

# The machine's name goes into every note line and runs.jsonl entry as it
# is: a name that the note's key=value form cannot carry is refused rather
# than changed, so that a record is always found under the name it was
# run with.  Blanks are fine (the value is then quoted).
host=${RUN_SUITE_HOST-}
if [ -n "$host" ]; then
  bad=$(printf '%s' "$host" | LC_ALL=C tr -d ' -~' | wc -c)
  case $host in
    *[\"\'\|\\]* | " "* | *" ") bad=1 ;;
  esac
  if [ "$bad" -ne 0 ] || [ ${#host} -gt 64 ]; then
    printf '%s\n' "RUN_SUITE_HOST must be at most 64 printable ASCII characters, without '\"', \"'\", '|' or '\\' and without blanks at its ends" >&2
    exit 2
  fi
fi

# The launcher is split into words by the shell's field splitting (no
# globbing, no evaluation): "qemu-aarch64 -cpu cortex-a53" is a command
# and two arguments, whatever quotes or $ it may hold.
if [ -n "$launcher" ]; then
  set -f
  # shellcheck disable=SC2086
  set -- $launcher
  set +f
  if [ $# -eq 0 ]; then
    launcher=""
  elif ! command -v "$1" > /dev/null 2>&1; then
    echo "Launcher $1 not found (RUN_SUITE_LAUNCHER or --launcher)" >&2
    exit 2
  fi
fi

if [ -z "$bindir" ]; then
  here=$(cd "$(dirname "$0")" && pwd) || exit 1
  if [ ! -f "$here/programs.txt" ]; then
    echo "No program list beside $0: give the folder of the programs" >&2
    usage
  fi
  bindir=$here
fi
bindir=$(cd "$bindir" && pwd) || exit 1
results=${results:-results}
list="$bindir/programs.txt"
if [ ! -f "$list" ]; then
  echo "No program list in $bindir: build first (make build)" >&2
  exit 1
fi
mkdir -p "$results" || exit 1
cd "$results" || exit 1

first_line() { # FILE: its first line, or nothing (status 1) when unreadable
  [ -r "$1" ] || return 1
  sed -n '1p' "$1" 2>/dev/null
}

compiler=$(first_line "$bindir/compiler.txt")
suite=$(first_line "$bindir/version.txt")
suite=${suite:-unknown}
march=$(first_line "$bindir/march.txt")

# One line per build to run: program, binary, label, role, the build's own
# flags.  An empty role becomes "-": read would merge two tabs into one.
if [ -n "$only" ]; then
  refs=$(awk -F '\t' -v OFS='\t' -v p="$only" '($1 == p && $4 == "reference") || $2 == p {
           if ($4 == "") $4 = "-"
           print; exit }' "$list")
  if [ -z "$refs" ]; then
    echo "No program or build $only in $list" >&2
    exit 1
  fi
else
  refs=$(awk -F '\t' '$4 == "reference"' "$list")
fi
n=$(printf '%s' "$refs" | grep -c .)
if [ "$n" -eq 0 ]; then
  echo "No programs have been built yet: nothing to run."
  exit 0
fi

# --- machine state ------------------------------------------------------

# A file's first line made safe as a note value: NULs dropped, '"' and '|'
# replaced, anything unprintable turned into a space, ends trimmed.
clean() {
  [ -r "$1" ] || return 1
  tr -d '\000' < "$1" 2>/dev/null |
    LC_ALL=C sed -n "1{s/\"/'/g;s/|/\\//g;s/[^ -~]/ /g;s/^ *//;s/ *\$//;p;}"
}

number() { # FILE: its first line when that is a whole number (may be negative)
  v=$(clean "$1") || return 1
  case ${v#-} in ''|*[!0-9]*) return 1 ;; esac
  printf '%s' "$v"
}

mhz() { # FILE holding kHz: whole MHz, rounded
  v=$(number "$1") || return 1
  echo $(((v + 500) / 1000))
}

# The processors this run may use: its CPU set, not the machine's count.
# GNU nproc also obeys OMP_NUM_THREADS and OMP_THREAD_LIMIT, so they are
# left out of its environment.
cpu_set_size() {
  v=$( (unset OMP_NUM_THREADS OMP_THREAD_LIMIT; nproc) 2>/dev/null)
  case $v in ''|*[!0-9]*) ;; *) echo "$v"; return ;; esac
  # No nproc (a small busybox): count Cpus_allowed_list, e.g. "0-6,8".
  awk '/^Cpus_allowed_list:/ { n = 0; k = split($2, r, ",")
         for (i = 1; i <= k; i++) { m = split(r[i], e, "-"); n += (m == 2 ? e[2] - e[1] + 1 : 1) }
         print n }' /proc/self/status 2>/dev/null
}

# The team an OpenMP parallel region gets: the programs set no team size,
# so the runtime takes one thread per processor of the CPU set, unless
# OMP_NUM_THREADS (its first number, for the outermost level) is set in the
# runner's environment, which the runtime reads at start; OMP_THREAD_LIMIT
# caps either.
omp_team() {
  t=$1
  v=${OMP_NUM_THREADS-}
  v=${v%%,*}
  case $v in ''|*[!0-9]*|0) ;; *) t=$v ;; esac
  v=${OMP_THREAD_LIMIT-}
  case $v in ''|*[!0-9]*|0) ;; *) [ "$v" -lt "$t" ] && t=$v ;; esac
  echo "$t"
}

cpus=$(cpu_set_size)
omp_threads=""
[ -n "$cpus" ] && omp_threads=$(omp_team "$cpus")
tz=$(date +%Z 2>/dev/null)

# Highest temperature over the thermal zones, degrees C with one decimal.
temperature() {
  max=""
  for f in "$root"/sys/class/thermal/thermal_zone*/temp; do
    v=$(number "$f") || continue
    if [ -z "$max" ] || [ "$v" -gt "$max" ]; then max=$v; fi
  done
  [ -n "$max" ] || return 1
  sign=""
  if [ "$max" -lt 0 ]; then sign="-"; max=$((-max)); fi
  d=$(((max + 50) / 100))
  [ "$d" -gt 0 ] || sign=""
  echo "$sign$((d / 10)).$((d % 10))"
}

is_busy() { # LOAD: above the threshold?
  LC_ALL=C awk -v l="$1" -v t="$busy_load" 'BEGIN { exit !(l + 0 > t + 0) }'
}

# Processors kept busy over one second, machine-wide, from two readings of
# /proc/stat: a load average still carries the programs this runner ran
# during the last minute, this does not.  Nothing when /proc/stat is missing.
busy_now() {
  a=$(cat "$root/proc/stat" 2>/dev/null) || return 1
  sleep 1
  b=$(cat "$root/proc/stat" 2>/dev/null) || return 1
  printf '%s\n--\n%s\n' "$a" "$b" | LC_ALL=C awk '
    $1 == "--" { second = 1; next }
    $1 == "cpu" { if (second) split($0, y, " "); else split($0, x, " ") }
    second && $1 ~ /^cpu[0-9]/ { n++ }
    END {
      if (!(6 in x) || !(6 in y) || n < 1) exit 1
      # user nice system idle iowait irq softirq steal (guest time is in user)
      for (i = 2; i <= 9 && i in y; i++) t += y[i] - x[i]
      idle = y[5] - x[5] + y[6] - x[6]
      if (t <= 0) exit 1
      printf "%.1f\n", (t - idle) / t * n
    }'
}

# gather_state fills $state: one "key<TAB>value" line per field whose source exists, in
# the order the note keeps them when the line must be cut.
add() { [ -n "$2" ] && state="$state$1$tab$2
"; }
gather_state() {
  state=""
  add host "$host"
  cpufreq="$root/sys/devices/system/cpu/cpu0/cpufreq"
  load1=$(sed -n '1s/^\([0-9][0-9.]*\) .*/\1/p' "$root/proc/loadavg" 2>/dev/null)
  model=$(clean "$root/proc/device-tree/model") && [ -n "$model" ] ||
    model=$(clean "$root/sys/class/dmi/id/product_name")
  governor=$(clean "$cpufreq/scaling_governor")
  cur=$(mhz "$cpufreq/scaling_cur_freq")
  min=$(mhz "$cpufreq/cpuinfo_min_freq")
  max=$(mhz "$cpufreq/cpuinfo_max_freq")
  throttled=""
  if [ -n "$governor" ] && [ -n "$cur" ] && [ -n "$max" ]; then
    # Below its maximum while the governor asks for speed: a performance
    # governor always does; schedutil and ondemand only under load.
    asks=no
    case $governor in
      performance) asks=yes ;;
      schedutil|ondemand) [ -n "$load1" ] && is_busy "$load1" && asks=yes ;;
    esac
    throttled=no
    [ "$asks" = yes ] && [ "$cur" -lt "$max" ] && throttled=yes
  fi
  add load1 "$load1"
  add cpus "$cpus"
  add omp_threads "$omp_threads"
  add suite "$suite"
  add model "$model"
  add governor "$governor"
  add cur_mhz "$cur"
  add min_mhz "$min"
  add max_mhz "$max"
  add throttled "$throttled"
  add temp_c "$(temperature)"
  add march "$march"
  add tz "$tz"
  for d in "$root"/sys/devices/system/cpu/cpu0/cache/index*; do
    level=$(clean "$d/level") || continue
    size=$(clean "$d/size") || continue
    case $level/$(clean "$d/type") in
      1/Data) add cache_l1d "$size" ;;
      1/Instruction) add cache_l1i "$size" ;;
      2/*) add cache_l2 "$size" ;;
      3/*) add cache_l3 "$size" ;;
    esac
  done
}

# The answer line: the human text, then as many whole fields as fit.
note_line() { # HUMAN; the fields from $state
  printf '%s\n%s' "$1" "$state" | LC_ALL=C awk -F '\t' -v max="$note_max" '
    NR == 1 { note = substr($0, 1, max); sep = " | "; next }
    $1 == "" || full { next }
    {
      item = $1 "=" (index($2, " ") ? "\"" $2 "\"" : $2)
      if (length(note) + length(sep) + length(item) > max) { full = 1; next }
      note = note sep item; sep = " "
    }
    END { print note }'
}

# One JSON object from "TYPE<TAB>KEY<TAB>VALUE" lines: s a string, n a
# number, f a string of "fields".  Backslash, quote and every control
# character are escaped.
json_line() {
  LC_ALL=C awk '
    function esc(s,   out, i, ch) {
      out = ""
      for (i = 1; i <= length(s); i++) {
        ch = substr(s, i, 1)
        out = out ((ch in q) ? q[ch] : ch)
      }
      return out
    }
    BEGIN {
      for (i = 1; i < 32; i++) q[sprintf("%c", i)] = sprintf("\\u%04x", i)
      q["\t"] = "\\t"; q["\n"] = "\\n"; q["\r"] = "\\r"; q["\b"] = "\\b"; q["\f"] = "\\f"
      q["\\"] = "\\\\"; q["\""] = "\\\""
    }
    {
      t = substr($0, 1, 1); rest = substr($0, 3)
      k = index(rest, "\t"); key = substr(rest, 1, k - 1); v = substr(rest, k + 1)
      if (t == "n") top = top sep "\"" key "\":" v
      else if (t == "s") top = top sep "\"" esc(key) "\":\"" esc(v) "\""
      else { fl = fl fsep "\"" esc(key) "\":\"" esc(v) "\""; fsep = "," }
      if (t != "f") sep = ","
    }
    END { printf "{%s%s\"fields\":{%s}}\n", top, sep, fl }'
}

uptime_s() { # seconds since boot, two decimals: the wall clock of a run
  v=$(sed -n '1s/ .*//p' /proc/uptime 2>/dev/null)
  echo "${v:-$(date +%s)}"
}

# "name<TAB>size" of every log in the results folder.
log_sizes() {
  for f in *.txt; do
    [ -f "$f" ] && printf '%s\t%s\n' "$f" "$(wc -c < "$f" | tr -d ' ')"
  done
}

# --- the run ------------------------------------------------------------

snap=$(mktemp "${TMPDIR:-/tmp}/run_suite.XXXXXX") || exit 1
trap 'rm -f "$snap" "$snap.after" "$snap.list"' EXIT
# A signal stops the suite after the program that is running: the program
# gets it too (one process group at the terminal), ends its record, and its
# run is still written to the index.
stopped=""
trap 'stopped=INT' INT
trap 'stopped=TERM' TERM
trap 'stopped=HUP' HUP
printf '%s\n' "$refs" > "$snap.list"

k=0
failed=""
nfailed=0
while IFS="$tab" read -r program binary label ref flags <&3; do
  k=$((k + 1))
  echo
  echo "[$k/$n] $program ($label)"
  gather_state
  if [ -n "$load1" ] && is_busy "$load1"; then
    # The load average also counts the programs run here during the last
    # minute: a machine that is quiet now is not warned about.  Without
    # /proc/stat the load average decides alone.
    now=$(busy_now)
    if [ -z "$now" ] || is_busy "$now"; then
      echo "Warning: machine busy: 1-minute load average $load1 (${cpus:-?} CPUs for this run${now:+; $now CPUs busy in the last second})." >&2
      echo "         Other work lowers the figures measured now; compare them only with a quiet machine's." >&2
    fi
  fi
  human="$label, $compiler${flags:+ $flags}"
  note=$(note_line "$human")
  exe="$bindir/$program"
  [ "$ref" = reference ] || exe="$bindir/$binary"

  if [ -n "$stopped" ]; then
    k=$((k - 1))
    echo "Stopped by SIG$stopped before $program"
    break
  fi
  log_sizes > "$snap"
  started=$(date +%Y-%m-%dT%H:%M:%S)
  t0=$(uptime_s)
  set -f
  # shellcheck disable=SC2086
  printf '%s\n' "$note" | $launcher "$exe"
  status=$?
  set +f
  t1=$(uptime_s)
  if [ "$status" -ne 0 ]; then
    echo "[$k/$n] $program ended with status $status"
    nfailed=$((nfailed + 1))
    failed="$failed${failed:+, }$program (status $status)"
  fi

  # The log the program wrote is the one that changed; nothing changed
  # when it failed before writing, and then "log" is empty.
  log_sizes > "$snap.after"
  grown=$(awk -F '\t' 'FILENAME == ARGV[1] { s[$1] = $2; next }
            !($1 in s) || s[$1] != $2 { print $1 "\t" ($1 in s ? s[$1] : 0) "\t" $2; exit }' \
          "$snap" "$snap.after")
  log=$(printf '%s' "$grown" | cut -f 1)
  from=$(printf '%s' "$grown" | cut -f 2)
  to=$(printf '%s' "$grown" | cut -f 3)
  wall=$(LC_ALL=C awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  {
    printf 's\tlog\t%s\n' "$log"
    printf 's\tprogram\t%s\n' "$program"
    printf 's\tbinary\t%s\n' "$binary"
    printf 's\tlabel\t%s\n' "$label"
    printf 's\tcompiler\t%s\n' "$compiler"
    printf 's\tflags\t%s\n' "$flags"
    printf 'n\tstart_offset\t%s\n' "${from:-0}"
    printf 'n\tend_offset\t%s\n' "${to:-0}"
    printf 'n\tstatus\t%s\n' "$status"
    printf 'n\twall_s\t%s\n' "$wall"
    printf 's\tstarted\t%s\n' "$started"
    printf '%s' "$state" | sed -n "s/^./f$tab&/p"
  } | json_line >> runs.jsonl || echo "Could not append to $(pwd)/runs.jsonl" >&2
  if [ -n "$stopped" ]; then
    echo "Stopped by SIG$stopped after $program"
    break
  fi
done 3< "$snap.list"

echo
echo "Results logs in $(pwd):"
for f in ./*.txt; do
  [ -f "$f" ] || continue
  echo "  ${f#./} ($(wc -c < "$f") bytes)"
done
echo "  runs.jsonl (which record of which log each run wrote, and the machine's state)"
echo
if [ "$nfailed" -gt 0 ]; then
  echo "$k programs run, $nfailed failed: $failed"
  exit 1
fi
echo "$k programs run, 0 failed"
[ -z "$stopped" ] || exit 1
