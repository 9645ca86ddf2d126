#!/usr/bin/env bash
# The web packager as a user meets it, under Xvfb with the SDL2 backend:
# started without arguments, it asks for the packaged piece, its map (in a
# folder spelled in capitals) and the segment settings, typed into its
# dialogs; it then shows the map in a document window. The map folder is
# served over HTTP on the loopback and every file the map names is fetched;
# the segments joined in their order open as the packaged piece with every
# record of the source, the medium its display icon names equals its
# source, and the library it links has a map whose segments join into it.
set -uo pipefail
program=$1
fixture=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert curl /usr/bin/python3
smoke_setup 241 290
server=""
trap 'kill $app $xvfb $server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/piece" "$work/Maps"
"$fixture" make "$work/piece" || { echo "smoke: the fixture could not be made"; exit 1; }
# The media the piece's display and sound icons name, beside the piece.
mkdir -p "$work/piece/media"
head -c 5000 /dev/urandom >"$work/piece/media/pic.bmp"
head -c 7000 /dev/urandom >"$work/piece/media/tone.wav"
winpath() { echo "C:$(echo "$1" | tr '/' '\\')"; }

cd "$work"
"$program" >"$work/app.log" 2>&1 &
app=$!

dlg=$(smoke_find '^Select File To Package For Web$')
[ -n "$dlg" ] || { echo "smoke: the open dialog did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$(winpath "$work/piece/story.q5r")"
xdotool key --clearmodifiers Return

dlg=$(smoke_find '^Select Destination Map File$')
[ -n "$dlg" ] || { echo "smoke: the map dialog did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$(winpath "$work/MAPS/Story.qgm")"
xdotool key --clearmodifiers Return

dlg=$(smoke_find '^Quillon Web Packager: Segment Settings$')
[ -n "$dlg" ] || { echo "smoke: the segment settings did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 20 "4000"
xdotool key --clearmodifiers Return

# The linked library is queued: its map (the default one, in the first
# map's folder) and its segment settings are taken as offered.
for title in '^Select Destination Map File$' '^Quillon Web Packager: Segment Settings$'; do
  dlg=$(smoke_find "$title")
  [ -n "$dlg" ] || { echo "smoke: the library's dialog $title did not appear"; cat "$work/app.log"; exit 1; }
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers Return
done

for _ in $(seq 100); do [ -f "$work/Maps/story.qgm" ] && break; sleep 0.1; done
[ -f "$work/Maps/story.qgm" ] || { echo "smoke: no map was written"; ls -R "$work"; cat "$work/app.log"; exit 1; }
frame=$(smoke_find '^Quillon Web Packager$')
[ -n "$frame" ] || { echo "smoke: the frame window is not there"; exit 1; }
# The map's first line is selected in the document's list: the highlight
# colour fills a row of it, and the lines' text is drawn (waited for while
# the document opens and paints).
highlight=0 text=0
for _ in $(seq 40); do
  import -window "$frame" "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
  highlight=$(convert "$work/shot.png" -fill black +opaque "rgb(0,0,128)" -fill white -opaque "rgb(0,0,128)" \
    -format "%[fx:int(mean*w*h)]" info:)
  text=$(convert "$work/shot.png" -fill white +opaque black -fill black -opaque black -negate \
    -format "%[fx:int(mean*w*h)]" info:)
  [ "$highlight" -gt 1000 ] && [ "$text" -gt 300 ] && break
  sleep 0.25
done
[ -n "${PK_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$PK_SMOKE_SHOT"
echo "highlighted pixels: $highlight, text pixels: $text"
[ "$highlight" -gt 1000 ] || { echo "smoke: no selected line is shown"; exit 1; }
[ "$text" -gt 300 ] || { echo "smoke: the map's lines are not drawn"; exit 1; }

# Every file the map names, fetched over HTTP.
port=$((18000 + RANDOM % 2000))
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/Maps" >"$work/http.log" 2>&1 &
server=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
mkdir -p "$work/fetched"
curl -sf -o "$work/fetched/story.qgm" "http://127.0.0.1:$port/story.qgm" || { echo "smoke: the map was not served"; exit 1; }
segments=()
while IFS=$'\t' read -r kind platform name rest; do
  name=${name%$'\r'}
  case $kind in
    seg) segments+=("$name") ;;
    bin | lib) name=${name//\"/} ;;
    *) continue ;;
  esac
  curl -sf -o "$work/fetched/$name" "http://127.0.0.1:$port/$name" || { echo "smoke: $name was not served"; exit 1; }
done <"$work/fetched/story.qgm"
echo "segments: ${#segments[@]}"
grep -q $'^bin\twin\t"pic.bmp"\t"pic.bmp"\tlength=5000\r$' "$work/fetched/story.qgm" ||
  { echo "smoke: the map names no medium"; cat "$work/fetched/story.qgm"; exit 1; }
cmp -s "$work/fetched/pic.bmp" "$work/piece/media/pic.bmp" || { echo "smoke: the served medium differs"; exit 1; }
grep -q $'^bin\twin\t"tone.wav"\t"tone.wav"\tlength=7000\r$' "$work/fetched/story.qgm" ||
  { echo "smoke: the map names no sound"; cat "$work/fetched/story.qgm"; exit 1; }
cmp -s "$work/fetched/tone.wav" "$work/piece/media/tone.wav" || { echo "smoke: the served sound differs"; exit 1; }
# A medium on a server is fetched from there: the map copies nothing for it.
! grep -q 'far.bmp' "$work/fetched/story.qgm" || { echo "smoke: the map names the URL's picture"; exit 1; }
[ "$(grep -c $'^bin\t' "$work/fetched/story.qgm")" = 2 ] || { echo "smoke: other bin lines"; cat "$work/fetched/story.qgm"; exit 1; }
[ "${#segments[@]}" -gt 3 ] || { echo "smoke: too few segments"; cat "$work/fetched/story.qgm"; exit 1; }
for s in "${segments[@]}"; do cat "$work/fetched/$s"; done >"$work/piece/joined.q5r"
"$fixture" check "$work/piece" joined.q5r story.q5r piece || { echo "smoke: the joined segments differ"; exit 1; }
# The library's map, named by the piece's lib line, and its segments.
grep -q $'^lib\tall\t"lib.qgm"\t"lib.q5e"\t\r$' "$work/fetched/story.qgm" ||
  { echo "smoke: the map names no linked library"; cat "$work/fetched/story.qgm"; exit 1; }
lib_segments=()
while IFS=$'\t' read -r kind platform name rest; do
  [ "$kind" = seg ] || continue
  curl -sf -o "$work/fetched/$name" "http://127.0.0.1:$port/$name" || { echo "smoke: $name was not served"; exit 1; }
  lib_segments+=("$name")
done <"$work/fetched/lib.qgm"
[ "${#lib_segments[@]}" -gt 0 ] || { echo "smoke: the library's map names no segment"; exit 1; }
for s in "${lib_segments[@]}"; do cat "$work/fetched/$s"; done >"$work/piece/joined.q5e"
"$fixture" check "$work/piece" joined.q5e lib.q5e library || { echo "smoke: the library's segments differ"; exit 1; }

xdotool windowfocus --sync "$frame" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ]
