#!/usr/bin/env bash
# The Response dialog in the real program, as an author uses it: under
# Xvfb with the SDL2 backend the program opens a piece whose interaction
# holds a hot spot response (area 40,40 to 140,100), two text entry
# responses and a target area, shown after a display and followed by a
# decision with three paths. A double click on the
# hot spot's branch in the map opens the Response dialog; the author types
# a width of 40 and a height of 4 into the position fields (Tab between
# them) and presses OK. On the text entry's branch the author drops the
# Type list with a click and picks "Time Limit" in it, types a condition
# into Active If on the Response tab, picks "Continue" as the branch and
# presses OK; in the decision's properties the author picks a repeat and a
# branch choice that each show a field, then presses Cancel, and saves.
# Read again, the hot spot's area is 40 wide and of the least height, 8,
# with no expression kept; the text entry response is a time limit with
# the branch and condition given, not perpetual; the decision is as
# before. The shots of both dialogs equal the pixels of the same steps
# played headless. On the second text entry's page the author types a
# pattern with a try restriction and a comment and ticks Capitalization.
# Run and paused, the hot spot's dialog shows the area's outline in the
# presentation window and a typed X moves it there; dragged there, the
# area moves and the dialog's fields show where, kept by OK; a typed X in
# the dialog opened again is undone by Cancel. On the target area's
# page a click on the display shown before the interaction makes it the
# target. Read back, the pattern, the target and the area are as set, and
# the saved piece run with a learner's entries matches them as the kept
# trace says.
set -uo pipefail
program=$1
maker=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 701 740
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$work"/*.txt "$work"/headless/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
white_corner() {
  convert "$work/$1.png" -fill black +opaque white -morphology Erode Square:10 -trim \
    -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}'
}

Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
Q5W_BACKEND=headless "$maker" where "$work/piece" >"$work/where.txt" 2>/dev/null || fail "no symbol place"
read -r _ spot_x spot_y < <(grep '^branch' "$work/where.txt")
read -r _ entry_x entry_y < <(grep '^entry' "$work/where.txt")
read -r _ answer_x answer_y < <(grep '^answer' "$work/where.txt")
read -r _ drop_x drop_y < <(grep '^drop' "$work/where.txt")
read -r _ choose_x choose_y < <(grep '^decision' "$work/where.txt")
[ -n "${spot_y:-}" ] && [ -n "${entry_y:-}" ] && [ -n "${answer_y:-}" ] && [ -n "${drop_y:-}" ] &&
  [ -n "${choose_y:-}" ] ||
  fail "no symbol place"
Q5W_BACKEND=headless "$maker" items "$work/piece" >"$work/items.txt" 2>/dev/null || fail "no text entry page"
read -r _ pattern_x pattern_y < <(grep '^pattern' "$work/items.txt")
read -r _ capitals_x capitals_y < <(grep '^capitals' "$work/items.txt")
mkdir -p "$work/headless"
Q5W_BACKEND=headless "$maker" make "$work/headless" >/dev/null 2>&1 || fail "no headless fixture"
Q5W_BACKEND=headless "$maker" pixels "$work/headless" >"$work/offsets.txt" 2>"$work/headless.log" ||
  fail "the headless steps failed: $(cat "$work/headless.log")"
cd "$work/piece" || exit 1
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
# Opened with a file, the program shows no splash: wait until the map's
# white corner stays where it is over two shots.
mx="" my="" last=""
for _ in $(seq 60); do
  sleep 0.3
  shot map
  corner=$(white_corner map)
  [ -n "$corner" ] && [ "$corner" = "$last" ] && { read -r mx my <<<"$corner"; break; }
  last=$corner
