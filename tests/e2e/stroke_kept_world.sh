# Sourced by the scripts that end the program in some way after a white
# brush stroke and look for the stroke in the side file. Before sourcing:
# source_dir, build_dir. Takes the world's name; gives work, session, the
# sample photo (photo, side_file), fail (which names the attempt by the
# caller's attempt_words) and stroke_kept.
stroke_kept_world() {
  work=$(mktemp -d)
  session=""
  trap stroke_kept_cleanup EXIT
  source "$source_dir/tests/e2e/script_world.sh"
  script_world "$1"
  export TMPDIR="$work/tmp"
  mkdir -p "$TMPDIR" "$work/photos"
  photo="$work/photos/mug.png"
  "$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
  side_file="$work/photos/mug.brush"
}

stroke_kept_cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill -KILL "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

attempt_words=""
fail() {
  echo "FAIL ($attempt_words): $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 40
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}

# stroke_kept <when>: the program has ended (status set) with status 0 and
# the stroke in the side file; prints the white brush samples found.
stroke_kept() {
  [ "$status" -eq 0 ] || fail "status $status $1, not 0"
  [ -s "$side_file" ] || fail "no side file $1"
  painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
  [ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
}
