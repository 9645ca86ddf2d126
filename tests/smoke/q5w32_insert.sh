#!/usr/bin/env bash
# Smoke test of menu commands reaching their work, as a user meets it: under
# Xvfb with the SDL2 backend the program starts without a file and shows
# the untitled piece's empty flowline. Insert > Guide Object Icon, chosen
# three times from the menu bar with the mouse, puts three icons on it (the
# flowline's pixels change after each), and the program reports the three
# commands it dispatched. Edit > Undo then changes the flowline again.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 391 440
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
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
differs() {
  local n
  n=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)
  [ "${n%.*}" -gt 0 ] 2>/dev/null
}
commands() {
  grep -c "menu: WM_COMMAND $1\$" "$work/app.log"
}

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 1
before=$(windows)

# Chooses the first item of the menu bar's n-th menu at x on the bar: the
# pop-up is a window of its own, its first item just below its top edge.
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

shot empty
for i in 1 2 3; do
  # "Insert" is the fourth item of the bar: File, Edit, View, Insert.
  choose_first 113
  for _ in $(seq 50); do [ "$(commands 147)" -ge "$i" ] && break; sleep 0.1; done
  [ "$(commands 147)" -eq "$i" ] || fail "Insert > Guide Object Icon was not chosen ($i)"
  sleep 0.5
  shot "icons$i"
done
differs empty icons1 || fail "the first icon did not appear"
differs icons1 icons2 || fail "the second icon did not appear"
differs icons2 icons3 || fail "the third icon did not appear"

# Edit > Undo is the first item of the second menu.
choose_first 41
for _ in $(seq 50); do [ "$(commands 127)" -ge 1 ] && break; sleep 0.1; done
[ "$(commands 127)" -eq 1 ] || fail "Edit > Undo was not chosen"
sleep 0.5
shot undone
differs icons3 undone || fail "Undo did not take the last icon back"
echo "traced: $(grep -c 'menu: WM_COMMAND' "$work/app.log") commands"
exit 0
