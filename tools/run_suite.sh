#!/bin/sh
# Runs the reference build of every program, one after another, in the
# results folder, answering each closing prompt with one line that names
# the build and the state of the machine:
#     <label>, <compiler and flags> | key=value key=value ...
# and appends one JSON line per program run to runs.jsonl beside the logs
# (the program's log, the byte range of its record, exit status, wall time,
# the same fields), so that records of programs that never read the line
# (cindral, dravolt, tessivar) still have their build and machine data.
# benchlog (beside the programs) reads the machine's state and writes the
# runs.jsonl lines: `benchlog state begin` before a program, `benchlog
# state end` after it.  This script is the loop around them.
#
# Usage: run_suite.sh [BINDIR [RESULTS]] [--only NAME] [--skip NAME]... [--launcher COMMAND] [--repeat N]
#        run_suite.sh [BINDIR] [--launcher COMMAND] --benchlog ARGS...
#   BINDIR   folder with the programs, programs.txt and benchlog; default: the
#            folder this script is in (an unpacked package), when programs.txt is there
#   RESULTS  results folder, default ./results
#   --only   run just NAME: a program (its reference build) or a build's binary
#   --skip   leave out NAME (a program or a build's binary); as often as needed
#   --launcher COMMAND  start every program (and benchlog) through COMMAND,
#            e.g. "qemu-aarch64 -cpu cortex-a53" (split at blanks into a
#            command and its arguments, never evaluated by a shell); default:
#            the environment's RUN_SUITE_LAUNCHER.  Under emulation the
#            programs the table of programs marks NOT_EMULATED (dravolt)
#            are skipped unless --only names one.
#   --repeat N  run the suite N times in rounds (every program once, then
#            again), so that slow drift (heat, other work) falls on every
#            program alike; each run's runs.jsonl line names its set (one
#            id for the N rounds) and its round.  An interrupted set keeps
#            the runs it finished.
#   --benchlog ARGS...  run nothing, but the folder's benchlog with ARGS (the
#            rest of the line), through the launcher as the programs: how a
#            package for another machine reads its results under emulation,
#            e.g. --launcher "qemu-aarch64 -cpu cortex-a53" --benchlog check results
# Environment:
#   RUN_SUITE_HOST      a name for this machine, written as the field host=NAME
#                       (printable ASCII without '"', '|', '\' or "'")
#   RUN_SUITE_LAUNCHER  as --launcher
# programs.txt: one build a line, tab separated: program, binary, label,
# "reference" or empty, the build's own flags and, optionally, the results
# log it writes (benchlog knows the log of each program of the suite from
# the programs' layout headers) and why it is left out under emulation.
# A package (made by make dist) also holds target.txt: before the first
# program the runner checks that the package fits this machine.
# Exit status: 0 when every program ended with 0 and every run was
# indexed; 1 otherwise; 2 for a wrong argument.
#
# Plain POSIX sh (dash, busybox ash): it runs on the boards as well.
set -u

# Test hook: the tests point RUN_SUITE_SYSROOT at a fake tree holding proc/
# and sys/, to check the fields and what happens when sources are missing.
# Unset in normal use: the real /proc and /sys are read.
root=${RUN_SUITE_SYSROOT-}

tab=$(printf '\t')

usage_line="Usage: run_suite.sh [BINDIR [RESULTS]] [--only NAME] [--skip NAME]... [--launcher COMMAND] [--repeat N]
       run_suite.sh [BINDIR] [--launcher COMMAND] --benchlog ARGS..."
usage() {
  echo "$usage_line" >&2
  exit 2
}

