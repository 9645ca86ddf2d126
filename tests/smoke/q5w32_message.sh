#!/usr/bin/env bash
# Smoke test of a message box of the real program, answered with the keyboard
# as a user would: started under Xvfb with the SDL2 backend and a piece file
# that does not exist, the program tells why in its own box ("Quillon", one
# button); Escape leaves that box up, Enter answers it, the main window goes
# on, and Alt+F4 then ends the program with exit code 0.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_setup 191 240
export Q5W_RUNTIME_DIR=$work/run
cd "$work"
"$program" "missing.q5p" >"$work/app.log" 2>&1 &
app=$!

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
box=$(smoke_find '^Quillon$')
[ -n "$box" ] || fail "the message box did not appear"
xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Escape
sleep 0.5
xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" || fail "Escape closed a box without a second button"

answer() {
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key --clearmodifiers Return
}
answer
# On a loaded machine the key may reach the box before it has the focus:
# it is pressed once more after a while.
for i in $(seq 150); do
  xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" || break
  [ "$i" -eq 40 ] && answer
  sleep 0.1
done
xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" && fail "Enter did not answer the box"

win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window is not there after the box"
close_main() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}
close_main
# As with Enter: on a loaded machine the keys may come before the focus.
for i in $(seq 40); do
  kill -0 "$app" 2>/dev/null || break
  [ "$i" -eq 40 ] && close_main
  sleep 0.1
done
smoke_wait_end "after Alt+F4"
echo "exit code $code"
cat "$work/app.log"
[ "$code" -eq 0 ]
