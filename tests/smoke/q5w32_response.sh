#!/usr/bin/env bash
# The Response dialog in the real program, as an author uses it: under
# Xvfb with the SDL2 backend the program opens a piece whose interaction
# holds a hot spot response (area 40,40 to 140,100) and a text entry
# response. A double click on the hot spot's symbol in the map opens the
# Response dialog; the author types a width of 40 and a height of 4 into
# the position fields (Tab between them), presses OK, and saves. Read
# again, the hot spot's area is 40 wide and of the least height, 8, with
# no expression kept; a shot of the dialog shows its pages.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 701 740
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
white_corner() {
  convert "$work/$1.png" -fill black +opaque white -morphology Erode Square:10 -trim \
    -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}'
}

Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
Q5W_BACKEND=headless "$maker" where "$work/piece" >"$work/where.txt" 2>/dev/null || fail "no symbol place"
read -r _ spot_x spot_y < <(grep '^branch' "$work/where.txt")
[ -n "${spot_y:-}" ] || fail "no symbol place"
cd "$work/piece" || exit 1
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
smoke_close_splash || true
sleep 2
shot map
read -r mx my < <(white_corner map)
[ -n "${my:-}" ] || fail "no flowline on the screen"
echo "map client at $mx,$my; hot spot at $((mx + spot_x)),$((my + spot_y))"
navy() {
  convert "$work/$1.png" -crop "$2" +repage -fill black +opaque '#000080' -fill white -opaque '#000080' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# The dialog's caption: the first row below the map's top with a long run
# of the active caption's navy.
caption_top() {
  local y
  for ((y = my; y < 500; y++)); do
    [ "$(navy "$1" "1024x1+0+$y")" -gt 300 ] && { echo "$y"; return; }
  done
}
[ "$(navy map 1024x400+0+$my)" -lt 300 ] || fail "a caption is active before the double click"
xdotool mousemove $((mx + spot_x)) $((my + spot_y)) click --repeat 2 --delay 60 1
sleep 2
shot dialog
top=$(caption_top dialog)
[ -n "$top" ] || fail "the Response dialog did not open"
left=$(convert "$work/dialog.png" -crop "1024x1+0+$top" +repage -fill black +opaque '#000080' -fill white \
  -opaque '#000080' -format '%@' info: 2>/dev/null | sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/')
[ -n "$left" ] || fail "no caption's corner"
echo "the dialog's caption at $left,$top"
# The hot spot page's width and height fields, from the caption's corner.
xdotool mousemove $((left + 259)) $((top + 126)) click --repeat 2 --delay 60 1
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
changed=$(compare -metric AE "$work/dialog.png" "$work/typed.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed by typing: $changed"
[ "${changed%.*}" -gt 20 ] || fail "typing changed nothing"
xdotool mousemove $((left + 409)) $((top + 34)) click 1
sleep 1
shot closed
[ "$(navy closed "1024x1+0+$top")" -lt 300 ] || fail "OK did not close the dialog"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
sleep 1
xdotool key --clearmodifiers alt+F4
for _ in $(seq 60); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code"
Q5W_BACKEND=headless "$maker" show "$work/piece" >"$work/show.txt" 2>/dev/null || fail "the piece does not read back"
cat "$work/show.txt"
grep -qx 'spot 3 40 40 80 48 0 0' "$work/show.txt" || fail "the hot spot's area is not as typed"
grep -qx 'entry 2 0 0' "$work/show.txt" || fail "the text entry response changed"
[ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/
echo "the hot spot's area typed, stored and read back"
