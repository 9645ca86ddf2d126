#!/usr/bin/env bash
# The real program started on a piece as an author starts it: under Xvfb
# with the SDL2 backend, on a fixture piece written by the file operations.
# It opens without a message box, its window shows the root's flowline at
# its stored size, and Alt+F4 ends it with exit code 0
# without a save question, the file as it was.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 391 440
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null; exit 1
}
Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
cp "$work/piece/fixture.q5p" "$work/before.q5p"
cd "$work/piece"
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
sleep 2
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up while opening"
import -window "$win" "$work/shot.png" || fail "no screenshot"
# The flowline window's white client area, at the size stored with the
# piece (400 by 320), stands out from the grey workspace.
white=$(convert "$work/shot.png" -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:)
echo "white pixels on the screen: $white"
[ "$white" -gt 115000 ] || fail "the window shows no flowline"
close_main() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}
close_main
for i in $(seq 60); do
  kill -0 "$app" 2>/dev/null || break
  [ "$i" -eq 30 ] && close_main
  sleep 0.1
done
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "closing an unchanged piece asked a question"
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code"
cmp -s "$work/piece/fixture.q5p" "$work/before.q5p" || fail "closing changed the file"
echo "opened and closed"
