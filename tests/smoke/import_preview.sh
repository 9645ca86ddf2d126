#!/usr/bin/env bash
# The import dialog's preview under Xvfb with the SDL2 backend, used as an
# author would: the dialog opens over a folder holding one picture (400 by
# 100, its left half red, its right half blue) with Show Preview on; Tab
# moves into the file list and Down selects the picture. A screenshot must
# show it in the preview, scaled down into the control whole: as much red
# as blue, four times as wide as high. Escape cancels the dialog.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need convert import
smoke_setup 341 390
cd "$work"
mkdir -p pics
convert -size 200x100 xc:'#FF0000' -size 200x100 xc:'#0000FF' +append pics/wide.png ||
  { echo "smoke: no picture made"; exit 1; }
folder="C:$(pwd | tr '/' '\\')\\pics"
"$program" "$folder" >"$work/app.log" 2>&1 &
app=$!
dlg=$(smoke_find '^Import which file\?$')
[ -n "$dlg" ] || { echo "smoke: the import dialog did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Tab
sleep 0.2
xdotool key --clearmodifiers Down
# Polled: the preview shows once the picture is read and drawn.
red=0
blue=0
for _ in $(seq 30); do
  sleep 0.2
  import -window "$dlg" "$work/shot.png" 2>/dev/null || continue
  convert "$work/shot.png" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' "$work/red.png"
  convert "$work/shot.png" -fill black +opaque '#0000FF' -fill white -opaque '#0000FF' "$work/blue.png"
  red=$(convert "$work/red.png" -format '%[fx:int(mean*w*h+0.5)]' info:)
  blue=$(convert "$work/blue.png" -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$red" -gt 500 ] && [ "$blue" -gt 500 ] && break
done
echo "red pixels $red, blue pixels $blue"
[ "$red" -gt 500 ] && [ "$blue" -gt 500 ] || { echo "smoke: the preview does not show the picture"; cat "$work/app.log"; exit 1; }
diff=$((red > blue ? red - blue : blue - red))
[ $((diff * 20)) -le "$red" ] || { echo "smoke: the halves differ"; exit 1; }
# The picture's box: four times as wide as high, within a pixel or two.
read -r bw bh < <(convert "$work/shot.png" \( -clone 0 -fill black +opaque '#FF0000' \) \
  \( -clone 0 -fill black +opaque '#0000FF' \) -delete 0 -compose lighten -composite -trim -format '%w %h' info:)
echo "picture shown at ${bw}x${bh}"
[ $((bw - 4 * bh)) -le 6 ] && [ $((4 * bh - bw)) -le 6 ] || { echo "smoke: the picture is not shown whole"; exit 1; }
xdotool key --clearmodifiers Escape
smoke_wait_end "after Escape"
cat "$work/app.log"
grep -q '^answer 8006 $' "$work/app.log" || { echo "smoke: the dialog was not cancelled"; exit 1; }
[ "$code" -eq 0 ]
