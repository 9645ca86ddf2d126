#!/usr/bin/env bash
# Picture media items as a learner meets them in the real program: under
# Xvfb with the SDL2 backend the program opens a piece whose display shows
# a PNG made by ImageMagick (four coloured quadrants) through two media
# items kept inside the picture, one as-is and one scaled to three times
# its size; Ctrl+R runs it. The screen must then hold exactly as many
# pixels of the top-left quadrant's red as the two placements show (its 95
# once and nine times over), and none before the run. Started again, the
# display opened for editing from the flowline, a click selects the scaled
# picture and Modify > Image Properties (Ctrl+Shift+I) opens its dialog,
# where the X position typed over and Enter move that picture alone.
set -uo pipefail
program=$1
maker=$2
editor=$3
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 791 830
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
convert -size 12x8 xc:'#e01010' xc:'#10c010' +append \( -size 12x8 xc:'#1010e0' xc:'#e0c000' +append \) \
  -append -fill black -draw "point 2,1" +repage -type TrueColor PNG24:"$work/quads.png" || fail "no picture made"
Q5W_BACKEND=headless "$maker" make "$work/piece" "$work/quads.png" >/dev/null 2>&1 || fail "no fixture"
red() {
  convert "$work/$1.png" -fill black +opaque '#E01010' -fill white -opaque '#E01010' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
cd "$work/piece" || exit 1
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 1
import -window root "$work/before.png" 2>/dev/null || fail "no screenshot"
[ "$(red before)" = 0 ] || fail "the picture's red is on the screen before the run"
want=$((95 + 95 * 9))
count=""
for i in $(seq 50); do
  if [ $((i % 10)) -eq 1 ]; then
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+r 2>/dev/null || true
  fi
  sleep 0.2
  import -window root "$work/run.png" 2>/dev/null || continue
  count=$(red run)
  [ "$count" = "$want" ] && break
done
echo "red pixels on the screen: $count (the placements show $want)"
[ "$count" = "$want" ] || fail "the picture items are not shown as placed"
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null

# The display's symbol in the flowline, from the headless program.
read -r _ icon_x icon_y < <(Q5W_BACKEND=headless "$editor" where "$work/piece" 2>/dev/null | grep '^icon')
[ -n "${icon_y:-}" ] || fail "no icon place"
source "$(dirname "$0")/tb_smoke.sh"
toolbox_name=Pictures
start
open_display edit
# The red of both pictures: the as-is one's from (78, 62) of the display,
# the scaled one's from (160, 40) to (196, 64).
read -r rx ry rw rh < <(box_of edit-open '#E01010')
echo "red in the editor: $rx $ry $rw $rh"
[ "${rw:-0}" -eq 118 ] || fail "the editor does not show both pictures"
ox=$((rx - 78)) oy=$((ry - 40))
xdotool mousemove $((ox + 178)) $((oy + 52)) click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+shift+i
# The dialog's title bar: the one active caption (navy) below the toolbar,
# narrower than the presentation window's.
dx="" dy="" dw=0
for _ in $(seq 20); do
  sleep 0.25
  shot dialog
  read -r dx dy dw _ < <(mask_of dialog '#000080' -region 1024x72+0+0 \
    -fill black -colorize 100 +region -trim -format '%X %Y %w %h' info: 2>/dev/null | tr -d '+')
  [ "${dw:-0}" -gt 300 ] && [ "${dw:-0}" -lt 500 ] && break
done
echo "dialog caption at $dx,$dy, $dw wide"
[ "${dw:-0}" -gt 300 ] && [ "${dw:-0}" -lt 500 ] || fail "Image Properties showed no dialog"
# Its Layout tab, then the X field (showing 160): typed over, and Enter.
xdotool mousemove $((dx + 185)) $((dy + 58)) click 1
for _ in $(seq 20); do
  shot layout
  [ "$(compare -metric AE "$work/dialog.png" "$work/layout.png" null: 2>&1 | cut -d' ' -f1)" != "0" ] && break
done
xdotool mousemove $((dx + 198)) $((dy + 115)) click 1
shot field
for k in End BackSpace BackSpace BackSpace BackSpace; do xdotool key "$k"; done
xdotool type --delay 30 100
xdotool key Return
moved=""
for _ in $(seq 20); do
  shot moved
  read -r _ _ moved _ < <(box_of moved '#E01010')
  [ "${moved:-0}" -eq 58 ] && break
  sleep 0.25
done
echo "red width after the dialog: $moved (the scaled picture at 100: 58)"
[ "${moved:-0}" -eq 58 ] || fail "the dialog did not move the selected picture"
# The piece has changed: a polite end would ask to save it.
kill -KILL "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit 0
