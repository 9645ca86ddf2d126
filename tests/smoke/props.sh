#!/usr/bin/env bash
# A properties dialog on a display icon, used as an author would: the check
# box is toggled, a faulty expression typed and OK pressed (the dialog stays
# and the faulty characters are drawn selected), the expression corrected
# and OK pressed: the attributes and the expression read back as typed.
# Opened again, the check box toggled and Cancel pressed, the icon's node
# data equals the bytes before. The same script played headless by the
# program gives the same trace of events, kept in props.trace.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/smoke_setup.sh"
smoke_need import convert
smoke_setup 291 340
cd "$work"
mkdir -p piece-h piece-s

Q5W_BACKEND=headless "$program" "$work/piece-h" "$work/headless" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
grep '^event \|^refused\|^stored\|^same\|^reopened' "$work/headless.log" >"$work/headless.trace"
if ! diff -u "$here/props.trace" "$work/headless.trace"; then
  echo "smoke: the headless trace differs from the kept one"; exit 1
fi

"$program" "$work/piece-s" "$work/sdl" wait >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 properties demo$')
[ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do grep -q '^highlight ' "$work/app.log" && break; sleep 0.1; done
place() { grep "^$1 " "$work/app.log" | head -n 1 | cut -d' ' -f2-; }
click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
read -r cx cy _ <<<"$(place check)"
read -r ex ey ew eh <<<"$(place expr)"
read -r bx by <<<"$(place exprbox)"
read -r ox oy _ <<<"$(place ok)"
read -r kx ky _ <<<"$(place cancel)"
read -r hr hg hb <<<"$(place highlight)"
sleep 0.5
click "$cx" "$cy"
click "$ex" "$ey"
xdotool type --delay 60 "2 + Nothing"
click "$ox" "$oy"
for _ in $(seq 50); do grep -q '^refused$' "$work/app.log" && break; sleep 0.1; done
grep -q '^refused$' "$work/app.log" || { echo "smoke: the faulty expression was not refused"; cat "$work/app.log"; exit 1; }
sleep 0.5
import -window "$win" "$work/refused.png" || { echo "smoke: no screenshot"; exit 1; }
selected=$(convert "$work/refused.png" -crop "${ew}x${eh}+${bx}+${by}" +repage -fill black \
  +opaque "rgb($hr,$hg,$hb)" -fill white -opaque "rgb($hr,$hg,$hb)" -format "%[fx:round(mean*w*h)]" info:)
echo "refused: pixels drawn selected in the expression field: $selected"
[ "${selected:-0}" -gt 20 ] || { echo "smoke: the faulty characters are not drawn selected"; exit 1; }
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 60 "2 + 30"
click "$ox" "$oy"
for _ in $(seq 50); do grep -q '^reopened$' "$work/app.log" && break; sleep 0.1; done
grep -q '^stored erase 1 movable 1 expr 2 + 30$' "$work/app.log" ||
  { echo "smoke: the fields did not read back as typed"; cat "$work/app.log"; exit 1; }
sleep 0.3
click "$cx" "$cy"
click "$kx" "$ky"
smoke_wait_end "after Cancel"
grep -q '^same bytes 1$' "$work/app.log" || { echo "smoke: Cancel did not put the icon back"; cat "$work/app.log"; exit 1; }
grep '^event \|^refused\|^stored\|^same\|^reopened' "$work/app.log" >"$work/trace"
if ! diff -u "$here/props.trace" "$work/trace"; then
  echo "smoke: the trace under the window system differs from the kept one"; cat "$work/app.log"; exit 1
fi
[ "$code" -eq 0 ]
