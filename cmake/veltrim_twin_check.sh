#!/usr/bin/env bash
# veltrim_twin_check.sh <objdump> <readelf> <isolated avx2 object> [--expect-avx2] <baseline objects...>
# Fails when a baseline object of a twin build holds an AVX instruction (any
# VEX- or EVEX-encoded instruction or any ymm, zmm or mask register), or when
# the isolated AVX2 object still defines a weak function under a name that the
# baseline build could share. With --expect-avx2, the AVX2 build must hold
# AVX2 instructions (256-bit integer work on ymm registers).
set -uo pipefail
objdump="$1" readelf="$2" isolated="$3" expect="$4"
shift 4
objects=()
for argument in "$@"; do
  IFS=';' read -r -a parts <<< "$argument"
  for part in "${parts[@]}"; do [ -n "$part" ] && objects+=("$part"); done
done
status=0
if [ "${#objects[@]}" -eq 0 ]; then
  echo "no baseline objects given"
  exit 1
fi
# AVX instructions in AT&T syntax: a mnemonic starting with "v" (all VEX and
# EVEX forms: vmovups, vpaddd, vzeroupper, vfmadd...; but not verr, verw or the
# virtualisation instructions vm*), or a ymm, zmm or k register operand.
avx_pattern='^[[:space:]]*[0-9a-f]+:[[:space:]]+(v[a-z0-9]+)([[:space:]]|$)|%[yz]mm[0-9]+|%k[0-7]\b'
for object in "${objects[@]}"; do
  if [ ! -f "$object" ]; then
    echo "missing baseline object: $object"
    status=1
    continue
  fi
  found=$("$objdump" -d --no-show-raw-insn "$object" \
    | grep -E "$avx_pattern" | grep -Ev '^[[:space:]]*[0-9a-f]+:[[:space:]]+(verr|verw|vm[a-z]+)([[:space:]]|$)')
  if [ -n "$found" ]; then
    echo "AVX instructions in the baseline object $object:"
    echo "$found" | head -20
    status=1
  else
    echo "baseline object without AVX: $(basename "$object")"
  fi
done
if [ ! -f "$isolated" ]; then
  echo "missing isolated AVX2 object: $isolated"
  exit 1
fi
shared=$("$readelf" -sW "$isolated" \
  | awk '$4 == "FUNC" && $5 == "WEAK" && $7 != "UND" && NF >= 8 && index($8, "veltrim_twin.") != 1 { print $8 }')
if [ -n "$shared" ]; then
  echo "weak functions of the AVX2 build under shared names:"
  echo "$shared" | head -20
  status=1
fi
if [ "$expect" = "--expect-avx2" ]; then
  # (Not "objdump | grep -q": with pipefail, objdump's SIGPIPE would count as no match.)
  code=$("$objdump" -d --no-show-raw-insn "$isolated")
  if ! grep -Eq '^[[:space:]]*[0-9a-f]+:[[:space:]]+vp[a-z0-9]+[[:space:]].*%ymm' <<< "$code"; then
    echo "no AVX2 instruction in the AVX2 build: $isolated"
    status=1
  fi
fi
exit $status
