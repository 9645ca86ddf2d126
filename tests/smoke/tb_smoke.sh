# The display editing smoke tests' shared steps (sourced after
# smoke_setup): shots that wait for a still screen, colour masks and boxes,
# starting the program on the fixture, opening the display for editing and
# committing, saving and quitting. Expects $work, $program, $icon_x, $icon_y;
# the Toolbox window bears the display's title, $toolbox_name (Shapes).
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$work"/*.txt "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
  for _ in $(seq 6); do
    sleep 0.25
    import -window root "$work/$1-again.png" 2>/dev/null || fail "no screenshot $1"
    [ "$(compare -metric AE "$work/$1.png" "$work/$1-again.png" null: 2>&1 | cut -d' ' -f1)" = "0" ] && return 0
    mv "$work/$1-again.png" "$work/$1.png"
  done
}
# The pixels of one colour in a shot as white on black.
mask_of() {
  local shot=$1 colour=$2
  shift 2
  convert "$work/$shot.png" -fill '#010203' +opaque "$colour" -fill white -opaque "$colour" \
    -fill black -opaque '#010203' "$@"
}
# The bounding box "X Y W H" of the pixels of one colour in a shot, right
# of the icon palette's colour cells.
box_of() {
  mask_of "$1" "$2" -region 60x768+0+0 -fill black -colorize 100 +region -trim \
    -format '%X %Y %w %h' info: 2>/dev/null | tr -d '+'
}
count_of() {
  mask_of "$1" "$2" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
start() {
  cd "$work/piece" || exit 1
  "$program" fixture.q5p >"$work/app.log" 2>&1 &
  app=$!
  win=$(smoke_find '^Quillon 5')
  [ -n "$win" ] || fail "the main window did not appear"
  sleep 2
}
# The top-left corner of the largest white area of a shot (smaller white
# parts, the toolbar's, are worn away first).
white_corner() {
  convert "$work/$1.png" -fill black +opaque white -morphology Erode Square:10 -trim \
    -format '%X %Y' info: 2>/dev/null | tr -d '+' | awk '{print $1 - 10, $2 - 10}'
}
# Double-clicks the display icon in the map: the map's client area is the
# largest white area on the screen.
open_display() {
  shot "$1-map"
  read -r mx my < <(white_corner "$1-map")
  [ -n "${my:-}" ] || fail "no flowline on the screen"
  echo "map client at $mx,$my; icon at $((mx + icon_x)),$((my + icon_y))"
  xdotool mousemove $((mx + icon_x)) $((my + icon_y)) click --repeat 2 --delay 60 1
  toolbox=""
  for _ in $(seq 50); do
    toolbox=$(xdotool search --onlyvisible --name "^${toolbox_name:-Shapes}" 2>/dev/null | head -n 1)
    [ -n "$toolbox" ] && break
    sleep 0.2
  done
  [ -n "$toolbox" ] || { shot "$1-after"; fail "no Toolbox window"; }
  sleep 1
  shot "$1-open"
}
# Closing the Toolbox window (its system menu's Close) commits; then the
# piece is saved and the program quits.
commit_save_quit() {
  xdotool windowfocus --sync "$toolbox" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 30); do
    xdotool search --onlyvisible --name '^Shapes' >/dev/null 2>&1 || break
    sleep 0.2
  done
  xdotool search --onlyvisible --name '^Shapes' >/dev/null 2>&1 && fail "the Toolbox did not close"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+s
  sleep 1
  xdotool key --clearmodifiers alt+F4
  smoke_wait_end "after Alt+F4"
}
