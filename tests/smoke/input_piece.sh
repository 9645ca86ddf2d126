#!/usr/bin/env bash
# The learner-input piece as a learner meets it: headless the program plays
# the learner itself; under Xvfb with the SDL2 backend xdotool presses Tab
# to give the field the focus, types a wrong answer and F5, clicks the
# toggle button, presses F8 to paste the text that xclip put on the
# desktop clipboard over the selected answer (cut at the field's five
# characters), retypes its last letter after End and Backspace, presses
# Enter for the default button and Ctrl+Q to quit.
# The screenshot of the window at the end must equal the headless pixels,
# and both runs' engine traces must equal input_piece.trace.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare xdotool xclip
smoke_setup 301 350
cd "$work"

Q5W_BACKEND=headless "$program" "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
grep -q '^finished button paris$' "$work/headless.log" ||
  { echo "smoke: the headless run did not answer"; cat "$work/headless.log"; exit 1; }

printf 'parisian' | xclip -selection clipboard -i
"$program" "$work/sdl.png" wait >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 input piece$')
[ -n "$win" ] || { echo "smoke: the window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 300); do grep -q '^presentation ' "$work/app.log" && break; sleep 0.1; done
read -r _ x y w h < <(grep '^presentation ' "$work/app.log")
[ -n "${h:-}" ] || { echo "smoke: the piece did not wait for the learner"; cat "$work/app.log"; exit 1; }
sleep 0.5
xdotool mousemove $((x + 100)) $((y + 120)); sleep 0.2
xdotool key Tab; sleep 0.3
xdotool type --delay 80 rome; sleep 0.3
xdotool key F5; sleep 0.3
xdotool mousemove $((x + 160)) $((y + 192)); sleep 0.2
xdotool click 1
for _ in $(seq 100); do grep -q '^toggled' "$work/app.log" && break; sleep 0.1; done
grep -q '^toggled' "$work/app.log" || { echo "smoke: the toggle button took no click"; cat "$work/app.log"; exit 1; }
xdotool mousemove $((x + 100)) $((y + 120)); sleep 0.2
xdotool key F8; sleep 0.3
# The pasted answer comes back selected: only a field that takes keys
# again after the paste response keeps "paris" through End, Backspace, s.
xdotool key End BackSpace; sleep 0.2
xdotool type --delay 80 s; sleep 0.3
xdotool key Return
for _ in $(seq 100); do grep -q '^finished' "$work/app.log" && break; sleep 0.1; done
grep -q '^finished button paris$' "$work/app.log" ||
  { echo "smoke: Enter did not press the default button with the answer"; cat "$work/app.log"; exit 1; }
sleep 0.3
import -window root "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/shown.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
differ=$(compare -metric AE "$work/sdl.png" "$work/headless.png" null: 2>&1)
[ "$differ" = "0" ] || { echo "smoke: the SDL2 surface differs from the headless pixels ($differ)"; exit 1; }
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  kill "$app" 2>/dev/null
  echo "smoke: Ctrl+Q did not quit"; cat "$work/app.log"; exit 1
fi
wait "$app" || { echo "smoke: the program failed"; cat "$work/app.log"; exit 1; }
grep -q '^quit$' "$work/app.log" || { echo "smoke: Ctrl+Q did not quit the piece"; cat "$work/app.log"; exit 1; }
for run in headless app; do
  grep '^trace ' "$work/$run.log" | cut -d' ' -f2- >"$work/$run.trace"
  diff -u "$here/input_piece.trace" "$work/$run.trace" ||
    { echo "smoke: the $run run's trace differs from the kept one"; exit 1; }
done
exit 0
