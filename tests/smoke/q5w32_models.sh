#!/usr/bin/env bash
# Models as an author makes and uses them: under Xvfb with the SDL2 backend
# the program (copied into a folder of its own, whose Guide Objects folder
# it uses) starts on a fixture piece as `scripts/run fixture.q5p` starts
# it, and its root flowline shows the pixels of the headless drawing of
# the same open. Ctrl+3 opens a model palette; the first icon clicked and
# the second pressed with Shift drag both onto the palette: a model file
# there, whose symbol the palette shows. A map icon placed from the icon
# palette and opened gives a second map window; the model dragged from the
# palette into it pastes both icons there. Saved and closed, the piece
# opens headless with the new map icon, and the program started again on
# it shows that flowline as headless does, with the palette back where it
# was, showing the model from the bank. The viewer services component
# goes into its component folder, as it is installed.
set -uo pipefail
program=$1 viewer=$3
maker=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 891 940
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/bin/MORXS" "$work/piece"
cp "$program" "$work/bin/q5w32" && cp "$viewer" "$work/bin/MORXS/Lumisrv.p32" || exit 1
program=$work/bin/q5w32

fail() {
  echo "smoke: $1"; cat "$work/app.log" "$work/app2.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$work"/piece/* "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
# Its map window stands clear of the icon palette at the left.
Q5W_BACKEND=headless "$maker" make "$work/piece" 60 >/dev/null 2>&1 || fail "no fixture"
cp "$work/piece/fixture.q5p" "$work/fixture-before.q5p"
Q5W_BACKEND=headless "$maker" show "$work/piece" "$work/before" >"$work/points.txt" 2>/dev/null ||
  fail "the headless open failed"
point() { grep "^point $1 " "$work/points.txt" | cut -d' ' -f3-; }
cd "$work/piece" || exit 1
"$program" fixture.q5p >"$work/app.log" 2>&1 &
app=$!

shot() {
  import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
differ() {
  local a=$work/$1.png b=$work/$2.png
  if [ -n "${3:-}" ]; then
    convert "$a" -crop "$3" +repage "$work/a.png"
    convert "$b" -crop "$3" +repage "$work/b.png"
    a=$work/a.png b=$work/b.png
  fi
  compare -metric AE "$a" "$b" null: 2>&1 | cut -d' ' -f1
}
# A settled shot $1 that differs from $2 in region $3, waited for.
shot_changed() {
  for _ in $(seq 30); do
    shot "$1"
    [ "$(differ "$2" "$1" "$3")" != "0" ] && return 0
    sleep 0.2
  done
  return 1
}
drag() {
  local x=$1 y=$2 tx=$3 ty=$4 s
  xdotool mousemove "$x" "$y" mousedown 1
  for s in 1 2 3 4; do
    sleep 0.1
    xdotool mousemove $((x + (tx - x) * s / 4)) $((y + (ty - y) * s / 4))
  done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.1
  xdotool mousemove 700 600
}
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "${WIDTH}x${HEIGHT}+$X+$Y"
}
# Finds the root map's client area on the screen by the headless drawing
# of its top left, its origin in $ox, $oy; the whole client area must then
# equal the headless pixels. Polled: a loaded machine draws late.
find_map() {  # headless map picture
  convert "$1" -crop 100x50+10+5 +repage "$work/corner.png"
  local until=$((SECONDS + 60)) at="" same="" size
  size=$(convert "$1" -format '%wx%h' info:)
  while :; do
    import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot"
    convert "$work/shot.png" -crop 320x320+0+0 +repage "$work/area.png"
    at=$(compare -metric AE -similarity-threshold 0 -subimage-search "$work/area.png" "$work/corner.png" null: 2>&1)
    case "$at" in
      "0 @ "*)
        at=${at#0 @ }
        ox=$((${at%,*} - 10))
        oy=$((${at#*,} - 5))
        convert "$work/shot.png" -crop "$size+$ox+$oy" +repage "$work/shown.png"
        same=$(compare -metric AE "$work/shown.png" "$1" null: 2>&1)
        [ "$same" = "0" ] && break
        ;;
    esac
    [ "$SECONDS" -lt "$until" ] || break
    sleep 0.2
  done
  echo "flowline at ${ox:-?},${oy:-?}; pixels that differ from headless: ${same:-none found}"
  [ "$same" = "0" ] || fail "the flowline differs from the headless pixels"
}

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
xdotool mousemove 1000 740 2>/dev/null || true
find_map "$work/before-map.png"
at=""
for _ in $(seq 40); do
  shot empty
  at=$(convert "$work/empty.png" txt:- | grep -m1 -i '#C00000' | cut -d: -f1)
  [ -n "$at" ] && break
  sleep 0.25
done
[ -n "$at" ] || fail "the icon palette is not shown"
px=$(( ${at%,*} - 8 )) py=$(( ${at#*,} - 5 ))
flowline="$(convert "$work/before-map.png" -format '%wx%h' info:)+$ox+$oy"
read -r fx fy <<<"$(point icon)"
read -r sx sy <<<"$(point second)"
read -r ax ay <<<"$(point after)"

xdotool key --clearmodifiers ctrl+3
pal=$(smoke_find '^Model Palette$')
[ -n "$pal" ] || fail "Ctrl+3 opened no model palette"
[ -d "$work/bin/Guide Objects/Model Palette" ] || fail "the palette's category folder was not made"
sleep 0.5
palette=$(geometry "$pal")
echo "palette: $palette"
shot palette_empty

# The first icon clicked, the second pressed with Shift beside it drags
# both onto the palette.
eval "$(xdotool getwindowgeometry --shell "$pal")"
xdotool mousemove $((ox + fx)) $((oy + fy)) click 1
sleep 0.3
xdotool keydown shift
drag $((ox + sx)) $((oy + sy)) $((X + 14)) $((Y + 14))
xdotool keyup shift
model=""
for _ in $(seq 50); do
  model=$(ls "$work/bin/Guide Objects/Model Palette/"*.q5d 2>/dev/null | head -n 1)
  [ -n "$model" ] && break
  sleep 0.1
done
[ -n "$model" ] || fail "no model file was written"
echo "model: $model"
palette=$(geometry "$pal")
eval "$(xdotool getwindowgeometry --shell "$pal")"
cells="28x23+$X+$((Y + 3))"
shot_changed palette_model palette_empty "$cells" || fail "the palette does not show the model"

# A map icon placed below the last one and opened by a double click gives
# another map window, and the model dragged into it is pasted at the
# point: both icons.
shot before_map
drag $((px + 14)) $((py + 216)) $((ox + ax)) $((oy + ay))
shot_changed with_map before_map "$flowline" || fail "no map icon"
# It stands one step below the last of the four.
step=$((sy - fy))
xdotool mousemove $((ox + fx)) $((oy + fy + 4 * step)) click --repeat 2 --delay 80 1
# It opens over the first one's flowline, a little lower and to the right.
inside="300x180+$((ox + 11))+$((oy + 37))"
shot_changed level2 with_map "$inside" || fail "the map icon's window did not open"
sleep 0.3
shot before_paste
eval "$(xdotool getwindowgeometry --shell "$pal")"
drag $((X + 14)) $((Y + 14)) $((ox + 106)) $((oy + 87))
shot_changed pasted before_paste "$inside" || fail "the model was not pasted into the other map window"
# The second icon lies a row below the first.
[ "$(differ before_paste pasted "300x25+$((ox + 11))+$((oy + 77))")" != "0" ] ||
  fail "only one icon was pasted"
# Closed by its close box, the second map window is not reopened with the
# piece.
shot before_close
xdotool mousemove $((ox + 374)) $((oy + 8)) click 1
shot_changed closed before_close "$flowline" || fail "the second map window did not close"
xdotool mousemove 700 600

# Saved (Ctrl+S keeps the piece's name) and closed.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
for _ in $(seq 50); do cmp -s fixture.q5p "$work/fixture-before.q5p" || break; sleep 0.1; done
cmp -s fixture.q5p "$work/fixture-before.q5p" && { shot quit; fail "Ctrl+S did not save the piece"; }
sleep 0.5
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && { shot quit; fail "the program did not end after Alt+F4"; }
smoke_wait_end "Alt+F4"
grep -q '^palette1=' "$work/config/q5w/Q5W.INI" 2>/dev/null || grep -rqs '^palette1=' "$work/config" "$work/bin" ||
  fail "the open palette was not recorded"

# The saved piece as headless opens it: the map icon after the four.
Q5W_BACKEND=headless "$maker" show "$work/piece" "$work/after" >"$work/show.log" 2>&1 ||
  fail "the saved piece does not open: $(cat "$work/show.log")"
grep -q '^tree: Intro Quiz Score End [^ ]' "$work/after-trace.txt" ||
  fail "the saved flowline is not the one made: $(cat "$work/after-trace.txt")"
"$program" fixture.q5p >"$work/app2.log" 2>&1 &
app=$!
pal=$(smoke_find '^Model Palette$')
[ -n "$pal" ] || fail "the palette was not reopened"
[ "$(geometry "$pal")" = "$palette" ] || fail "the palette came back at $(geometry "$pal"), not $palette"
for _ in $(seq 30); do
  shot reopened
  [ "$(differ palette_model reopened "$cells")" = "0" ] && break
  sleep 0.2
done
[ "$(differ palette_model reopened "$cells")" = "0" ] || fail "the reopened palette does not show the model"
xdotool mousemove 1000 740 2>/dev/null || true
find_map "$work/after-map.png"
echo "models held"
exit 0
