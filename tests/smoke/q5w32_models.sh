#!/usr/bin/env bash
# Models as an author makes and uses them: under Xvfb with the SDL2 backend
# the program (copied into a folder of its own, whose Guide Objects folder
# it uses) starts on the untitled piece. A display and an interaction come
# from the icon palette, and Ctrl+3 opens a model palette. The display
# icon, pressed with Shift beside the selected interaction, drags both onto
# the palette: a model file there, whose symbol the palette shows. A map
# icon placed and opened gives a second map window; the model dragged from
# the palette into it pastes both icons there. The piece saved and the
# program closed and started again on it, the palette comes back where it
# was, showing the model from the bank. The viewer services component
# goes into its component folder, as it is installed.
set -uo pipefail
program=$1 viewer=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 891 940
export Q5W_RUNTIME_DIR=$work/run
mkdir -p "$work/bin/MORXS"
cp "$program" "$work/bin/q5w32" && cp "$viewer" "$work/bin/MORXS/Lumisrv.p32" || exit 1
program=$work/bin/q5w32
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!

fail() {
  echo "smoke: $1"; cat "$work/app.log" "$work/app2.log" 2>/dev/null
  [ -n "${SMOKE_KEEP:-}" ] && cp "$work"/*.png "$SMOKE_KEEP"/ 2>/dev/null
  exit 1
}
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

smoke_close_splash || fail "no splash"
win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
at=""
for _ in $(seq 40); do
  shot empty
  at=$(convert "$work/empty.png" txt:- | grep -m1 -i '#C00000' | cut -d: -f1)
  [ -n "$at" ] && break
  sleep 0.25
done
[ -n "$at" ] || fail "the icon palette is not shown"
px=$(( ${at%,*} - 8 )) py=$(( ${at#*,} - 5 ))
flow_x=$((px + 145))
flowline="360x240+$((px + 39))+$((py + 23))"

drag $((px + 14)) $((py + 12)) "$flow_x" $((py + 77))
shot_changed display empty "$flowline" || fail "no display icon"
drag $((px + 14)) $((py + 174)) "$flow_x" $((py + 107))
shot_changed two display "$flowline" || fail "no interaction"

xdotool key --clearmodifiers ctrl+3
pal=$(smoke_find '^Model Palette$')
[ -n "$pal" ] || fail "Ctrl+3 opened no model palette"
[ -d "$work/bin/Guide Objects/Model Palette" ] || fail "the palette's category folder was not made"
sleep 0.5
palette=$(geometry "$pal")
echo "palette: $palette"
shot palette_empty

# The display icon (first on the flowline), pressed with Shift beside the
# interaction placed last, drags both onto the palette.
eval "$(xdotool getwindowgeometry --shell "$pal")"
xdotool keydown shift
drag $((px + 62)) $((py + 48)) $((X + 14)) $((Y + 14))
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

# A map icon placed and opened by a double click gives another map window,
# and the model dragged into it is pasted at the point: both icons.
shot before_map
drag $((px + 14)) $((py + 216)) "$flow_x" $((py + 235))
shot_changed with_map before_map "$flowline" || fail "no map icon"
xdotool mousemove $((px + 62)) $((py + 153)) click --repeat 2 --delay 80 1
# It opens over the first one's flowline, a little lower and to the right.
inside="300x180+$((px + 50))+$((py + 60))"
shot_changed level2 with_map "$inside" || fail "the map icon's window did not open"
sleep 0.3
shot before_paste
eval "$(xdotool getwindowgeometry --shell "$pal")"
drag $((X + 14)) $((Y + 14)) "$flow_x" $((py + 110))
shot_changed pasted before_paste "$inside" || fail "the model was not pasted into the other map window"
# The second icon lies a row below the first.
[ "$(differ before_paste pasted "300x25+$((px + 50))+$((py + 100))")" != "0" ] ||
  fail "only one icon was pasted"
eval "$(xdotool getwindowgeometry --shell "$pal")"

# Saved under a name (Ctrl+S asks for one), closed and started again.
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Save File As$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { shot quit; fail "Ctrl+S showed no Save As dialog"; }
sleep 0.3
xdotool type --delay 20 "C:$(echo "$work" | tr / '\\')\\models.q5p"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/models.q5p" ] && break; sleep 0.1; done
[ -s "$work/models.q5p" ] || fail "Save As wrote no file"
sleep 0.5
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && { shot quit; fail "the program did not end after Alt+F4"; }
smoke_wait_end "Alt+F4"
grep -q '^palette1=' "$work/config/q5w/Q5W.INI" 2>/dev/null || grep -rqs '^palette1=' "$work/config" "$work/bin" ||
  fail "the open palette was not recorded"

"$program" models.q5p >"$work/app2.log" 2>&1 &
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
echo "models held"
exit 0
