#!/usr/bin/env bash
# Runs the video tests that need a player: socat makes a pseudo-terminal
# pair, the fake player answers on one end, the test driver opens the other
# as COM2. Arguments: socat, python3, the test program, and optionally a
# test filter (default: the serial tests).
set -uo pipefail
socat=$1 python=$2 program=$3 filter=${4:-VideoSerial*}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/q5video.XXXXXX)
socat_pid="" player_pid=""
finish() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
"$socat" -d -d pty,raw,echo=0,link="$dir/com2" pty,raw,echo=0,link="$dir/player" 2>"$dir/socat.log" &
socat_pid=$!
for _ in $(seq 100); do
  [ -e "$dir/com2" ] && [ -e "$dir/player" ] && break
  sleep 0.05
done
if ! [ -e "$dir/com2" ] || ! [ -e "$dir/player" ]; then
  echo "socat made no pseudo-terminal pair" >&2
  cat "$dir/socat.log" >&2
  exit 1
fi
: >"$dir/player.log"
"$python" "$here/fakeplayer.py" "$dir/player" "$dir/player.log" &
player_pid=$!
Q5W_COM2="$dir/com2" Q5_VIDEO_PLAYER_LOG="$dir/player.log" "$program" --gtest_filter="$filter"
rc=$?
if [ $rc -ne 0 ]; then
  echo "--- player log" >&2
  cat "$dir/player.log" >&2
fi
exit $rc