bindir="" results="" only="" skip="" nargs=0 repeat="" repeat_given="" benchlog_args=""
launcher=${RUN_SUITE_LAUNCHER-}
while [ $# -gt 0 ]; do
  case $1 in
    --only) [ $# -ge 2 ] || usage; only=$2; shift 2 ;;
    --only=*) only=${1#--only=}; shift ;;
    --skip) [ $# -ge 2 ] || usage; skip="$skip$2$tab"; shift 2 ;;
    --skip=*) skip="$skip${1#--skip=}$tab"; shift ;;
    --launcher) [ $# -ge 2 ] || usage; launcher=$2; shift 2 ;;
    --launcher=*) launcher=${1#--launcher=}; shift ;;
    --repeat) [ $# -ge 2 ] || usage; repeat=$2; repeat_given=yes; shift 2 ;;
    --repeat=*) repeat=${1#--repeat=}; repeat_given=yes; shift ;;
    --benchlog) shift; benchlog_args=yes; break ;;
    -h|--help) echo "$usage_line"; exit 0 ;;
    -*) usage ;;
    *) nargs=$((nargs + 1))
       case $nargs in 1) bindir=$1 ;; 2) results=$1 ;; *) usage ;; esac
       shift ;;
  esac
done

# --repeat: a whole number of rounds from 1 to 9999 (digits alone).
rounds=1
if [ -n "$repeat_given" ]; then
  rounds=$(printf '%s' "$repeat" | sed 's/^0*//')
  case $repeat in
    "" | *[!0-9]*) rounds="" ;;
  esac
  if [ -z "$rounds" ] || [ ${#rounds} -gt 4 ]; then
    echo "--repeat takes the number of rounds, a whole number from 1 to 9999: not '$repeat'" >&2
    exit 2
  fi
fi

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

# From here on no word is a pattern: the launcher is split into words by
# the shell's field splitting alone ("qemu-aarch64 -cpu cortex-a53" is a
# command and two arguments, whatever quotes, * or $ it may hold).
set -f
check_launcher() { # (its own "$@": the script's stay for --benchlog)
  # shellcheck disable=SC2086
  set -- $launcher
  if [ $# -eq 0 ]; then
    launcher=""
  elif ! command -v "$1" > /dev/null 2>&1; then
    echo "Launcher $1 not found (RUN_SUITE_LAUNCHER or --launcher)" >&2
    exit 2
  fi
}
[ -z "$launcher" ] || check_launcher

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
if [ ! -x "$bindir/benchlog" ]; then
  echo "No benchlog in $bindir: it reads the machine's state for the runner; build it first (make build)" >&2
  exit 1
fi
if [ -n "$benchlog_args" ]; then
  # shellcheck disable=SC2086
  exec $launcher "$bindir/benchlog" "$@"
fi

# One line per build to run: program, binary, label, role, the build's own
# flags, its log.
if [ -n "$only" ]; then
  refs=$(awk -F '\t' -v OFS='\t' -v p="$only" '($1 == p && $4 == "reference") || $2 == p {
           print; exit }' "$list")
  if [ -z "$refs" ]; then
    echo "No program or build $only in $list" >&2
    exit 1
  fi
else
  refs=$(awk -F '\t' '$4 == "reference"' "$list")
fi
rest=$skip
while [ -n "$rest" ]; do
  name=${rest%%"$tab"*}
  rest=${rest#*"$tab"}
  if ! awk -F '\t' -v p="$name" '$1 == p || $2 == p { found = 1 } END { exit !found }' "$list"; then
    echo "No program or build $name in $list (--skip)" >&2
    exit 1
  fi
  refs=$(printf '%s\n' "$refs" | awk -F '\t' -v p="$name" '$1 != p && $2 != p')
done

uname_m=$(uname -m 2> /dev/null)
first=$(printf '%s\n' "$refs" | sed -n '1p')
first_exe() { # the first program to run, as the loop starts it
  f=$(printf '%s\n' "$first" | cut -f 1)
  [ "$(printf '%s\n' "$first" | cut -f 4)" = reference ] || f=$(printf '%s\n' "$first" | cut -f 2)
  echo "$bindir/$f"
}
# The first program's answer to --version (its processor check runs
# first), in $probe; status 0 when it started.
probe() {
  [ -n "$first" ] || return 0
  # shellcheck disable=SC2086
  probe=$($launcher "$(first_exe)" --version 2>&1 < /dev/null)
}

# The package's target against the machine, before anything runs: a
# package for another kind of machine is refused with the name of the one
# to use, unless its programs do run here (an emulator registered for
# them, or a 32-bit ARM package on a later ARM system); one for this kind
# whose programs do not start (built for a newer processor) is refused
# too.  With a launcher the launcher is the machine.  The package's
# targets.tsv (the suite's table of targets) says which package is made
# for which machine and processor.
emulated=""
[ -z "$launcher" ] || emulated=yes
target=""
[ -r "$bindir/target.txt" ] && target=$(sed -n '1p' "$bindir/target.txt")
# The processor's features: the words every "Features" line of
# /proc/cpuinfo holds (ARM kernels write one per processor); "?" where
# there is none (x86, or no /proc), and then the programs' own check
# decides.
cpu_features() {
  awk -F ':' '$1 ~ /^Features[ \t]*$/ {
      n = split($2, w, " "); delete now
      for (i = 1; i <= n; i++) now[w[i]] = 1
      if (!seen) { for (k in now) all[k] = 1; seen = 1 }
      else for (k in all) if (!(k in now)) delete all[k]
    }
    END { if (!seen) { print "?"; exit }
      out = ""; for (k in all) out = out " " k; print out }' "$root/proc/cpuinfo" 2> /dev/null || echo "?"
}
# The table's verdict on this package here, one line: how it fits (yes:
# made for this machine; older: runs, but best is made for it; no), the
# best package for this machine, and what the processor lacks of this
# package's needs.
fit_of() { # TABLE TARGET MACHINE FEATURES
  awk -F '\t' -v t="$2" -v m="$3" -v f="$4" '
    function has(name, list,   n, w, i) {
      n = split(list, w, " ")
      for (i = 1; i <= n; i++) if (w[i] == name) return 1
      return 0
    }
    function lacks(needs,   n, w, i, out) {
      if (f == "?") return ""
      n = split(needs, w, " "); out = ""
      for (i = 1; i <= n; i++) if (!has(w[i], f)) out = out (out == "" ? "" : " ") w[i]
      return out
    }
    function within(a, b,   n, w, i) { # every word of a is in b
      n = split(a, w, " ")
      for (i = 1; i <= n; i++) if (!has(w[i], b)) return 0
      return 1
    }
    /^#/ || NF < 8 { next }
    {
      needs = $4 == "-" ? "" : $4
      if (best == "" && has(m, $3) && lacks(needs) == "") { best = $1; best_needs = needs }
      if ($1 == t) { mine = $3; also = $5; my_needs = needs }
    }
    END {
      fit = "no"
      if (has(m, mine)) {
        fit = "yes"
        # A better build of this kind of machine is made for this processor.
        if (best != t && best != "" && lacks(my_needs) == "" && within(my_needs, best_needs) &&
          !within(best_needs, my_needs)) fit = "older"
      } else if (has(m, also)) fit = "older"
      printf "%s\t%s\t%s\n", fit, best, lacks(my_needs)
    }' "$1"
}
if [ -n "$target" ] && [ -z "$launcher" ] && [ -r "$bindir/targets.tsv" ]; then
  verdict=$(fit_of "$bindir/targets.tsv" "$target" "$uname_m" "$(cpu_features)")
  fit=${verdict%%"$tab"*}
  verdict=${verdict#*"$tab"}
  best=${verdict%%"$tab"*}
  lacking=${verdict#*"$tab"}
  instead="the ${best:-right} package"
  here=$(basename "$bindir")
  case $here in *-"$target") [ -z "$best" ] || instead="${here%-"$target"}-$best.tar.gz" ;; esac
  probe=""
  if probe; then
    if [ "$fit" = older ]; then
      echo "Note: this machine ($uname_m) runs this $target package, but $instead is made for it."
    elif [ "$fit" = no ]; then
      emulated=yes
      echo "Note: this $target package runs under emulation on this machine ($uname_m): its figures say nothing about a $target machine; $instead is made for this one."
    fi
  else
    # Its own words on why (a processor check); for another kind of
    # machine the shell's "Exec format error" says nothing more.
    [ "$fit" != yes ] || [ -z "$probe" ] || printf '%s\n' "$probe" | tail -n 3 >&2
    if [ "$fit" = yes ] && [ -n "$lacking" ] && [ -n "$best" ] && [ "$best" != "$target" ]; then
      echo "This package's programs do not start on this machine ($uname_m, without $lacking): use $instead instead." >&2
    elif [ "$fit" = yes ]; then
      # A native package is made for the processor of the PC that built it.
      use=""
      [ "$target" != native ] || use=": use the x86_64 package (for any x86-64 processor) instead"
      echo "This package's programs do not start on this machine ($uname_m)$use." >&2
    else
      echo "This package is for $target machines; this machine is ${uname_m:-of an unknown kind}: use $instead instead." >&2
    fi
    exit 1
  fi
elif [ -n "$target" ] && [ -z "$launcher" ]; then
  echo "Note: $bindir has no targets.tsv (the table of targets): this $target package is not checked against this machine."
fi

# Under emulation the programs the table of programs marks NOT_EMULATED
# are left out, unless --only names one: programs.txt gives why in its
# seventh field (dravolt's some 50,000 threads each keep about 1 MB of
# qemu-user's memory until it ends; a whole emulated run grew past 15 GB).
if [ -n "$emulated" ] && [ -z "$only" ]; then
  skipped=$(printf '%s\n' "$refs" | awk -F '\t' '$7 != "" { print $1 "\t" $7 }')
  if [ -n "$skipped" ]; then
    refs=$(printf '%s\n' "$refs" | awk -F '\t' '$7 == ""')
    printf '%s\n' "$skipped" | while IFS="$tab" read -r program why; do
      echo "Skipping $program under emulation: $why. Run it alone with --only $program."
    done
  fi
fi

n=$(printf '%s' "$refs" | grep -c .)
if [ "$n" -eq 0 ]; then
  echo "No programs have been built yet: nothing to run."
  exit 0
fi
mkdir -p "$results" || exit 1
cd "$results" || exit 1

# benchlog state SUBCOMMAND ARGS...: through the launcher, as the programs.
state() {
  sub=$1
  shift
  if [ -n "$root" ]; then
    set -- "$sub" --sysroot "$root" "$@"
  else
    set -- "$sub" "$@"
  fi
  # shellcheck disable=SC2086
  $launcher "$bindir/benchlog" state "$@"
}

# --- the run ------------------------------------------------------------

snap=$(mktemp "${TMPDIR:-/tmp}/run_suite.XXXXXX") || exit 1
trap 'rm -f "$snap" "$snap.note" "$snap.state" "$snap.list"' EXIT
# A signal stops the suite after the program that is running: the program
# gets it too (one process group at the terminal), ends its record, and its
# run is still written to the index.
stopped=""
trap 'stopped=INT' INT
trap 'stopped=TERM' TERM
trap 'stopped=HUP' HUP
# The loop reads the list split at a character no field holds: tabs are
# white space to read, and two of them (an empty field) would merge.
us=$(printf '\037')
printf '%s\n' "$refs" | tr '\t' '\037' > "$snap.list"

# A set of rounds has one id, from its start (UTC) and this runner's
# process; each round runs the list again.
set_id=""
[ -z "$repeat_given" ] || set_id=$(date -u +%Y%m%dT%H%M%SZ)-$$

# Runs of the suite into one log take turns (two suites into one folder):
# benchlog state begin waits for the other run's turn and takes its own on
# this descriptor of the run index, state end ends it once it has measured
# which bytes of the log its program wrote.  The lock lives as long as the
# descriptor, so a runner that dies leaves no turn behind; the programs do
# not inherit it.
turn=""
if { command exec 4>> "runs.jsonl"; } 2> /dev/null; then turn=4; fi
# Where this run's lines of the run index begin, for its verdict.
index_from=0
[ ! -f runs.jsonl ] || index_from=$(wc -c < runs.jsonl) || index_from=0

k=0
failed=""
nfailed=0
unindexed=0
round=0
finished=0 # rounds run to their end
halted=""
while [ "$round" -lt "$rounds" ] && [ -z "$stopped" ] && [ -z "$halted" ]; do
  round=$((round + 1))
  i=0
  in_round=""
  [ -z "$set_id" ] || in_round=", round $round"
  while IFS="$us" read -r program binary label ref flags log _ <&3; do
    i=$((i + 1))
    k=$((k + 1))
    echo
    if ! state begin --bindir "$bindir" --program "$program" --binary "$binary" --label "$label" \
        --flags "$flags" --log "$log" --host "$host" --step "$i/$n" ${emulated:+--emulated} \
        ${set_id:+--set "$set_id" --round "$round/$rounds"} \
        --note "$snap.note" --save "$snap.state" ${turn:+--turn-fd "$turn"}; then
      echo "benchlog state begin failed before $program: stopped" >&2
      k=$((k - 1))
      nfailed=$((nfailed + 1))
      failed="$failed${failed:+, }the runner"
      halted=yes
      break
    fi
    exe="$bindir/$program"
    [ "$ref" = reference ] || exe="$bindir/$binary"

    if [ -n "$stopped" ]; then
      k=$((k - 1))
      echo "Stopped by SIG$stopped before $program"
      break
    fi
    # shellcheck disable=SC2086
    $launcher "$exe" < "$snap.note" 4>&-
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "[$i/$n] $program ended with status $status$in_round"
      nfailed=$((nfailed + 1))
      failed="$failed${failed:+, }$program (status $status$in_round)"
    fi
    state end --saved "$snap.state" --status "$status" ${turn:+--turn-fd "$turn"} || unindexed=$((unindexed + 1))
    if [ -n "$stopped" ]; then
      echo "Stopped by SIG$stopped after $program"
      break
    fi
  done 3< "$snap.list"
  [ -n "$stopped" ] || [ -n "$halted" ] || finished=$round
done

# --- the verdict --------------------------------------------------------

# Each record this run wrote (its lines of the run index name the bytes),
# read back alone by benchlog check: a line per program and build, its
# verdict as check gives it (pass, unverified and why, FAIL and why) and
# check's reasons below it; the rounds of a set make one line.
verdict_lines() {
  # A run index that is no regular file (a link to /dev/full, say) is not
  # read: it may never end.
  [ -f runs.jsonl ] || return 0
  index_to=$(wc -c < runs.jsonl) || return 0
  [ "$index_to" -gt "$index_from" ] || return 0
  chk="$snap.check"
  mkdir -p "$chk" || return 0
  # Each line's program, label, log, byte range and status (JSON's escapes
  # of a string undone), and the line, split at $us.
  tail -c +$((index_from + 1)) runs.jsonl 2> /dev/null | head -c $((index_to - index_from)) | awk -v us="$us" '
    function str(key,   i, c, v) {
      i = index($0, "\"" key "\":\"")
      if (!i) return ""
      v = ""
      for (i += length(key) + 4; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c == "\"") break
        if (c == "\\") { c = substr($0, ++i, 1); if (c == "n") c = "\n"; else if (c == "t") c = "\t" }
        v = v c
      }
      return v
    }
    function num(key,   i, m) {
      i = index($0, "\"" key "\":")
      if (!i) return ""
      m = substr($0, i + length(key) + 3)
      return match(m, /^-?[0-9]+/) ? substr(m, 1, RLENGTH) : ""
    }
    { print str("program") us str("label") us str("log") us num("start_offset") us num("end_offset") us num("status") us $0 }' |
    while IFS="$us" read -r program label log from to status line; do
      what="$program ($label)"
      if [ -z "$log" ] || [ -z "$from" ] || [ -z "$to" ] || [ "$to" -le "$from" ]; then
        printf 'R%s%s%sFAIL: no record in its log (status %s)\n' "$us" "$what" "$us" "$status"
        continue
      fi
      if [ ! -f "$log" ]; then
        printf 'R%s%s%sFAIL: its log is no regular file\n' "$us" "$what" "$us"
        continue
      fi
      tail -c +$((from + 1)) "$log" | head -c $((to - from)) > "$chk/$log"
      printf '%s\n' "$line" |
        sed "s/\"start_offset\":[0-9]*,\"end_offset\":[0-9]*/\"start_offset\":0,\"end_offset\":$((to - from))/" > "$chk/runs.jsonl"
      # shellcheck disable=SC2086
      # (The name goes through the environment: awk -v would read its
      # backslashes as escapes.)
      $launcher "$bindir/benchlog" check "$chk/$log" 2> /dev/null | WHAT=$what awk -v us="$us" '
        BEGIN { what = ENVIRON["WHAT"] }
        NR == 1 && / printed [^ ]+ +derived / {
          sub(/^.* printed [^ ]+ +derived [^ ]+ +/, ""); print "R" us what us $0; got = 1; next }
        got && /^    / { sub(/^    /, ""); print "W" us what us $0 }
        END { if (!got) print "R" us what us "FAIL: its record could not be read back" }'
  done
  rm -rf "$chk"
}
verdicts=$(verdict_lines)
if [ -n "$verdicts" ]; then
  echo
  echo "Verdicts (benchlog check of the records this run wrote):"
  # One line per program and build in the order they ran: the verdict, or
  # where the rounds differ the first that is not a plain pass with how
  # many of them it is, then its reasons.
  printf '%s\n' "$verdicts" | awk -F "$us" '
    !($2 in n) { order[++keys] = $2 }
    $1 == "R" { n[$2]++; r = $3; last[$2] = r; count[$2 SUBSEP r]++
                if (!($2 in first)) first[$2] = r
                if (r != "pass" && !($2 in odd)) { odd[$2] = r; rec[$2] = n[$2] } }
    $1 == "W" && n[$2] == rec[$2] { why[$2] = why[$2] "      " $3 "\n" }
    END { for (i = 1; i <= keys; i++) { k = order[i]
            v = (k in odd) ? odd[k] : first[k]
            if (n[k] > 1) v = v " (" count[k SUBSEP v] " of " n[k] " rounds)"
            printf "  %s: %s\n%s", k, v, why[k] } }'
fi

echo
echo "Results logs in $(pwd):"
set +f
for f in ./*.txt; do
  [ -f "$f" ] || continue
  echo "  ${f#./} ($(wc -c < "$f") bytes)"
done
set -f
echo "  runs.jsonl (which record of which log each run wrote, and the machine's state)"
echo
summary="$k programs run"
[ "$k" -ne 1 ] || summary="1 program run"
if [ -n "$set_id" ]; then
  r="rounds"
  [ "$rounds" -ne 1 ] || r="round"
  summary="$summary, $finished of $rounds $r finished (set $set_id)"
fi
summary="$summary, $nfailed failed${failed:+: $failed}"
[ "$unindexed" -eq 0 ] || summary="$summary; $unindexed not written to $(pwd)/runs.jsonl"
echo "$summary"
# What to do with them: the report, here or where the suite's source is.
if printf '%s\n' "$verdicts" | grep "^R" | grep -qv "${us}FAIL: no record in its log "; then
  tree=$(cd "$(dirname "$0")/.." 2> /dev/null && pwd)
  if [ -n "$tree" ] && [ -f "$tree/tools/report.py" ] && [ -f "$tree/Makefile" ]; then
    at=" RESULTS=$(pwd)"
    [ "$(pwd)" != "$tree/results" ] || at=""
    echo "Next: make report$at (charts and tables of these logs in $(pwd)/report.html)"
  else
    echo "Next: make report RESULTS=<a copy of $(pwd)> in the suite's source tree (charts and tables of these logs)"
  fi
fi
[ "$nfailed" -eq 0 ] && [ -z "$stopped" ] && [ "$unindexed" -eq 0 ] || exit 1
