#!/usr/bin/env bash
# The pointer in the display editor, as an author uses it: under Xvfb with
# the SDL2 backend the program opens a piece whose display holds a red, a
# green and a blue box and a magenta line below them, opened for editing
# by a double click on its icon.
# View > Grid shows grey marks under the boxes and takes them away again.
# A click on the red box selects it (handles), a Shift-click adds the
# green one; a quick drag moves both as inverted outlines (a shot during
# the drag shows them, the boxes still in place) and after the release the
# boxes stand moved. Holding the button a second on the blue box drags it
# live (moved before the release). A marquee selects the red and green
# boxes, Ctrl+G groups them (one set of handles), Ctrl+Z ungroups them and
# a second Ctrl+Z groups them again. Dragging the blue box's bottom-left
# handle with Shift held keeps it square and lays it over the group; Bring
# to Front (Ctrl+Shift+Up) puts the group over it; Delete takes the group
# away and Ctrl+Z brings it back. The Toolbox close box commits; saved, the
# display record holds the blue box, the line as it was and, in front of
# them, the group, where they were left. The same input played headless gives the same pixels
# where the display stands.
set -uo pipefail
program=$1
maker=$2
replay=$3
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 493 540
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
source "$(dirname "$0")/tb_smoke.sh"

Q5W_BACKEND=headless "$maker" make-line "$work/piece" >/dev/null 2>&1 || fail "no fixture"
read -r _ icon_x icon_y < <(Q5W_BACKEND=headless "$maker" where "$work/piece" 2>/dev/null | grep '^icon')
[ -n "${icon_y:-}" ] || fail "no icon place"

start
open_display first
read -r rx ry rw _ < <(box_of first-open '#FF0000')
[ "${rw:-0}" -eq 60 ] || fail "the presentation does not show the red box"
read -r gx gy _ < <(box_of first-open '#00FF00')
read -r bx by _ < <(box_of first-open '#0000FF')
# Scene point (x, y) on the screen: the red box stands at (40, 40).
ox=$((rx - 40)) oy=$((ry - 40))
at() { echo $((ox + $1)) $((oy + $2)); }

# View > Grid lays grey marks every 32 pixels over the display, under its
# boxes; chosen again it takes them away.
grid() {
  xdotool mousemove 75 28 click 1
  sleep 0.4
  xdotool key g
  shot "$1"
}
grid grid-on
pixel() { convert "$work/$1.png" -format "%[pixel:p{$((ox + $2)),$((oy + $3))}]" info:; }
[ "$(pixel grid-on 32 32)" = "srgb(136,136,136)" ] && [ "$(pixel grid-on 34 32)" = "srgb(136,136,136)" ] &&
  [ "$(pixel grid-on 33 32)" = "srgb(255,255,255)" ] || fail "View > Grid drew no mark at (32, 32)"
[ "$(pixel grid-on 64 64)" = "srgb(255,0,0)" ] || fail "a mark lies over the red box"
grid grid-off
[ "$(count_of grid-off '#888888')" -eq 0 ] || fail "View > Grid again left marks"

black_before=$(count_of first-open '#000000')
xdotool mousemove $(at 70 70) click 1
sleep 0.6
xdotool keydown shift mousemove $(at 170 70) click 1 keyup shift
sleep 0.6
shot two
[ "$(count_of two '#000000')" -gt $((black_before + 40)) ] || fail "the clicks drew no handles"

# A quick drag: outlines follow, the boxes wait for the release.
xdotool mousemove $(at 70 70) mousedown 1
for _ in 1 2 3 4 5; do
  xdotool mousemove_relative -- 6 10
  sleep 0.04
done
import -window root "$work/dragging.png" 2>/dev/null || fail "no shot during the drag"
read -r dx dy _ < <(box_of dragging '#FF0000')
inverted=$(count_of dragging '#00FFFF')
echo "during the drag: red box at $dx,$dy, $inverted inverted pixels on it"
xdotool mouseup 1
[ "$dx" -eq "$rx" ] && [ "$dy" -eq "$ry" ] || fail "the red box moved before the release"
[ "$inverted" -gt 20 ] || fail "no inverted outline during the drag"
sleep 0.8
shot moved
read -r mx my _ < <(box_of moved '#FF0000')
read -r hx hy _ < <(box_of moved '#00FF00')
echo "after the release: red $mx,$my green $hx,$hy"
[ "$mx" -eq $((rx + 30)) ] && [ "$my" -eq $((ry + 50)) ] || fail "the red box did not move by (30, 50)"
[ "$hx" -eq $((gx + 30)) ] && [ "$hy" -eq $((gy + 50)) ] || fail "the green box did not move with it"

# Held for a second, the blue box follows live.
xdotool mousemove $(at 270 70) mousedown 1
sleep 1.4
xdotool mousemove_relative -- 10 0
sleep 0.1
xdotool mousemove_relative -- 10 0
sleep 0.6
shot live
read -r lx ly _ < <(box_of live '#0000FF')
xdotool mouseup 1
echo "held drag: blue from $bx,$by to $lx,$ly before the release"
[ "$lx" -eq $((bx + 20)) ] && [ "$ly" -eq "$by" ] || fail "the blue box did not move live"

