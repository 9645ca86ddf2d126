#!/usr/bin/env bash
# Smoke test of the dialog fields under Xvfb with the SDL2 backend, typed
# into as an author would: in the calculation field a letter, Alt+Enter
# (the continuation mark and a new line), a letter and Enter (a new line);
# Tab, a letter and Enter in the single-line field (its button command);
# Shift+Tab back and the keypad's Enter (OK); Escape (Cancel) ends it. The
# commands the program printed, with the field's text, must be the ones
# the headless run of the same input gives, and a screenshot of the dialog
# before Escape must equal the headless pixels.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import compare
smoke_setup 241 290
cd "$work"

Q5W_BACKEND=headless "$program" headless "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
"$program" >"$work/app.log" 2>&1 &
app=$!

dlg=$(smoke_find '^Fields$')
[ -n "$dlg" ] || { echo "smoke: the dialog did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
key() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
key a
key alt+Return
key b
key Return
key Tab
key c
key Return
key shift+Tab
key KP_Enter
sleep 0.3
import -window "$dlg" "$work/shown.png" || { echo "smoke: no screenshot"; exit 1; }
key Escape
smoke_wait_end "after Escape"
cat "$work/app.log"
# a, the mark, CR LF, b, CR LF: the field's text at each command.
cat >"$work/want.txt" <<'LIST'
command 98 97 61 ac 0d 0a 62 0d 0a
command 1 0 61 ac 0d 0a 62 0d 0a
command 2 0 61 ac 0d 0a 62 0d 0a
LIST
grep '^command' "$work/app.log" | diff "$work/want.txt" - || { echo "smoke: the commands differ"; exit 1; }
grep '^command' "$work/headless.log" | diff "$work/want.txt" - || { echo "smoke: the headless commands differ"; exit 1; }
differ=$(compare -metric AE "$work/shown.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
grep -q '^end$' "$work/app.log" || { echo "smoke: Escape did not end the dialog"; exit 1; }
[ "$code" -eq 0 ]
