#!/usr/bin/env bash
# The authoring road as a new author walks it: under Xvfb with the SDL2
# backend the program starts on the untitled piece with the icon palette at
# the left of the work area. Resting the pointer on the display cell brings
# its tip in the info colour beside the palette. xdotool presses the
# palette's display cell, moves in steps over the empty flowline and
# releases: an icon appears. An interaction follows below it, then the
# start flag, whose palette cell then shows in use. The display icon is dragged below the interaction; a
# cell released over the empty workspace changes nothing; Ctrl+Z takes the
# move back. File > Save As names the piece, Alt+F4 quits, and the program
# started again on the file shows the same flowline and the flag in use,
# as the saved tree read through the store has them;
# the framework cell then puts in the framework model without a message,
# and a cell released over a second running copy's window makes nothing.
# The first session's flowline at every step is then compared with the
# same input played on the headless backend.
set -uo pipefail
program=$1
reader=$2  # prints a piece's tree as the store reads it
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare identify
smoke_setup 441 490
export Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
# A screenshot once the screen has settled: taken again until two in a row
# are equal (for up to 1.5 seconds: something may keep changing).
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
  for _ in $(seq 6); do
    sleep 0.25
    import -window root "$work/$1-again.png" 2>/dev/null || fail "no screenshot $1"
    [ "$(compare -metric AE "$work/$1.png" "$work/$1-again.png" null: 2>&1 | cut -d' ' -f1)" = "0" ] && return 0
    mv "$work/$1-again.png" "$work/$1.png"
  done
}
# A settled screenshot $1 that differs from $2 in region $3, waited for.
shot_changed() {
  for _ in $(seq 20); do
    shot "$1"
    [ "$(differ "$2" "$1" "$3")" -gt 0 ] && return 0
    sleep 0.25
  done
  return 1
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}
# Pixels that differ between two shots, within a region when given.
differ() {
  local a=$work/$1.png b=$work/$2.png
  if [ -n "${3:-}" ]; then
    convert "$a" -crop "$3" +repage "$work/a.png"
    convert "$b" -crop "$3" +repage "$work/b.png"
    a=$work/a.png b=$work/b.png
  fi
  compare -metric AE "$a" "$b" null: 2>&1 | cut -d' ' -f1
}
pixel() {
  convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}
# A drag as the hand makes it: press, four moves on the way, release. The
# pointer then rests on the empty workspace, where no tip comes over what
# the screenshots compare.
drag() {
  local x=$1 y=$2 tx=$3 ty=$4 s
  xdotool mousemove "$x" "$y" mousedown 1
  rec "move $x $y" "down $x $y"
  for s in 1 2 3 4; do
    sleep 0.1
    xdotool mousemove $((x + (tx - x) * s / 4)) $((y + (ty - y) * s / 4))
    rec "move $((x + (tx - x) * s / 4)) $((y + (ty - y) * s / 4))"
  done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.1
  xdotool mousemove 700 600
  rec "up $tx $ty" "move 700 600"
}
# The same input written for the headless replay of the first session,
# with the flowline's pixels saved at each step compared (step_shot NAME).
replay=$work/replay.txt
recording=1
rec() {
  [ "$recording" = 1 ] || return 0
  printf '%s\n' "$@" >>"$replay"
}
step_shot() {
  rec "shot $work/headless-$1.png $((px + 375)) $((py + 175))"
  compared="${compared:-} $1"
}
rec "key space"

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
# The palette's display cell is the topmost pixel of its colour; its box
# starts 8 pixels right of and 5 below the palette's client corner.
at=""
for _ in $(seq 40); do
  shot empty
  at=$(convert "$work/empty.png" txt:- | grep -m1 -i '#C00000' | cut -d: -f1)
  [ -n "$at" ] && break
  sleep 0.25
