#!/usr/bin/env bash
# A piece linking icons of two libraries, started in the real program under
# Xvfb with the SDL2 backend. First run: the library window comes back at
# its stored place with its rows drawn (white list, dark titles, the list
# pixel for pixel as the headless backend draws it), a click
# on its Date header keeps them, the linked titles are drawn in their font
# pixel for pixel as the headless backend draws them, and Alt+F4 ends the
# program with exit code 0. Then library L.q5l is moved into a folder.
# Second run: Find Library is shown once; Escape leaves the link broken (its
# title gets the broken-link mark, the other library's title stays as it
# was) and nothing more is asked. Third run: the new place typed into Find
# Library resolves the link (the title as in the first run, the library
# window back), and the save question on closing is answered Yes. Fourth
# run, the piece opened by File > Open: icons dragged from the map into the
# library window and back, with Edit > Undo between, a click on the Date
# header, then a comment typed and Tab to the next title, which is renamed,
# and Save; the piece is saved on closing. Fifth run: the library window,
# its Date sort, comment and title included, as the headless backend draws
# the saved files.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare identify
smoke_setup 441 490
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null; exit 1
}
Q5W_BACKEND=headless "$maker" library "$work/piece" >/dev/null 2>&1 || fail "no fixture"
# The map's pixels as the headless backend draws them, and where its two
# titles ("Pic" linked into L.q5l, "Shot" into M.q5l) stand in them.
Q5W_BACKEND=headless "$maker" titles "$work/piece" "$work/headless" >"$work/titles.txt" 2>/dev/null ||
  fail "no headless pixels"
rect() {  # WxH+X+Y of a title's rect in the map's client area
  awk -v n="$1" '$1 == "title" && $2 == n { printf "%dx%d+%d+%d", $5 - $3, $6 - $4, $3, $4 }' "$work/titles.txt"
}
pic=$(rect Pic)
shot=$(rect Shot)
[ -n "$pic" ] && [ -n "$shot" ] || fail "no title rects: $(cat "$work/titles.txt")"
convert "$work/headless-map.png" -crop "$pic" +repage "$work/pic.png"
convert "$work/headless-map.png" -crop "$shot" +repage "$work/shot-title.png"
# Both titles with the symbols beside them: found in the screenshot, they
# give the map's client origin.
convert "$work/headless-map.png" -crop 100x50+20+10 +repage "$work/titles.png"
cd "$work/piece"
start() {
  "$program" fixture.q5p >"$work/app.log" 2>&1 &
  app=$!
  win=$(smoke_find '^Quillon 5$')
  [ -n "$win" ] || fail "the main window did not appear"
}
# The library window, 300 by 200 at (560, 60) of the work area (below the
# menu bar and toolbar): its header band in button face (C0C0C0) where the
# workspace would be grey, and its list white with the rows' dark titles.
band=200x8+600+152
list=250x60+565+188
count() {  # pixels of a light colour in a region of the last screenshot
  convert "$work/shot.png" -crop "$1" +repage -fill black +opaque "#$2" -fill white -opaque "#$2" \
    -format '%[fx:round(mean*w*h)]' info:
}
shown() {
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
  face=$(count $band C0C0C0)
  white=$(count $list FFFFFF)
  dark=$(convert "$work/shot.png" -crop $list +repage -colorspace gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info:)
  [ "$face" -gt 1000 ] && [ "$white" -gt 8000 ] && [ "$dark" -gt 40 ]
}
# Pixels of a title in the last screenshot that differ from the headless
# drawing (the map's client origin in $ox, $oy).
differing() {  # headless crop, its rect
  local w=${2%%x*} rest=${2#*x}
  local h=${rest%%+*} x=${rest#*+}
  local y=${x#*+}
  x=${x%%+*}
  convert "$work/shot.png" -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage "$work/here.png"
  compare -metric AE "$work/here.png" "$1" null: 2>&1
}
close_main() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}
ended() {  # closes the main window, answering one question with the given key ($asked: 1 when it did)
  asked=0
  close_main
  for i in $(seq 60); do
    kill -0 "$app" 2>/dev/null || break
    if q=$(xdotool search --onlyvisible --name '^Quillon$' 2>/dev/null | head -n 1) && [ -n "$q" ]; then
      # Any further question fails here, before a second Alt+F4 could
      # close it unanswered.
      [ -n "$1" ] || fail "closing asked a question$([ "$asked" = 1 ] && echo " more than once")"
      xdotool windowfocus --sync "$q" 2>/dev/null || true
      xdotool key --clearmodifiers "$1"
      asked=1
      set -- ""
      for _ in $(seq 20); do
        xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 || break
        sleep 0.1
      done
    fi
    [ "$i" -eq 30 ] && [ "$asked" = 0 ] && close_main
    sleep 0.1
  done
  smoke_wait_end "after Alt+F4"
  [ "$code" -eq 0 ] || fail "exit code $code"
}
find_library() {  # waits for Find Library; its window id in $dialog
  dialog=$(smoke_find '^Find Library$')
  [ -n "$dialog" ] || fail "Find Library was not shown"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
}
dialog_gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Find Library$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "Find Library stayed"
}

start
for _ in $(seq 60); do shown && break; sleep 0.2; done
echo "header band $face, list white $white, dark $dark"
shown || fail "no library window with its rows at its place"
at=$(convert "$work/shot.png" -crop 200x200+0+60 +repage "$work/area.png" &&
  compare -metric AE -subimage-search "$work/area.png" "$work/titles.png" null: 2>&1)
echo "linked titles: $at"
case "$at" in
  "0 @ "*) ;;
  *) fail "the linked titles are not drawn as headless draws them" ;;
