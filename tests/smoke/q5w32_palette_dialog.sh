#!/usr/bin/env bash
# The Palette dialog as an author meets it: under Xvfb with the SDL2
# backend, Modify > File > Palette (Alt+O, F, L) on the untitled piece shows
# the piece's palette as a grid of cells, which brings a couple of hundred
# colours to the main window that were not there (pixels); Escape cancels
# it and the colours go again; Alt+F4 ends the program with exit code 0.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 591 640
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
# The number of different colours in a screenshot of the main window.
colours() {
  import -window "$win" "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
  convert "$work/$1.png" -format %k info: 2>/dev/null
}
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 1
before=$(colours before)

shown=""
for attempt in 1 2 3; do
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+o
  sleep 0.3
  xdotool key --clearmodifiers f
  sleep 0.3
  xdotool key --clearmodifiers l
  for _ in $(seq 50); do
    grep -q "menu: WM_COMMAND 262$" "$work/app.log" && { shown=1; break 2; }
    sleep 0.1
  done
  xdotool key --clearmodifiers Escape Escape
done
[ -n "$shown" ] || fail "Modify > File > Palette was not chosen"
sleep 0.5
with=$(colours dialog)
echo "colours: $before before, $with with the Palette dialog"
[ "$with" -gt "$((before + 150))" ] || fail "the palette's cells are not shown"

xdotool key --clearmodifiers Escape
after=$before
for _ in $(seq 30); do
  after=$(colours after)
  [ "$after" -lt "$((before + 50))" ] && break
  sleep 0.1
done
echo "colours: $after after Escape"
[ "$after" -lt "$((before + 50))" ] || fail "Escape did not close the Palette dialog"

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
echo "exit code $code"
[ "$code" -eq 0 ]