done
[ -n "$at" ] || fail "the icon palette is not shown"
px=$(( ${at%,*} - 8 )) py=$(( ${at#*,} - 5 ))
cell() { echo $((px + 14)) $((py + $1)); }  # the middle of a cell, by its middle y
# The untitled piece's flowline window stands right of the palette.
flow_x=$((px + 145))
flowline="360x240+$((px + 39))+$((py + 23))"

# The display cell's tip: a window of its own, mostly the info colour.
before=$(windows)
xdotool mousemove $(cell 12)
rec "move $(cell 12)"
tip=""
for _ in $(seq 50); do
  tip=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$tip" ] && break
  sleep 0.1
done
[ -n "$tip" ] || fail "no tip came over the display cell"
eval "$(xdotool getwindowgeometry --shell "$tip")"
echo "tip: ${WIDTH}x${HEIGHT} at $X,$Y"
# Taken until the tip has painted: mostly the info colour, the rest its
# frame and text.
info=0
for _ in $(seq 20); do
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/tip.png" 2>/dev/null || fail "no screenshot of the tip"
  info=$(convert "$work/tip.png" -fill black +opaque '#FFFFE1' -fill white -opaque '#FFFFE1' \
    -format '%[fx:round(mean*w*h)]' info:)
  [ "$info" -gt $((WIDTH * HEIGHT / 2)) ] && [ "$info" -lt $((WIDTH * HEIGHT - 2 * (WIDTH + HEIGHT))) ] && break
  sleep 0.1
done
echo "tip pixels: $info info colour of $((WIDTH * HEIGHT))"
[ "$info" -gt $((WIDTH * HEIGHT / 2)) ] && [ "$info" -lt $((WIDTH * HEIGHT - 2 * (WIDTH + HEIGHT))) ] ||
  fail "the tip is not text on the info colour"
xdotool mousemove 700 600
rec "move 700 600"
for _ in $(seq 50); do
  [ -z "$(comm -13 <(echo "$before") <(windows))" ] && break
  sleep 0.1
done
[ -z "$(comm -13 <(echo "$before") <(windows))" ] || fail "the tip stayed when the pointer left"
shot empty
step_shot empty

drag $(cell 12) "$flow_x" $((py + 77))
shot_changed display empty "$flowline" || fail "no icon came from the display cell"
step_shot display

drag $(cell 174) "$flow_x" $((py + 107))
shot_changed interaction display "$flowline" || fail "no interaction came from its cell"
step_shot interaction

cloth_x=$((px + 12)) cloth_y=$((py + 303))
[ "$(pixel interaction $cloth_x $cloth_y)" = "00A000" ] || fail "the start cell does not show its flag"
drag $(cell 310) "$flow_x" $((py + 39))
shot_changed flag interaction "$flowline" || fail "the start flag is not on the flowline"
step_shot flag
[ "$(pixel flag $cloth_x $cloth_y)" != "00A000" ] || fail "the start cell does not show the flag in use"
[ "$(differ interaction flag "$flowline")" -gt 0 ] || fail "the start flag is not on the flowline"

# The display icon, first on the flowline, goes below the interaction.
drag $((px + 62)) $((py + 48)) "$flow_x" $((py + 157))
shot_changed moved flag "$flowline" || fail "the display icon did not move"
step_shot moved

drag $(cell 36) 700 600
shot workspace
step_shot workspace
[ "$(differ moved workspace)" = "0" ] || fail "a cell released over the workspace changed the screen"

xdotool key --clearmodifiers ctrl+z
rec "key ctrl+z"
shot_changed undone moved "$flowline" || fail "Ctrl+Z did not take the move back"
step_shot undone
recording=0

# File > Save As (the fifth item of the File menu) names the piece.
before=$(windows)
xdotool mousemove 13 28 click 1
popup=""
for _ in $(seq 50); do
  popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$popup" ] && break
  sleep 0.1
done
[ -n "$popup" ] || fail "the File menu did not open"
sleep 0.3
xdotool mousemove 40 129 click 1
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Save File As$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "File > Save As showed no dialog"
sleep 0.3
# The whole name, drive C: being the host's root.
xdotool type --delay 30 "C:$(echo "$work" | tr / '\\')\\road.q5p"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/road.q5p" ] && break; sleep 0.1; done
[ -s "$work/road.q5p" ] || fail "Save As wrote no file"
sleep 0.5
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "Alt+F4"
[ "$code" -eq 0 ] || fail "the program ended with $code"

# The saved tree read through the store: the display icon and the
# interaction on the root's flowline, the start flag above them.
Q5W_BACKEND=headless "$reader" show "$work" road.q5p >"$work/show.txt" 2>"$work/show.log" ||
  fail "the saved piece could not be read: $(cat "$work/show.log")"
cat "$work/show.txt"
[ "$(sed -n 1p "$work/show.txt")" = "flowline Untitled Untitled" ] || fail "the saved flowline's titles are not as left"
grep -qx 'types 1 4' "$work/show.txt" || fail "the saved flowline's icons are not a display and an interaction"
grep -qx 'start flag 1' "$work/show.txt" || fail "the saved start flag is not above the first icon"

"$program" road.q5p >"$work/app2.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the program did not start again on the file"
# Waited for until the palette and the piece's flowline have painted.
for _ in $(seq 40); do
  shot reopened
  [ "$(differ undone reopened "360x205+$((px + 39))+$((py + 58))")" = "0" ] && break
  sleep 0.25
done
[ "$(pixel reopened $cloth_x $cloth_y)" != "00A000" ] || fail "the start flag was not kept"
# Below the first icon (whose selected look is not kept) the flowline is
# as it was left: the interaction second, titles and the line's end.
below="360x205+$((px + 39))+$((py + 58))"
[ "$(differ undone reopened "$below")" = "0" ] || fail "the flowline was not kept"

# The framework cell puts in the framework model installed beside the
# program: a new icon below the last, and no message that it is missing.
before=$(windows)
drag $(cell 125) "$flow_x" $((py + 157))
shot_changed framework reopened "$flowline" || fail "no framework came from its cell"
[ "$(comm -13 <(echo "$before") <(windows))" = "" ] || fail "the framework cell showed a message"

# A second running copy's window over this copy's flowline is no target: a
# cell released over it makes nothing in the flowline beneath. The second
# copy's window, in front when it starts, goes behind for the press on
# this copy's palette and comes over it again during the drag.
"$program" >"$work/app3.log" 2>&1 &
second=$!
trap 'kill $app $second $xvfb 2>/dev/null; rm -rf "$work"' EXIT
smoke_close_splash || fail "the second copy did not start"
other=""
for _ in $(seq 50); do
  other=$(xdotool search --all --onlyvisible --pid "$second" --name '^Quillon 5' 2>/dev/null | head -n 1)
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "the second copy showed no window"
xdotool windowraise "$win"
sleep 0.5
xdotool mousemove $(cell 12) mousedown 1
sleep 0.1
xdotool mousemove $((px + 60)) $((py + 100))
sleep 0.2
xdotool windowraise "$other"
sleep 0.3
xdotool mousemove "$flow_x" $((py + 200))
sleep 0.1
xdotool mouseup 1
sleep 0.2
xdotool windowfocus --sync "$other" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the second copy did not end"
shot covered
[ "$(differ framework covered "$flowline")" = "0" ] || fail "a cell released over the second copy made an icon"
# The first session played again on the headless backend, from a fresh
# start as the first one was: the flowline's pixels at every step are the
# same as on the screen.
Q5W_BACKEND=headless Q5W_REPLAY=$replay XDG_CONFIG_HOME=$work/config-replay Q5W_RUNTIME_DIR=$work/run-replay \
  timeout 60 "$program" >"$work/replay.log" 2>&1 || fail "the headless replay failed: $(cat "$work/replay.log")"
for step in $compared; do
  [ -s "$work/headless-$step.png.at" ] || fail "the headless replay saved no $step"
  read -r ox oy <"$work/headless-$step.png.at"
  size=$(identify -format '%wx%h' "$work/headless-$step.png")
  convert "$work/$step.png" -crop "$size+$ox+$oy" +repage "$work/screen-$step.png"
  n=$(compare -metric AE "$work/headless-$step.png" "$work/screen-$step.png" null: 2>&1 | cut -d' ' -f1)
  [ "$n" = "0" ] || fail "step $step: $n pixels of the flowline differ from the headless replay"
done
echo "the same as the headless replay:$compared"
echo "the authoring road held"
exit 0
