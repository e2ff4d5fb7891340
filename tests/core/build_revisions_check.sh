#!/usr/bin/env bash
# build_revisions_check.sh <cmake> <build_revisions_write.cmake> <build_revisions.h.in>
# The revisions header follows the tree at every run of the writer: a new
# commit, uncommitted changes ("-dirty") and their removal; an unchanged text
# leaves the file (and so the build) alone.
set -euo pipefail
cmake="$1" script="$2" template="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The writer reads its template beside itself.
cp "$script" "$work/write.cmake"
cp "$template" "$work/build_revisions.h.in"
tree="$work/tree" header="$work/out/build_revisions.h"
mkdir -p "$tree/toolkit/core"
git -C "$tree" init -q
git -C "$tree" config user.email test@example.invalid
git -C "$tree" config user.name test

write() { "$cmake" -DSOURCE_DIR="$tree" -DOUTPUT="$header" -P "$work/write.cmake"; }
application() { sed -n 's/^#define VELTRIM_REVISION_APPLICATION "\(.*\)"$/\1/p' "$header"; }
expect() {
  local what="$1" wanted="$2" got
  got=$(application)
  if [ "$got" != "$wanted" ]; then
    echo "$what: application revision '$got', expected '$wanted'"
    status=1
  fi
}

echo one > "$tree/toolkit/core/a.txt"
git -C "$tree" add -A && git -C "$tree" commit -qm one
write
expect "first commit" "$(git -C "$tree" rev-parse --short=7 HEAD)"

echo two > "$tree/toolkit/core/a.txt"
write
expect "changed file" "$(git -C "$tree" rev-parse --short=7 HEAD)-dirty"

git -C "$tree" commit -qam two
write
expect "second commit" "$(git -C "$tree" rev-parse --short=7 HEAD)"

# Nothing changed: the file keeps its time, so nothing is rebuilt.
touch -d '2001-01-01 00:00:00' "$header"
write
if [ "$(date -r "$header" +%Y)" != 2001 ]; then
  echo "an unchanged header was rewritten"
  status=1
fi
exit $status
