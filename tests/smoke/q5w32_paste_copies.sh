#!/usr/bin/env bash
# Smoke test of Cut and Undo of icons and of the icon clipboard between
# two running copies, as a user meets it: under Xvfb with the SDL2 backend,
# the first copy opens a piece whose flowline holds a display Target, an
# interaction Ask with two responses, and a calculation naming Target by
# its title. A click on Target and a Shift-click on Ask select both; Edit >
# Cut asks message 2 (Ask's responses are not selected), whose Select All
# button is pressed: the three icons and the responses leave the flowline.
# Another process reading the shared clipboard finds it offering icons, the
# block holding them with the responses, and the description picture with
# its four lines of text. A second copy, started without a piece, pastes
# them onto its untitled piece. Back in the first copy, Edit > Undo puts
# them back: the flowline is the one before the Cut, pixel for pixel. Saved
# and read again, the piece's tree and every reference (the calculation's
# named Target among them) are those before the Cut.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 541 580
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
Q5W_BACKEND=headless "$maker" make-cut "$work/piece" >/dev/null 2>&1 || { echo "smoke: no fixture"; exit 1; }
Q5W_BACKEND=headless "$maker" where-cut "$work/piece" >"$work/where.txt" 2>/dev/null ||
  { echo "smoke: no icon places"; exit 1; }
Q5W_BACKEND=headless "$maker" dump "$work/piece" D.q5p >"$work/dump-before.txt" 2>/dev/null ||
  { echo "smoke: the fixture could not be read"; exit 1; }
