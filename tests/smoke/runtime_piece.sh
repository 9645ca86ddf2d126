#!/usr/bin/env bash
# A packaged piece as a learner meets it: under Xvfb with the SDL2 backend
# (SDL's disk audio driver writing what the device was given) the runtime
# program plays fixture.q5r, packaged with external media taken in, after
# the PNG its display linked to and the WAV its sound linked to have been
# deleted. The screen must then hold exactly as many pixels of the
# picture's red as the scaled item shows (its 95 nine times over), sox must
# find the half second of 440 Hz tone in what was played, both from the
# packaged file alone, and closing the presentation window ends the runtime.
# The runtime's folder holds the viewer services component, as it is
# installed beside a packaged piece.
set -uo pipefail
runtime=$1
maker=$2
driver=$3
authoring=$4
viewer=$5
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert sox soxi
smoke_setup 831 870
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
convert -size 12x8 xc:'#e01010' xc:'#10c010' +append \( -size 12x8 xc:'#1010e0' xc:'#e0c000' +append \) \
  -append -fill black -draw "point 2,1" +repage -type TrueColor PNG24:"$work/piece/quads.png" ||
  fail "no picture made"
sox -n -r 22050 -c 1 -b 16 "$work/piece/tone.wav" synth 0.5 sine 440 || fail "no sound made"
echo frames >"$work/piece/walk.tmv"
# The runtime finds movie drivers beside itself.
mkdir -p "$work/bin/MORXS"
cp "$runtime" "$driver" "$work/bin/" && cp "$viewer" "$work/bin/MORXS/Lumisrv.p32" ||
  fail "the runtime could not be copied"
runtime=$work/bin/$(basename "$runtime")
Q5W_BACKEND=headless "$maker" make "$work/piece" >"$work/maker.log" 2>&1 || { cat "$work/maker.log"; fail "no fixture"; }
[ -s "$work/piece/fixture.q5r" ] || fail "nothing packaged"
red() {
  convert "$work/$1.png" -fill black +opaque '#E01010' -fill white -opaque '#E01010' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
want=$((95 * 9))
cd "$work/piece" || exit 1
# The author's run of the piece, media beside it, shows the picture alike.
"$authoring" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the authoring window did not appear"
authored=""
for i in $(seq 50); do
  if [ $((i % 10)) -eq 1 ]; then
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+r 2>/dev/null || true
  fi
  sleep 0.2
  import -window root "$work/authored.png" 2>/dev/null || continue
  authored=$(red authored)
  [ "$authored" = "$want" ] && break
done
# Still playing its sound and movie, it is stopped outright.
kill -KILL "$app" 2>/dev/null
wait "$app" 2>/dev/null
echo "red pixels in the author's run: $authored"
[ "$authored" = "$want" ] || fail "the author's run does not show the picture as placed"
rm "$work/piece/quads.png" "$work/piece/tone.wav"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIODELAY=0 \
  "$runtime" "C:$work/piece/fixture.q5r" >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^fixture')
[ -n "$win" ] || fail "the presentation window did not appear"
count=""
for _ in $(seq 50); do
  import -window root "$work/run.png" 2>/dev/null || { sleep 0.2; continue; }
  count=$(red run)
  [ "$count" = "$want" ] && break
  sleep 0.2
done
echo "red pixels on the screen: $count (the scaled item shows $want)"
[ "$count" = "$want" ] || fail "the packaged picture is not shown as placed"
# The tone, once the device has been given all of it (silence trimmed).
raw=(-t raw -r 44100 -e signed -b 16 -c 2)
length=0
for _ in $(seq 50); do
  if [ -s "$work/out.raw" ] &&
    sox "${raw[@]}" "$work/out.raw" "$work/tone.wav" silence 1 1 0.1% reverse silence 1 1 0.1% reverse 2>/dev/null; then
    length=$(soxi -D "$work/tone.wav" 2>/dev/null || echo 0)
    awk -v l="$length" 'BEGIN { exit !(l > 0.48) }' && break
  fi
  sleep 0.2
done
freq=$(sox "$work/tone.wav" -n stat 2>&1 | awk '/Rough   frequency/ {print $3}')
echo "tone: $length s at about $freq Hz"
awk -v l="$length" 'BEGIN { exit !(l > 0.48 && l < 0.52) }' || fail "the tone lasts $length s"
awk -v f="$freq" 'BEGIN { exit !(f > 420 && f < 460) }' || fail "the tone is at $freq Hz"
# The movie beside the piece, played to its last frame (grey 200), which
# stays: its 40 by 30 pixels.
movie=""
for _ in $(seq 50); do
  import -window root "$work/movie.png" 2>/dev/null || { sleep 0.2; continue; }
  movie=$(convert "$work/movie.png" -fill black +opaque '#C8C8C8' -fill white -opaque '#C8C8C8' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "$movie" = 1200 ] && break
  sleep 0.2
done
echo "the movie's last frame: $movie pixels"
[ "$movie" = 1200 ] || fail "the movie did not play to its last frame"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "the runtime ended with $code"
exit 0
