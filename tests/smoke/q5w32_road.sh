#!/usr/bin/env bash
# The authoring road from an empty piece to a saved one that runs, as a new
# author walks it: under Xvfb with the SDL2 backend the program starts on
# the untitled piece. From the icon palette a display and an interaction go
# onto the flowline, and a map icon dropped beside the interaction becomes
# a response: the Response Type dialog asks its type (Button, as offered,
# OK). A double click on its branch opens its properties, where its label
# becomes "Next" and its branch "Exit Interaction" (OK). A double click on
# the display opens it for editing: the text tool writes "Hello" (typed
# keys reach it as the window system's text input) in a new box, which
# shrinks to the word when the pointer is picked and stays selected; Text >
# Style > Bold (Ctrl+Alt+B) makes the word bold; the rectangle tool draws a
# rectangle. The Toolbox closes. Control > Restart shows the display as the
# editor showed it (pixels) and the interaction waits with its "Next"
# button; File > Save As then names the piece. Started again on the file
# after Alt+F4, the program shows the flowline as it was left, and the run
# shows the same pixels as the first one; the saved piece read through the
# store holds the two icons, the response's type, branch and label, the
# bold "Hello" and the rectangle where they were drawn.
set -uo pipefail
program=$1
helper=$2  # tb_edit_app: the map's points and what a saved piece keeps
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 941 990
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$work"/*.txt "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
# Pixels that differ between two shots, within a region when given.
differ() {
  local a=$work/$1.png b=$work/$2.png
  if [ -n "${3:-}" ]; then
    convert "$a" -crop "$3" +repage "$work/a.png"
    convert "$b" -crop "$3" +repage "$work/b.png"
    a=$work/a.png b=$work/b.png
  fi
  compare -metric AE "$a" "$b" null: 2>&1 | cut -d' ' -f1
}
# Takes shot $1 until the rest of the arguments hold (about 10 s at most:
# a sanitizer build is slow).
shot_until() {
  local name=$1
  shift
  for _ in $(seq 50); do
    shot "$name"
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
changed() { [ "$(differ "$1" "$2" "${3:-}")" != "0" ]; }
count_of() {
  convert "$work/$1.png" -crop "$3" +repage -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# Dark pixels (text, outlines) in a region of a shot.
dark_in() {
  convert "$work/$1.png" -crop "$2" +repage -colorspace Gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
drag() {
  local x=$1 y=$2 tx=$3 ty=$4 s
  xdotool mousemove "$x" "$y" mousedown 1
  for s in 1 2 3 4; do
    sleep 0.05
    xdotool mousemove $((x + (tx - x) * s / 4)) $((y + (ty - y) * s / 4))
  done
  sleep 0.05
  xdotool mouseup 1
  xdotool mousemove 700 740
}
# The top-left corner of the largest white area of a shot.
white_corner() {
  convert "$work/$1.png" -fill black +opaque white -morphology Erode Square:10 -trim \
    -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}'
}
# The corner of a dialog's navy caption below the map's top: its first row
# of over 300 navy pixels and that row's first navy pixel, in $left, $top.
caption() {
  top=$(convert "$work/$1.png" -crop "1024x$((768 - my))+0+$my" +repage -fill black +opaque '#000080' \
    -fill white -opaque '#000080' -colorspace gray -scale "1x$((768 - my))!" -depth 16 txt:- 2>/dev/null |
    awk -v base="$my" -F'[,:() ]+' 'NR > 1 && $3 > 19200 { print base + $2; exit }')
  [ -n "$top" ] || return 1
  left=$(convert "$work/$1.png" -crop "1024x1+0+$((top + 1))" +repage -fill black +opaque '#000080' \
    -fill white -opaque '#000080' -format '%@' info: 2>/dev/null | sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/')
  [ -n "$left" ]
}
at() {
  xdotool mousemove $((left + $1)) $((top + $2)) click "${@:3}" 1
  sleep 0.3
}

Q5W_BACKEND=headless "$helper" road-where "$work/piece" >"$work/where.txt" 2>/dev/null || fail "no map points"
read -r _ display_x display_y < <(grep '^display' "$work/where.txt")
read -r _ branch_x branch_y < <(grep '^branch' "$work/where.txt")
[ -n "${display_y:-}" ] && [ -n "${branch_y:-}" ] || fail "no map points"

cd "$work/piece" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || fail "no splash"
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
# The icon palette's display cell is the topmost pixel of its colour; the
# map's client area the largest white area.
px="" my=""
for _ in $(seq 40); do
  shot empty
  at_cell=$(convert "$work/empty.png" txt:- | grep -m1 -i '#C00000' | cut -d: -f1)
  read -r mx my < <(white_corner empty)
  [ -n "$at_cell" ] && [ -n "${my:-}" ] && break
  sleep 0.2
done
[ -n "$at_cell" ] && [ -n "${my:-}" ] || fail "no icon palette or flowline"
px=$((${at_cell%,*} - 8)) py=$((${at_cell#*,} - 5))
cell() { echo $((px + 14)) $((py + $1)); }  # a palette cell's middle, by its middle y
map_area="360x240+$mx+$my"
echo "palette at $px,$py; map client at $mx,$my"

drag $(cell 12) $((px + 145)) $((py + 77))
shot_until display changed empty display "$map_area" || fail "no display icon came from the palette"
drag $(cell 174) $((px + 145)) $((py + 107))
shot_until interaction changed display interaction "$map_area" || fail "no interaction came from the palette"
# The map cell dropped right of the interaction: the Response Type dialog
# comes up beside the map with Button chosen; Enter takes it.
drag $(cell 216) $((mx + 67)) $((my + 88))
shot_until typed changed interaction typed "500x300+500+80" || fail "no Response Type dialog"
xdotool key Return
shot_until responded eval '! changed interaction responded "500x300+500+80"' || fail "the Response Type dialog stayed"

# The response's properties: label and branch.
xdotool mousemove $((mx + branch_x)) $((my + branch_y)) click --repeat 2 --delay 60 1
shot_until props caption props || fail "a double click on the branch opened no properties"
echo "the response's properties at $left,$top"
at 212 175 --repeat 2 --delay 60
xdotool type --delay 30 "Next"
at 186 86
at 343 191
at 199 232
at 410 34
shot_until closed eval '! caption closed' || fail "OK did not close the properties"

# The display opened for editing: the Toolbox (named as the icon) and the
# presentation window, whose client area is the white one right of the map.
xdotool mousemove $((mx + display_x)) $((my + display_y)) click --repeat 2 --delay 60 1
toolbox=""
for _ in $(seq 100); do
  toolbox=$(xdotool search --onlyvisible --pid "$app" --name '^Untitled$' 2>/dev/null | grep -vx "$win" | head -n 1)
  [ -n "$toolbox" ] && break
  sleep 0.1
done
[ -n "$toolbox" ] || fail "the display did not open for editing"
# Picks a tool by its button's place in the Toolbox and waits until the
# button shows it current (dark).
pick() {
  local colour=""
  for _ in $(seq 10); do
    xdotool mousemove $((tx + $1)) $((ty + $2)) click 1
    for _ in $(seq 5); do
      sleep 0.1
      colour=$(import -window root -crop "1x1+$((tx + $1))+$((ty + $2 - 1))" +repage txt:- 2>/dev/null | tail -n 1 |
        grep -o '#[0-9A-F]\{6\}')
      [ "$colour" = "#484848" ] && return 0
    done
  done
  fail "the tool at $1,$2 in the Toolbox was not picked"
}
# The white corner of the shot's part right of the map gives the stage's
# top (below the menu bar's white lower edge), that of the part below the
# map its left.
stage_corner() {
  local r b
  r=$(convert "$work/$1.png" -crop 380x700+460+60 +repage -fill black +opaque white -morphology Erode Square:10 \
    -trim -format '%Y' info: 2>/dev/null | tr -d '+')
  b=$(convert "$work/$1.png" -crop 1024x300+0+400 +repage -fill black +opaque white -morphology Erode Square:10 \
    -trim -format '%X' info: 2>/dev/null | tr -d '+')
  [ -n "$r" ] && [ -n "$b" ] || return 1
  sy=$((60 + r - 10 + 1)) sx=$((b - 10))
}
shot_until opened stage_corner opened || fail "no presentation window"
# The Toolbox, once it stands where it stays: right of the presentation
# window's top.
X=0 Y=0
for _ in $(seq 50); do
  eval "$(xdotool getwindowgeometry --shell "$toolbox" 2>/dev/null)"
  [ "$X" -gt 600 ] && break
  sleep 0.1
done
[ "$X" -gt 600 ] || fail "the Toolbox did not come to its place right of the presentation window ($X,$Y)"
tx=$X ty=$Y
echo "Toolbox at $tx,$ty"
echo "stage at $sx,$sy"
stage="600x420+$sx+$sy"
# The text tool writes in a new box at stage point (60, 100).
pick 77 12
xdotool mousemove $((sx + 60)) $((sy + 100)) click 1
sleep 0.2
xdotool type --delay 30 "Hello"
words="80x24+$((sx + 50))+$((sy + 88))"
shot_until typed-hello eval '[ "$(dark_in typed-hello "$words")" -gt 20 ]' || fail "the typed word does not show"
# Picking the pointer ends the edit; the box, pulled in to the word, stays
# selected, so Bold reaches the whole text.
pick 51 12
xdotool mousemove 700 740
sleep 0.3
shot plain
xdotool key --clearmodifiers ctrl+alt+b
shot_until bold eval '[ "$(dark_in bold "$words")" -gt $(( $(dark_in plain "$words") * 5 / 4 )) ]' ||
  fail "Bold did not thicken the word: $(dark_in plain "$words") dark pixels before, $(dark_in bold "$words") after"
pick 77 33  # rectangle
drag $((sx + 60)) $((sy + 160)) $((sx + 200)) $((sy + 240))
# A click on empty space with the tool deselects and draws nothing.
xdotool mousemove $((sx + 500)) $((sy + 380)) click 1
xdotool mousemove 700 740
shot_until edited eval '[ "$(dark_in edited "3x60+$((sx + 59))+$((sy + 170))")" -gt 50 ] &&
  [ "$(count_of edited "#C0C0C0" "$stage")" = 0 ]' || fail "no rectangle drawn, or handles left"
xdotool windowfocus --sync "$toolbox" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
toolbox_shown() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$toolbox"; }
for _ in $(seq 100); do
  toolbox_shown || break
  sleep 0.1
done
toolbox_shown && fail "the Toolbox did not close"

# The flowline as it will be saved.
xdotool mousemove 700 740
sleep 0.3
shot saved

# The run: the display as the editor showed it, and the button waiting.
button="80x24+$((sx + 96))+$((sy + 32))"
run_shown() {
  [ "$(count_of "$1" "#C0C0C0" "$button")" -gt 600 ] && [ "$(dark_in "$1" "$words")" -gt 20 ]
}
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+r
shot_until run run_shown run || fail "the run shows no button or no text"
sleep 0.3
shot run
[ "$(dark_in run "$button")" -gt 20 ] || fail "the button shows no label"
# The button's place painted white in both, the rest of the stage equal.
blank() {
  convert "$work/$1.png" -crop "$stage" +repage -fill white -draw "rectangle 96,32 176,56" "$work/$1-stage.png"
}
blank edited
blank run
n=$(compare -metric AE "$work/edited-stage.png" "$work/run-stage.png" null: 2>&1 | cut -d' ' -f1)
echo "the run differs from the editor's view in $n pixels"
[ "$n" = "0" ] || fail "the run does not show the display as the editor did"

# File > Save As (the fifth item of the File menu), once the menu shows.
shot unmenued
xdotool mousemove 13 28 click 1
shot_until menu changed unmenued menu "150x130+0+35" || fail "the File menu did not open"
xdotool mousemove 40 129 click 1
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Save File As$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "File > Save As showed no dialog"
xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.2
xdotool type --delay 20 "C:$(echo "$work" | tr / '\\')\\piece\\road.q5p"
xdotool key Return
for _ in $(seq 100); do [ -s "$work/piece/road.q5p" ] && break; sleep 0.1; done
[ -s "$work/piece/road.q5p" ] || fail "Save As wrote no file"

# Alt+F4 to the main window, once more when the first one only ended the
# run's hold on the keyboard.
quit() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 10); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app" 2>/dev/null; then
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
  fi
  smoke_wait_end "$1"
}
quit "after Alt+F4"
[ "$code" -eq 0 ] || fail "the program ended with $code"

# Started again on the file: the flowline as left, the run as before.
"$program" road.q5p >"$work/app2.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the program did not start again on the file"
# The display icon, selected when the first session left it, aside: the
# rest of the map as it was saved, where the presentation window leaves it
# in sight (the piece, saved while its run waited, opens with the run).
# Its frame starts 3 pixels left of the stage and 42 above it.
shown_top=$((sy - 46)) shown_left=$((sx - 7))
above=$((shown_top - my - 36))
[ "$above" -gt 0 ] && [ "$shown_left" -gt $((mx + 100)) ] || fail "the presentation window covers the flowline"
below="360x$above+$mx+$((my + 36))" left_of="$((shown_left - mx))x$((204 - above))+$mx+$shown_top"
beside="320x36+$((mx + 40))+$my"
same_map() {
  ! changed saved "$1" "$below" && ! changed saved "$1" "$left_of" && ! changed saved "$1" "$beside"
}
shot_until reopened same_map reopened ||
  fail "the flowline differs from the one saved in $(differ saved reopened "$below") and $(differ saved reopened "$left_of") pixels"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+r
shot_until rerun eval '! changed run rerun "$stage"' ||
  fail "the second run differs from the first in $(differ run rerun "$stage") pixels"
quit "after the second run"

Q5W_BACKEND=headless "$helper" road-show "$work/piece" road.q5p >"$work/show.txt" 2>/dev/null ||
  fail "the saved piece does not read back"
cat "$work/show.txt"
grep -qx 'types 1 4' "$work/show.txt" || fail "the flowline is not a display and an interaction"
grep -qx 'response 7 1 Next' "$work/show.txt" || fail "the response is not the Next button exiting the interaction"
# The text's frame from 5 left of and 8 above the click, pulled in to the
# word; the rectangle from the press to a pixel past the release.
grep -qE '^text 55 92 1[0-9][0-9] 10[0-9] 1 Hello$' "$work/show.txt" || fail "the bold Hello was not stored"
grep -qx 'rect 60 160 201 241' "$work/show.txt" || fail "the rectangle was not stored"
[ "$(wc -l <"$work/show.txt")" -eq 4 ] || fail "the display holds more than the text and the rectangle"
echo "the road held: two icons, a button response, a bold word and a rectangle, saved and run twice alike"
