#!/usr/bin/env bash
# Smoke test of the menu bar's keyboard mode as a user meets it: under Xvfb
# with the SDL2 backend, Alt+F opens File with "File" lit on the bar (and
# Alt's release leaves it open), the first Escape closes the pop-up and
# leaves "File" lit, the second leaves menu mode (nothing lit). Then, with
# no help from outside (the focus is set once, at the start), the keys still
# reach the program:
#   close: Alt+F4 ends it with exit code 0;
#   help:  Alt+H opens the Help menu, the last item of the bar: it is lit and
#          a pop-up appears below it, changing the pixels it covers.
set -uo pipefail
program=$1
mode=$2
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 241 290
export Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"
  echo "windows: $(windows | tr '\n' ' ')keyboard: $(xdotool getwindowfocus 2>/dev/null)"
  cat "$work/app.log"
  exit 1
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}
# Waits up to 30 seconds (a loaded machine is slow) for a command to succeed.
patiently() {
  for _ in $(seq 150); do
    "$@" && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# The menu bar is the window's top row of 18 pixels. For each screenshot:
# the span of columns lit in the highlight colour on row 2 ("A B", or
# nothing), and the last column with text (black) in rows 1 to 16.
shot() {
  import -window "$win" "$work/$1.png" 2>/dev/null
}
lit_span() {
  convert "$work/$1.png" -crop "${width}x1+0+2" +repage txt:- 2>/dev/null |
    awk -F'[,:]' '/#000080/ { if (a == "") a = $1; b = $1 } END { if (a != "") print a, b }'
}
last_text() {
  convert "$work/$1.png" -crop "${width}x16+0+1" +repage txt:- 2>/dev/null |
    awk -F'[,:]' '/#000000/ { if ($1 + 0 > m) m = $1 + 0 } END { print m + 0 }'
}

win=$(smoke_find '^Quillon 5$')
[ -n "$win" ] || fail "the main window did not appear"
eval "$(xdotool getwindowgeometry --shell "$win")"
width=$WIDTH win_x=$X
bar_drawn() {
  shot bar && [ "$(last_text bar)" -gt 0 ]
}
patiently bar_drawn || fail "the menu bar was not drawn"
text_end=$(last_text bar)

# The keyboard goes to the main window once; from then on only keys are sent.
focused() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]
}
patiently focused || fail "the main window did not get the keyboard"
sleep 0.5
before=$(windows)
popup=""
new_popup() {
  popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$popup" ]
}
no_popup() {
  [ "$(windows)" = "$before" ]
}
lit_from() {  # lit_from X: the lit span starts within 4 pixels of X
  shot now
  local span
  span=$(lit_span now)
  [ -n "$span" ] && [ $((${span% *} - $1)) -le 4 ] && [ $(($1 - ${span% *})) -le 4 ]
}
nothing_lit() {
  shot now && [ -z "$(lit_span now)" ]
}
# Alt and a letter as a person types them: Alt is held until the pop-up
# shows, and its release leaves the pop-up open.
alt_key() {
  local shown=0
  xdotool keydown alt
  xdotool key "$1"
  patiently new_popup || shown=1
  xdotool keyup alt
  return $shown
}

alt_key f || fail "Alt+F opened no pop-up"
patiently lit_from 0 || fail "File is not lit with its pop-up open"
xdotool key Escape
patiently no_popup || fail "the first Escape did not close the pop-up"
lit_from 0 || fail "File is not lit after the first Escape"
xdotool key Escape
patiently nothing_lit || fail "the second Escape did not leave menu mode"

case "$mode" in
  close)
    xdotool key --clearmodifiers alt+F4
    ended() { ! kill -0 "$app" 2>/dev/null; }
    for _ in $(seq 150); do ended && break; sleep 0.2; done
    ended || fail "the program did not end after Alt+F4"
    wait "$app"
    code=$?
    echo "exit code $code"
    [ "$code" -eq 0 ] || fail "exit code $code"
    ;;
  help)
    import -window root "$work/root0.png" 2>/dev/null || fail "no screenshot"
    alt_key h || fail "Alt+H opened no pop-up"
    eval "$(xdotool getwindowgeometry --shell "$popup")"
    echo "pop-up at $X,$Y size ${WIDTH}x$HEIGHT"
    # The lit item is the last of the bar (its text ends the bar's text) and
    # its pop-up opens at its left edge, below the bar.
    patiently lit_from $((X - win_x)) || fail "the item above the pop-up is not lit"
    span=$(lit_span now)
    if [ "$text_end" -lt "${span% *}" ] || [ "$text_end" -gt "${span#* }" ]; then
      fail "the lit item ($span) is not the last of the bar (text ends at $text_end)"
    fi
    changed() {
      import -window root "$work/root1.png" 2>/dev/null || return 1
      local crop="${WIDTH}x$HEIGHT+$X+$Y"
      convert "$work/root0.png" -crop "$crop" +repage "$work/under0.png"
      convert "$work/root1.png" -crop "$crop" +repage "$work/under1.png"
      n=$(compare -metric AE "$work/under0.png" "$work/under1.png" null: 2>&1)
      [ "${n%%.*}" -gt $((WIDTH * HEIGHT / 10)) ] 2>/dev/null
    }
    patiently changed || fail "the pixels under the Help pop-up did not change"
    echo "pixels changed under the pop-up: $n of $((WIDTH * HEIGHT))"
    sleep 1
    new_popup || fail "the Help pop-up closed when Alt came up"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "smoke: $mode passed"
