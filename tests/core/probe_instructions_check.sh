#!/usr/bin/env bash
# probe_instructions_check.sh <objdump> <binary>
# Each test of the processor feature probe must really execute
# the instructions of its set: looks for them in the linked binary's code of
# each test function (so a compiler that folded a test away is caught).
set -uo pipefail
objdump="$1" binary="$2"
status=0
expect() {
  local function="$1"
  shift
  local code
  code=$("$objdump" -d --no-show-raw-insn --disassemble="$function" "$binary")
  for instruction in "$@"; do
    if ! grep -Eq "^[[:space:]]*[0-9a-f]+:[[:space:]]+${instruction}([[:space:]]|$)" <<< "$code"; then
      echo "$function: no $instruction"
      status=1
    fi
  done
}
expect _ZN3zev13simd_features8test_sseEv shufps movlps movhps
expect _ZN3zev13simd_features9test_sse2Ev movd pshufd movups
expect _ZN3zev13simd_features9test_sse3Ev movshdup
expect _ZN3zev13simd_features10test_ssse3Ev pshufb phsubw
expect _ZN3zev13simd_features10test_sse41Ev pshufd movd
expect _ZN3zev13simd_features10test_sse42Ev pshufd pcmpgtd
expect _ZN3zev13simd_features8test_avxEv vbroadcastss vmovups
# clang may broadcast with the register form of VBROADCASTSS (also AVX2-only)
# and store with VMOVUPS; the AVX2 instruction VPABSD must be there in any case.
expect _ZN3zev13simd_features9test_avx2Ev '(vpbroadcastd|vbroadcastss)' vpabsd '(vmovdqu|vmovups)'
[ $status -eq 0 ] && echo "every probe test executes the instructions of its set"
exit $status
