#!/usr/bin/env bash
# The running piece's menu bar as a learner meets it, under Xvfb with the
# SDL2 backend: the bar shows its titles; Ctrl+K chooses "Count" by its
# shortcut; a click on "Lesson" opens its pull-down, and a click on its
# first item "Red" leaves the interaction for the red square's display.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert xdotool
smoke_setup 351 390
cd "$work"
fail() {
  echo "smoke: $1"; cat "$work/app.log"
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
# Pixels darker than mid grey in a part of the screen (text and frames).
dark() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
red() {
  convert "$work/$1.png" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
shot() { import -window root "$work/$1.png" 2>/dev/null; }

"$program" >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 menu piece$')
[ -n "$win" ] || fail "the window did not appear"
for _ in $(seq 300); do grep -q '^bar ' "$work/app.log" && break; sleep 0.1; done
read -r _ tx ty < <(grep '^title ' "$work/app.log")
read -r _ ix iy < <(grep '^item ' "$work/app.log")
read -r _ bx by bw bh < <(grep '^bar ' "$work/app.log")
[ -n "${bh:-}" ] || fail "the piece did not show its menu bar"
titles=0
for _ in $(seq 50); do
  shot bar || continue
  titles=$(dark bar "$((tx - bx + 40))x${bh}+${bx}+${by}")
  [ "${titles:-0}" -gt 20 ] && break
  sleep 0.1
done
echo "dark pixels of the bar's titles: $titles"
[ "${titles:-0}" -gt 20 ] || fail "the bar shows no titles"
below="80x40+$((ix - 20))+$((iy - 10))"
[ "$(dark bar "$below")" = 0 ] || fail "something is drawn where the pull-down opens"
[ "$(red bar)" = 0 ] || fail "the red square shows before it was chosen"

xdotool key --clearmodifiers ctrl+k
for _ in $(seq 100); do grep -q '^counted' "$work/app.log" && break; sleep 0.1; done
grep -q '^counted' "$work/app.log" || fail "Ctrl+K did not choose Count"

xdotool mousemove "$tx" "$ty"; sleep 0.2
xdotool click 1
open=0
for _ in $(seq 50); do
  sleep 0.1
  shot open || continue
  open=$(dark open "$below")
  [ "${open:-0}" -gt 5 ] && break
done
echo "dark pixels of the open pull-down's first item: $open"
[ "${open:-0}" -gt 5 ] || fail "the pull-down did not open"
xdotool mousemove "$ix" "$iy"; sleep 0.2
xdotool click 1
for _ in $(seq 100); do grep -q '^red' "$work/app.log" && break; sleep 0.1; done
grep -q '^red' "$work/app.log" || fail "Red was not chosen by the mouse"
count=""
for _ in $(seq 30); do
  shot chosen || continue
  count=$(red chosen)
  [ "$count" = 3600 ] && break
  sleep 0.1
done
echo "red pixels after Red: $count"
[ "$count" = 3600 ] || fail "the red square of 60 by 60 is not shown"
# The window layer takes SIGTERM for a request to quit, which the piece
# does not follow: the program is ended outright.
kill -KILL "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit 0
