#!/bin/sh
# Usage: check_static_openmp.sh BINDIR EMULATOR [ARGS...]
# The static links of the OpenMP builds warn that libgomp calls dlopen.
# That call loads OpenACC profiling libraries named in ACC_PROFLIB and
# nothing else, so the programs must run with nothing installed: a small
# tessivar run (OpenMP build) with an empty environment and the emulator's
# library prefix an empty folder must end normally and leave its log.
dir=$1
shift
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/empty" "$tmp/run"
cd "$tmp/run" || exit 1
env -i timeout 300 "$@" -L "$tmp/empty" "$dir/tessivar" W 1000 R 1 </dev/null >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 0 ] || { echo "status $status"; cat "$tmp/err"; tail -5 "$tmp/out"; exit 1; }
[ ! -s "$tmp/err" ] || { echo "standard error:"; cat "$tmp/err"; exit 1; }
grep -q '^ *OpenMP MFLOPS Benchmark 1' Tessivar.txt || { echo "no record in Tessivar.txt"; exit 1; }
echo "tessivar ran with nothing installed"
