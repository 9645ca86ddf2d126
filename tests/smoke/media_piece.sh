#!/usr/bin/env bash
# Picture media items as a learner meets them in the real program: under
# Xvfb with the SDL2 backend the program opens a piece whose display shows
# a PNG made by ImageMagick (four coloured quadrants) through two media
# items kept inside the picture, one as-is and one scaled to three times
# its size; Ctrl+R runs it. The screen must then hold exactly as many
# pixels of the top-left quadrant's red as the two placements show (its 95
# once and nine times over), and none before the run.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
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
exit 0
