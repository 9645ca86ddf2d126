#!/usr/bin/env bash
# The video setup as an author meets it: under Xvfb with the SDL2 backend,
# the program sits in a folder with the test disc driver, and COM1 is a
# pseudo-terminal (socat) where no player answers. File > Preferences (Ctrl+U)
# shows the "Preferences" dialog with the program's icon in its white frame
# (pixels); Tab to the player list, Down to "Test Disc" and OK try that
# player, which cannot answer: the program says so in its own box and the
# dialog stays. Escape cancels it, and Alt+F4 ends the program with exit
# code 0. The viewer services component goes into its component folder, as
# it is installed.
set -uo pipefail
program=$1 driver=$2 viewer=$3
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert socat
smoke_setup 951 990
# COM1: one end of a pseudo-terminal pair that socat makes; nothing
# answers on the other.
socat -d -d pty,raw,echo=0,link="$work/com1" pty,raw,echo=0,link="$work/far" 2>"$work/socat.log" &
socat_pid=$!
trap 'kill $app $xvfb $socat_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$work/com1" ] && break; sleep 0.05; done
[ -e "$work/com1" ] || { echo "smoke: socat made no pseudo-terminal"; cat "$work/socat.log"; exit 1; }
export Q5W_RUNTIME_DIR=$work/run Q5W_COM1=$work/com1
for n in 2 3 4; do export Q5W_COM$n="$work/no-port-$n"; done
mkdir -p "$work/prog/MORXS"
cp "$program" "$work/prog/q5w32"
cp "$viewer" "$work/prog/MORXS/Lumisrv.p32"
cp "$driver" "$work/prog/testdisc.vdr"
chmod 755 "$work/prog" "$work/prog/q5w32" "$work/prog/testdisc.vdr"
cd "$work" || exit 1
"$work/prog/q5w32" >"$work/app.log" 2>&1 &
app=$!

fail() {
  echo "smoke: $1"; cat "$work/app.log"
  kill -9 "$app" 2>/dev/null
  exit 1
}
# Pixels of a colour in a region WxH+X+Y of a screenshot.
count() {
  convert "$work/$1.png" -crop "$2" +repage txt:- 2>/dev/null | grep -ci "$3"
}
# Pixels in the region of none of the frame's colours (white, the face,
# shadow, highlight and black).
others() {
  convert "$work/$1.png" -crop "$2" +repage txt:- 2>/dev/null | sed 1d |
    grep -v -i -e '#FFFFFF' -e '#C0C0C0' -e '#808080' -e '#D4D0C8' -e '#000000' -e '#F0F0F0' -e '#A0A0A0' | grep -c '#'
}
visible() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$2"
}
smoke_close_splash || fail "no splash"
win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"

dlg=""
for attempt in 1 2 3; do
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+u
  for _ in $(seq 50); do
    dlg=$(xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null | head -n 1)
    [ -n "$dlg" ] && break 2
    sleep 0.1
  done
done
[ -n "$dlg" ] || fail "Ctrl+U showed no Preferences dialog"
sleep 0.5
import -window "$dlg" "$work/dialog.png" 2>/dev/null || fail "no screenshot of the dialog"
# The icon's frame, top left: mostly white, with the icon's own colours.
white=$(count dialog 70x75+0+0 '#FFFFFF')
[ -n "${SMOKE_KEEP:-}" ] && cp "$work/dialog.png" "$SMOKE_KEEP"
other=$(others dialog 70x75+0+0)
echo "icon frame: $white white pixels, $other of other colours"
[ "$white" -gt 1000 ] || fail "the icon's white frame is not there"
[ "$other" -gt 20 ] || fail "the program's icon is not drawn"

# The focus starts in the overlay list; Tab goes on to the player list
# ("None", then "Test Disc"), Down chooses the test disc; then OK, at the
# top right (dialog units 235, 11 of 262 by 118).
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
xdotool key --clearmodifiers Tab
sleep 0.2
xdotool key --clearmodifiers Down
sleep 0.2
eval "$(xdotool getwindowgeometry --shell "$dlg")"
xdotool mousemove --window "$dlg" "$((WIDTH * 235 / 262))" "$((HEIGHT * 11 / 118))" click 1
box=$(smoke_find '^Quillon$')
[ -n "$box" ] || fail "trying a player that does not answer showed no box"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 50); do visible '^Quillon$' "$box" || break; sleep 0.1; done
visible '^Preferences$' "$dlg" || fail "the dialog did not stay after the failure"
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do visible '^Preferences$' "$dlg" || break; sleep 0.1; done
visible '^Preferences$' "$dlg" && fail "Escape did not cancel the dialog"

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
echo "exit code $code"
cat "$work/app.log"
[ "$code" -eq 0 ]
