#!/usr/bin/env bash
# The shape tools, as an author uses them: under Xvfb with the SDL2 backend
# the program opens the fixture piece's display (a red, a green and a blue
# box and a line of black text below them) for editing. Each shape tool is picked in the Toolbox window and
# dragged in the presentation window: a rectangle, a straight line dragged
# at a slant (it lands on 45 degrees), an ellipse and a rounded rectangle
# whose corner handle is then dragged past the centre (its corners grow to
# the whole box); the text tool types "Hello" into a new box. Each shape shows its black outline, unfilled. With nothing selected, Text > Style > Bold (Ctrl+Alt+B)
# changes only the current text attributes; the Fills palette (Ctrl+D) marks
# the picked rectangle's fill and fills it. The Toolbox close box commits;
# saved and reopened, the display record holds the new shapes and the
# piece's toolbox settings record keeps the bold current attribute. Started
# again on the saved piece, Control > Restart shows the display as the
# editor showed it: the shapes and the fixture's text.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 493 540
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
source "$(dirname "$0")/tb_smoke.sh"

Q5W_BACKEND=headless "$maker" make-text "$work/piece" >/dev/null 2>&1 || fail "no fixture"
read -r _ icon_x icon_y < <(Q5W_BACKEND=headless "$maker" where "$work/piece" 2>/dev/null | grep '^icon')
[ -n "${icon_y:-}" ] || fail "no icon place"

start
open_display first
read -r rx ry rw _ < <(box_of first-open '#FF0000')
[ "${rw:-0}" -eq 60 ] || fail "the presentation does not show the red box"
# Scene point (x, y) on the screen: the red box stands at (40, 40).
ox=$((rx - 40)) oy=$((ry - 40))
at() { echo $((ox + $1)) $((oy + $2)); }
# The colour of a scene point in a shot, as "R,G,B".
colour_at() {
  convert "$work/$1.png" -crop "1x1+$((ox + $2))+$((oy + $3))" \
    -format '%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]' info: 2>/dev/null
}

