#!/usr/bin/env bash
# Smoke test of the menu states as a user meets them: under Xvfb with the
# SDL2 backend the program starts without a file (an untitled, empty piece
# is open). File opens with the piece items drawn in the normal text colour;
# after File > Close > All (no piece) they are drawn greyed while New, Open,
# Preferences, Send Mail and Exit stay normal, and a click on a greyed item
# dispatches nothing. File > New > File gives a piece again and File shows
# its items again. On the empty piece nothing in Edit can be done, so its
# title opens nothing; after an icon is put on the flowline and clicked,
# Cut, Copy, Clear and Select All are drawn normal.
# Each item's state is read from the pixels of its row in the pop-up.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 441 490
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}
commands() {
  grep -c "menu: WM_COMMAND $1\$" "$work/app.log"
}

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 1
before=$(windows)

# Opens the bar's menu at x; sets popup, X, Y, WIDTH, HEIGHT.
popup=""
open_menu() {
  popup=""
  xdotool mousemove --window "$win" "$1" 9 click 1
  for _ in $(seq 50); do
    popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "no pop-up appeared at $1"
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  sleep 0.3
}
close_menu() {
  xdotool key Escape
  for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
  [ "$(windows)" = "$before" ] || fail "the pop-up did not close"
}

# The layout of a pop-up: items of one row height, separators 8 pixels,
# inside a 2-pixel frame. `layout` takes the sequence (i item, s separator)
# and sets row_top[k] for each item k (0-based) from the pop-up's height.
declare -a row_top
row_h=0
layout() {
  local seq=$1 items=0 seps=0 c y k=0
  for ((c = 0; c < ${#seq}; c++)); do
    [ "${seq:c:1}" = i ] && items=$((items + 1)) || seps=$((seps + 1))
  done
  row_h=$(((HEIGHT - 4 - 8 * seps) / items))
  y=2
  row_top=()
  for ((c = 0; c < ${#seq}; c++)); do
    if [ "${seq:c:1}" = i ]; then
      row_top[k]=$y; k=$((k + 1)); y=$((y + row_h))
    else
      y=$((y + 8))
    fi
  done
}

# Chooses the first or last item of the pop-up of File's item k (the File
# pop-up is open and laid out); waits for the command in the trace.
choose_in_sub() {
  local k=$1 which=$2 command=$3 sub=""
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + row_top[k] + row_h / 2))"
  for _ in $(seq 50); do
    sub=$(comm -13 <(echo "$before") <(windows) | grep -v "^$popup\$" | head -n 1)
    [ -n "$sub" ] && break
    sleep 0.1
  done
  [ -n "$sub" ] || fail "File item $k opened no pop-up"
  eval "$(xdotool getwindowgeometry --shell "$sub")"
  if [ "$which" = last ]; then
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT - 2 - row_h / 2))"
  else
    xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 2 + row_h / 2))"
  fi
  sleep 0.3
  xdotool click 1
  for _ in $(seq 50); do [ "$(commands "$command")" -ge 1 ] && break; sleep 0.1; done
  [ "$(commands "$command")" -eq 1 ] || fail "command $command was not chosen"
  for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
  sleep 0.5
}

