# The steps the scripts that drive the real program share, sourced by them
# first. The steps under the virtual X server expect wait_limit (seconds) and
# fail (the script's own report of a failed step).

# Runs the calling script again under a virtual X server of the given screen
# ("1280x1024x24"), its first argument "--inside", and ends with its status.
# The X server's own messages are kept in VESORA_XVFB_LOG for a failed step.
run_under_xvfb() {
  local screen=$1 script=$2 status=0
  shift 2
  VESORA_XVFB_LOG=$(mktemp /tmp/vesora_xvfb_XXXXXX)
  export VESORA_XVFB_LOG
  xvfb-run -a -e "$VESORA_XVFB_LOG" -s "-screen 0 $screen" "$script" --inside "$@" || status=$?
  rm -f "$VESORA_XVFB_LOG"
  exit "$status"
}

# Inside it, the program draws on the virtual X server whatever the suite
# runs under, without GLX: a program killed while it sets up GL must not take
# the virtual server with it.
draw_on_the_virtual_server() {
  unset QT_QPA_PLATFORM
  export QT_XCB_GL_INTEGRATION=none
}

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

# Waits until a process has taken what it was sent: the X server has passed
# on what was typed (a round trip), then the process sleeps without using
# processor time over three readings in a row. Gives up quietly after the
# wait's end: a program that never settles fails the steps that follow.
until_settled() {
  local pid=$1 window=$2 last="" now state quiet=0 deadline=$((SECONDS + wait_limit))
  xdotool getwindowname "$window" > /dev/null 2>&1 || true
  while [ "$SECONDS" -lt "$deadline" ] && [ "$quiet" -lt 3 ]; do
    sleep 0.3
    read -r state now < <(awk '{ print $3, $14 + $15 }' "/proc/$pid/stat" 2> /dev/null) || return 0
    if [ "$state" = S ] && [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
  done
}

# Keys typed into a window once it has settled and has the focus.
press() {
  local window=$1
  shift
  sleep 0.5
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$@"
}
