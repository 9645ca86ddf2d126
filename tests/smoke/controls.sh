#!/usr/bin/env bash
# Smoke test of the dialogs' custom controls under Xvfb with the SDL2
# backend, used as an author would: the second tab is clicked, the Right
# arrow pressed, a grid cell clicked, the custom button pressed and
# released, and Tab pressed into the selector; Escape ends the dialog. The
# notices the program printed must be those the input gives, in order,
# the same as the same input injected on the headless backend gives, and a
# screenshot of the dialog before Escape must equal the headless pixels.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 191 240
cd "$work"

Q5W_BACKEND=headless "$program" headless "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
"$program" >"$work/app.log" 2>&1 &
app=$!

dlg=$(smoke_find '^Controls$')
[ -n "$dlg" ] || { echo "smoke: the dialog did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
where() { grep "^at $1 " "$work/app.log" | cut -d' ' -f3-; }
click() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$dlg" $(where "$1")
  sleep 0.1
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.3
}
click tab2
xdotool key --clearmodifiers Right
sleep 0.3
click cell
click button
xdotool key --clearmodifiers Tab
sleep 0.5
# The dialog's window on the X server is its client area.
import -window "$dlg" "$work/shown.png" || { echo "smoke: no screenshot"; exit 1; }
xdotool key --clearmodifiers Escape
smoke_wait_end "after Escape"
cat "$work/app.log"
grep '^notice' "$work/app.log" >"$work/got.txt"
# The selector also reports the Tab key's release, which reaches it once it
# has the focus, and the focus lost when the dialog is destroyed.
cat >"$work/want.txt" <<'LIST'
notice 1 2
notice 1 3
notice 1 7
notice 1 0
notice 1031 530
notice 1029 530
notice 1032 530
LIST
diff "$work/want.txt" "$work/got.txt" || { echo "smoke: the notices differ"; exit 1; }
grep '^notice' "$work/headless.log" | diff "$work/want.txt" - || { echo "smoke: the headless notices differ"; exit 1; }
differ=$(compare -metric AE "$work/shown.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
grep -q '^end$' "$work/app.log" || { echo "smoke: Escape did not end the dialog"; exit 1; }
[ "$code" -eq 0 ]
