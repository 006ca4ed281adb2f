#!/bin/sh
# Usage: check_aarch64.sh READELF BINDIR
# Fails unless every executable in BINDIR is a 64-bit ARM executable linked
# statically (no program interpreter), so that it runs on any 64-bit ARM
# system whatever its libraries.
readelf=$1
dir=$2
n=0
for f in "$dir"/*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  head -c 4 "$f" | grep -q ELF || continue
  header=$("$readelf" -h "$f")
  echo "$header" | grep -q 'Class: *ELF64$' || { echo "$f: not a 64-bit ELF file"; echo "$header"; exit 1; }
  echo "$header" | grep -q 'Machine: *AArch64$' || { echo "$f: not AArch64 code"; echo "$header"; exit 1; }
  echo "$header" | grep -q 'Type: *EXEC ' || { echo "$f: not a static executable"; echo "$header"; exit 1; }
  if "$readelf" -l "$f" | grep -q 'INTERP'; then
    echo "$f: asks for a program interpreter (dynamically linked)"; exit 1
  fi
  n=$((n + 1))
done
echo "$n AArch64 static executables checked"
[ "$n" -gt 0 ]