esac
at=${at#0 @ }
ox=$((${at%,*} - 20))
oy=$((${at#*,} + 60 - 10))
# L's list, rows and all, as the headless backend draws it (shot again
# while a loaded machine is still drawing its rows).
for _ in $(seq 20); do
  listed=$(convert "$work/shot.png" -crop 310x215+555+150 +repage "$work/library-area.png" &&
    compare -metric AE -subimage-search "$work/library-area.png" "$work/headless-library.png" null: 2>&1)
  case "$listed" in "0 @ "*) break ;; esac
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
done
echo "library list: $listed"
case "$listed" in
  "0 @ "*) ;;
  *) fail "the library window's list is not drawn as headless draws it" ;;
esac
# The Date header sorts by date; the rows stay drawn.
xdotool mousemove --sync 760 177 click 1
sleep 0.3
for _ in $(seq 20); do shown && break; sleep 0.2; done
shown || fail "the rows went after sorting by date"
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up"
ended ""
echo "library window shown and closed"

mkdir sub && mv L.q5l sub/ || fail "the library could not be moved"
start
find_library
xdotool key --clearmodifiers Escape
dialog_gone
sleep 0.5
xdotool search --onlyvisible --name '^Find Library$' >/dev/null 2>&1 && fail "Find Library was asked again"
for _ in $(seq 25); do
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
  marked=$(differing "$work/pic.png" "$pic")
  kept=$(differing "$work/shot-title.png" "$shot")
  [ "$kept" = 0 ] && [ "$marked" -gt 5 ] 2>/dev/null && break
  sleep 0.2
done
echo "broken title: $marked pixels changed, other library's title: $kept"
[ "$kept" = 0 ] || fail "the title linked into M.q5l changed"
[ "$marked" -gt 5 ] 2>/dev/null || fail "the broken link shows no mark"
ended ""
echo "cancelled: the link shows broken"

start
find_library
xdotool type --delay 20 'sub\L.q5l'
xdotool key --clearmodifiers Return
dialog_gone
for _ in $(seq 30); do shown && break; sleep 0.2; done
shown || fail "the located library's window did not come back"
for _ in $(seq 25); do
  resolved=$(differing "$work/pic.png" "$pic")
  [ "$resolved" = 0 ] && break
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
done
echo "located: the title differs from the first run's in $resolved pixels"
[ "$resolved" = 0 ] || fail "the located library's link is not resolved"
# Its stored place changed: the save question is answered Yes.
cp fixture.q5p "$work/before.q5p"
ended Return
[ "$asked" = 1 ] || fail "closing did not ask to save the library's new place"
cmp -s fixture.q5p "$work/before.q5p" && fail "the piece was not saved"
echo "located by the typed place and saved"

# Fourth run: "Free" dragged from the map onto L's list becomes its third
# row and its map title takes the linked icons' font; Undo takes the row
# away and gives the title back as headless draws it. Beta dragged from the
# list onto the flowline comes in as a fourth, linked title. Closing
# without saving asks each changed file once.
free=$(rect Free)
[ -n "$free" ] || fail "no rect for Free: $(cat "$work/titles.txt")"
convert "$work/headless-map.png" -crop "$free" +repage "$work/free.png"
dark() {  # dark pixels of a region of the last screenshot
  convert "$work/shot.png" -crop "$1" +repage -colorspace gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info:
}
third_row=60x14+620+260
fourth_title=40x14+$((ox + 43))+$((oy + 91))
drag() {  # from x y to x y, past the nine pixels a press may move
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.2
  xdotool mousemove --sync $(($1 + 12)) $(($2 + 9))
  sleep 0.1
  xdotool mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2))
  sleep 0.1
  xdotool mousemove --sync "$3" "$4"
  sleep 0.2
  xdotool mouseup 1
}
# Started without a piece: File > Open > File with the piece's whole path
# typed into the dialog.
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || fail "the splash stayed"
win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
others() {  # the program's windows other than the main one
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$win"
}
menu_keys() {  # Alt and a menu's letter, then the letters of its items
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers "alt+$1"
  shift
  for k in "$@"; do
    sleep 0.2
    xdotool key "$k"
  done
}
menu_keys f o f
box=""
for _ in $(seq 50); do
  box=$(others | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "File > Open showed no dialog"
sleep 0.3
path="C:$work/piece/fixture.q5p"
xdotool type --delay 20 "${path//\//\\}"
xdotool key --clearmodifiers Return
for _ in $(seq 30); do shown && break; sleep 0.2; done
shown || fail "the piece opened by File > Open showed no library window"
for _ in $(seq 20); do
  [ "$(differing "$work/free.png" "$free")" = 0 ] && break
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
done
[ "$(differing "$work/free.png" "$free")" = 0 ] || fail "Free is not drawn as headless draws it"
drag $((ox + 24)) $((oy + 74)) 700 290
for _ in $(seq 25); do
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
  row=$(dark $third_row)
  styled=$(differing "$work/free.png" "$free")
  [ "$row" -gt 20 ] && [ "$styled" -gt 5 ] 2>/dev/null && break
done
echo "dragged into the library: third row $row dark pixels, Free's title $styled changed"
[ "$row" -gt 20 ] || fail "no third row in the library window"
[ "$styled" -gt 5 ] 2>/dev/null || fail "Free's title did not take the linked font"
menu_keys e u
for _ in $(seq 25); do
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
  row=$(dark $third_row)
  styled=$(differing "$work/free.png" "$free")
  [ "$row" = 0 ] && [ "$styled" = 0 ] && break
done
echo "undone: third row $row dark pixels, Free's title $styled changed"
[ "$row" = 0 ] || fail "Undo left the library's new row"
[ "$styled" = 0 ] || fail "Undo left Free's title in the linked font"
drag 596 237 $((ox + 24)) $((oy + 118))
for _ in $(seq 25); do
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
  placed=$(dark "$fourth_title")
  [ "$placed" -gt 10 ] && break
done
echo "dragged onto the flowline: fourth title $placed dark pixels"
[ "$placed" -gt 10 ] || fail "the library icon did not come onto the flowline"
xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 && fail "a message box came up"
# L sorted by its Date header, a sort kept with the piece.
xdotool mousemove --sync 760 177 click 1
sleep 0.3
# A comment typed under Alpha, Tab to Beta's title, renamed Zeta; Save with
# the library window in front saves the library.
xdotool mousemove --sync 650 210 click 1
sleep 0.4
xdotool click 1  # the pointer is there: a synced move would wait for motion
sleep 0.4
xdotool type --delay 30 kept
xdotool key --clearmodifiers Tab
xdotool type --delay 30 Zeta
xdotool key --clearmodifiers ctrl+s
sleep 0.5
cp L.q5l "$work/L-before.q5l" 2>/dev/null || cp sub/L.q5l "$work/L-before.q5l"
close_main
questions=0
for i in $(seq 80); do
  kill -0 "$app" 2>/dev/null || break
  if q=$(xdotool search --onlyvisible --name '^Quillon$' 2>/dev/null | head -n 1) && [ -n "$q" ]; then
    questions=$((questions + 1))
    [ "$questions" -le 2 ] || fail "closing asked more than twice"
    xdotool windowfocus --sync "$q" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name '^Quillon$' >/dev/null 2>&1 || break
      sleep 0.1
    done
  fi
  sleep 0.1
done
smoke_wait_end "after the drags"
[ "$code" -eq 0 ] || fail "exit code $code"
echo "dragged both ways, commented and closed ($questions questions)"
[ "$questions" = 1 ] || fail "closing asked $questions questions, not only the piece's"

# The saved files as the headless backend reads them: sorted by Date (4),
# Alpha commented, Beta renamed.
Q5W_BACKEND=headless "$maker" titles "$work/piece" "$work/saved" >"$work/saved.txt" 2>/dev/null ||
  fail "no headless pixels of the saved files"
grep -qx 'sort 4' "$work/saved.txt" || fail "the Date sort was not saved: $(grep '^sort' "$work/saved.txt")"
grep -qx 'row Alpha|kept' "$work/saved.txt" || fail "the comment was not saved: $(grep '^row' "$work/saved.txt")"
grep -qx 'row Zeta|' "$work/saved.txt" || fail "the new title was not saved: $(grep '^row' "$work/saved.txt")"

# Fifth run: L's window comes back at its place, header and rows drawn as
# the headless backend draws the saved files (the list's width of it: the
# headless backend leaves the list's scroll bar undrawn).
listw=$(identify -format %w "$work/saved-library.png")
convert "$work/saved-library-window.png" -crop "${listw}x1000+0+0" +repage "$work/saved-window.png"
start
for _ in $(seq 30); do shown && break; sleep 0.2; done
shown || fail "the library window did not come back after the comment"
for _ in $(seq 25); do
  again=$(convert "$work/shot.png" -crop 320x230+550+140 +repage "$work/library-area.png" &&
    compare -metric AE -subimage-search "$work/library-area.png" "$work/saved-window.png" null: 2>&1)
  case "$again" in "0 @ "*) break ;; esac
  sleep 0.2
  import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
done
echo "library window after the restart: $again"
case "$again" in
  "0 @ 14,13") ;;
  *) fail "the library window is not drawn at its place as headless draws the saved files" ;;
esac
ended ""
echo "sort column, comment and title kept"
