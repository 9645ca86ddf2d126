#!/usr/bin/env bash
# Smoke test of the file dialogs and the progress window under Xvfb with
# the SDL2 backend, used as an author would: a name without extension is
# typed into the Save As dialog of a graphics file, which starts in the
# program's folder; the path printed carries the default extension and the
# settings file remembers the folder under "Graphics". An Open dialog of the
# same kind starts there and opens the file; a second one is moved away and
# cancelled, and the setting stays. Then a progress dialog over 2,000 slices
# is shown at its middle: a screenshot shows the bar filled over half its
# inner width, Cancel is clicked, and the work loop sees exactly one cancel.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert
smoke_setup 241 290
cd "$work"
program_folder="C:$(cd "$(dirname "$program")" && pwd | tr '/' '\\')"
"$program" >"$work/app.log" 2>&1 &
app=$!

answer() {  # title, then the keys
  local dlg title=$1
  dlg=$(smoke_find "^$1\$")
  [ -n "$dlg" ] || { echo "smoke: the dialog $1 did not appear"; cat "$work/app.log"; exit 1; }
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  sleep 0.3
  shift
  "$@"
  # The next dialog of the same title must be a new one: this one goes first.
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -qx "$dlg" || break
    sleep 0.1
  done
}
type_name() {
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$1"
  xdotool key --clearmodifiers Return
  sleep 0.5
}
answer "Save Graphic" type_name stdfilsmoke
answer "Open Graphic" type_name stdfilsmoke
cancel_elsewhere() {
  type_name ..
  xdotool key --clearmodifiers Escape
}
answer "Open Graphic" cancel_elsewhere

for _ in $(seq 200); do grep -q '^middle$' "$work/app.log" && break; sleep 0.1; done
grep -q '^middle$' "$work/app.log" || { echo "smoke: the progress did not reach its middle"; cat "$work/app.log"; exit 1; }
dlg=$(smoke_find '^Quillon$')
[ -n "$dlg" ] || { echo "smoke: the progress dialog did not appear"; cat "$work/app.log"; exit 1; }
sleep 0.5
import -window "$dlg" "$work/middle.png" || { echo "smoke: no screenshot"; exit 1; }
read -r bx by bw bh < <(grep '^bar ' "$work/app.log" | cut -d' ' -f2-)
blue=$(grep '^blue ' "$work/app.log" | cut -d' ' -f2)
row=$((by + bh / 2))
filled=$(convert "$work/middle.png" -crop "${bw}x1+${bx}+${row}" +repage txt:- | grep -ci "#$blue")
inner=$((bw - 4))
echo "bar: $filled of $inner inner pixels filled"
[ "$filled" -ge $((inner / 2)) ] && [ "$filled" -le $((inner / 2 + 1)) ] ||
  { echo "smoke: the bar is not filled over half its inner width"; exit 1; }
# shellcheck disable=SC2046
xdotool mousemove --window "$dlg" $(grep '^cancel ' "$work/app.log" | cut -d' ' -f2-)
sleep 0.1
xdotool click 1
smoke_wait_end "after Cancel"
cat "$work/app.log"

settings=$(grep '^settings ' "$work/app.log" | cut -d' ' -f2-)
want="$program_folder\\stdfilsmoke.q5p"
grep -qxF "start save $program_folder\\" "$work/app.log" || { echo "smoke: Save As did not start in the program's folder"; exit 1; }
grep -qxF "save 1 $want" "$work/app.log" || { echo "smoke: the saved path lacks the default extension"; exit 1; }
grep -qxF "start open $program_folder\\" "$work/app.log" || { echo "smoke: Open did not start in the remembered folder"; exit 1; }
grep -qxF "open 1 $want" "$work/app.log" || { echo "smoke: Open did not choose the saved file"; exit 1; }
grep -qx "open2 0 " "$work/app.log" || { echo "smoke: the second Open was not cancelled"; exit 1; }
[ "$(grep -c "^graphics $(printf '%s' "$program_folder" | sed 's/\\/\\\\/g')\$" "$work/app.log")" -eq 3 ] ||
  { echo "smoke: the remembered folder changed"; exit 1; }
host_ini="/$(printf '%s' "${settings#C:\\}" | tr '\\' '/')"
grep -qiF "Graphics=$program_folder" "$host_ini" || { echo "smoke: $host_ini does not hold the folder"; cat "$host_ini"; exit 1; }
grep -qx 'cancels 1' "$work/app.log" || { echo "smoke: the loop did not see exactly one cancel"; exit 1; }
[ -e "$(dirname "$program")/stdfilsmoke.q5p" ] && { echo "smoke: the saved file was left behind"; exit 1; }
[ "$code" -eq 0 ]
