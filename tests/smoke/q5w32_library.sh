#!/usr/bin/env bash
# A piece whose library window was open when it was saved, started in the
# real program under Xvfb with the SDL2 backend: the library window comes
# back at its stored place with its rows drawn (white list, dark titles),
# a click on its Date header keeps them, and Alt+F4 ends the program with
# exit code 0.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 441 490
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null; exit 1
}
Q5W_BACKEND=headless "$maker" library "$work/piece" >/dev/null 2>&1 || fail "no fixture"
cd "$work/piece"
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
# The library window, 300 by 200 at (560, 60) of the work area (below the
# menu bar and toolbar): its header band in button face (C0C0C0) where the
# workspace would be grey, and its list white with the rows' dark titles.
band=200x8+600+152
list=250x60+565+188
count() {  # pixels of a light colour in a region of the last screenshot
  convert "$work/shot.png" -crop "$1" +repage -fill black +opaque "#$2" -fill white -opaque "#$2" \
    -format '%[fx:round(mean*w*h)]' info:
}
shown() {
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
  face=$(count $band C0C0C0)
  white=$(count $list FFFFFF)
  dark=$(convert "$work/shot.png" -crop $list +repage -colorspace gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info:)
  [ "$face" -gt 1000 ] && [ "$white" -gt 8000 ] && [ "$dark" -gt 40 ]
}
for _ in $(seq 60); do shown && break; sleep 0.2; done
echo "header band $face, list white $white, dark $dark"
shown || fail "no library window with its rows at its place"
# The Date header sorts by date; the rows stay drawn.
xdotool mousemove --sync 760 177 click 1
sleep 0.3
for _ in $(seq 20); do shown && break; sleep 0.2; done
shown || fail "the rows went after sorting by date"
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up"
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
if xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1; then
  fail "closing asked a question"
fi
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code"
echo "library window shown and closed"
