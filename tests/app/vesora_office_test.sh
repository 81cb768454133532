#!/usr/bin/env bash
# The server edition as a small office meets it, with the real programs:
# the server's computer set up with the commands docs/server.md gives
# (vesora-install --serveur, then --utilisateur for marie, jean and lucie
# with their passwords), the real vesora-server on 127.0.0.1 and a free
# port, and three real "vesora --server-edition" programs, each on the XDG
# folders of its own user, under one virtual X server driven with xdotool.
# Each logs in through "Fichier > Connexion au serveur > Connecter" with the
# keyboard and adds a contact in the contact editor, which the other users
# then read through the server. The server is then killed while two programs
# sit idle and the third has a contact editor open with typed text: each
# program says the connection is lost and lives on; once the server is back
# the editor's Valider saves what was typed, and an idle program adds again.
# At the end every program ends with 0 on SIGTERM, so does the server, its
# log holds no error, its data verifies sound with the engine's verify, and
# the files read locally give what the server gave.
#
# With VESORA_SHOTS_DIR naming a folder, the screen (the three programs side
# by side) is saved there at each step.
#
#   vesora_office_test.sh <vesora> <vesora-install> <vesora-server> <server_data_check>
set -euo pipefail

# window_of, expect_end, press; run_under_xvfb.
source "$(dirname "$0")/program_steps.sh"
[ "${1:-}" = "--inside" ] || run_under_xvfb 1920x1200x24 "$0" "$@"
shift
draw_on_the_virtual_server
vesora=$1
installer=$2
server_program=$3
check=$4
wait_limit=${VESORA_PROGRAM_TEST_WAIT:-90}
shots=${VESORA_SHOTS_DIR:-}
[ -z "$shots" ] || mkdir -p "$shots"
step=0

work=$(mktemp -d /tmp/vesora_office_XXXXXX)
trap 'kill -9 $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
users=(marie jean lucie)
declare -A program main

fail() {
  echo "FAILED: $*" >&2
  [ -z "$shots" ] || import -window root "$shots/office-failed.png" || true
  for user in "${users[@]}"; do
    [ -s "$work/$user.log" ] && { echo "--- $user's program:" >&2; cat "$work/$user.log" >&2; }
    # What the program's error boxes said, from its error log.
    find "$work/$user" -iname '*_errores.txt' -exec sh -c 'echo "--- $0:"; tr "\r" "\n" < "$0"' {} \; >&2 || true
  done
  [ -s "$work/server.log" ] && { echo "--- the server's log:" >&2; cat "$work/server.log" >&2; }
  [ -s "${VESORA_XVFB_LOG:-}" ] && { echo "--- X server messages:" >&2; cat "$VESORA_XVFB_LOG" >&2; }
  exit 1
}

