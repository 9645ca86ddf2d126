#!/usr/bin/env bash
# The editor's spine as a user meets it: under Xvfb with the SDL2 backend
# the program starts without a file and shows the untitled piece's empty
# flowline. Insert > Guide Object Icon, chosen three times from the menu bar
# with the mouse, puts three icons on it (the flowline's pixels change after
# each), and Edit > Undo changes it again. The first icon is dragged below
# the second, its title clicked and "Intro" typed; Edit > Undo brings the
# title back. File > Save As (the name typed, Enter), File > Close > All and
# File > Open (the name typed, Enter) then show the piece again: its root
# flowline and the reopened map's pixels equal those of the headless replay
# of the same commands and input, and the commands traced are the expected
# ones in order.
set -uo pipefail
program=$1
replay=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 391 440
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$work"/*.txt "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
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

# The places of the drag and the click, from the headless replay.
mkdir -p "$work/replay" "$work/piece"
Q5W_BACKEND=headless "$replay" replay "$work/replay" >"$work/points.txt" 2>&1 || fail "the replay failed"
point() { grep "^$1 " "$work/points.txt" | cut -d' ' -f2-; }
read -r icon_x icon_y < <(point icon)
read -r drop_x drop_y < <(point drop)
read -r title_x title_y < <(point title)
[ -n "${title_y:-}" ] || fail "no places from the replay"
# The map's client area: the largest white area of the screen, its top-left
# corner (the toolbar's smaller white parts are worn away first).
read -r mx my < <(convert "$work/undone.png" -fill black +opaque white -morphology Erode Square:10 -trim \
  -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}')
[ -n "${my:-}" ] || fail "no flowline on the screen"
away() {
  xdotool mousemove --window "$win" 700 600
  sleep 0.4
}
xdotool mousemove $((mx + icon_x)) $((my + icon_y))
xdotool mousedown 1
sleep 0.1
for i in $(seq 10); do
  xdotool mousemove $((mx + icon_x + (drop_x - icon_x) * i / 10)) $((my + icon_y + (drop_y - icon_y) * i / 10))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3
away
shot dragged
differs undone dragged || fail "the drag changed nothing"
xdotool mousemove $((mx + title_x)) $((my + title_y)) click 1
sleep 0.7
xdotool type --delay 50 Intro
xdotool key Tab
away
shot renamed
differs dragged renamed || fail "the typed title does not show"
choose_first 41
for _ in $(seq 50); do [ "$(commands 127)" -ge 2 ] && break; sleep 0.1; done
[ "$(commands 127)" -eq 2 ] || fail "the second Edit > Undo was not chosen"
away
shot title_back
differs renamed title_back || fail "Undo did not bring the title back"

# A file dialog of the program: waits for it, types the whole path and
# Enter, and waits for it to go.
others() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$win"
}
file_dialog() {
  local box=""
  for _ in $(seq 50); do
    box=$(others | head -n 1)
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "$1 showed no dialog"
  sleep 0.3
  local path="C:$work/piece/guides.q5p"
  xdotool type --delay 20 "${path//\//\\}"
  xdotool key Return
  for _ in $(seq 50); do others | grep -qx "$box" || break; sleep 0.2; done
  others | grep -qx "$box" && fail "the dialog of $1 stayed"
  sleep 0.5
}
# A menu item chosen with the keyboard: Alt and the mnemonic letters.
menu_keys() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
}
menu_keys a
file_dialog "File > Save As"
# The save goes on after its dialog has gone: a loaded machine (the
# sanitizer build) takes seconds over it.
for _ in $(seq 100); do [ -f "$work/piece/guides.q5p" ] && break; sleep 0.1; done
[ -f "$work/piece/guides.q5p" ] || fail "Save As wrote no file"
menu_keys c a
for _ in $(seq 50); do [ "$(commands 106)" -ge 1 ] && break; sleep 0.1; done
sleep 0.5
others | grep -q . && fail "closing a saved piece asked something"
menu_keys o f
file_dialog "File > Open"
sleep 1
away
shot reopened

expected="147 147 147 127 127 108 106 103"
traced=$(grep 'menu: WM_COMMAND' "$work/app.log" | awk '{print $3}' | tr '\n' ' ' | sed 's/ $//')
[ "$traced" = "$expected" ] || fail "traced commands: $traced, expected $expected"

Q5W_BACKEND=headless "$replay" show "$work/replay" replay.q5p "$work/replay-map.png" >"$work/replay.txt" 2>&1 ||
  fail "the replay's piece did not open"
cp "$work/piece/guides.q5p" "$work/replay/guides.q5p"
Q5W_BACKEND=headless "$replay" show "$work/replay" guides.q5p "$work/guides-map.png" >"$work/guides.txt" 2>&1 ||
  fail "the saved piece did not open headless"
cat "$work/guides.txt"
grep -qx 'flowline 15:Untitled:2 15:Untitled:1' "$work/guides.txt" ||
  fail "the saved flowline is not the dragged one with its title back"
diff "$work/replay.txt" "$work/guides.txt" || fail "the saved piece differs from the replay's"
read -r _ mw mh < <(grep '^map ' "$work/guides.txt")
read -r mx my < <(convert "$work/reopened.png" -fill black +opaque white -morphology Erode Square:10 -trim \
  -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}')
convert "$work/reopened.png" -crop "${mw}x${mh}+${mx}+${my}" +repage "$work/shown.png"
n=$(compare -metric AE "$work/shown.png" "$work/guides-map.png" null: 2>&1 | cut -d' ' -f1)
echo "reopened map against the headless pixels: $n pixels differ"
[ "$n" = "0" ] || fail "the reopened flowline differs from the headless one"
n=$(compare -metric AE "$work/replay-map.png" "$work/guides-map.png" null: 2>&1 | cut -d' ' -f1)
[ "$n" = "0" ] || fail "the replay's flowline differs from the saved one ($n pixels)"
echo "traced: $traced"
exit 0
