#!/usr/bin/env bash
# Icon symbols at 4, 8 and 24 bits: each depth is drawn headless and must
# equal the picture kept beside this test, then under Xvfb with the SDL2
# backend, where a screenshot of the real window, cut to its client area,
# must equal the same picture.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 193 240
cd "$work"

for bits in 4 8 24; do
  kept="$here/data/symbols-$bits.png"
  mkdir -p "piece-h$bits" "piece-s$bits"
  Q5W_BACKEND=headless "$program" "$work/piece-h$bits" "$work/headless-$bits.png" "$bits" >"$work/headless.log" 2>&1 ||
    { echo "smoke: the headless run at $bits bits failed"; cat "$work/headless.log"; exit 1; }
  read -r _ w h < <(grep '^client ' "$work/headless.log")
  differ=$(compare -metric AE "$work/headless-$bits.png" "$kept" null: 2>&1)
  echo "$bits bits: headless pixels that differ from the kept picture: $differ"
  [ "$differ" = "0" ] || { echo "smoke: the headless drawing at $bits bits changed"; exit 1; }

  "$program" "$work/piece-s$bits" "$work/sdl-$bits.png" "$bits" wait >"$work/app.log" 2>&1 &
  app=$!
  win=$(smoke_find '^Quillon 5 symbols demo$')
  [ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
  for _ in $(seq 100); do grep -q '^client ' "$work/app.log" && break; sleep 0.1; done
  sleep 0.5
  import -window "$win" "$work/shot-$bits.png" || { echo "smoke: no screenshot"; exit 1; }
  convert "$work/shot-$bits.png" -crop "${w}x${h}+0+0" +repage "$work/shown-$bits.png"
  differ=$(compare -metric AE "$work/shown-$bits.png" "$kept" null: 2>&1)
  echo "$bits bits: pixels on the screen that differ from the kept picture: $differ"
  [ "$differ" = "0" ] || { echo "smoke: the screen at $bits bits differs from the kept picture"; exit 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  smoke_wait_end "after Alt+F4"
  [ "$code" -eq 0 ] || exit 1
  app=""
done
