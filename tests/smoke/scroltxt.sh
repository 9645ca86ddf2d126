#!/usr/bin/env bash
# Smoke test of the scrolling edit library under Xvfb with the SDL2 backend.
# A modal window with the terminators 13 and 27: two lines are typed (the
# line break with Ctrl+Return) and Return ends it; the result holds the
# lines with a lone CR, the variable got 13, and a screenshot before Return
# equals the headless pixels of the same input (the text in the window's
# font). Then typing reaches an editable modeless window and a read-only
# one ignores it.
set -uo pipefail
program=$1
library=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare identify
smoke_setup 291 340
cd "$work"
lib="C:$(echo "$library" | tr '/' '\\')"

Q5W_BACKEND=headless "$program" "$lib" M headless "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
"$program" "$lib" M >"$work/app.log" 2>&1 &
app=$!
smoke_find '^ScrollHost$' >/dev/null
# The modal window has no title: it is the program's other visible window.
dlg=""
for _ in $(seq 100); do
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "ScrollHost" ] || dlg=$w
  done
  [ -n "$dlg" ] && break
  sleep 0.2
done
[ -n "$dlg" ] || { echo "smoke: the modal window did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
xdotool type --delay 30 "first line"
xdotool key --clearmodifiers ctrl+Return
xdotool type --delay 30 "second"
sleep 0.5
import -window "$dlg" "$work/shown.png" || { echo "smoke: no screenshot"; exit 1; }
xdotool key --clearmodifiers Return
smoke_wait_end "after Return"
cat "$work/app.log"
want="result 66 69 72 73 74 20 6c 69 6e 65 0d 73 65 63 6f 6e 64"
grep -qx "$want" "$work/app.log" || { echo "smoke: the result is not the typed lines"; exit 1; }
grep -qx "$want" "$work/headless.log" || { echo "smoke: the headless result differs"; cat "$work/headless.log"; exit 1; }
grep -qx "set key 13" "$work/app.log" || { echo "smoke: the variable did not get 13"; exit 1; }
# The headless picture is the client area: the screen's loses its frame.
read -r sw sh < <(identify -format '%w %h' "$work/shown.png")
read -r hw hh < <(identify -format '%w %h' "$work/headless.png")
convert "$work/shown.png" -crop "${hw}x${hh}+$(((sw - hw) / 2))+$(((sh - hh) / 2))" +repage "$work/client.png"
differ=$(compare -metric AE "$work/client.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
dark=$(convert "$work/client.png" -colorspace gray -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
echo "dark pixels: $dark"
[ "$dark" -gt 100 ] || { echo "smoke: no text shows in the window"; exit 1; }
[ "$code" -eq 0 ] || exit 1

# The same typing reaches an editable window (the text and the terminator
# arrive) and is ignored by a read-only one.
modeless() {
  "$program" "$lib" "$1" >"$work/$1.log" 2>&1 &
  app=$!
  notes=$(smoke_find '^Notes$')
  [ -n "$notes" ] || { echo "smoke: the $1 window did not appear"; cat "$work/$1.log"; exit 1; }
  xdotool windowfocus --sync "$notes" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 30 "typed"
  xdotool key --clearmodifiers Return
  sleep 0.3
  host=$(smoke_find '^ScrollHost$')
  xdotool windowfocus --sync "$host" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 30 "q"
  smoke_wait_end "after q"
  cat "$work/$1.log"
  [ "$code" -eq 0 ] || exit 1
}
modeless E
grep -qx "text 74 79 70 65 64 72 65 61 64 0d 6f 6e 6c 79" "$work/E.log" || { echo "smoke: typing did not reach the window"; exit 1; }
grep -qx "set key 13" "$work/E.log" || { echo "smoke: the terminator was not reported"; exit 1; }
modeless R
grep -qx "text 72 65 61 64 0d 6f 6e 6c 79" "$work/R.log" || { echo "smoke: the read-only text changed"; exit 1; }
! grep -q "^set key" "$work/R.log" || { echo "smoke: a read-only window reported a terminator"; exit 1; }