# Dark pixels (text, outlines) in a scene rectangle of a shot.
dark_in() {
  convert "$work/$1.png" -crop "$4x$5+$((ox + $2))+$((oy + $3))" +repage -colorspace Gray \
    -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
[ "$(dark_in first-open 40 110 260 20)" -gt 20 ] || fail "the editor does not show the fixture's text"

# The Toolbox buttons by their place in its client area.
eval "$(xdotool getwindowgeometry --shell "$toolbox")"
tx=$X ty=$Y
pick() {
  xdotool mousemove $((tx + $1)) $((ty + $2)) click 1
  sleep 0.4
}
drag() {
  xdotool mousemove $(at "$1" "$2")
  sleep 0.1
  xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
  sleep 0.1
  xdotool mousedown 1
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $(at $(($1 + ($3 - $1) * i / 6)) $(($2 + ($4 - $2) * i / 6)))
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.6
}

# The editor shows each new shape selected: its handles stand on the
# corners of its box (a line's on its two ends; a rounded rectangle's corner
# handle alone while its tool is current).
# A handle box centred on a scene point: its left edge 3 pixels left of it.
handle_at() { [ "$(colour_at "$1" $(($2 - 3)) "$3")" = "0,0,0" ]; }
# Black pixels of an outline within a pixel of a scene point.
ink_near() {
  [ "$(convert "$work/$1.png" -crop "3x3+$((ox + $2 - 1))+$((oy + $3 - 1))" +repage \
    -fill white +opaque black -fill black -opaque black -negate \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)" -gt 0 ]
}
pick 77 33  # rectangle
drag 60 150 160 220
shot rect
handle_at rect 60 150 || fail "no rectangle selected where it was dragged"
handle_at rect 160 220 || handle_at rect 161 221 || fail "the rectangle does not reach the release point"
ink_near rect 85 150 || fail "the new rectangle's outline is not drawn"

pick 103 12  # straight line
drag 200 150 260 180
shot line
handle_at line 200 150 || fail "no line from the press point"
handle_at line 260 210 || fail "the straight line does not end on 45 degrees"
handle_at line 260 180 && fail "the straight line kept its slant"
handle_at line 60 150 && fail "the rectangle stayed selected"

pick 51 33  # ellipse
drag 300 150 380 210
shot oval
handle_at oval 300 150 || fail "no ellipse selected where it was dragged"

pick 103 33  # rounded rectangle
drag 60 240 180 300
shot round
handle_at round 75 255 || fail "no corner handle 15 in from the corner"
handle_at round 60 240 && fail "the resize handles show with the rounded-rectangle tool current"
# Its corner handle dragged past the centre stops at the centre.
drag 75 255 400 420
shot corner
handle_at corner 120 270 || fail "the corner handle did not stop at the centre"
handle_at corner 75 255 && fail "the corner handle stayed where it was"
[ "$(count_of corner '#000000')" -gt 0 ] || fail "no handles at all"

# The text tool: a click on empty space opens a box there and typed keys
# go into it; picking another tool ends the edit.
pick 77 12  # text
xdotool mousemove $(at 60 330) click 1
sleep 0.3
xdotool type --delay 30 "Hello"
sleep 0.4
shot typed
[ "$(dark_in typed 60 322 60 20)" -gt 20 ] || fail "the typed text does not show"
pick 103 33  # rounded rectangle again

# A click on empty space with the tool deselects (it makes no box); Bold
# then changes only the current attributes.
xdotool mousemove $(at 420 300) click 1
sleep 0.4
shot before-bold
# Nothing is selected now: what shows is the shapes themselves, outlined
# in black and unfilled.
ink_near before-bold 110 150 || fail "the rectangle's top edge is not drawn"
ink_near before-bold 60 185 || fail "the rectangle's left edge is not drawn"
[ "$(colour_at before-bold 110 185)" = "255,255,255" ] || fail "the rectangle is filled"
ink_near before-bold 230 180 || fail "the line is not drawn"
ink_near before-bold 300 180 || fail "the ellipse is not drawn"
ink_near before-bold 380 180 || fail "the ellipse's right side is not drawn"
ink_near before-bold 60 270 || fail "the rounded rectangle is not drawn"
xdotool key --clearmodifiers ctrl+alt+b
sleep 0.6
shot after-bold
scene() { convert "$work/$1.png" -crop "600x420+$ox+$oy" +repage "$work/$1-scene.png"; }
scene before-bold
scene after-bold
[ "$(compare -metric AE "$work/before-bold-scene.png" "$work/after-bold-scene.png" null: 2>&1 | cut -d' ' -f1)" = "0" ] ||
  fail "Bold changed the display"

# The Fills palette follows the selection: the rectangle picked with the
# pointer has no fill, so Window > Inspectors > Fills (Ctrl+D) opens with
# its first cell marked in dark blue; the solid cell fills the rectangle
# alone and is marked in its turn. The palette stays open: the Toolbox
# closes it.
# Takes shot $1 until the rest of the arguments hold (4 s at most).
shot_until() {
  local name=$1
  shift
  for _ in $(seq 40); do
    import -window root "$work/$name.png" 2>/dev/null || fail "no screenshot $name"
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pick 51 12  # pointer
xdotool mousemove $(at 110 150) click 1
shot_until picked handle_at picked 60 150 || fail "the pointer did not select the rectangle"
xdotool key --clearmodifiers ctrl+d
fills=""
for _ in $(seq 30); do
  fills=$(xdotool search --onlyvisible --name '^Fills' 2>/dev/null | head -n 1)
  [ -n "$fills" ] && break
  sleep 0.1
done
[ -n "$fills" ] || fail "Ctrl+D opened no Fills palette"
eval "$(xdotool getwindowgeometry --shell "$fills")"
fx=$X fy=$Y
# A picture point of the palette (its grid stands at -1, -1) in a shot.
palette_colour() {
  convert "$work/$1.png" -crop "1x1+$((fx + $2 - 1))+$((fy + $3 - 1))" \
    -format '%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]' info: 2>/dev/null
}
marked() { [ "$(palette_colour "$1" "$2" "$3")" = "0,0,31" ]; }
shot_until fills marked fills 7 16 || fail "the Fills palette does not mark the rectangle's no fill"
xdotool mousemove $((fx + 18)) $((fy + 51)) click 1
shot_until filled-marked eval 'marked filled-marked 7 52 && ! marked filled-marked 7 16' ||
  fail "the Fills palette does not mark the solid fill alone"
# A click on empty space deselects; the rectangle alone is filled.
xdotool mousemove $(at 420 300) click 1
shot_until deselected eval '! handle_at deselected 60 150' || fail "the click on empty space did not deselect"
shot filled
[ "$(colour_at filled 110 185)" = "0,0,0" ] || fail "the solid fill did not reach the rectangle"
[ "$(colour_at filled 340 180)" = "255,255,255" ] || fail "the fill reached the ellipse"
scene filled

# A click on the Toolbox's pointer button brings the Toolbox forward for
# its close box.
pick 51 12
commit_save_quit
Q5W_BACKEND=headless "$maker" show "$work/piece" >"$work/show.txt" 2>/dev/null
cat "$work/show.txt"
[ "$(grep -c '^box' "$work/show.txt")" -eq 9 ] || fail "the display record does not hold the texts and the four new shapes"
grep -q '^box 55 322 ' "$work/show.txt" || fail "the typed text was not stored where it was typed"
grep -q '^box 40 110 300 ' "$work/show.txt" || fail "the text was not stored back in its place"
grep -qx 'box 60 150 161 221' "$work/show.txt" || fail "the rectangle was not stored as drawn"
grep -qx 'box 200 150 260 210' "$work/show.txt" || fail "the line was not stored on 45 degrees"
grep -qx 'box 300 150 381 211' "$work/show.txt" || fail "the ellipse was not stored as drawn"
Q5W_BACKEND=headless "$maker" settings "$work/piece" >"$work/settings.txt" 2>/dev/null
cat "$work/settings.txt"
read -r _ bits _ <"$work/settings.txt"
[ $((${bits:-0} & 1)) -eq 1 ] || fail "the settings record does not keep the bold current attribute"
# The running piece shows what the editor showed.
start
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+r
# The red box and the fixture's text below it shown.
run_shown() {
  read -r qx qy qw _ < <(box_of "$1" '#FF0000')
  [ "${qw:-0}" -eq 60 ] || return 1
  ox=$((qx - 40)) oy=$((qy - 40))
  [ "$(dark_in "$1" 40 110 260 20)" -gt 20 ]
}
shot_until run run_shown run
shot run
read -r qx qy qw _ < <(box_of run '#FF0000')
[ "${qw:-0}" -eq 60 ] || fail "the running piece does not show the red box"
convert "$work/run.png" -crop "600x420+$((qx - 40))+$((qy - 40))" +repage "$work/run-scene.png"
ox=$((qx - 40)) oy=$((qy - 40))
[ "$(dark_in run 40 110 260 20)" -gt 20 ] || fail "the running piece does not show the fixture's text"
differ=$(compare -metric AE "$work/filled-scene.png" "$work/run-scene.png" null: 2>&1 | cut -d' ' -f1)
echo "the running piece differs from the editor's view in ${differ:-?} pixels"
[ "${differ:-999999}" -lt 20 ] 2>/dev/null || fail "the running piece does not show the display as the editor did"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 10); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && xdotool key --clearmodifiers alt+F4
smoke_wait_end "after running"
echo "drew a rectangle, a 45-degree line, an ellipse and a rounded rectangle, grew its corners, kept Bold, filled the rectangle from the Fills palette and ran it as edited"
