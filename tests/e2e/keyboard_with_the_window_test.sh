#!/usr/bin/env bash
# On an X server without a window manager (the README's road without a
# display), every window the program shows takes the keyboard and gives it
# back as it closes: the keys go where the user looks, with no click to
# give a window the keyboard first. Real key presses (xdotool) go to
# whichever window has the keyboard: the main window at start, after the
# Open Photo dialog, after the About box (closed by Esc), after the log
# window (closed by Esc; its key Ctrl+Shift+L pressed again leaves it open)
# and after the "Not saved" box;
# each time Ctrl+Right or Ctrl+Left then steps to another photo. The log
# window opens clear of the header's buttons.
# Usage: keyboard_with_the_window_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

source "$source_dir/tests/e2e/script_world.sh"
script_work_folder
script_world keyboard-test
mkdir -p "$work/photos"
for name in a b c; do
  "$python" "$source_dir/scripts/make-sample-photo" "$work/photos/$name.png"
done
# Another program's file where b's side file would go: leaving b with edits
# asks before replacing it, and a No tells "Not saved".
echo "another program's brush settings" > "$work/photos/b.brush"

start_xvfb
export VELTRIM_MARK_PHOTO_PAINTS=1
"$source_dir/scripts/start-veltrim" "$build_dir" "$work/photos/a.png" > "$work/run.log" 2>&1 &
script_pid=$!

fail() { echo "FAIL: $*"; echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 60; exit 1; }
step() { echo "$(date +%T) $*"; }
paints_of() { grep -cE "^photo paint: (.*/)?$1\.png$" "$work/run.log" || true; }
# Presses the keys (to whichever window has the keyboard) and waits for the
# photo to be painted once more.
steps_to() {
  local photo=$1 before
  shift
  before=$(paints_of "$photo")
  xdotool key "$@"
  wait_until 60 eval '[ "$(paints_of "$photo")" -gt "$before" ]'
}
shown() { xdotool search --onlyvisible --name "$1" > /dev/null 2>&1; }
focused_name() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
has_keyboard() { case "$(focused_name)" in "$1"*) return 0 ;; *) return 1 ;; esac; }

timeout 120 xdotool search --sync --onlyvisible --class Veltrim > /dev/null || fail "no window"
wait_until 120 eval '[ "$(paints_of a)" -gt 0 ]' || fail "a.png was not shown"
wait_until 60 eval "main_window_shown > /dev/null" || fail "no main window"
window=$(main_window_shown)

step "at start"
steps_to b ctrl+Right || fail "Ctrl+Right at start was lost (the keyboard is with: $(focused_name))"

step "after the Open Photo dialog"
xdotool mousemove --window "$window" 892 355 click 1
wait_until 60 has_keyboard "Open Photo" || fail "the Open Photo dialog does not have the keyboard"
xdotool type --delay 10 "$work/photos/c.png"
xdotool key Return
wait_until 60 eval '[ "$(paints_of c)" -gt 0 ]' || fail "c.png was not opened"
steps_to a ctrl+Right || fail "Ctrl+Right after the dialog was lost (the keyboard is with: $(focused_name))"

step "the About box"
xdotool mousemove --window "$window" 1206 17 click 1
wait_until 60 has_keyboard "About" || fail "the About box does not have the keyboard ($(focused_name))"
xdotool key Escape
wait_until 30 eval '! shown "^About"' || fail "Esc did not close the About box"
steps_to c ctrl+Left || fail "Ctrl+Left after the About box was lost (the keyboard is with: $(focused_name))"

step "the log window"
xdotool key ctrl+shift+l
wait_until 60 has_keyboard "Application Log" || fail "the log window does not have the keyboard ($(focused_name))"
log_window=$(xdotool search --onlyvisible --name "^Application Log" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$log_window")"
log_top=$Y
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$log_top" -gt $((Y + 100)) ] || fail "the log window covers the header's buttons (its top $log_top, the window's $Y)"
xdotool key Escape
wait_until 30 eval '! shown "^Application Log"' || fail "Esc did not close the log window"
xdotool key ctrl+shift+l
wait_until 60 has_keyboard "Application Log" || fail "the log window did not open again with the keyboard"
# Its key again leaves the open log where it is, with the keyboard.
xdotool key ctrl+shift+l
sleep 1
shown "^Application Log" || fail "Ctrl+Shift+L closed the open log window"
has_keyboard "Application Log" || fail "the open log window lost the keyboard to its key ($(focused_name))"
xdotool key Escape
wait_until 30 eval '! shown "^Application Log"' || fail "Esc did not close the log window the second time"
steps_to b ctrl+Left || fail "Ctrl+Left after the log window was lost (the keyboard is with: $(focused_name))"

step "after the Not saved box"
xdotool key 2
xdotool mousemove --window "$window" 250 450 mousedown 1
for x in 300 350 400; do xdotool mousemove --window "$window" "$x" 450; done
xdotool mouseup 1
asked() { grep -c 'MessageBox "Replace file?"' "$work/run.log" || true; }
xdotool key ctrl+Right
wait_until 60 has_keyboard "Replace file?" || fail "no question about the other program's file ($(focused_name))"
xdotool key Escape
wait_until 60 has_keyboard "Not saved" || fail "the Not saved box does not have the keyboard ($(focused_name))"
xdotool key Escape
wait_until 30 eval '! shown "^Not saved"' || fail "Esc did not close the Not saved box"
before=$(asked)
xdotool key ctrl+Right
wait_until 60 has_keyboard "Replace file?" || fail "Ctrl+Right after the Not saved box was lost ($(focused_name))"
[ "$(asked)" -eq "$before" ] || fail "the question was answered before it was seen"
xdotool key Escape
wait_until 60 has_keyboard "Not saved" || fail "no Not saved box the second time"
xdotool key Escape
step "done"