# A marquee round the red and green boxes (blue is outside it), pressed
# after the double-click time.
sleep 0.8
xdotool mousemove $(at 60 80) mousedown 1
xdotool mousemove $(at 150 120)
sleep 0.1
xdotool mousemove $(at 240 160)
sleep 0.1
xdotool mouseup 1
sleep 0.4
shot marqueed
# Grouped, one set of handles stands where there were two; Undo ungroups
# and a second Undo groups again.
handles() { echo $(($(count_of "$1" '#000000') - black_before)); }
two=$(handles marqueed)
xdotool mousemove $(at 400 300)
steps=""
for k in ctrl+g ctrl+z ctrl+z; do
  xdotool key --clearmodifiers "$k"
  sleep 0.5
  shot "after-$k"
  steps="$steps $(handles "after-$k")"
done
echo "handle pixels: two selected $two, then$steps"
read -r grouped ungrouped regrouped <<<"$steps"
[ "$grouped" -lt "$two" ] || fail "grouping left two sets of handles"
[ "$ungrouped" -eq "$two" ] || fail "Undo did not ungroup"
[ "$regrouped" -eq "$grouped" ] || fail "a second Undo did not group again"
read -r fx fy _ < <(box_of after-ctrl+z '#FF0000')
[ "$fx" -eq "$mx" ] && [ "$fy" -eq "$my" ] || fail "grouping moved the red box"

# The blue box's bottom-left handle dragged with Shift: it stays square.
xdotool mousemove $(at 290 70) click 1
sleep 0.8
xdotool mousemove $(at 260 100) keydown shift mousedown 1
for _ in 1 2 3 4 5 6; do
  xdotool mousemove_relative -- -10 10
  sleep 0.04
done
xdotool mouseup 1 keyup shift
sleep 0.6
shot resized
read -r sx sy sw sh < <(box_of resized '#0000FF')
echo "the blue box after the Shift drag: $sx,$sy ${sw}x$sh (was $lx,$ly 60x60)"
[ "${sw:-0}" -gt 100 ] && [ "$sw" -eq "$sh" ] || fail "the Shift corner drag did not keep the box square"
[ $((sx + sw)) -eq $((lx + 60)) ] && [ "$sy" -eq "$ly" ] || fail "the Shift corner drag moved the opposite corner"
green_under=$(count_of resized '#00FF00')
# The group selected and brought to the front shows its green box whole.
xdotool mousemove $(at 100 120) click 1
sleep 0.6
xdotool key --clearmodifiers ctrl+shift+Up
sleep 0.6
shot front
green_front=$(count_of front '#00FF00')
echo "green pixels under the blue box $green_under, in front $green_front"
[ "$green_front" -gt $((green_under + 500)) ] || fail "Bring to Front left the group behind the blue box"
xdotool key --clearmodifiers Delete
sleep 0.6
shot deleted
[ "$(count_of deleted '#FF0000')" -lt 100 ] || fail "Delete left the group"
xdotool key --clearmodifiers ctrl+z
sleep 0.6
shot undeleted
[ "$(count_of undeleted '#00FF00')" -eq "$green_front" ] || fail "Undo did not bring the group back in front"
# The display's part of the presentation window, from its origin, against
# the headless run of the same input.
Q5W_BACKEND=headless "$replay" "$work/headless.png" 400 200 pointer >"$work/replay.log" 2>&1 ||
  { cat "$work/replay.log"; fail "the headless run failed"; }
convert "$work/undeleted.png" -crop "400x200+$ox+$oy" +repage "$work/undeleted-display.png"
differ=$(compare -metric AE "$work/undeleted-display.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ from the headless run: $differ"
[ "$differ" = "0" ] || fail "the edited display differs from the headless pixels"

# A click on the Toolbox's pointer button brings the Toolbox forward for
# its close box.
eval "$(xdotool getwindowgeometry --shell "$toolbox")"
xdotool mousemove $((X + 50)) $((Y + 12)) click 1
sleep 0.5
commit_save_quit
Q5W_BACKEND=headless "$maker" show "$work/piece" >"$work/show.txt" 2>/dev/null
cat "$work/show.txt"
[ "$(grep -c '^box' "$work/show.txt")" -eq 3 ] || fail "the display record does not hold the group, the blue box and the line"
blue="box $((sx - ox)) $((sy - oy)) $((sx - ox + sw)) $((sy - oy + sh))"
[ "$(sed -n 1p "$work/show.txt")" = "$blue" ] || fail "the blue box was not stored resized behind the group ($blue)"
[ "$(sed -n 2p "$work/show.txt")" = "box 40 180 300 180" ] || fail "the line was not kept"
[ "$(sed -n 3p "$work/show.txt")" = "box 70 90 230 150" ] || fail "the group was not stored where it was left"
echo "selected, dragged, held, grouped, undone twice, resized, restacked, deleted, undone and committed"
