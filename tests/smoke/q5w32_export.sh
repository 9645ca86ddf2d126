#!/usr/bin/env bash
# Smoke test of File > Export Media as an author meets it: under Xvfb with
# the SDL2 backend, on a fixture piece written by the file operations,
# Alt+F and E open the "Export Media" dialog; a folder two levels below the
# work folder is typed and Enter presses OK; the program asks to create it
# ("Quillon" box), Enter says Yes, the folder is made whole and the export
# runs; a box it shows after is answered with Enter.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_setup 741 780
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || { echo "smoke: no fixture"; exit 1; }
cd "$work/piece" || exit 1
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
# Presses keys in a window until `done_when` holds (a loaded machine may
# take the keys before the window has the focus), up to 30 seconds.
keys_until() {
  local window=$1 done_when=$2
  shift 2
  for i in $(seq 150); do
    eval "$done_when" && return 0
    if [ $((i % 25)) -eq 1 ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null || true
      xdotool key --clearmodifiers "$@" 2>/dev/null || true
    fi
    sleep 0.2
  done
  return 1
}
visible() {
  xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
open_dialog() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+f 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers e 2>/dev/null || true
}
for i in $(seq 60); do
  visible '^Export Media$' && break
  [ $((i % 20)) -eq 1 ] && open_dialog
  sleep 0.25
done
visible '^Export Media$' || fail "File > Export Media did not open the dialog"
dialog=$(smoke_find '^Export Media$')

target="$work/out/one/two"
win_target="C:${target//\//\\}"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 5 "$win_target"
keys_until "$dialog" "visible '^Quillon$'" Return || fail "OK did not ask to create the folder"
box=$(smoke_find '^Quillon$')
keys_until "$box" "[ -d '$target' ]" Return || fail "Yes did not create the folder two levels down"
# What the export has to say (no media in the piece, or a failure) comes
# in a box of its own; none may come when files were written.
for _ in $(seq 10); do
  visible '^Quillon$' && break
  sleep 0.2
done
if visible '^Quillon$'; then
  box=$(smoke_find '^Quillon$')
  keys_until "$box" "! visible '^Quillon$'" Return || fail "the export's box was not answered"
fi
visible '^Export Media$' && fail "the dialog stayed open after OK"
echo "made $(find "$work/out" | wc -l) entries under out"
exit 0