read -r _ target_x target_y < <(grep '^target' "$work/where.txt")
read -r _ ask_x ask_y < <(grep '^ask' "$work/where.txt")
read -r _ jump_x jump_y < <(grep '^jump' "$work/where.txt")
cd "$work/piece" || exit 1
"$program" >"$work/app1.log" 2>&1 &
app=$!
second=""
trap 'kill $app $second $xvfb 2>/dev/null; rm -rf "$work"' EXIT
smoke_close_splash || { cat "$work/app1.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app1.log" "$work/app2.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
windows() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort
}
# The flowline's part of a copy's window (below the toolbar, whose buttons
# follow each copy's own Undo state).
shot() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowraise "$1"
  sleep 0.5
  import -window root "$work/$2-full.png" 2>/dev/null || fail "no screenshot $2"
  convert "$work/$2-full.png" -crop 1024x690+0+78 +repage "$work/$2.png" || fail "no crop $2"
}
pixels_apart() {
  local n
  n=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo "${n%.*}"
}
wait_command() {
  local log=$1 command=$2
  for _ in $(seq 50); do grep -q "menu: WM_COMMAND $command\$" "$log" && break; sleep 0.1; done
  grep -q "menu: WM_COMMAND $command\$" "$log" || fail "command $command was not carried out ($log)"
  sleep 0.5
}
# Chooses item k (from 0) of the pop-up at x on a copy's bar, whose items
# (i) and separators (s) run as in `seq`: items one row high, separators 8
# pixels, inside a 2-pixel frame.
choose_item() {
  local pid=$1 win=$2 x=$3 seq=$4 k=$5 before popup="" X Y WIDTH HEIGHT SCREEN WINDOW c items=0 seps=0 y=2 n=0 row
  before=$(windows "$pid")
  xdotool mousemove --window "$win" "$x" 9 click 1
  for _ in $(seq 50); do
    popup=$(comm -13 <(echo "$before") <(windows "$pid") | head -n 1)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "no pop-up appeared at $x"
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  for ((c = 0; c < ${#seq}; c++)); do
    [ "${seq:c:1}" = i ] && items=$((items + 1)) || seps=$((seps + 1))
  done
  row=$(((HEIGHT - 4 - 8 * seps) / items))
  for ((c = 0; c < ${#seq}; c++)); do
    if [ "${seq:c:1}" = i ]; then
      [ "$n" -eq "$k" ] && break
      n=$((n + 1)); y=$((y + row))
    else
      y=$((y + 8))
    fi
  done
  # "first": the first item, just below the pop-up's top edge.
  [ "$seq" = first ] && { y=2; row=16; }
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + y + row / 2))"
  sleep 0.2
  xdotool click 1
  for _ in $(seq 50); do windows "$pid" | grep -qx "$popup" || break; sleep 0.1; done
}
# The top-left corner of the largest white area of a shot: the map's
# client area (smaller white parts, the toolbar's, are worn away first).
white_corner() {
  convert "$work/$1.png" -fill black +opaque white -morphology Erode Square:10 -trim \
    -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}'
}
# File > Open with the piece's path typed into the dialog.
open_piece() {
  local box=""
  xdotool windowfocus --sync "$win1" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+o
  for _ in $(seq 100); do
    box=$(windows "$app" | grep -vx "$win1" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "File > Open showed no dialog"
  sleep 0.5
  local path="C:$work/piece/$1"
  xdotool type --delay 20 "${path//\//\\}"
  xdotool key --clearmodifiers Return
  for _ in $(seq 100); do windows "$app" | grep -qx "$box" || break; sleep 0.2; done
  sleep 1.5
}
edit_menu=isiiiiisisiisiisiisii

win1=$(smoke_find '^Quillon 5')
[ -n "$win1" ] || fail "the first copy's window did not appear"
sleep 1
open_piece D.q5p
shot "$win1" opened1
read -r mx my < <(white_corner opened1-full)
[ -n "${my:-}" ] || fail "no flowline of D on the screen"
# A click on Jump selects it alone: the icons that Undo puts back are left
# selected, and the click makes both shots show the same selection.
blank() {
  xdotool mousemove $((mx + jump_x)) $((my + jump_y)) click 1
  sleep 0.4
}
blank
shot "$win1" before1
xdotool mousemove $((mx + target_x)) $((my + target_y)) click 1
sleep 0.3
xdotool mousemove $((mx + ask_x)) $((my + ask_y))
sleep 0.2
xdotool keydown shift
sleep 0.2
xdotool click 1
sleep 0.2
xdotool keyup shift
sleep 0.3
before_cut=$(windows "$app")
choose_item "$app" "$win1" 41 "$edit_menu" 1
box=""
for _ in $(seq 50); do
  box=$(comm -13 <(echo "$before_cut") <(windows "$app") | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { shot "$win1" no-box; fail "Cut of Ask without its responses asked nothing"; }
sleep 0.3
# The box's first button, Select All Attached Icons, is its default.
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
wait_command "$work/app1.log" 128
shot "$win1" cut1
[ "$(pixels_apart before1 cut1)" -gt 0 ] || fail "the cut icons stayed on the flowline"

Q5W_BACKEND=headless "$maker" clipboard >"$work/clipboard.txt" 2>/dev/null || fail "the clipboard could not be read"
cat "$work/clipboard.txt"
grep -qx 'icons yes' "$work/clipboard.txt" || fail "the clipboard does not offer icons"
grep -qx 'block (Target/1 Ask/4(yes/6 no/6))' "$work/clipboard.txt" ||
  fail "the block does not hold Target and Ask with both responses"
grep -qx 'picture 300 111' "$work/clipboard.txt" || fail "no description picture of 300 by 111"
# "2 icons", the piece's file, the count and size, the date.
[ "$(grep '^bands' "$work/clipboard.txt" | wc -w)" -eq 5 ] || fail "the picture does not show its four lines"

"$program" >"$work/app2.log" 2>&1 &
second=$!
smoke_close_splash || { cat "$work/app2.log"; exit 1; }
win2=""
for _ in $(seq 200); do
  win2=$(xdotool search --all --onlyvisible --pid "$second" --name '^Quillon 5' 2>/dev/null | head -n 1)
  [ -n "$win2" ] && break
  sleep 0.2
done
[ -n "$win2" ] || fail "the second copy's window did not appear"
sleep 1
shot "$win2" empty2
choose_item "$second" "$win2" 41 "$edit_menu" 3
wait_command "$work/app2.log" 130
shot "$win2" pasted2
[ "$(pixels_apart empty2 pasted2)" -gt 0 ] || fail "nothing was pasted in the second copy"
# The first copy's window in front again, for its menu bar.
xdotool windowactivate --sync "$win1" 2>/dev/null || xdotool windowraise "$win1"
sleep 0.5
choose_item "$app" "$win1" 41 "$edit_menu" 0
wait_command "$work/app1.log" 127
blank
# A loaded machine may still be drawing: looked at again for a while.
for _ in $(seq 8); do
  shot "$win1" undone1
  [ "$(pixels_apart before1 undone1)" -eq 0 ] && break
  sleep 0.3
done
[ "$(pixels_apart before1 undone1)" -eq 0 ] ||
  fail "Undo did not put the cut icons back ($(pixels_apart before1 undone1) pixels)"
# Written in the same second it might keep its time and size: older first.
touch -d '-1 hour' "$work/piece/D.q5p"
saved=$(stat -c %Y.%s "$work/piece/D.q5p")
xdotool key --clearmodifiers ctrl+s
for _ in $(seq 50); do [ "$(stat -c %Y.%s "$work/piece/D.q5p")" != "$saved" ] && break; sleep 0.1; done
[ "$(stat -c %Y.%s "$work/piece/D.q5p")" != "$saved" ] || fail "File > Save did not write the piece"
sleep 0.5
Q5W_BACKEND=headless "$maker" dump "$work/piece" D.q5p >"$work/dump-after.txt" 2>/dev/null ||
  fail "the saved piece could not be read"
cat "$work/dump-after.txt"
diff "$work/dump-before.txt" "$work/dump-after.txt" || fail "the saved piece is not the one before the Cut"
exit 0
