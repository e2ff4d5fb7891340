#!/usr/bin/env bash
# veltrim_twin_isolate.sh <ld> <objcopy> <readelf> <target> <output> <avx2 objects...>
# Combines the AVX2 objects of a twin build into one relocatable object and
# gives every weak function in it a name of its own, so that the linker can
# never take one of these AVX2 copies of an inline or template function for
# the baseline build's copy of the same name (see veltrim_twin_build.cmake).
set -euo pipefail
ld="$1" objcopy="$2" readelf="$3" target="$4" output="$5"
shift 5
objects=()
for argument in "$@"; do
  IFS=';' read -r -a parts <<< "$argument"
  for part in "${parts[@]}"; do [ -n "$part" ] && objects+=("$part"); done
done
combined="$output.combined.o"
renames="$output.renames"
# Groups are resolved here: a group kept whole would be dropped at the final
# link in favour of the baseline build's group of the same signature (the
# constructors' C5 groups, whose signature no rename reaches), leaving the
# renamed functions in it undefined.
"$ld" -r --force-group-allocation -o "$combined" "${objects[@]}"
# Symbol table lines: Num: Value Size Type Bind Vis Ndx Name
"$readelf" -sW "$combined" \
  | awk -v prefix="veltrim_twin.${target}.avx2." \
      '$4 == "FUNC" && $5 == "WEAK" && $7 != "UND" && NF >= 8 { print $8, prefix $8 }' \
  | sort -u > "$renames"
"$objcopy" --redefine-syms="$renames" "$combined" "$output"
rm -f "$combined"
