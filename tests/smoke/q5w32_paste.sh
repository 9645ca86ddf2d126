#!/usr/bin/env bash
# Smoke test of the icon clipboard as a user meets it: under Xvfb with the
# SDL2 backend the program starts on the untitled piece's empty flowline.
# Insert > Guide Object Icon puts an icon there (selected) and Edit > Copy
# copies it; a click on the flowline's background places the paste hand
# and Edit > Paste pastes the icon there: the flowline then shows two
# icons, pixel for pixel as when a second icon is inserted at the hand.
# Edit > Undo takes the paste back: below the first icon the screen is the
# one before the paste again.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 501 540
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
# The whole screen, and in $1-below the part below the first icon of the
# flowline (its selection and the toolbar's buttons follow what was done
# before, not what the flowline holds).
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
  convert "$work/$1.png" -crop 1024x634+0+134 +repage "$work/$1-below.png" || fail "no crop $1"
}
pixels_apart() {
  local n
  n=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo "${n%.*}"
}
commands() {
  grep -c "menu: WM_COMMAND $1\$" "$work/app.log"
}
wait_command() {
  for _ in $(seq 50); do [ "$(commands "$1")" -ge "$2" ] && break; sleep 0.1; done
  [ "$(commands "$1")" -ge "$2" ] || fail "command $1 was not carried out ($2)"
  sleep 0.5
}

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 1
before=$(windows)

choose_first() {
  local x=$1 popup="" X Y WIDTH HEIGHT SCREEN WINDOW
  xdotool mousemove --window "$win" "$x" 9 click 1
  for _ in $(seq 50); do
    popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "no pop-up appeared at $x"
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 10))"
  sleep 0.2
  xdotool click 1
  for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
}
# Chooses item k (from 0) of the pop-up at x on the bar, whose items (i) and
# separators (s) run as in `seq`: items one row high, separators 8 pixels,
# inside a 2-pixel frame.
choose_item() {
  local x=$1 seq=$2 k=$3 popup="" X Y WIDTH HEIGHT SCREEN WINDOW c items=0 seps=0 y=2 n=0 row
  xdotool mousemove --window "$win" "$x" 9 click 1
  for _ in $(seq 50); do
    popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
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
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + y + row / 2))"
  sleep 0.2
  xdotool click 1
  for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
}
edit_menu=isiiiiisisiisiisiisii
key() {
  case $1 in
    ctrl+c) choose_item 41 "$edit_menu" 2 ;;
    ctrl+v) choose_item 41 "$edit_menu" 3 ;;
    ctrl+z) choose_item 41 "$edit_menu" 0 ;;
  esac
}

shot empty
# Insert > Guide Object Icon (Insert is the fourth item of the bar).
choose_first 113
wait_command 147 1
shot inserted
[ "$(pixels_apart empty inserted)" -gt 0 ] || fail "the inserted icon did not appear"

key ctrl+c
wait_command 129 1
# A click on the flowline's background below the icon places the paste
# hand there.
xdotool mousemove --window "$win" 150 260 click 1
sleep 0.5
shot one
key ctrl+v
wait_command 130 1
shot pasted
[ "$(pixels_apart one-below pasted-below)" -gt 0 ] || fail "the pasted icon did not appear"

key ctrl+z
wait_command 127 1
shot undone
[ "$(pixels_apart one-below undone-below)" -eq 0 ] ||
  fail "Undo did not take the paste back ($(pixels_apart one-below undone-below) pixels)"

# The same flowline made by inserting a second icon at the hand.
choose_first 113
wait_command 147 2
shot two
[ "$(pixels_apart pasted-below two-below)" -eq 0 ] ||
  fail "the pasted flowline is not the one with two icons ($(pixels_apart pasted-below two-below) pixels)"
echo "traced: $(grep -c 'menu: WM_COMMAND' "$work/app.log") commands"
exit 0
