#!/usr/bin/env bash
# The program as a user meets it, under a virtual X server driven with
# xdotool, on its own XDG folders: --help prints the options; the main
# window "Vesora" maps; a second
# start shows its warning, ends when it is answered and leaves the first one
# running; closing from the menu with "Oui" ends with 0, saves the window's
# placement and removes the temporary folder; SIGTERM (the end of the
# session) closes without asking, also while the program sits in the tray,
# while a module window's record editor is open and while a second start
# shows its warning;
# after a kill -9 a new start works.
#
#   vesora_program_test.sh <vesora> <vesora-install>
set -euo pipefail

# window_of, expect_end, press; run_under_xvfb.
source "$(dirname "$0")/program_steps.sh"
[ "${1:-}" = "--inside" ] || run_under_xvfb 1280x1024x24 "$0" "$@"
shift
draw_on_the_virtual_server
vesora=$1
installer=$2
wait_limit=${VESORA_PROGRAM_TEST_WAIT:-90}

work=$(mktemp -d /tmp/vesora_program_XXXXXX)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
root=$XDG_DATA_HOME/Ulx/VesoraFra
"$installer" > /dev/null

fail() {
  echo "FAILED: $*" >&2
  if [ -s "${VESORA_XVFB_LOG:-}" ]; then
    echo "X server messages:" >&2
    cat "$VESORA_XVFB_LOG" >&2
  fi
  exit 1
}

# --- --help prints the options and starts nothing --------------------------------------------------
help=$(timeout 20 "$vesora" --help) || fail "--help ended with an error"
grep -q -- '--server-edition' <<< "$help" || fail "--help did not list --server-edition: $help"
grep -q '^Usage : vesora' <<< "$help" || fail "--help printed no usage: $help"

# --- The main window maps; a second start warns and ends -----------------------------------------
"$vesora" &
first=$!
main=$(window_of "$first" '^Vesora$') || fail "the main window never mapped"
[ -n "$main" ] || fail "no main window"

"$vesora" &
second=$!
box=$(window_of "$second" 'Vesora') || fail "the second start showed no warning"
press "$box" Return
expect_end "$second" "the second start"
kill -0 "$first" || fail "the first instance ended"

# --- Closing from the menu: unprotected data, the warning dismissed ---------------------------
mkdir -p "$root/Temp"
echo brouillon > "$root/Temp/brouillon.txt"
sleep 4  # the splash window goes after 3 s and the start-up finishes
press "$main" alt+f
sleep 0.5
xdotool key q
warning=$(window_of "$first" '^Données non protégées - Vesora$') || fail "closing warned of nothing"
press "$warning" Escape
expect_end "$first" "closing past the warning"
[ -d "$root/Temp" ] && fail "the temporary folder is still there"
python3 - "$root/Vesora.opc" << 'EOF' || fail "the placement was not saved"
import struct, sys
record = open(sys.argv[1], "rb").read()
state, left, top, width, height, valid = struct.unpack_from("<BiiiiB", record, 1825)
assert len(record) == 76412, len(record)
assert valid == 1 and width > 0 and height > 0, (state, left, top, width, height, valid)
EOF

# --- SIGTERM closes without asking ---------------------------------------------------------------
"$vesora" &
third=$!
window_of "$third" '^Vesora$' > /dev/null || fail "the third start never mapped"
sleep 1
kill -TERM "$third"
expect_end "$third" "SIGTERM"

# --- SIGTERM while a second start shows its warning ends that start ------------------------------
"$vesora" &
holder=$!
window_of "$holder" '^Vesora$' > /dev/null || fail "the start before the second one never mapped"
sleep 4  # its start-up finishes, as a running program's would have
"$vesora" &
second=$!
window_of "$second" 'Vesora' > /dev/null || fail "the second start showed no warning"
sleep 0.5
kill -TERM "$second"
expect_end "$second" "SIGTERM on the second start's warning"
kill -TERM "$holder"
expect_end "$holder" "SIGTERM after a second start"

# --- SIGTERM while a module window's record editor is open -------------------------------------
# Fichier > Modules > the module's letter, then Insert in its window: the
# editor of a new record runs its own modal loop when the session ends.
for module in t f j a; do
  "$vesora" &
  editing=$!
  editmain=$(window_of "$editing" '^Vesora$') || fail "module $module: the program never mapped"
  sleep 4  # the start-up finishes
  press "$editmain" alt+f
  sleep 0.3
  xdotool key m "$module"
  sleep 2
  xdotool key Insert
  sleep 2
  [ "$(xdotool search --onlyvisible --pid "$editing" '' 2> /dev/null | wc -l)" -gt 1 ] ||
    fail "module $module: no editor opened"
  kill -TERM "$editing"
  expect_end "$editing" "SIGTERM with the editor of module $module open"
done

# --- SIGTERM in the tray: the protected pages hide the main window -------------------------------
"$vesora" &
tray=$!
traymain=$(window_of "$tray" '^Vesora$') || fail "the tray start never mapped"
sleep 4  # the splash window goes and the start-up finishes
# Outils > Pages web protégées (the second item of its letter), then Continuer.
press "$traymain" alt+o
sleep 0.5
xdotool key p p Return
notice=$(window_of "$tray" '^Avis de sécurité') || fail "the protected pages gave no notice"
press "$notice" Return
window_of "$tray" '^Pages web protégées' > /dev/null || fail "the protected pages never showed"
sleep 1
kill -TERM "$tray"
expect_end "$tray" "SIGTERM in the tray"

# --- After kill -9 a new start works -------------------------------------------------------------
"$vesora" &
killed=$!
window_of "$killed" '^Vesora$' > /dev/null || fail "the fourth start never mapped"
kill -9 "$killed"
wait "$killed" 2> /dev/null || true
"$vesora" &
last=$!
window_of "$last" '^Vesora$' > /dev/null || fail "no start after kill -9"
kill -TERM "$last"
expect_end "$last" "the start after kill -9"
echo "the program starts, warns a second start, closes, ends on SIGTERM (also with an editor open) and starts after kill -9"
