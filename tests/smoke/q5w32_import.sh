#!/usr/bin/env bash
# Smoke test of File > Import as an author meets it: under Xvfb with the
# SDL2 backend, on a fixture piece written by the file operations, with
# two pictures beside it and a movie in a folder below, a click on the map
# places the paste hand and File > Import, chosen with the mouse, opens
# the "Import which file?" dialog with its file panel folded away; Alt+P
# turns Show Preview on. Folders are typed into the name field and files
# chosen in the list: the MP4 plays in the preview (two screenshots half a
# second apart differ) and a picture shows (its left half red, its right
# half blue, four times as wide as high). "+" opens the panel, Add All
# adds both pictures and Import makes one display icon of them;
# Ctrl+right-click on it, and Preview in its context menu, show its
# picture beside it until a click outside the map or a letter key (the
# keyboard stays with the map); Ctrl+S saves the
# piece, and opened again its flowline holds that one more icon.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need convert import compare ffmpeg
smoke_setup 791 830
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || { echo "smoke: no fixture"; exit 1; }
convert -size 200x100 xc:'#FF0000' -size 200x100 xc:'#0000FF' +append "$work/piece/wide.png" &&
  convert -size 40x60 xc:'#00FF00' "$work/piece/tall.png" &&
  mkdir -p "$work/piece/movies" &&
  ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=10 -t 3 -c:v libx264 -pix_fmt yuv420p \
    "$work/piece/movies/clip.mp4" || { echo "smoke: no picture made"; exit 1; }
cd "$work/piece" || exit 1
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
visible() {
  xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}