# Whether item k's row holds text in the normal colour (dark pixels); a
# greyed row holds only grey and the light emboss.
shoot() {
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
}
dark_pixels() {
  local top=$((Y + row_top[$1] + 1))
  convert "$work/shot.png" -crop "$((WIDTH - 30))x$((row_h - 2))+$((X + 20))+$top" +repage \
    -colorspace Gray -threshold 25% -negate -format '%[fx:round(mean*w*h)]' info:
}
expect_rows() {  # expect_rows NAME "k:state k:state ..." (state n normal, g grey)
  local name=$1 pair k s n
  shoot
  for pair in $2; do
    k=${pair%%:*}; s=${pair##*:}
    n=$(dark_pixels "$k")
    if [ "$s" = n ] && [ "$n" -eq 0 ]; then fail "$name: item $k is greyed, expected normal"; fi
    if [ "$s" = g ] && [ "$n" -gt 0 ]; then fail "$name: item $k is drawn normal ($n dark pixels), expected grey"; fi
  done
  echo "$name: rows as expected"
}

# File: New 0, Open 1, Close 2 | Save 3, Save As 4, Save And Compact 5, Save
# All 6 | Import 7, Export 8 | Package 9 | Save in Model 10, Convert 11 |
# Preferences 12 | Page Setup 13, Print 14, Send Mail 15 | Exit 16.
file_seq=iiisiiiisiisisiisisiiisi
file_x=14

# With the untitled piece: the piece items are normal, Export (empty
# flowline) and Save in Model (nothing selected) greyed.
open_menu $file_x
layout $file_seq
expect_rows "file, empty piece" "0:n 1:n 2:n 3:n 4:n 5:n 6:n 8:g 9:n 10:g 11:n 12:n 13:n 14:n 15:n 16:n"
# File > Close > All: Close opens its pop-up under the pointer.
choose_in_sub 2 last 106
# No piece: New, Open, Convert Model, Preferences, Send Mail and Exit are
# normal; the piece items greyed.
open_menu $file_x
layout $file_seq
expect_rows "file, no piece" "0:n 1:n 2:g 3:g 4:g 5:g 6:g 7:g 8:g 9:g 10:g 11:n 12:n 13:g 14:g 15:n 16:n"
# A click on Save (greyed) chooses nothing.
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + row_top[3] + row_h / 2))"
sleep 0.2
xdotool click 1
sleep 0.5
[ "$(commands 107)" -eq 0 ] || fail "a click on the greyed Save dispatched it"
close_menu

# File > New > File: a new piece, and the piece items are back.
open_menu $file_x
layout $file_seq
choose_in_sub 0 first 768
# The New File dialog is not built: its message box is answered first.
box=""
for _ in $(seq 30); do
  box=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -n "$box" ]; then
  xdotool key Return
  for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
  sleep 0.5
fi
open_menu $file_x
layout $file_seq
expect_rows "file, new piece" "2:n 3:n 4:n 9:n 14:n"
close_menu

# Edit: Undo 0 | Cut 1, Copy 2, Paste 3, Paste Special 4, Clear 5 | Select
# All 6 | Change Properties 7, Again 8 | Find 9, Find Again 10 | OLE Object
# 11, Links 12 | Open Icon 13, Add to Display 14.
edit_seq=isiiiiisisiisiisiisii
edit_x=41
# On the empty piece nothing in Edit can be done: its title is greyed and
# opens nothing.
xdotool mousemove --window "$win" $edit_x 9 click 1
sleep 1
[ "$(windows)" = "$before" ] || fail "Edit opened on an empty piece"
xdotool key Escape
sleep 0.3

# Insert > Guide Object Icon puts an icon on the flowline.
shoot
cp "$work/shot.png" "$work/before_icon.png"
open_menu 113
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 10))"
sleep 0.2
xdotool click 1
for _ in $(seq 50); do [ "$(commands 147)" -ge 1 ] && break; sleep 0.1; done
[ "$(commands 147)" -eq 1 ] || fail "Insert > Guide Object Icon was not chosen"
for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
sleep 0.8
shoot
# The new icon is where the screen changed: the bounding box of the
# difference of the two shots, below the menu bar.
box=$(convert "$work/before_icon.png" "$work/shot.png" -compose difference -composite -crop 1024x700+0+60 \
  -colorspace Gray -threshold 10% -format '%@' info:)
[ -n "$box" ] || fail "the icon did not appear"
bw=${box%%x*}; rest=${box#*x}; bh=${rest%%+*}; rest=${rest#*+}; bx=${rest%%+*}; by=$((${rest#*+} + 60))
echo "icon area ${bw}x$bh at $bx,$by"
[ "$bw" -gt 4 ] && [ "$bw" -lt 400 ] || fail "no icon-sized change ($box)"

# A click on the icon's symbol (on the flowline, above the paste hand at
# the changed area's top left) selects it: Cut, Copy and Clear are normal.
xdotool mousemove "$((bx + 23))" "$((by + 22))" click 1
sleep 0.8
open_menu $edit_x
layout $edit_seq
expect_rows "edit, icon selected" "1:n 2:n 5:n 6:n"
close_menu
echo "traced: $(grep -c 'menu: WM_COMMAND' "$work/app.log") commands"
exit 0
