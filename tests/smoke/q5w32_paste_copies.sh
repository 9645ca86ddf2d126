#!/usr/bin/env bash
# Smoke test of the icon clipboard between two running copies, as a user
# meets it: under Xvfb with the SDL2 backend, the first copy inserts a
# Guide Object icon on its untitled piece's flowline and chooses Edit >
# Cut: the icon leaves the flowline. A second copy, started afterwards on
# its own untitled piece, finds the clipboard offering icons and chooses
# Edit > Paste: its flowline then shows the icon, pixel for pixel as the
# first copy's flowline did before the Cut. Back in the first copy, Edit >
# Undo puts the icon back: the flowline is the one before the Cut again.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 541 580
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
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
  for _ in $(seq 50); do [ "$(windows "$pid")" = "$before" ] && break; sleep 0.1; done
}
edit_menu=isiiiiisisiisiisiisii

win1=$(smoke_find '^Quillon 5')
[ -n "$win1" ] || fail "the first copy's window did not appear"
sleep 1
# Insert > Guide Object Icon (its first item; Insert is the fourth menu).
choose_item "$app" "$win1" 113 first 0
wait_command "$work/app1.log" 147
shot "$win1" before1
choose_item "$app" "$win1" 41 "$edit_menu" 1
wait_command "$work/app1.log" 128
shot "$win1" cut1
[ "$(pixels_apart before1 cut1)" -gt 0 ] || fail "the cut icon stayed on the flowline"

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
[ "$(pixels_apart before1 pasted2)" -eq 0 ] ||
  fail "the second copy's flowline is not the first one's ($(pixels_apart before1 pasted2) pixels)"
# The first copy's window in front again, for its menu bar.
xdotool windowactivate --sync "$win1" 2>/dev/null || xdotool windowraise "$win1"
sleep 0.5
choose_item "$app" "$win1" 41 "$edit_menu" 0
wait_command "$work/app1.log" 127
shot "$win1" undone1
[ "$(pixels_apart before1 undone1)" -eq 0 ] ||
  fail "Undo did not put the cut icon back ($(pixels_apart before1 undone1) pixels)"
exit 0
