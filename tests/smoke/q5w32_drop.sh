#!/usr/bin/env bash
# Files dragged from the desktop as a user drags them: under Xvfb with the
# SDL2 backend the program starts without a file and shows the untitled
# piece's empty flowline. A small GTK drag source (a window offering a WAV
# and a PNG as a list of URIs, as a file manager does) is dragged with the
# mouse onto the flowline: a sound icon titled "tone.wav" and a display icon
# titled "red.png" appear on it (their titles' pixels), and Edit > Undo
# (Ctrl+Z) takes them away again.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/smoke_setup.sh"
smoke_need import convert compare sox
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
  { echo "smoke: python3-gi with GTK 3 is missing"; exit 1; }
smoke_setup 841 890
export Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
convert -size 30x20 xc:'#FF0000' red.png || { echo "smoke: no picture made"; exit 1; }
sox -n -r 11025 -b 16 -c 1 tone.wav synth 0.2 sine 440 || { echo "smoke: no sound made"; exit 1; }
"$program" >"$work/app.log" 2>&1 &
app=$!
source_pid=""
trap 'kill $app $xvfb $source_pid 2>/dev/null; rm -rf "$work"' EXIT
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log" "$work/source.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
# The flowline window's client area (the untitled piece's first window).
flowline() {
  import -window root -crop 360x240+42+97 +repage "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
# The black pixels right of the line where the new icons' titles stand.
title_ink() {
  convert "$work/$1.png" -crop 80x40+42+19 +repage -fill white +opaque black -fill black -opaque black \
    -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}
differing() {
  compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1
}

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 0.5
flowline before

# The drag source's own environment: no session services, plain pixels.
DRAG_X=700 DRAG_Y=500 GDK_BACKEND=x11 GDK_SCALE=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
  /usr/bin/python3 "$here/drag_source.py" "$work/tone.wav" "$work/red.png" >"$work/source.log" 2>&1 &
source_pid=$!
# said WORD SECONDS: waits until the drag source has printed the word.
said() {
  for _ in $(seq $(($2 * 10))); do
    grep -q "^$1" "$work/source.log" && return 0
    kill -0 "$source_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^$1" "$work/source.log"
}
said ready 15 || fail "the drag source did not show"
# Pressed on the source, moved in steps (GTK starts a drag past a few
# pixels) onto the flowline; let go there once the program has said it
# takes the files, the pointer nudged meanwhile so that it is asked again.
xdotool mousemove 760 540
sleep 0.2
xdotool mousedown 1
for i in $(seq 12); do
  xdotool mousemove $((760 - i * 57)) $((540 - i * 30))
  sleep 0.05
done
said began 5 || { xdotool mouseup 1; fail "the drag did not start"; }
accepted=""
for i in $(seq 100); do
  xdotool mousemove $((67 + i % 2)) 180
  grep -q '^accepted' "$work/source.log" && { accepted=1; break; }
  sleep 0.1
done
# The last point reaches the program before the button is let go.
xdotool mousemove 68 181
sleep 0.2
xdotool mouseup 1
[ -n "$accepted" ] || fail "the program did not take the dragged files"
said dropped 10 || fail "the drag did not end"

# Polled: the imports take a moment. Two titles in black beside the line.
ink=0
for _ in $(seq 50); do
  sleep 0.2
  flowline dropped
  ink=$(title_ink dropped)
  [ "$ink" -gt 100 ] && break
done
echo "title pixels $ink"
[ "$ink" -gt 100 ] || fail "no icons appeared where the files were dropped"
[ "$(differing before dropped)" -gt 0 ] || fail "the flowline did not change"
# Each title is as wide as its text: "tone.wav" above "red.png".
width() {
  convert "$work/dropped.png" -crop "80x20+42+$1" +repage -fill white +opaque black -trim -format '%w' info:
}
upper=$(width 16)
lower=$(width 40)
echo "title widths $upper $lower"
[ "${upper:-0}" -gt "${lower:-0}" ] || fail "the titles are not those of the files"

# The drag source goes (forced when it does not end at once).
kill "$source_pid" 2>/dev/null
for _ in $(seq 20); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$source_pid" 2>/dev/null
wait "$source_pid" 2>/dev/null
source_pid=""
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+z
left=$ink
for _ in $(seq 50); do
  sleep 0.2
  flowline undone
  left=$(title_ink undone)
  [ "$left" -eq 0 ] && break
done
[ "$left" -eq 0 ] || fail "Undo did not take the dropped icons away ($left title pixels left)"
echo "the drop made two icons and Undo took them away"
