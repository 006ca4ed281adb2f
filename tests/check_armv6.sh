#!/bin/sh
# Usage: check_armv6.sh READELF BINDIR
# Fails unless every executable in BINDIR says Tag_CPU_arch: v6 and
# Tag_FP_arch: VFPv2.
readelf=$1
dir=$2
n=0
for f in "$dir"/*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  head -c 4 "$f" | grep -q ELF || continue
  attrs=$("$readelf" -A "$f")
  echo "$attrs" | grep -q 'Tag_CPU_arch: v6$' || { echo "$f: not ARMv6 code"; echo "$attrs"; exit 1; }
  echo "$attrs" | grep -q 'Tag_FP_arch: VFPv2' || { echo "$f: not VFPv2"; echo "$attrs"; exit 1; }
  n=$((n + 1))
done
echo "$n ARMv6 binaries checked"
[ "$n" -gt 0 ]
