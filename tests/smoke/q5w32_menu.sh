#!/usr/bin/env bash
# Smoke test of the menu bar as a user works it: under Xvfb with the SDL2
# backend, a click on "File" in the main window's menu bar opens its pop-up
# in a window of its own, and a click on its last item ("Exit") chooses it
# (the program reports the command it dispatched): the pop-up closes and
# the program ends by itself with exit code 0.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_setup 141 190
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
cd "$work"
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}

win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
sleep 0.5
before=$(windows)

# "File" is the first item of the menu bar, at the top left of the part of
# the window below its caption.
xdotool mousemove --window "$win" 14 9 click 1
popup=""
for _ in $(seq 50); do
  popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$popup" ] && break
  sleep 0.1
done
[ -n "$popup" ] || fail "no pop-up appeared for File"
eval "$(xdotool getwindowgeometry --shell "$popup")"
echo "pop-up at $X,$Y size ${WIDTH}x$HEIGHT"
# The last item lies just above the pop-up's bottom edge.
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT - 10))"
sleep 0.2
xdotool click 1

for _ in $(seq 50); do grep -q "menu: WM_COMMAND" "$work/app.log" && break; sleep 0.1; done
grep -q "menu: WM_COMMAND 120" "$work/app.log" || fail "Exit (command 120) was not chosen"
# Exit closes the main window: the untitled, unchanged piece asks nothing.
for _ in $(seq 100); do
  kill -0 $app 2>/dev/null || break
  sleep 0.1
done
kill -0 $app 2>/dev/null && fail "the program did not end after Exit"
wait $app
code=$?
echo "exit code $code"
cat "$work/app.log"
[ "$code" -eq 0 ]
