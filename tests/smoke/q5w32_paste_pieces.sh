#!/usr/bin/env bash
# The icon clipboard between two pieces, as an author uses it: under Xvfb
# with the SDL2 backend the program starts without a piece and File > Open
# opens piece A, whose flowline holds a calculation using the variable
# score and a display. A click and a Shift-click select both; Edit > Copy
# copies them, and File > Open opens piece B, which has a variable score of
# its own. A click on B's flowline below its icon places the paste hand and
# Edit > Paste pastes the two icons there; Edit > Undo takes them away (the
# map as before), Paste again, and the piece is saved. Read again, B's
# flowline holds its own icon and the two pasted ones, the calculation
# using B's one variable score, and B has no second variable. Then a
# second running copy opens piece C, which has a score too, and pastes the
# first copy's clipboard: dialog 166 lists score, which is renamed tally
# from the keyboard; saved and read again, C's pasted calculation uses
# tally and its own calculation still uses score. B's and C's maps as the
# copies showed them (titles, symbols with the pasted icons selected, and
# the paste hand) equal the headless drawing of the saved pieces.
set -uo pipefail
program=$1
maker=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 641 690
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/piece"
fail() {
  echo "smoke: $1"; cat "$work/app.log" "$work/app2.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$work"/*.txt "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
pixels_apart() {
  local n
  n=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo "${n%.*}"
}
log=$work/app.log
commands() {
  grep -c "menu: WM_COMMAND $1\$" "$log"
}
wait_command() {
  for _ in $(seq 50); do [ "$(commands "$1")" -ge "$2" ] && break; sleep 0.1; done
  [ "$(commands "$1")" -ge "$2" ] || fail "command $1 was not carried out ($2)"
  sleep 0.5
}
# The top-left corner of the largest white area of a shot: the map's
# client area (smaller white parts, the toolbar's, are worn away first).
white_corner() {
  convert "$work/$1.png" -fill black +opaque white -morphology Erode Square:10 -trim \
    -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}'
}
# The map's client area of a shot, 380 by 280 pixels from its corner.
map_of() {
  convert "$work/$1.png" -crop "380x280+$mx+$my" +repage "$work/$1-map.png" || fail "no crop $1"
}
# Shoots until the map's client area stays the same across two shots (a
# loaded machine may be caught halfway through drawing), and when a second
# name is given, differs from that crop as well; NAME-map.png is the last.
settle() {  # name [crop it must differ from [what failing means]]
  local previous=""
  for _ in $(seq 25); do
    shot "$1"
    map_of "$1"
    if [ -n "$previous" ] && [ "$(pixels_apart "$1-map" "$1-last")" -eq 0 ] &&
      { [ -z "${2:-}" ] || [ "$(pixels_apart "$1-map" "$2")" -gt 0 ]; }; then
      return 0
    fi
    cp "$work/$1-map.png" "$work/$1-last.png"
    previous=1
    sleep 0.2
  done
  fail "${3:-the map did not settle for $1}"
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}
# Chooses item k (from 0) of the Edit menu, whose items (i) and separators
# (s) run as in `edit_menu`: items one row high, separators 8 pixels,
# inside a 2-pixel frame.
edit_menu=isiiiiisisiisiisiisii
choose_edit() {
  local k=$1 before popup="" X Y WIDTH HEIGHT SCREEN WINDOW c items=0 seps=0 y=2 n=0 row seq=$edit_menu
  before=$(windows)
  xdotool mousemove --window "$win" 41 9 click 1
  for _ in $(seq 50); do
    popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "the Edit menu did not open"
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  for ((c = 0; c < ${#seq}; c++)); do
    [ "${seq:c:1}" = i ] && items=$((items + 1)) || seps=$((seps + 1))
  done
  row=$(((HEIGHT - 4 - 8 * seps) / items))
  for ((c = 0; c < ${#seq}; c++)); do
    if [ "${seq:c:1}" = i ]; then
      [ "$n" -eq "$k" ] && break
      n=$((n + 1)); y=$((y + row))
    else
      y=$((y + 8))
    fi
  done
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + y + row / 2))"
  sleep 0.2
  xdotool click 1
  for _ in $(seq 50); do [ "$(windows)" = "$before" ] && break; sleep 0.1; done
}
# File > Open with the piece's path typed into the dialog.
open_piece() {
  local box=""
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+o
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | while read -r w; do
      [ "$w" = "$win" ] || echo "$w"
    done | head -n 1)
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "File > Open showed no dialog"
  sleep 0.5
  # The whole path: the dialog opens in the folder it last showed.
  local path="C:$work/piece/$1"
  xdotool type --delay 30 "${path//\//\\}"
  xdotool key --clearmodifiers Return
  # The main window keeps its title, so the dialog going is the sign that
  # the piece is being opened; its map then needs a moment to draw.
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$box" || break
    sleep 0.2
  done
  sleep 1.5
}

Q5W_BACKEND=headless "$maker" make "$work/piece" >/dev/null 2>&1 || fail "no fixture"
Q5W_BACKEND=headless "$maker" where "$work/piece" >"$work/where.txt" 2>/dev/null || fail "no icon places"
read -r _ add_x add_y < <(grep '^add' "$work/where.txt")
read -r _ banner_x banner_y < <(grep '^banner' "$work/where.txt")
read -r _ below_x below_y < <(grep '^below' "$work/where.txt")
[ -n "${below_y:-}" ] || fail "no icon places"

cd "$work/piece" || exit 1
"$program" >"$log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
sleep 1

open_piece A.q5p
shot a
read -r mx my < <(white_corner a)
[ -n "${my:-}" ] || fail "no flowline of A on the screen"
xdotool mousemove $((mx + add_x)) $((my + add_y)) click 1
sleep 0.3
xdotool mousemove $((mx + banner_x)) $((my + banner_y))
sleep 0.2
xdotool keydown shift
sleep 0.3
xdotool click 1
sleep 0.3
xdotool keyup shift
sleep 0.5
shot selected
[ "$(pixels_apart a selected)" -gt 0 ] || fail "the clicks selected nothing"
choose_edit 2
wait_command 129 1

open_piece B.q5p
shot b
read -r mx my < <(white_corner b)
[ -n "${my:-}" ] || fail "no flowline of B on the screen"
# B's map drawn whole first: a map still drawing when the hand is looked
# for would let a later hand pass for part of the map. A loaded machine
# may still show A's map there: it must have gone.
map_of selected
settle b selected-map "B's map did not replace A's"
xdotool mousemove $((mx + below_x)) $((my + below_y)) click 1
# The paste hand is drawn whole before the map is taken as it was.
settle before b-map
choose_edit 3
wait_command 130 1
settle pasted before-map "nothing was pasted into B"
choose_edit 0
wait_command 127 1
# The map as it was, with the paste hand where the click put it or, when
# Undo takes the hand away too, as before the click. A loaded machine may
# still be drawing: looked at again for a while.
undone_as_before() {
  [ "$(pixels_apart before-map undone-map)" -eq 0 ] || [ "$(pixels_apart b-map undone-map)" -eq 0 ]
}
for _ in $(seq 25); do
  shot undone
  map_of undone
  undone_as_before && break
  sleep 0.3
done
undone_as_before ||
  fail "Undo did not take the paste away ($(pixels_apart before-map undone-map) pixels from the map before it, $(pixels_apart b-map undone-map) from the map before the click)"
choose_edit 3
wait_command 130 2
for _ in $(seq 25); do
  shot again
  map_of again
  [ "$(pixels_apart pasted-map again-map)" -eq 0 ] && break
  sleep 0.3
done
[ "$(pixels_apart pasted-map again-map)" -eq 0 ] ||
  fail "the second paste differs from the first ($(pixels_apart pasted-map again-map) pixels)"
xdotool key --clearmodifiers ctrl+s
sleep 1

# A second running copy opens C and pastes what the first copied.
first=$app
log=$work/app2.log
"$program" >"$log" 2>&1 &
app=$!
trap 'kill $first $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT
smoke_close_splash || { cat "$log"; exit 1; }
win=""
for _ in $(seq 200); do
  win=$(xdotool search --all --onlyvisible --pid "$app" --name '^Quillon 5' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || fail "the second copy's window did not appear"
sleep 1
open_piece C.q5p
shot c
read -r mx my < <(white_corner c)
[ -n "${my:-}" ] || fail "no flowline of C on the screen"
settle c
xdotool mousemove $((mx + below_x)) $((my + below_y)) click 1
settle c-before c-map
choose_edit 3
box=""
for _ in $(seq 100); do
  box=$(xdotool search --onlyvisible --pid "$app" --name '^Variable Name Conflicts$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || { shot no-dialog; fail "the second copy's paste asked no conflict question"; }
sleep 0.5
# With the keyboard, as the dialog manager carries it: the list has the
# focus and Down chooses its entry, whose name goes into the edit; Tab
# moves into the edit, where the name is replaced. Return then presses
# Rename, the default while the edit holds a name and an entry is chosen;
# the edit emptied, OK is the default and the next Return closes the box.
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.5
xdotool key --clearmodifiers Down
sleep 0.5
xdotool key --clearmodifiers Tab
sleep 0.3
xdotool key --clearmodifiers End
for _ in $(seq 12); do xdotool key --clearmodifiers BackSpace; done
xdotool type --delay 60 tally
sleep 0.5
shot dialog-typed
xdotool key --clearmodifiers Return
sleep 0.8
shot dialog-renamed
xdotool key --clearmodifiers Return
# The paste goes on once the box is closed: the icons appear on C's map.
for _ in $(seq 20); do
  sleep 0.5
  shot c-pasted
  map_of c-pasted
  [ "$(pixels_apart c-before-map c-pasted-map)" -gt 0 ] && break
done
[ "$(pixels_apart c-before-map c-pasted-map)" -gt 0 ] || fail "nothing was pasted into C"
# Its titles are compared with the headless drawing below: drawn whole.
settle c-pasted
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
sleep 1
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4 in the second copy"
app=$first
xdotool search --onlyvisible --pid "$app" --name '^Quillon 5' 2>/dev/null | head -n 1 |
  while read -r w; do xdotool windowfocus --sync "$w" 2>/dev/null; done
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"

Q5W_BACKEND=headless "$maker" show "$work/piece" B.q5p >"$work/show.txt" 2>/dev/null || fail "B could not be read"
cat "$work/show.txt"
[ "$(sed -n 1p "$work/show.txt")" = "flowline Start Add Banner" ] || fail "B's flowline is not as pasted"
grep -q '^uses Add: score score$' "$work/show.txt" || fail "the pasted calculation does not use B's score"
grep -q '^variables 1$' "$work/show.txt" || fail "B has a variable it did not have"
Q5W_BACKEND=headless "$maker" show "$work/piece" C.q5p >"$work/show-c.txt" 2>/dev/null || fail "C could not be read"
cat "$work/show-c.txt"
[ "$(sed -n 1p "$work/show-c.txt")" = "flowline Begin Add Banner" ] || fail "C's flowline is not as pasted"
grep -q '^uses Begin: score$' "$work/show-c.txt" || fail "C's own calculation lost its score"
grep -q '^uses Add: tally tally$' "$work/show-c.txt" || fail "the calculation pasted into C does not use tally"
grep -q '^variables 2$' "$work/show-c.txt" || fail "C does not have the renamed variable beside its own"
# B's and C's maps as the two copies showed them after the paste, part by
# part as the headless backend draws the saved pieces with the pasted
# icons selected: every title, every symbol (the pasted ones in their
# selected look) and the paste hand behind them (each searched a few pixels
# around its place, the crop's corner being found in the shot).
same_map() {  # piece, the shot's map crop, the selected titles...
  local piece=$1 crop=$2
  shift 2
  Q5W_BACKEND=headless "$maker" titles "$work/piece" "$piece" "$work/h-$piece.png" "$@" \
    >"$work/t-$piece.txt" 2>/dev/null || fail "no headless map of $piece"
  local word name l t r b x y found titles=0 symbols=0 hands=0
  while read -r word name l t r b; do
    case "$word" in title | symbol | hand) ;; *) continue ;; esac
    convert "$work/h-$piece.png" -crop "$((r - l))x$((b - t))+$l+$t" +repage "$work/ht.png"
    x=$((l > 6 ? l - 6 : 0))
    y=$((t > 6 ? t - 6 : 0))
    convert "$work/$crop" -crop "$((r - l + 12))x$((b - t + 12))+$x+$y" +repage "$work/st.png"
    found=$(compare -metric AE -subimage-search "$work/st.png" "$work/ht.png" null: 2>&1)
    case "$found" in
      "0 @ "*) ;;
      *) fail "$piece's $word $name is not drawn as headless draws it ($found)" ;;
    esac
    case "$word" in
      title) titles=$((titles + 1)) ;;
      symbol) symbols=$((symbols + 1)) ;;
      hand) hands=$((hands + 1)) ;;
    esac
  done <"$work/t-$piece.txt"
  [ "$titles" = 3 ] && [ "$symbols" = 3 ] && [ "$hands" = 1 ] ||
    fail "$piece shows $titles titles, $symbols symbols and $hands hands as headless draws them, not 3, 3 and 1"
  echo "$piece: its titles, symbols with the selection and the paste hand as headless draws them"
}
same_map B.q5p again-map.png Add Banner
same_map C.q5p c-pasted-map.png Add Banner
echo "copied from A, pasted into B and, renamed, into C in another copy"
exit 0
