# The steps the scripts that drive the real program share, sourced by them
# under the virtual X server. They expect wait_limit (seconds) and fail (the
# script's own report of a failed step).

# The first visible window of a process whose title matches. A search that
# fails at once (its connection to the X server refused on a loaded machine)
# is asked again until the wait's end.
window_of() {
  local pid=$1 title=$2 found deadline=$((SECONDS + wait_limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    found=$(timeout "$((deadline - SECONDS))" xdotool search --sync --all --onlyvisible --pid "$pid" --name "$title" 2> /dev/null | head -1) || true
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# Waits for a process to end and expects the exit status 0.
expect_end() {
  local pid=$1 what=$2 status=0
  for _ in $(seq $((wait_limit * 10))); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2> /dev/null && fail "$what: still running"
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "$what: exit status $status"
}

# Keys typed into a window once it has settled and has the focus.
press() {
  local window=$1
  shift
  sleep 0.5
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$@"
}