# Waits until no visible window of the process has that title.
until_gone() {
  local pid=$1 title=$2 deadline=$((SECONDS + wait_limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -z "$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2> /dev/null)" ] && return 0
    sleep 0.3
  done
  return 1
}

# Text typed into a window that has the focus.
typed() {
  xdotool type --delay 30 "$1"
}

shot() {
  step=$((step + 1))
  [ -z "$shots" ] || import -window root "$(printf '%s/office-%02d-%s.png' "$shots" "$step" "$1")"
}

# --- The server's computer, as docs/server.md sets it up --------------------------------------
server_env() {
  env XDG_DATA_HOME="$work/server/data" XDG_CONFIG_HOME="$work/server/config" HOME="$work/server/home" "$@"
}
mkdir -p "$work/server/data" "$work/server/config" "$work/server/home"
server_env "$installer" --serveur > /dev/null || fail "vesora-install --serveur"
for user in "${users[@]}"; do
  rights=complet
  [ "$user" = marie ] && rights=administrateur
  echo "mdp-$user" | server_env "$installer" --utilisateur "$user" --droits "$rights" > /dev/null ||
    fail "vesora-install --utilisateur $user"
done
server_data=$work/server/data/Ulx/VesoraFra/Datos
read -r port admin_port < <(python3 -c '
import socket
found = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); found.append(s); 
print(*[s.getsockname()[1] for s in found])')

start_server() {
  local starts
  starts=$(grep -c "Starting server on address" "$work/server.log" 2> /dev/null || true)
  env XDG_DATA_HOME="$work/server/data" XDG_CONFIG_HOME="$work/server/config" HOME="$work/server/home" \
    "$server_program" --main-port "$port" --admin-port "$admin_port" >> "$work/server.log" 2>&1 &
  server=$!
  # Started once it says so and a user reads through it.
  for _ in $(seq $((wait_limit * 10))); do
    if [ "$(grep -c "Starting server on address" "$work/server.log" 2> /dev/null || true)" -gt "${starts:-0}" ] &&
      "$check" read remote "$port" marie mdp-marie > /dev/null 2>&1; then
      return 0
    fi
    kill -0 "$server" 2> /dev/null || fail "the server did not start"
    sleep 0.1
  done
  fail "the server never answered"
}
start_server

# What the server gives a user, one line per record.
read_as() {
  "$check" read remote "$port" "$1" "mdp-$1"
}

# --- Each user's computer: its own folders, the program in the server edition ----------------
declare -A origin=([marie]="0 0" [jean]="960 0" [lucie]="0 600")
for user in "${users[@]}"; do
  home=$work/$user
  mkdir -p "$home/data" "$home/config" "$home/home"
  mkdir -m 700 "$home/run"
  env XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" HOME="$home/home" XDG_RUNTIME_DIR="$home/run" \
    "$installer" > /dev/null || fail "vesora-install for $user"
done
user_program() {
  local user=$1 home=$work/$1
  env XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" HOME="$home/home" XDG_RUNTIME_DIR="$home/run" \
    "$vesora" --server-edition > "$work/$user.log" 2>&1 &
  program[$user]=$!
}
for user in "${users[@]}"; do user_program "$user"; done
for user in "${users[@]}"; do
  main[$user]=$(window_of "${program[$user]}" '^Vesora$') || fail "$user's main window never mapped"
  # The first start opens the quick guide: it goes aside, the main windows
  # side by side.
  guide=$(window_of "${program[$user]}" '^Aide de Vesora') || fail "$user's first start showed no guide"
  xdotool windowmove "$guide" 2400 0
  read -r x y <<< "${origin[$user]}"
  xdotool windowsize "${main[$user]}" 960 600
  xdotool windowmove "${main[$user]}" "$x" "$y"
done
sleep 4  # the splash windows go and the start-ups finish
shot started

# --- Each logs in through the connection dialog ---------------------------------------------
log_in() {
  local user=$1 pid=${program[$1]} dialog logins
  logins=$(grep -c "Login (user $user," "$work/server.log" || true)
  # Fichier > Connexion au serveur > Connecter.
  press "${main[$user]}" alt+f
  sleep 0.4
  xdotool key c
  sleep 0.4
  xdotool key Right
  sleep 0.4
  xdotool key Return
  dialog=$(window_of "$pid" '^Connexion au serveur$') || fail "$user: no connection dialog"
  press "$dialog" ctrl+a
  typed "$user"
  xdotool key Tab
  typed "mdp-$user"
  xdotool key alt+i
  typed 127.0.0.1
  xdotool key alt+p ctrl+a
  typed "$port"
  shot "$user-login"
  xdotool key Return
  until_gone "$pid" '^Connexion au serveur$' || fail "$user: the connection dialog stayed"
  for _ in $(seq $((wait_limit * 10))); do
    [ "$(grep -c "Login (user $user," "$work/server.log" || true)" -gt "$logins" ] && break
    sleep 0.1
  done
  [ "$(grep -c "Login (user $user," "$work/server.log" || true)" -gt "$logins" ] || fail "$user never logged in"
  [ "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Attention$|^Erreur' 2> /dev/null)" = "" ] ||
    fail "$user: a box after the login"
  kill -0 "$pid" || fail "$user's program ended at its login"
}

# --- Each adds a contact in the contact editor: Fichier > Nouvel enregistrement > Nouvelle adresse
open_contact_editor() {
  local user=$1
  press "${main[$user]}" alt+f
  sleep 0.4
  xdotool key n
  sleep 0.4
  xdotool key a
  window_of "${program[$user]}" '^Ajouter adresse$' || fail "$user: no contact editor"
}
type_name() {
  local editor=$1 first=$2 last=$3
  press "$editor" ctrl+a
  typed "$first"
  xdotool key Tab Tab
  typed "$last"
}
# Valider (Return, the default button). On a loaded machine a key pressed as
# a box closes may not reach the editor: it is pressed once more, unless the
# program shows a box, which fails the step.
save_contact() {
  local user=$1 editor=$2 box saved_limit=$((wait_limit / 3))
  press "$editor" Return
  wait_limit=$saved_limit until_gone "${program[$user]}" '^Ajouter adresse$' && return 0
  box=$(xdotool search --all --onlyvisible --pid "${program[$user]}" --name '^(Erreur|Attention|Confirmation|Information)' 2> /dev/null | head -1)
  [ -z "$box" ] || fail "$user: Valider showed the box \"$(xdotool getwindowname "$box")\""
  press "$editor" Return
  until_gone "${program[$user]}" '^Ajouter adresse$' || fail "$user: Valider left the contact editor open"
}
# Every user reads the contact through the server.
expect_read_by_all() {
  local name=$1 reader
  for reader in "${users[@]}"; do
    read_as "$reader" | grep -q "^BdDirecc	.*	Nombre=$name	" || fail "$reader does not read the contact $name"
  done
}

declare -A first=([marie]=Claire [jean]=Hugo [lucie]=Nina) last=([marie]=Martin [jean]=Bernard [lucie]=Petit)
log_in marie
log_in jean  # two users at once
editor=$(open_contact_editor marie)
type_name "$editor" "${first[marie]}" "${last[marie]}"
shot marie-editor
save_contact marie "$editor"
expect_read_by_all "${first[marie]} ${last[marie]}"
log_in lucie  # three
for user in jean lucie; do
  editor=$(open_contact_editor "$user")
  type_name "$editor" "${first[$user]}" "${last[$user]}"
  save_contact "$user" "$editor"
  expect_read_by_all "${first[$user]} ${last[$user]}"
done
# Each program opens Adresses (Fichier > Modules > Adresses) and shows the three.
for user in "${users[@]}"; do
  press "${main[$user]}" alt+f
  sleep 0.4
  xdotool key m
  sleep 0.4
  xdotool key a
  window_of "${program[$user]}" '^Vesora$' > /dev/null
done
sleep 2
shot three-contacts
[ "$(read_as marie | grep -c '^BdDirecc')" = 3 ] || fail "the server holds other than three contacts"

# --- The server killed: two programs idle, lucie with an editor open ------------------------
editor=$(open_contact_editor lucie)
type_name "$editor" Tapee Pendant
# Typed before the server goes: every key taken.
until_settled "${program[lucie]}" "$editor"
kill -9 "$server"
wait "$server" 2> /dev/null || true
# The poll (every 20 s, as the set-up leaves it) says it once in each program.
declare -A lost
for user in "${users[@]}"; do
  lost[$user]=$(window_of "${program[$user]}" '^Attention$') || fail "$user was not told the connection is lost"
done
shot server-lost
for user in "${users[@]}"; do kill -0 "${program[$user]}" || fail "$user's program ended with the server"; done
start_server
for user in "${users[@]}"; do
  press "${lost[$user]}" Return
  until_gone "${program[$user]}" '^Attention$' || fail "$user: the box stayed"
done
save_contact lucie "$editor"
expect_read_by_all "Tapee Pendant"
# An idle program carries on through a new login.
editor=$(open_contact_editor jean)
type_name "$editor" Apres Panne
save_contact jean "$editor"
expect_read_by_all "Apres Panne"
shot after-restart
for user in "${users[@]}"; do
  [ "$(xdotool search --all --onlyvisible --pid "${program[$user]}" --name '^Attention$|^Erreur' 2> /dev/null)" = "" ] ||
    fail "$user: a box after the restart"
done

# --- The end: SIGTERM, the data verified and read the same locally ---------------------------
remote=$(read_as lucie)
[ "$(grep -c '^BdDirecc' <<< "$remote")" = 5 ] || fail "the server holds other than five contacts: $remote"
for user in "${users[@]}"; do
  kill -TERM "${program[$user]}"
  expect_end "${program[$user]}" "$user's program on SIGTERM"
done
kill -TERM "$server"
expect_end "$server" "the server on SIGTERM"
if grep -i "error" "$work/server.log"; then fail "the server logged errors"; fi
verified=$("$check" verify "$server_data") || fail "the server's data does not verify: $verified"
local_read=$("$check" read local "$server_data") || fail "the server's data does not read locally"
[ "$local_read" = "$remote" ] || fail "read locally: $local_read; through the server: $remote"
echo "three users logged in, each contact read by all, an editor saved across a server restart, every program ended with 0, $(grep -c . <<< "$verified") tables verified sound"
