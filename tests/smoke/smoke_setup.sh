# The set-up the smoke tests share, sourced by each: `smoke_setup FIRST LAST`
# checks the tools, makes the work folder $work, starts Xvfb on the first
# free display from FIRST to LAST and exports the environment of the SDL2
# backend. The test puts its program's process id in $app; the program and
# Xvfb are ended and the work folder removed when the test exits.
# `smoke_need TOOL...` fails the test at once when a tool is missing.
smoke_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "smoke: $tool is missing"; exit 1; }
  done
}

smoke_setup() {
  local n
  smoke_need Xvfb xdotool
  work=$(mktemp -d)
  app=""
  xvfb=""
  trap 'kill $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT

  # Another run may take the same free number at the same moment: a server
  # that does not stay up means the number was taken, and the next is tried.
  display=""
  for n in $(seq "$1" "$2"); do
    if [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; then continue; fi
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
      kill -0 "$xvfb" 2>/dev/null || break
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    sleep 0.2
    if kill -0 "$xvfb" 2>/dev/null; then display=:$n; break; fi
    xvfb=""
  done
  [ -n "$display" ] || { echo "smoke: no free display number"; exit 1; }

  export DISPLAY=$display Q5W_BACKEND=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config
  # Under the address sanitizer, leaks inside the host's window libraries are not ours.
  export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}

# Waits up to 10 seconds for the program to end; its exit code in $code.
smoke_wait_end() {
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    echo "smoke: the program did not end ($1)"; cat "$work/app.log"; exit 1
  fi
  wait "$app"
  code=$?
}

# Prints the first visible window whose name matches the pattern, waiting up
# to 40 seconds (a loaded machine has taken over 20 to show a first window).
# Each search is tried again when it fails: a window that goes away while
# xdotool walks the tree stops that search with an X error.
smoke_find() {
  local found=""
  for _ in $(seq 200); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}

# The program started without a file shows its splash, modally, for some
# seconds: a key closes it as an author would, and this waits until it is
# gone (up to 40 seconds for it to show, 10 to go).
smoke_close_splash() {
  local splash
  splash=$(smoke_find '^About Quillon 5$')
  [ -n "$splash" ] || { echo "smoke: the splash did not appear"; return 1; }
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$splash" 2>/dev/null || true
    xdotool key --clearmodifiers space 2>/dev/null || true
    sleep 0.2
    xdotool search --onlyvisible --name '^About Quillon 5$' >/dev/null 2>&1 || return 0
  done
  echo "smoke: the splash did not close"
  return 1
}
