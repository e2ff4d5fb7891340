# Shared by the tests that run the start script: a home folder of the test's
# own under $work, and the shipped connection to the stand-in service on free
# ports. Sourced, not run.

# The interpreter of the Debian package the tests need (python3-minimal), not
# the first python3 on the PATH: a version manager's shim found there first
# spends more processor time on each start than the tests' scripts it runs.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# A test's own folder as $work, removed at its end with the program and the
# X server it started ($script_pid, $xvfb_pid), whichever it started.
script_work_folder() {
  work=$(mktemp -d)
  trap 'script_work_folder_end' EXIT
}
script_work_folder_end() {
  if [ -n "${script_pid:-}" ] && kill "$script_pid" 2>/dev/null; then
    # The program closes as at any stop, writing or keeping its edits in
    # the folder: it is removed once the script has ended (30 s at most).
    for _ in $(seq 1 300); do
      kill -0 "$script_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$script_pid" 2>/dev/null || true
  fi
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# script_world <name>: the environment for one run; <name> makes the remote
# endpoint the test's own.
script_world() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrune" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  # The tests read the program's progress from its debug lines: no rules of
  # the caller's environment may quiet them.
  unset QT_LOGGING_RULES

  # Free ports for the two networks the shipped connection uses (seg_port,
  # shadow_port: the tests look for the service by them).
  read -r seg_port shadow_port < <("$python" -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
  cat > "$XDG_CONFIG_HOME/Kestrune/veltrim.json" <<JSON
{"ml": {"connection_string": "direct+tcp://127.0.0.1/CarBackgroundRemovalWithShadowGen",
        "network_ports": {"CarSegNet": $seg_port, "CarShadowGenNet": $shadow_port}}}
JSON
  export VELTRIM_STANDIN_ARGS="--port CarSegNet=$seg_port --port CarShadowGenNet=$shadow_port"
  export VELTRIM_REMOTE_ENDPOINT="veltrim.$1.$$"
}

# start_xvfb: an X server of the test's own; sets DISPLAY and xvfb_pid.
start_xvfb() {
  local display
  exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r _ xvfb_pid <&3
  read -r display <&3
  export DISPLAY=":$display"
}

# Waits until the command succeeds, at most the given number of seconds.
wait_until() {
  local seconds=$1; shift
  for _ in $(seq 1 $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# How many times longer a wait for the program's own work is in this build:
# the sanitized one runs several times slower than the one shipped.
time_scale() {
  if grep -q '^VELTRIM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt" 2> /dev/null; then echo 4; else echo 1; fi
}

# Whether the run's log holds the text.
logged() { grep -qF -- "$1" "$work/run.log"; }

# Prints the visible main window's id (none: fails).
main_window_shown() {
  local id
  for id in $(xdotool search --onlyvisible --class Veltrim 2>/dev/null); do
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in
      Opening*|"") ;;
      *) echo "$id"; return 0 ;;
    esac
  done
  return 1
}

# start_with_a_stroke <photo> [<command words>]: the start script with the
# photo in a session of its own (sets session; output in run.log and
# err.log), started through the command words when given (a limit, say),
# then a white brush stroke (key 2) dragged across the middle of the opened
# photo's view.
start_with_a_stroke() {
  # shellcheck disable=SC2086 # the command words are words
  setsid ${2:-} "$source_dir/scripts/start-veltrim" "$build_dir" "$1" > "$work/run.log" 2> "$work/err.log" &
  session=$!
  local window
  timeout 120 xdotool search --sync --onlyvisible --class Veltrim > /dev/null || fail "no window"
  wait_until 120 logged "<- void MainWindow::load_photo(" || fail "the photo was not opened"
  # The main window, not the box a slow read of the photo showed meanwhile
  # ("Opening"), which goes once the photo is read.
  wait_until 60 eval "main_window_shown > /dev/null" || fail "no main window"
  window=$(main_window_shown)
  xdotool windowfocus --sync "$window"
  xdotool key 2
  xdotool mousemove --window "$window" 250 450 mousedown 1
  for x in 300 350 400 450 500; do
    xdotool mousemove --window "$window" "$x" 450
  done
  xdotool mouseup 1
  events_taken
}

# events_taken: waits until the program with the keyboard has handled every
# event X gave it before (a stroke's, say): a stop sent sooner may close the
# window before the program has read them. X hands a program its events in
# order, so once the log window that Ctrl+Shift+L opens shows, the earlier
# ones were taken; Esc closes the log window again once it has the keyboard.
events_taken() {
  local seconds=$((60 * $(time_scale)))
  xdotool key ctrl+shift+l
  wait_until "$seconds" eval 'xdotool search --onlyvisible --name "^Application Log" > /dev/null 2>&1' ||
    fail "the program did not answer a key sent after the stroke"
  wait_until "$seconds" eval 'case "$(xdotool getwindowfocus getwindowname 2>/dev/null)" in "Application Log"*) true ;; *) false ;; esac' ||
    fail "the log window did not get the keyboard"
  xdotool key Escape
  wait_until "$seconds" eval '! xdotool search --onlyvisible --name "^Application Log" > /dev/null 2>&1' ||
    fail "the log window did not close again"
}

# wait_for_session_end <seconds>: the session's script ended within the time
# (sets status to its exit status) and left nothing running.
wait_for_session_end() {
  wait_until "$1" eval '! kill -0 "$session" 2>/dev/null' || return 1
  status=0
  wait "$session" || status=$?
  wait_until 20 eval '! pgrep -s "$session" > /dev/null' || fail "left running: $(pgrep -a -s "$session")"
  session=""
}
