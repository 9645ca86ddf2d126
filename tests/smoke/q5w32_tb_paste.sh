#!/usr/bin/env bash
# Pasting rich text from another program into a display, as an author does:
# under Xvfb with the SDL2 backend the program opens the fixture piece's
# display (a red, a green and a blue box) for editing; a second running
# copy puts a word processor's rich text (bold magenta words, then their
# plain form) on the clipboard; Edit > Paste (Ctrl+V) imports it through the
# media services, the RTF Import dialog is answered with OK, and the words
# show in magenta centred on the paste point (where the author last
# pressed), the boxes still there. Committed and saved, the display record holds the boxes and
# the new text.
set -uo pipefail
program=$1
maker=$2
clip_put=$3
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 541 580
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
source "$(dirname "$0")/tb_smoke.sh"
[ -e "$(dirname "$program")/MORXS/Lumisrv.p32" ] || fail "no media services component beside the program"

Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
read -r _ icon_x icon_y < <(Q5W_BACKEND=headless "$maker" where "$work/piece" 2>/dev/null | grep '^icon')
[ -n "${icon_y:-}" ] || fail "no icon place"
printf '%s' '{\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue255;}\f0\fs48\cf1\b Pasted words\par}' \
  >"$work/words.rtf"

start
open_display first
read -r rx ry rw _ < <(box_of first-open '#FF0000')
[ "${rw:-0}" -eq 60 ] || fail "the presentation does not show the red box"
# The stage (640 by 480) from the red box's scene place, 40, 40.
ox=$((rx - 40)) oy=$((ry - 40))
# Magenta pixels of the stage in a shot, and their box in the scene.
stage_mask() {
  local shot=$1
  shift
  convert "$work/$shot.png" -crop "640x480+$ox+$oy" +repage -fill '#010203' +opaque '#FF00FF' \
    -fill white -opaque '#FF00FF' -fill black -opaque '#010203' "$@"
}
magenta_in() { stage_mask "$1" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null; }
magenta_box() { stage_mask "$1" -trim -format '%X %Y %w %h' info: 2>/dev/null | tr -d '+'; }
[ "$(magenta_in first-open)" -eq 0 ] || fail "magenta on the stage before the paste"

Q5W_BACKEND=headless "$clip_put" "$work/run" - "$work/words.rtf" "Pasted words" >"$work/put.log" 2>&1 &
peer=$!
trap 'kill $app $xvfb $peer 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^put$' "$work/put.log" && break; sleep 0.1; done
grep -q '^put$' "$work/put.log" || fail "the second copy did not put its rich text"

# A press on empty space of the stage sets the paste point there.
xdotool mousemove $((ox + 330)) $((oy + 300)) click 1
sleep 0.3
xdotool key --clearmodifiers ctrl+v
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name '^RTF Import' 2>/dev/null | head -n 1)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || { shot no-dialog; fail "Ctrl+V showed no RTF Import dialog"; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers Return
pasted=0
for _ in $(seq 40); do
  import -window root "$work/pasted.png" 2>/dev/null || fail "no screenshot"
  pasted=$(magenta_in pasted)
  [ "${pasted:-0}" -gt 100 ] && break
  sleep 0.2
done
echo "magenta pixels after the paste: $pasted"
[ "${pasted:-0}" -gt 100 ] || fail "the pasted rich text does not show in its colour"
# The text's box is centred on the paste point: the words start left of
# it on its line (the box is wider than they are).
read -r px py pw ph < <(magenta_box pasted)
cy=$((py + ph / 2))
echo "the words: left $px, centre line $cy in the scene"
[ "$px" -gt 40 ] && [ "$px" -lt 330 ] && [ "$cy" -gt 260 ] && [ "$cy" -lt 340 ] ||
  fail "the words are not at the paste point"
read -r _ _ rw2 _ < <(box_of pasted '#FF0000')
[ "${rw2:-0}" -eq 60 ] || fail "the red box went away"

commit_save_quit
Q5W_BACKEND=headless "$maker" road-show "$work/piece" fixture.q5p >"$work/show.txt" 2>/dev/null
cat "$work/show.txt"
read -r _ _ _ _ _ bits words < <(grep '^text ' "$work/show.txt")
[[ "${words:-}" == "Pasted words"* ]] || fail "the saved display does not hold the pasted words"
[ $((${bits:-0} & 1)) -eq 1 ] || fail "the pasted words lost their bold"
echo "pasted a word processor's rich text into the display in its own colour at the paste point and saved it"
