#!/usr/bin/env bash
# Help, the About box and the splash as a new author meets them: under Xvfb
# with the SDL2 backend and a recording xdg-open first on PATH, the program
# started without a file shows its splash with the version line (pixels);
# a key closes it. F1 opens the help pages: the opener gets the frame
# page's URL in the per-user help folder, and the context page written
# there, run by duk with a stub parent, sends the content frame to the
# contents topic. Help > About shows the box with its credits frame; the
# credits move after the first tick; a click closes it. Help > Help Pointer and a
# click on the symbol of an icon dropped from the palette open the icons
# topic; F1 in a dialog (File > Open) opens the contents again.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert duk
smoke_setup 541 590
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<REC
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
REC
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!

fail() {
  echo "smoke: $1"; cat "$work/opened.txt" 2>/dev/null; cat "$work/app.log"
  kill -9 "$app" 2>/dev/null
  exit 1
}
# Dark pixels (blue below 0x60) in a region WxH+X+Y of a screenshot.
dark() {
  convert "$work/$1.png" -crop "$2" +repage txt:- 2>/dev/null |
    awk '{ if (match($0, /#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]/)) { if (substr($0, RSTART + 5, 2) < "60") n++ } }
         END { print n + 0 }'
}
has_colour() {
  # (the whole listing is read: a reader stopping early fails the pipe)
  convert "$work/$1.png" -crop "$2" +repage txt:- 2>/dev/null | grep -i "$3" >/dev/null
}
opened_lines() {
  [ -f "$work/opened.txt" ] && wc -l <"$work/opened.txt" || echo 0
}
wait_opened() {
  for _ in $(seq 100); do
    [ "$(opened_lines)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# The topic the context page sends the content frame to.
page_topic() {
  local page=$work/config/q5w/Help/contextID.htm
  [ -f "$page" ] || { echo "(no page)"; return; }
  sed -n '/<script/,/<\/script>/p' "$page" | sed '1d;$d' >"$work/setter.js"
  { echo 'var parent = { right: { location: "" } };'; cat "$work/setter.js"; echo 'print(parent.right.location);'; } \
    >"$work/run.js"
  duk "$work/run.js" 2>&1
}

# The splash: 600 by 400 inside its 3-pixel frame, the version line at the
# left of its bottom band (client y 383).
splash=$(smoke_find '^About Quillon 5$')
[ -n "$splash" ] || fail "the splash did not appear"
# Taken again until the picture is there (its dark line above the band).
ink=0
for _ in $(seq 20); do
  sleep 0.3
  import -window "$splash" "$work/splash.png" || fail "no screenshot of the splash"
  [ "$(dark splash 100x1+103+297)" -gt 90 ] || continue
  ink=$(dark splash 140x14+3+384)
  break
done
echo "dark pixels on the version line: $ink"
[ "${ink:-0}" -gt 30 ] || fail "the splash shows no version line"
blank=$(dark splash 140x14+443+384)
[ "${blank:-1}" -eq 0 ] || fail "the splash's band is not plain beside the version line"
smoke_close_splash || fail "a key did not close the splash"

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$win" 2>/dev/null || true

# F1: the help pages.
xdotool key --clearmodifiers F1
wait_opened 1 || fail "F1 opened nothing"
url=$(sed -n 1p "$work/opened.txt")
echo "opened: $url"
[ "$url" = "file://$work/config/q5w/Help/contexthelp.htm" ] || fail "F1 opened $url"
[ -L "$work/config/q5w/Help/contexthelp.htm" ] || fail "the frame page is not a link to the program's"
topic=$(page_topic)
echo "topic: $topic"
[ "$topic" = "html/welcome.htm" ] || fail "the contents page sets $topic"

# Help > About: the box with its credits frame; the credits move; a click closes it.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+h
sleep 0.5
xdotool key --clearmodifiers a
about=$(smoke_find '^About Quillon 5$')
[ -n "$about" ] || fail "Help > About showed no box"
framed=""
for _ in $(seq 20); do
  sleep 0.2
  import -window "$about" "$work/about1.png" || fail "no screenshot of the About box"
  has_colour about1 200x90+180+300 '#7E7E7E' && { framed=1; break; }
done
[ -n "$framed" ] || fail "the About box shows no credits frame"
sleep 4.5
import -window "$about" "$work/about2.png" || fail "no second screenshot of the About box"
moved=$(compare -metric AE "$work/about1.png" "$work/about2.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed while the credits scroll: $moved"
[ "${moved:-0}" -gt 50 ] || fail "the credits did not move"
eval "$(xdotool getwindowgeometry --shell "$about")"
xdotool mousemove $((X + 300)) $((Y + 100)) click 1
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^About Quillon 5$' >/dev/null 2>&1 || break
  sleep 0.2
done
xdotool search --onlyvisible --name '^About Quillon 5$' >/dev/null 2>&1 && fail "a click did not close the About box"

# An icon from the palette's display cell onto the flowline (see
# q5w32_palette.sh for the geometry), then Help Pointer and a click on it.
import -window root "$work/screen.png"
at=$(convert "$work/screen.png" txt:- | grep -m1 -i '#C00000' | cut -d: -f1)
[ -n "$at" ] || fail "the icon palette is not shown"
px=$(( ${at%,*} - 8 )) py=$(( ${at#*,} - 5 ))
xdotool mousemove $((px + 14)) $((py + 12)) mousedown 1
for s in 1 2 3 4; do
  sleep 0.1
  xdotool mousemove $((px + 14 + 131 * s / 4)) $((py + 12 + 65 * s / 4))
done
sleep 0.1
xdotool mouseup 1
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+h
sleep 0.5
xdotool key --clearmodifiers p
sleep 0.5
xdotool mousemove $((px + 62)) $((py + 48)) click 1
wait_opened 2 || fail "Help Pointer and a click on the icon opened nothing"
topic=$(page_topic)
echo "topic of the icon: $topic"
[ "$topic" = "html/icons.htm" ] || fail "the icon's help sets $topic"

# F1 in a dialog: File > Open, F1, then Escape.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+o
box=""
for _ in $(seq 100); do
  box=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | while read -r w; do
    [ "$w" = "$win" ] || echo "$w"
  done | head -n 1)
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || fail "File > Open showed no dialog"
sleep 0.5
xdotool key --clearmodifiers F1
wait_opened 3 || fail "F1 in the dialog opened nothing"
topic=$(page_topic)
echo "topic of F1 in the dialog: $topic"
[ "$topic" = "html/welcome.htm" ] || fail "F1 in the dialog sets $topic"
xdotool key --clearmodifiers Escape
sleep 0.5

# The piece changed (an icon was dropped): the program is ended without
# its save question.
kill -9 "$app" 2>/dev/null
wait "$app" 2>/dev/null
echo "help smoke ok"
