#!/usr/bin/env bash
# Smoke test of a tool component as a user meets it: the program, copied
# into a folder of its own with the test tool "stamp.p32" in its component
# folder, lists the tool in Morxs under its category "Checks"; Alt+M, Up
# (to the last item, the category), Right (its pop-up) and Enter choose
# "Stamp", and the tool runs: it writes its line to the file that
# Q5_TOOL_LOG names. Alt+F4 then ends the program with exit code 0. The
# viewer services component goes beside the tool, as it is installed.
set -uo pipefail
program=$1
tool=$2
viewer=$3
source "$(dirname "$0")/smoke_setup.sh"
smoke_setup 291 340
mkdir -p "$work/bin/MORXS" || exit 1
cp "$program" "$work/bin/q5w32" && cp "$tool" "$work/bin/MORXS/stamp.p32" || exit 1
cp "$viewer" "$work/bin/MORXS/Lumisrv.p32" || exit 1
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run Q5_TOOL_LOG=$work/stamp.log
cd "$work" || exit 1
"$work/bin/q5w32" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}
patiently() {  # up to 30 seconds
  for _ in $(seq 150); do
    "$@" && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
popups() {  # how many pop-ups are open
  comm -13 <(echo "$before") <(windows) | wc -l
}
popups_open() { [ "$(popups)" -ge "$1" ]; }

win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
focused() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]
}
patiently focused || fail "the main window did not get the keyboard"
sleep 0.5
before=$(windows)

xdotool keydown alt
xdotool key m
patiently popups_open 1 || { xdotool keyup alt; fail "Alt+M opened no pop-up"; }
xdotool keyup alt
xdotool key Up
sleep 0.2
xdotool key Right
patiently popups_open 2 || fail "the category's pop-up did not open"
xdotool key Return
ran() { grep -q '^invoked$' "$work/stamp.log" 2>/dev/null; }
patiently ran || fail "the tool did not run"
grep -q "menu: WM_COMMAND 4000" "$work/app.log" || fail "the tool's command 4000 was not chosen"
[ "$(grep -c '^invoked$' "$work/stamp.log")" -eq 1 ] || fail "the tool ran more than once"

xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
echo "exit code $code"
[ "$code" -eq 0 ] || fail "exit code $code"
