#!/bin/sh
# Usage: check_binaries.sh READELF BINDIR armv6|aarch64
# Fails unless every executable in BINDIR is what a board of that kind runs:
#   armv6    Tag_CPU_arch: v6 and Tag_FP_arch: VFPv2 (else "Illegal
#            instruction" on an ARM1176 board)
#   aarch64  a 64-bit ARM executable linked statically (no program
#            interpreter), so that it runs whatever the system's libraries
readelf=$1
dir=$2
kind=$3

armv6() {
  attrs=$("$readelf" -A "$1")
  echo "$attrs" | grep -q 'Tag_CPU_arch: v6$' || { echo "$1: not ARMv6 code"; echo "$attrs"; return 1; }
  echo "$attrs" | grep -q 'Tag_FP_arch: VFPv2' || { echo "$1: not VFPv2"; echo "$attrs"; return 1; }
}

aarch64() {
  header=$("$readelf" -h "$1")
  echo "$header" | grep -q 'Class: *ELF64$' || { echo "$1: not a 64-bit ELF file"; echo "$header"; return 1; }
  echo "$header" | grep -q 'Machine: *AArch64$' || { echo "$1: not AArch64 code"; echo "$header"; return 1; }
  echo "$header" | grep -q 'Type: *EXEC ' || { echo "$1: not a static executable"; echo "$header"; return 1; }
  if "$readelf" -l "$1" | grep -q 'INTERP'; then
    echo "$1: asks for a program interpreter (dynamically linked)"
    return 1
  fi
}

case $kind in
  armv6 | aarch64) ;;
  *) echo "usage: check_binaries.sh READELF BINDIR armv6|aarch64" >&2; exit 2 ;;
esac
n=0
for f in "$dir"/*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  head -c 4 "$f" | grep -q ELF || continue
  "$kind" "$f" || exit 1
  n=$((n + 1))
done
echo "$n $kind binaries checked"
[ "$n" -gt 0 ]
