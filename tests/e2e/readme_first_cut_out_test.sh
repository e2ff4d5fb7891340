#!/usr/bin/env bash
# The README's first cut-out, followed as a new user would with a fresh home
# folder: the start script brings up the stand-in service and the window; the
# photo panel's open button and the file dialog open a made photo; "Calculate
# Mask"; the composite view (F4); save (Ctrl+S). The saved PNG's alpha must
# cover the drawn subject and leave the background (and the hole of the mug's
# handle) transparent. Every wait is on a condition with a generous deadline.
# Usage: readme_first_cut_out_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

source "$source_dir/tests/e2e/script_world.sh"
script_work_folder
script_world readme-test
mkdir -p "$work/photos"

photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"

start_xvfb

"$source_dir/scripts/start-veltrim" "$build_dir" > "$work/run.log" 2>&1 &
script_pid=$!

fail() { echo "FAIL: $*"; echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 80; exit 1; }
step() { echo "$(date +%T) $*"; }

window=$(timeout 180 xdotool search --sync --onlyvisible --class Veltrim | head -n 1) || fail "no window"
wait_until 120 logged "ML Integration status chaged to: 1" || fail "the program never reached the service"

# Places of the buttons in the window's default layout (1280 x 880).
open_button=(892 355)
calculate_mask_button=(937 536)

step "window shown, service reached"
# 1. Open a photo: the photo panel's open button, then the file dialog.
xdotool mousemove --window "$window" "${open_button[@]}" click 1
dialog=$(timeout 120 xdotool search --sync --onlyvisible --name "Open Photo" | head -n 1) || fail "no file dialog"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$photo"
xdotool key Return
# The load's timing line ends it (its path is printed while it is still reading).
wait_until 120 logged "<- void MainWindow::load_photo(" || fail "the photo was not opened"
logged "$photo" || fail "another photo was opened"

step "photo opened"
# 2. Calculate Mask; a click that comes while the window is still busy with the
# photo is refused, so it is repeated until the task starts.
refusals() { grep -c "Calculating the AI mask: refused" "$work/run.log" || true; }
started_or_refused() { logged "Assigning " || [ "$(refusals)" -gt "$1" ]; }
give_up=$((SECONDS + 180))
until logged "Assigning "; do
  [ "$SECONDS" -lt "$give_up" ] || fail "Calculate Mask never started"
  before=$(refusals)
  xdotool mousemove --window "$window" "${calculate_mask_button[@]}" click 1
  wait_until 60 started_or_refused "$before" || true
  logged "Assigning " || step "Calculate Mask was refused; again"
done
wait_until 180 logged "AI Mask Task gave" || fail "no AI mask arrived"

step "AI mask arrived"
# 3. The composite view, then 4. save.
xdotool windowfocus --sync "$window"
xdotool key F4
xdotool key ctrl+s
output="$HOME/Pictures/mug_vt_transparent_background.png"
wait_until 120 test -s "$output" || fail "no output at $output"
step "saved"

png_samples_dir="$source_dir/tests/e2e" "$python" - "$output" "$work/mug.pgm" <<'PY' || fail "the output's alpha does not separate subject and background"
import os, sys
sys.path.insert(0, os.environ["png_samples_dir"])
from png_samples import read_png

width, height, channels, rows = read_png(sys.argv[1])
assert channels == 4, "expected RGBA"
truth = open(sys.argv[2], "rb").read().split(b"\n", 3)[3]
alpha = lambda x, y: rows[y][4 * x + 3] if 0 <= x < width and 0 <= y < height else 0
# The output is framed around the subject (the first run's size mode, "Keep
# size of subject"), at the subject's size: the mug's lid, whose top-left
# corner is at (268, 130) in the photo, places the photo in the output.
top = next(y for y in range(height) if any(alpha(x, y) >= 200 for x in range(width)))
left = min(x for y in range(top, min(top + 20, height)) for x in range(width) if alpha(x, y) >= 200)
dx, dy = left - 268, top - 130
# The soft edge: background within 4 pixels of the subject is not judged.
near = bytearray(truth)
for _ in range(4):
    grown = bytearray(near)
    for y in range(600):
        for x in range(800):
            if not near[y * 800 + x] and ((x > 0 and near[y * 800 + x - 1]) or (x < 799 and near[y * 800 + x + 1])
                                          or (y > 0 and near[y * 800 + x - 800]) or (y < 599 and near[y * 800 + x + 800])):
                grown[y * 800 + x] = 255
    near = grown
# The soft shadow lies around the mug's base: rows from 400 down are not judged.
subject = covered = background = clear = 0
for y in range(400):
    for x in range(800):
        inside = 0 <= x + dx < width and 0 <= y + dy < height
        if truth[y * 800 + x]:
            subject += 1
            covered += alpha(x + dx, y + dy) >= 200
        elif inside and not near[y * 800 + x]:
            background += 1
            clear += alpha(x + dx, y + dy) <= 30
hole = alpha(520 + dx, 300 + dy)
print("output %dx%d, subject covered %.4f, background clear %.4f of %d, handle hole alpha %d"
      % (width, height, covered / subject, clear / max(1, background), background, hole))
assert covered >= 0.97 * subject and background > 5000 and clear >= 0.99 * background
assert hole <= 30, "the handle's hole is not transparent"
PY
echo "PASS"