done
[ -n "${my:-}" ] || fail "no flowline on the screen"
echo "map client at $mx,$my; hot spot at $((mx + spot_x)),$((my + spot_y))"
navy() {
  convert "$work/$1.png" -crop "$2" +repage -fill black +opaque '#000080' -fill white -opaque '#000080' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# The dialog's caption: the first row below the map's top with a long run
# (over 300 pixels) of the active caption's navy, from the rows' means.
caption_top() {
  convert "$work/$1.png" -crop "1024x$((768 - my))+0+$my" +repage -fill black +opaque '#000080' -fill white \
    -opaque '#000080' -colorspace gray -scale "1x$((768 - my))!" -depth 16 txt:- 2>/dev/null |
    awk -v base="$my" -F'[,:() ]+' 'NR > 1 && $3 > 19200 { print base + $2; exit }'
}
[ "$(navy map 1024x400+0+$my)" -lt 300 ] || fail "a caption is active before the double click"
caption_left() {
  convert "$work/$1.png" -crop "1024x1+0+$2" +repage -fill black +opaque '#000080' -fill white \
    -opaque '#000080' -format '%@' info: 2>/dev/null | sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/'
}
# Double-clicks a map point and waits for a dialog's caption: its corner
# in $left, $top.
open_dialog() {
  xdotool mousemove $((mx + $1)) $((my + $2)) click --repeat 2 --delay 60 1
  top=""
  for _ in $(seq 20); do
    sleep 0.3
    shot "$3"
    top=$(caption_top "$3")
    [ -n "$top" ] && break
  done
  [ -n "$top" ] || fail "the $3 dialog did not open"
  left=$(caption_left "$3" "$top")
  [ -n "$left" ] || fail "no caption's corner"
  echo "the $3 dialog's caption at $left,$top"
}
at() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; sleep 0.3; }
# The dialog's client area in a shot equals the headless one.
same_as_headless() {
  local dx dy size differ
  read -r _ dx dy < <(grep "^$1 " "$work/offsets.txt")
  size=$(identify -format '%wx%h' "$work/headless/$1.png")
  convert "$work/$2.png" -crop "${size}+$((left + dx))+$((top + dy))" +repage "$work/shown-$1.png"
  differ=$(compare -metric AE "$work/shown-$1.png" "$work/headless/$1.png" null: 2>&1)
  echo "$1: pixels differing from the headless run: $differ"
  [ "$differ" = "0" ] || fail "the $1 dialog differs from the headless pixels"
}
open_dialog "$spot_x" "$spot_y" spot
# The hot spot page's width and height fields, from the caption's corner.
xdotool mousemove $((left + 184)) $((top + 126)) click --repeat 2 --delay 60 1
sleep 0.3
xdotool type --delay 60 40
xdotool key --clearmodifiers Tab
sleep 0.3
xdotool type --delay 60 4
xdotool key --clearmodifiers Tab
sleep 1
shot typed
# The width field now shows "40" and the height field the least height "8":
# the two fields differ from what the dialog showed at first.
changed=$(compare -metric AE "$work/spot.png" "$work/typed.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed by typing: $changed"
[ "${changed%.*}" -gt 20 ] || fail "typing changed nothing"
xdotool mousemove $((left + 409)) $((top + 34)) click 1
sleep 1
shot closed
[ "$(navy closed "1024x1+0+$top")" -lt 300 ] || fail "OK did not close the dialog"

# The text entry response: a click on the Type list's arrow drops the
# list over what lay below it; "Time Limit" is chosen in it.
open_dialog "$entry_x" "$entry_y" response
sleep 0.3
shot undropped
at 274 59
shot dropped
for f in undropped dropped; do
  convert "$work/$f.png" -crop "150x140+$((left + 125))+$((top + 75))" +repage "$work/below-$f.png"
done
dropped=$(compare -metric AE "$work/below-undropped.png" "$work/below-dropped.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed by dropping the type list: $dropped"
[ "${dropped%.*}" -gt 1000 ] || fail "a click on the type list did not drop it"
at 145 172
at 186 86
at 256 136
xdotool type --delay 40 "2 > 1"
xdotool key --clearmodifiers --delay 150 Tab Tab Up
sleep 0.5
shot response-set
same_as_headless response response-set
at 409 34
# The decision: "Fixed Number of Times" and "To Calculated Path" each show
# a field; Cancel puts the decision back.
open_dialog "$choose_x" "$choose_y" decision
at 346 109
at 218 127
at 346 160
at 208 214
sleep 0.3
shot decision-set
same_as_headless decision decision-set
at 409 62
# The second text entry response: on its page (the dialog opens on the
# Response tab, shown last) the author types a pattern of two
# alternatives, the first for the second try only, with a comment, and
# lets capitals count for nothing.
open_dialog "$answer_x" "$answer_y" answer
at 117 85
xdotool mousemove $((left + pattern_x)) $((top + pattern_y)) click --repeat 2 --delay 60 1
sleep 0.3
xdotool type --delay 40 "#2 blue|red -- colours"
at "$capitals_x" "$capitals_y"
shot answer-set
at 409 34
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
sleep 1

# Run and pause: the presentation window opens (client at 191,196, the
# stage below the piece's 20-pixel menu bar at 191,216) and waits at the
# interaction. The hot spot's dialog over it shows the area's
# outline; typing 400 as its X moves the outline, handles and all, into
# sight right of the dialog (its Hot Spot tab clicked first: the dialog
# opens on the tab last shown). Dragged there by its body, the area
# follows the pointer and the dialog's X and Y fields follow it; OK keeps
# what the fields say. Opened again, a typed X and Cancel put it back.
xdotool key --clearmodifiers ctrl+r
shown=""
for _ in $(seq 30); do
  sleep 0.2
  shot run
  [ "$(convert "$work/run.png" -format '%[hex:p{600,400}]' info: 2>/dev/null)" = FFFFFF ] && { shown=1; break; }
done
[ -n "$shown" ] || fail "the presentation window did not open"
xdotool key --clearmodifiers ctrl+p
sleep 0.5
open_dialog "$spot_x" "$spot_y" paused
[ "$left" -lt 150 ] || fail "the caption found is not the dialog's"
# Grey outline pixels right of the dialog, by default where the typed X
# puts the area (stage 400,40).
outline_near() {
  convert "$work/$1.png" -crop "60x30+${2:-585}+${3:-248}" +repage -fill white +opaque '#7F7F7F' \
    -fill black -opaque '#7F7F7F' -format '%[fx:round((1-mean)*w*h)]' info: 2>/dev/null
}
[ "$(outline_near paused)" -lt 5 ] || fail "an outline right of the dialog before typing"
at 117 85
xdotool mousemove $((left + 188)) $((top + 150)) click --repeat 2 --delay 60 1
sleep 0.3
xdotool type --delay 60 400
xdotool key --clearmodifiers Tab
moved=""
for _ in $(seq 10); do
  sleep 0.2
  shot moved
  [ "$(outline_near moved)" -gt 20 ] && { moved=1; break; }
done
echo "outline pixels where the typed X put the area: $(outline_near moved)"
[ -n "$moved" ] || fail "the area's outline did not move to the typed X"
# The drag: pressed at stage 410,44 (inside the 40 by 8 area, clear of
# its resizing corner) and let go 52 right and 80 lower, the area is at
# 452,120; the X field (not the focused Y) shows the new place.
x_field() {
  convert "$work/$1.png" -crop "44x16+$((left + 166))+$((top + 142))" +repage "$work/x-$1.png"
}
x_field moved
xdotool mousemove $((191 + 410)) $((216 + 44)) mousedown 1
for step in 1 2 3 4; do
  sleep 0.05
  xdotool mousemove $((191 + 410 + 13 * step)) $((216 + 44 + 20 * step))
done
xdotool mouseup 1
dragged=""
for _ in $(seq 10); do
  sleep 0.2
  shot dragged
  [ "$(outline_near dragged 640 328)" -gt 20 ] && [ "$(outline_near dragged)" -lt 5 ] && { dragged=1; break; }
done
echo "outline pixels where the drag put the area: $(outline_near dragged 640 328)"
[ -n "$dragged" ] || fail "the area's outline did not follow the drag"
x_field dragged
refilled=$(compare -metric AE "$work/x-moved.png" "$work/x-dragged.png" null: 2>&1 | cut -d' ' -f1)
echo "X field pixels changed by the drag: $refilled"
[ "${refilled%.*}" -gt 10 ] || fail "the drag left the dialog's X field as typed"
at 409 34
open_dialog "$spot_x" "$spot_y" again
[ "$left" -lt 150 ] || fail "the caption found is not the dialog's"
at 117 85
xdotool mousemove $((left + 188)) $((top + 150)) click --repeat 2 --delay 60 1
sleep 0.3
xdotool type --delay 60 300
xdotool key --clearmodifiers Tab
sleep 0.3
at 409 62
# The target area's page: a click on the display's first square (at 420,150
# to 460,190 on the stage) makes it the target; its icon's title shows in
# the dialog, and the area moves to the square. OK.
open_dialog "$drop_x" "$drop_y" target
[ "$left" -lt 150 ] || fail "the caption found is not the dialog's"
at 117 85
shot target-open
xdotool mousemove $((191 + 440)) $((216 + 170)) click 1
titled=""
for _ in $(seq 10); do
  sleep 0.2
  shot target-set
  convert "$work/target-open.png" -crop "300x200+$left+$top" +repage "$work/t0.png"
  convert "$work/target-set.png" -crop "300x200+$left+$top" +repage "$work/t1.png"
  [ "$(compare -metric AE "$work/t0.png" "$work/t1.png" null: 2>&1 | cut -d' ' -f1)" -gt 100 ] && {
    titled=1
    break
  }
done
[ -n "$titled" ] || fail "the click on the square showed nothing in the dialog"
at 409 34
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
sleep 0.5
xdotool key --clearmodifiers alt+F4
for _ in $(seq 60); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code"
Q5W_BACKEND=headless "$maker" show "$work/piece" >"$work/show.txt" 2>/dev/null || fail "the piece does not read back"
cat "$work/show.txt"
grep -qx 'spot 3 452 120 492 128 0 0' "$work/show.txt" ||
  fail "the hot spot's area is not as typed and dragged, or Cancel did not put it back"
grep -qx 'entry 9 2 0 1' "$work/show.txt" || fail "the text entry response is not the time limit chosen"
grep -qx 'decision 0 0' "$work/show.txt" || fail "Cancel did not put the decision back"
grep -qx 'answer 1 #2 blue|red -- colours' "$work/show.txt" || fail "the pattern or its capitals are not as set"
read -r _ picture < <(grep '^picture' "$work/show.txt")
grep -qx "drop $picture 0 1 420 150" "$work/show.txt" ||
  fail "the display is not the target, not movable or the area not at it"
# The saved piece run with a learner's entries: the engine's judging
# matches them as the trace kept beside this script says.
Q5W_BACKEND=headless "$maker" judge "$work/piece" >"$work/judged.txt" 2>&1 || fail "the piece did not run"
diff "$here/q5w32_response.trace" "$work/judged.txt" || fail "the entries were not judged as kept"
[ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/
echo "the area, the type, the condition, the branch and the pattern stored and read back; the decision as"
echo "before; the entries judged as kept"
