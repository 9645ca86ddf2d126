#!/usr/bin/env bash
# The real program started on a piece as an author starts it: under Xvfb
# with the SDL2 backend, on a fixture piece written by the file operations.
# It opens without a message box, its window shows the root's flowline at
# its stored size; Save And Compact writes a compacted copy and goes on in
# it, File > Package makes a packaged piece of it, and Alt+F4 ends it with exit code 0 without a save question.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 391 440
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null; exit 1
}
Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
cd "$work/piece"
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
sleep 2
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up while opening"
import -window "$win" "$work/shot.png" || fail "no screenshot"
# The flowline window's white client area, at the size stored with the
# piece (400 by 320), stands out from the grey workspace.
white=$(convert "$work/shot.png" -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:)
echo "white pixels on the screen: $white"
[ "$white" -gt 115000 ] || fail "the window shows no flowline"
# File > Save And Compact by its keys: the piece is compacted into the file
# named in the dialog, closed and opened again from there, its flowline
# back on the screen.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool keydown alt
xdotool key f
sleep 0.3
xdotool keyup alt
xdotool key v
box=$(smoke_find '^Save And Compact')
[ -n "$box" ] || fail "Save And Compact showed no dialog"
sleep 0.3
xdotool type --delay 20 "C:$(echo "$work" | tr / '\\')\\dense.q5p"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/dense.q5p" ] && break; sleep 0.1; done
[ -s "$work/dense.q5p" ] || fail "Save And Compact wrote no file"
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Save And Compact' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 0.5
import -window "$win" "$work/dense.png" || fail "no screenshot"
white=$(convert "$work/dense.png" -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:)
echo "white pixels after compacting: $white"
[ "$white" -gt 115000 ] || fail "no flowline after compacting"
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up while compacting"
# File > Package by its keys: the Package File dialog's OK saves and asks
# for the packaged file's name; the package is written there.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool keydown alt
xdotool key f
sleep 0.3
xdotool keyup alt
xdotool key k
box=$(smoke_find '^Package File$')
[ -n "$box" ] || fail "Package showed no dialog"
sleep 0.3
xdotool key Return
box=$(smoke_find '^Package File As')
[ -n "$box" ] || fail "Package File showed no Save dialog"
sleep 0.3
xdotool type --delay 20 "C:$(echo "$work" | tr / '\\')\\learner.q5r"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/learner.q5r" ] && break; sleep 0.1; done
[ -s "$work/learner.q5r" ] || fail "Package wrote no file"
# The progress window stays full for a second.
sleep 1.2
grep -q PCRS <(head -c 64 "$work/learner.q5r") || fail "the package is no packaged piece"
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up while packaging"
close_main() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}
close_main
for i in $(seq 60); do
  kill -0 "$app" 2>/dev/null || break
  [ "$i" -eq 30 ] && close_main
  sleep 0.1
done
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "closing an unchanged piece asked a question"
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code"
# The copy opened: it heads the recent files.
grep -rqis '^File1=.*dense\.q5p' "$work/config" "$work/bin" 2>/dev/null ||
  fail "the compacted copy was not opened"
echo "opened and closed"
