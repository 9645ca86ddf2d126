#!/usr/bin/env bash
# A display edited in the presentation window, as an author edits it: under
# Xvfb with the SDL2 backend the program opens a piece whose display icon
# holds three boxes. A double click on the icon in the flowline opens it
# for editing: the presentation window shows the boxes and the Toolbox
# window its buttons and icon area. A double click on the icon area selects
# every box (handles); Tab leaves the first selected, Right three times and
# Down twice move it, Tab and Delete remove the second; the Toolbox close
# box commits. Saved, the display record holds two boxes, the first moved
# by (3, 2), and the display opened again shows it there. The same input
# played headless gives the same pixels where the display stands. While
# the display is open, Text > Font lists the installed faces.
set -uo pipefail
program=$1
maker=$2
replay=$3
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 491 540
export Q5W_RUNTIME_DIR=$work/run Q5W_TRACE_MENUS=1
mkdir -p "$work/piece"
source "$(dirname "$0")/tb_smoke.sh"
Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
read -r _ icon_x icon_y < <(Q5W_BACKEND=headless "$maker" where "$work/piece" 2>/dev/null | grep '^icon')
[ -n "${icon_y:-}" ] || fail "no icon place"

start
open_display first
# The presentation shows the three boxes, paused for editing.
read -r rx ry rw rh < <(box_of first-open '#FF0000')
echo "the red box: $rx $ry $rw $rh"
[ "${rw:-0}" -eq 60 ] && [ "${rh:-0}" -eq 60 ] || fail "the presentation does not show the display"
[ "$(count_of first-open '#00FF00')" -ge 3600 ] || fail "the presentation does not show the green box"
# The Toolbox window: its grey buttons and its white icon area.
eval "$(xdotool getwindowgeometry --shell "$toolbox")"
tx=$X ty=$Y tw=$WIDTH th=$HEIGHT
convert "$work/first-open.png" -crop "${tw}x${th}+${tx}+${ty}" +repage "$work/toolbox.png"
grey=$(count_of toolbox '#B7B7B7')
echo "toolbox grey pixels: $grey"
[ "$grey" -gt 1000 ] || fail "the Toolbox shows no buttons"
# The icon area (3, 3)-(33, 42) is white around the edited icon's symbol.
convert "$work/toolbox.png" -crop 30x39+3+3 +repage "$work/area.png"
[ "$(count_of area white)" -gt 800 ] || fail "the Toolbox shows no icon area"
[ "$(count_of area black)" -gt 20 ] || fail "the icon area shows no icon"

# Select all through the icon area: handles (black) at the boxes' corners.
xdotool mousemove $((tx + 18)) $((ty + 24)) click --repeat 2 --delay 60 1
sleep 1
shot selected
black_before=$(count_of first-open '#000000')
black_after=$(count_of selected '#000000')
echo "black pixels before $black_before after $black_after"
[ "$black_after" -gt "$black_before" ] || fail "selecting all drew no handles"

# The keys go to the edited window: the pointer rests over it.
xdotool mousemove $((rx + 300)) $((ry + 250))
sleep 0.5
for k in Tab Right Right Right Down Down Tab Delete; do
  xdotool key "$k"
  sleep 0.3
done
for _ in $(seq 20); do
  shot edited
  read -r ex ey _ < <(box_of edited '#FF0000')
  [ "$(count_of edited '#00FF00')" -lt 100 ] && break
  sleep 0.25
done
echo "red box from $rx,$ry to $ex,$ey"
[ "$ex" -eq $((rx + 3)) ] && [ "$ey" -eq $((ry + 2)) ] || fail "the first box did not move by (3, 2)"
[ "$(count_of edited '#00FF00')" -lt 100 ] || fail "the second box is still shown"
# The display's part of the presentation window, from its origin (the red
# box stood at 40, 40), against the headless run of the same input.
Q5W_BACKEND=headless "$replay" "$work/headless.png" 400 160 >"$work/replay.log" 2>&1 ||
  { cat "$work/replay.log"; fail "the headless run failed"; }
convert "$work/edited.png" -crop "400x160+$((rx - 40))+$((ry - 40))" +repage "$work/edited-display.png"
differ=$(compare -metric AE "$work/edited-display.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ from the headless run: $differ"
[ "$differ" = "0" ] || fail "the edited display differs from the headless pixels"

# Text is the sixth pop-up of the menu bar; its first item, Font, opens
# with F. Each pop-up shown is traced with its items.
xdotool mousemove --window "$win" 14 9 click 1
sleep 0.5
for _ in 1 2 3 4 5; do
  xdotool key Right
  sleep 0.2
done
xdotool key f
fonts=""
for _ in $(seq 30); do
  fonts=$(grep '^menu: pop-up .*Liberation' "$work/app.log" | tail -n 1)
  [ -n "$fonts" ] && break
  sleep 0.2
done
for _ in 1 2 3; do
  xdotool key Escape
  sleep 0.2
done
echo "the Font pop-up: ${fonts:0:160}..."
for face in "Liberation Sans" "Liberation Serif" "Liberation Mono" "DejaVu Sans"; do
  echo "$fonts" | tr '|' '\n' | grep -qx "$face" || fail "the Font pop-up does not list $face"
done

# Closing the Toolbox window (its system menu's Close) commits.
commit_save_quit

Q5W_BACKEND=headless "$maker" show "$work/piece" >"$work/show.txt" 2>/dev/null
cat "$work/show.txt"
[ "$(grep -c '^box' "$work/show.txt")" -eq 2 ] || fail "the display record does not hold two boxes"
[ "$(sed -n 1p "$work/show.txt")" = "box 43 42 103 102" ] || fail "the first box was not stored moved"
[ "$(sed -n 2p "$work/show.txt")" = "box 240 40 300 100" ] || fail "the third box was not kept"

start
open_display again
read -r gx gy _ < <(box_of again-open '#FF0000')
[ "$gx" -eq "$ex" ] && [ "$gy" -eq "$ey" ] || fail "reopened, the first box stands at $gx,$gy"
[ "$(count_of again-open '#00FF00')" -lt 100 ] || fail "reopened, the second box is back"
echo "edited, committed, saved and reopened"
