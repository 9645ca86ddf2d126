#!/usr/bin/env bash
# A framework dialog over a map window, used as an author would: the dialog
# is drawn headless, then under Xvfb with the SDL2 backend, where its
# screenshot must match the headless pixels exactly. A click on the map
# window below the blocking dialog changes nothing; the tool dialog that
# blocks nothing takes a click. Then text is typed into the edit, Tab moves
# to the calculation field, where Alt+Enter breaks the line; Tab moves on
# and Enter presses the default button, Escape
# cancels; the dialog opens again with OK disabled and its close box
# cancels it. Last a blocking modal run leaves the map window unclickable
# until Escape ends it. The handlers' trace of events must equal
# dlg_demo.trace.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 241 290
cd "$work"
mkdir -p piece-h piece-s

Q5W_BACKEND=headless "$program" "$work/piece-h" "$work/headless" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
place() { grep "^$1 " "$2" | head -n 1 | cut -d' ' -f2-; }
read -r dx dy dw dh <<<"$(place dialog "$work/headless.log")"
[ -n "$dh" ] || { echo "smoke: no dialog place"; cat "$work/headless.log"; exit 1; }

"$program" "$work/piece-s" "$work/sdl" wait >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 dialog demo$')
[ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do grep -q '^edit ' "$work/app.log" && break; sleep 0.1; done
grep -q '^map enabled 0$' "$work/app.log" || { echo "smoke: the map window stays enabled"; cat "$work/app.log"; exit 1; }
grep -q '^tool enabled 1$' "$work/app.log" || { echo "smoke: the tool dialog was disabled"; cat "$work/app.log"; exit 1; }
sleep 0.5
import -window "$win" "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
convert "$work/shot.png" -crop "${dw}x${dh}+${dx}+${dy}" +repage "$work/shown-dialog.png"
differ=$(compare -metric AE "$work/shown-dialog.png" "$work/headless-dialog.png" null: 2>&1)
echo "dialog: pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the dialog differs from the headless pixels"; exit 1; }

click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
# The map window below the blocking dialog: a click changes nothing.
read -r mx my <<<"$(place mapclick "$work/app.log")"
click "$mx" "$my"
import -window "$win" "$work/shot-after-click.png" || { echo "smoke: no screenshot"; exit 1; }
differ=$(compare -metric AE "$work/shot.png" "$work/shot-after-click.png" null: 2>&1)
echo "map click: pixels that changed: $differ"
[ "$differ" = "0" ] || { echo "smoke: a click on the disabled map window changed the screen"; exit 1; }
# The tool dialog blocks nothing and stays clickable.
read -r px py <<<"$(place ping "$work/app.log")"
click "$px" "$py"
for _ in $(seq 50); do grep -q '^tool ping$' "$work/app.log" && break; sleep 0.1; done
grep -q '^tool ping$' "$work/app.log" || { echo "smoke: the tool dialog took no click"; cat "$work/app.log"; exit 1; }

read -r ex ey <<<"$(place edit "$work/app.log")"
click "$ex" "$ey"
xdotool type --delay 60 "abc"
xdotool key --clearmodifiers Tab
xdotool type --delay 60 "1+2"
# Alt+Enter in the calculation field types the continuation mark and a
# line break; Enter there is the field's own, so Tab moves on to the list
# and Enter there presses the default button.
xdotool key --clearmodifiers alt+Return
sleep 0.2
xdotool type --delay 60 "3"
xdotool key --clearmodifiers Tab
sleep 0.2
xdotool key --clearmodifiers Return
for _ in $(seq 50); do grep -q '^apply ' "$work/app.log" && break; sleep 0.1; done
grep -q '^apply abc 1+2\\xac\\x0d\\x0a3$' "$work/app.log" || { echo "smoke: Enter did not press Apply with the texts"; cat "$work/app.log"; exit 1; }
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do grep -q '^reopened$' "$work/app.log" && break; sleep 0.1; done
grep -q '^reopened$' "$work/app.log" || { echo "smoke: Escape did not close the dialog"; cat "$work/app.log"; exit 1; }
# The close box, with OK disabled, cancels.
read -r cx cy <<<"$(grep '^close ' "$work/app.log" | tail -n 1 | cut -d' ' -f2-)"
click "$cx" "$cy"
# Last a blocking modal run: the map window takes no click meanwhile, and
# Escape ends the run with Cancel.
for _ in $(seq 50); do grep -q '^modal open$' "$work/app.log" && break; sleep 0.1; done
grep -q '^modal open$' "$work/app.log" || { echo "smoke: the modal dialog did not open"; cat "$work/app.log"; exit 1; }
grep -q '^main enabled 0$' "$work/app.log" || { echo "smoke: the modal run left its owner enabled"; cat "$work/app.log"; exit 1; }
read -r ax ay aw ah <<<"$(place mapplace "$work/app.log")"
sleep 0.3
import -window "$win" "$work/modal-before.png" || { echo "smoke: no screenshot"; exit 1; }
click "$mx" "$my"
import -window "$win" "$work/modal-after.png" || { echo "smoke: no screenshot"; exit 1; }
for shot in before after; do
  convert "$work/modal-$shot.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/map-$shot.png"
done
differ=$(compare -metric AE "$work/map-before.png" "$work/map-after.png" null: 2>&1)
echo "map click under the modal run: pixels that changed: $differ"
[ "$differ" = "0" ] || { echo "smoke: a click on the map changed it during the modal run"; exit 1; }
modal=$(smoke_find '^Modal Test$')
[ -n "$modal" ] || { echo "smoke: the modal dialog is not shown"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$modal" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Escape
smoke_wait_end "after Escape in the modal dialog"
grep -q '^modal result 2$' "$work/app.log" || { echo "smoke: the modal run did not end with Cancel"; cat "$work/app.log"; exit 1; }
grep -q '^icon selected 0$' "$work/app.log" || { echo "smoke: a click on the blocked map selected its icon"; cat "$work/app.log"; exit 1; }
grep '^event ' "$work/app.log" >"$work/trace"
if ! diff -u "$here/dlg_demo.trace" "$work/trace"; then
  echo "smoke: the handler's trace differs from the kept one"; cat "$work/app.log"; exit 1
fi
[ "$code" -eq 0 ]
