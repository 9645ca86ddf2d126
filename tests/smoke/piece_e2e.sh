#!/usr/bin/env bash
# A piece kept from one run to the next, worked as an author works it: the
# real program, under Xvfb with the SDL2 backend, started on fixture.q5p
# as `scripts/run fixture.q5p` starts it, shows the root's flowline (its
# pixels equal the headless drawing of the same open); xdotool drags the
# first icon two places down, clicks its title and types a new one, closes
# the map window by its close box,
# answers the save question with Enter and quits with Alt+F4. Started again
# on the file, the program shows the moved, retitled icon in its new place,
# on the screen as headless.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 341 390
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null; exit 1
}
Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
cp "$work/piece/fixture.q5p" "$work/fixture-before.q5p"
Q5W_BACKEND=headless "$maker" show "$work/piece" "$work/before" >"$work/points.txt" 2>/dev/null ||
  fail "the headless open failed"
grep -q '^tree: Intro Quiz Score End$' "$work/before-trace.txt" || fail "the fixture is not as made"
point() { grep "^point $1 " "$work/points.txt" | cut -d' ' -f3-; }

cd "$work/piece"
start() {
  "$program" fixture.q5p >"$work/app.log" 2>&1 &
  app=$!
  win=$(smoke_find '^Quillon 5$')
  [ -n "$win" ] || fail "the main window did not appear"
}
# Finds the map's client area on the screen by the headless drawing of its
# top left (the first icon and its title); its origin in $ox, $oy. Then
# the whole client area must equal the headless pixels. Polled for up to
# 60 seconds: a loaded machine draws late, and a picture caught half drawn
# is taken again. The pointer goes out of the way once, without `--sync`:
# a synced move onto the place it already stands waited 15 s each time.
find_map() {  # headless map picture
  convert "$1" -crop 100x50+10+5 +repage "$work/corner.png"
  xdotool mousemove 1000 740 2>/dev/null || true
  local until=$((SECONDS + 60)) at="" differ=""
  while :; do
    import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
    convert "$work/shot.png" -crop 320x320+0+0 +repage "$work/area.png"
    # The search stops at the first exact match instead of trying every place.
    at=$(compare -metric AE -similarity-threshold 0 -subimage-search "$work/area.png" "$work/corner.png" null: 2>&1)
    case "$at" in
      "0 @ "*)
        at=${at#0 @ }
        ox=$((${at%,*} - 10))
        oy=$((${at#*,} - 5))
        convert "$work/shot.png" -crop "400x320+$ox+$oy" +repage "$work/shown.png"
        differ=$(compare -metric AE "$work/shown.png" "$1" null: 2>&1)
        [ "$differ" = "0" ] && break
        ;;
    esac
    [ "$SECONDS" -lt "$until" ] || break
    sleep 0.2
  done
  [ -n "$differ" ] || fail "no flowline drawn as headless draws it: $at"
  echo "flowline at $ox,$oy; pixels that differ from headless: $differ"
  [ "$differ" = "0" ] || fail "the flowline differs from the headless pixels"
}
to() { xdotool mousemove --sync $((ox + $1)) $((oy + $2)); sleep 0.05; }
close_main() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}
ended() {
  close_main
  for i in $(seq 60); do
    kill -0 "$app" 2>/dev/null || break
    xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "closing asked a question"
    [ "$i" -eq 30 ] && close_main
    sleep 0.1
  done
  smoke_wait_end "after Alt+F4"
  [ "$code" -eq 0 ] || fail "exit code $code"
}

start
find_map "$work/before-map.png"
read -r fx fy <<<"$(point icon)"
read -r tx ty <<<"$(point drop)"
to "$fx" "$fy"
xdotool mousedown 1
sleep 0.1
for i in $(seq 10); do to $((fx + (tx - fx) * i / 10)) $((fy + (ty - fy) * i / 10)); done
xdotool mouseup 1
sleep 0.7
# A click on the moved icon's title, now third, opens its title editor with
# the whole title selected: typing replaces it, Return keeps it.
read -r lx ly <<<"$(point title)"
to "$lx" "$ly"
xdotool click 1
sleep 0.5
xdotool type --delay 50 Welcome
xdotool key Return
sleep 0.5
read -r cx cy <<<"$(point close)"
[ "$cx" -gt -10000 ] || fail "the map window has no close box"
to "$cx" "$cy"
xdotool click 1
box=$(smoke_find '^Quillon$')
[ -n "$box" ] || fail "the save question did not appear"
answer() {
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key --clearmodifiers Return
}
sleep 0.3
answer
for i in $(seq 150); do
  xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" || break
  [ "$i" -eq 40 ] && answer
  sleep 0.1
done
xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" && fail "Enter did not answer the save question"
ended
cmp -s fixture.q5p "$work/fixture-before.q5p" && fail "the file was not saved"

# The saved piece as headless opens it: the moved icon third, retitled.
Q5W_BACKEND=headless "$maker" show "$work/piece" "$work/after" >/dev/null 2>&1 || fail "the saved piece does not open"
cat "$work/after-trace.txt"
grep -q '^tree: Quiz Score Welcome End$' "$work/after-trace.txt" || fail "the move and the title were not kept"
# Started again on the file: the same flowline on the screen.
start
find_map "$work/after-map.png"
ended
echo "the piece kept its edits"