# Presses keys in a window until `done_when` holds, up to 30 seconds.
keys_until() {
  local window=$1 done_when=$2
  shift 2
  for i in $(seq 150); do
    eval "$done_when" && return 0
    if [ $((i % 25)) -eq 1 ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null || true
      xdotool key --clearmodifiers "$@" 2>/dev/null || true
    fi
    sleep 0.2
  done
  return 1
}

win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
# A click on the map's background places the paste hand, where the import
# puts its icon; then File > Import with the mouse.
for i in $(seq 40); do
  visible '^Import which file\?$' && break
  if [ $((i % 10)) -eq 1 ]; then
    xdotool mousemove 200 300 click 1
    sleep 0.4
    xdotool mousemove 13 28 click 1
    sleep 0.4
    xdotool mousemove 37 191 click 1
  fi
  sleep 0.25
done
visible '^Import which file\?$' || fail "File > Import did not open the dialog"
dlg=$(smoke_find '^Import which file\?$')
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
# Show Preview on; the piece's folder typed into the name field; Tab into
# the file list and Down selects the picture.
xdotool key --clearmodifiers alt+p
sleep 0.2
# A folder typed into the name field is gone into.
go_to() {
  xdotool key --clearmodifiers alt+n ctrl+a
  xdotool type --delay 5 "C:${1//\//\\}"
  xdotool key --clearmodifiers Return
  sleep 0.5
  xdotool key --clearmodifiers Tab
  sleep 0.2
}
# The movie, first in its folder's list, plays: two pictures of the
# preview half a second apart differ.
go_to "$PWD/movies"
xdotool key --clearmodifiers Down Up
moved=0
for _ in $(seq 10); do
  sleep 0.5
  import -window "$dlg" -crop 300x110+10+258 "$work/m1.png" 2>/dev/null || continue
  sleep 0.5
  import -window "$dlg" -crop 300x110+10+258 "$work/m2.png" 2>/dev/null || continue
  moved=$(compare -metric AE "$work/m1.png" "$work/m2.png" null: 2>&1)
  [ "${moved%%.*}" -gt 200 ] 2>/dev/null && break
done
echo "preview pixels changed while the movie plays: $moved"
[ "${moved%%.*}" -gt 200 ] 2>/dev/null || fail "the movie does not play in the preview"
# The piece's folder lists tall.png and wide.png: Down selects the second.
go_to "$PWD"
xdotool key --clearmodifiers Down
red=0
blue=0
for _ in $(seq 40); do
  sleep 0.2
  import -window "$dlg" "$work/shot.png" 2>/dev/null || continue
  red=$(convert "$work/shot.png" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
  blue=$(convert "$work/shot.png" -fill black +opaque '#0000FF' -fill white -opaque '#0000FF' \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$red" -gt 500 ] && [ "$blue" -gt 500 ] && break
done
echo "red pixels $red, blue pixels $blue"
[ "$red" -gt 500 ] && [ "$blue" -gt 500 ] || fail "the preview does not show the picture"
read -r bw bh < <(convert "$work/shot.png" \( -clone 0 -fill black +opaque '#FF0000' \) \
  \( -clone 0 -fill black +opaque '#0000FF' \) -delete 0 -compose lighten -composite -trim -format '%w %h' info:)
echo "picture shown at ${bw}x${bh}"
[ $((bw - 4 * bh)) -le 6 ] && [ $((4 * bh - bw)) -le 6 ] || fail "the picture is not shown whole"
# Folded away at the start: the file panel's list is not on the screen.
read -r dw < <(xdotool getwindowgeometry "$dlg" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
echo "dialog width $dw"
[ "${dw:-999}" -lt 500 ] || fail "the file panel shows though folded away"

# "+" opens the file panel, Add All adds the folder's two pictures and
# Import takes them both (into one display icon).
eval "$(xdotool getwindowgeometry --shell "$dlg")"
xdotool mousemove $((X + 380)) $((Y + 361)) click 1
for _ in $(seq 20); do
  read -r dw < <(xdotool getwindowgeometry "$dlg" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  [ "${dw:-0}" -gt 500 ] && break
  sleep 0.2
done
echo "dialog width with the panel $dw"
[ "${dw:-0}" -gt 500 ] || fail "+ did not open the file panel"
xdotool mousemove $((X + 495)) $((Y + 361)) click 1
sleep 0.3
xdotool mousemove $((X + 354)) $((Y + 19)) click 1
for _ in $(seq 50); do
  visible '^Import which file\?$' || break
  sleep 0.2
done
visible '^Import which file\?$' && fail "Import did not close the dialog"
# A question the import has (which icon, a failure) comes in a box of its
# own: it fails the test.
sleep 0.5
visible '^Quillon$' && fail "the import asked or failed"
# Ctrl+right-click on the icon, and Preview in its context menu, each
# show the picture beside it, in the map's area, until a click outside the
# map or a letter key.
red_beside() {
  import -window root -crop 400x120+50+215 "$work/beside.png" 2>/dev/null || { echo 0; return; }
  convert "$work/beside.png" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
preview_by() {
  local how=$1 closer="a click outside the map" shown=0
  [ "$2" = key ] && closer="a letter key"
  for i in $(seq 20); do
    shown=$(red_beside)
    [ "$shown" -gt 5000 ] && break
    if [ $((i % 10)) -eq 1 ]; then
      if [ "$how" = ctrl ]; then
        xdotool mousemove 38 208 keydown ctrl click 3 keyup ctrl
      else
        xdotool mousemove 38 208 click 3
        sleep 0.5
        xdotool mousemove 75 220 click 1
      fi
    fi
    sleep 0.25
  done
  echo "red pixels beside the icon ($how) $shown"
  [ "$shown" -gt 5000 ] || fail "no preview by $how"
  if [ "$2" = key ]; then
    xdotool key --clearmodifiers x
  else
    xdotool mousemove 600 600 click 1
  fi
  for _ in $(seq 20); do
    shown=$(red_beside)
    [ "$shown" -lt 100 ] && return 0
    sleep 0.2
  done
  fail "$closer left the preview by $how open"
}
preview_by ctrl click
preview_by ctrl key
preview_by menu click
# Ctrl+S saves: a copy of the piece, opened as the program opens pieces,
# holds one more icon, titled from the file.
saved() {
  mkdir -p "$work/check"
  cp fixture.q5p "$work/check/fixture.q5p" 2>/dev/null || return 1
  Q5W_BACKEND=headless "$maker" show "$work/check" "$work/after" >/dev/null 2>&1 || return 1
  grep -q '^tree: Intro Quiz Score End [a-z]*\.png$' "$work/after-trace.txt"
}
keys_until "$win" saved ctrl+s || fail "the saved piece holds no icon of the picture"
cat "$work/after-trace.txt"
exit 0
