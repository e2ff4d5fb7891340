#!/usr/bin/env bash
# Two windows on one photo, each with a white brush stroke of its own (one
# across the upper part of the view, one across the lower), stopped together
# as a logout stops them: TERM to both programs in one call, microseconds
# apart. One stroke reaches the side file; the other window finds the side
# file changed under it, keeps its stroke in the user's data folder and ends
# with status 3. No stroke is lost.
# Usage: two_windows_stop_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world two-windows-stop-test
mkdir -p "$work/photos"
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
kept_folder="$XDG_DATA_HOME/Kestrune/Veltrim/unsaved"
photo_sum=$(sha1sum < "$photo")

start_xvfb

fail() {
  echo "FAIL: $*"
  for n in 1 2; do
    echo "--- output of window $n:"; grep -v '^ \|<-' "$work/run$n.log" | tail -n 40
  done
  exit 1
}

# The white brush (key 2) dragged across the view at height y, in the window
# of the program with this pid, raised above the other first.
stroke() {
  local window
  window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$1" --class Veltrim | head -n 1) ||
    fail "no window of $1"
  xdotool windowraise "$window"
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key 2
  xdotool mousemove --window "$window" 250 "$2" mousedown 1
  for x in 300 350 400 450 500; do
    xdotool mousemove --window "$window" "$x" "$2"
  done
  xdotool mouseup 1
  events_taken
}

# The mean row of the white brush samples of a side file, and their count.
white_rows() {
  PYTHONPATH="$source_dir/tests/e2e" "$python" -c '
import sys
from png_samples import read_png
width, height, bpp, rows = read_png(sys.argv[1])
found = [y for y, row in enumerate(rows) for x in range(width) if row[x * bpp] == 255]
print(len(found), (sum(found) // len(found)) if found else -1)' "$1"
}

# Each window shown before the next starts, and the keyboard with the second,
# which took it as it showed (there is no window manager here to give it to
# another): the strokes then give each window the keyboard in turn.
main_windows() {
  local id
  for id in $(xdotool search --onlyvisible --class Veltrim 2> /dev/null); do
    case "$(xdotool getwindowname "$id" 2> /dev/null)" in
      Opening*|"") ;;
      *) echo "$id" ;;
    esac
  done | sort -u
}
for n in 1 2; do
  "$build_dir/bin/veltrim" "$photo" > "$work/run$n.log" 2> "$work/err$n.log" &
  pids+=($!)
  wait_until 120 grep -qF -- "<- void MainWindow::load_photo(" "$work/run$n.log" || fail "window $n did not open the photo"
  wait_until 120 eval '[ "$(main_windows | grep -c .)" -eq "$n" ]' || fail "window $n was not shown"
done
# The first program's window, by its process (window ids tell nothing of the
# order the programs started in).
first=$(xdotool search --onlyvisible --pid "${pids[0]}" --class Veltrim 2> /dev/null | grep -Fx -f <(main_windows) | head -n 1)
[ -n "$first" ] || fail "the first program's window is not found"
wait_until 60 eval '[ -n "$(xdotool getwindowfocus 2> /dev/null | grep -vx "$first")" ]' ||
  fail "the window shown last did not take the keyboard"
stroke "${pids[0]}" 350
stroke "${pids[1]}" 600
[ ! -e "$side_file" ] || fail "the side file was written before the stop"

kill -TERM "${pids[0]}" "${pids[1]}"
statuses=()
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+=("$status")
done
pids=()
echo "exit statuses: ${statuses[*]}"

[ -s "$side_file" ] || fail "no side file after the stops"
kept=$(ls "$kept_folder"/mug.png-*.brush 2>/dev/null || true)
read -r side_count side_row < <(white_rows "$side_file")
[ "$side_count" -gt 100 ] || fail "no stroke in the side file ($side_count white brush samples)"
[ "$(echo "$kept" | grep -c .)" -eq 1 ] || fail "not one kept file, but: ${kept:-none} (statuses ${statuses[*]})"
read -r kept_count kept_row < <(white_rows "$kept")
[ "$kept_count" -gt 100 ] || fail "no stroke in the kept edits ($kept_count white brush samples)"
[ $((side_row > kept_row ? side_row - kept_row : kept_row - side_row)) -gt 20 ] ||
  fail "the side file and the kept edits hold the same stroke (rows $side_row and $kept_row)"
sorted=$(printf '%s\n' "${statuses[@]}" | sort | tr '\n' ' ')
[ "$sorted" = "0 3 " ] || fail "exit statuses ${statuses[*]}, not one 0 and one 3"
grep -qF "they were kept in \"$kept\"" "$work/err1.log" "$work/err2.log" ||
  fail "standard error does not say where the edits are"
[ "$(sha1sum < "$photo")" = "$photo_sum" ] || fail "the photo changed"
echo "PASS (side file: $side_count samples about row $side_row; kept: $kept_count about row $kept_row)"
