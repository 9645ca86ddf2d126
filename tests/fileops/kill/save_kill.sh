#!/usr/bin/env bash
# Kills a program that saves a large piece over and over (in place, and by
# Save As alternating between two files) with SIGKILL at random moments;
# every file must open afterwards as a whole piece: the icons it had, then
# "gen 1" to "gen N" in order, none half there.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" make "$work" || { echo "could not make the pieces"; exit 1; }
for mode in save saveas; do
  for round in 1 2 3 4 5; do
    "$program" "$mode" "$work" >"$work/run.log" 2>&1 &
    app=$!
    # Until a first save is under way, then a moment into a later one.
    for _ in $(seq 300); do grep -q '^saved' "$work/run.log" && break; sleep 0.05; done
    sleep "0.$((RANDOM % 9 + 1))"
    kill -KILL "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    grep -q '^saved' "$work/run.log" || { echo "$mode: no save finished"; cat "$work/run.log"; exit 1; }
    last=$(grep '^saved' "$work/run.log" | tail -1 | cut -d' ' -f2)
    best=0
    for name in big other; do
      out=$("$program" check "$work" "K:\\$name.q5p")
      echo "$mode round $round, $name: $out (last save finished: gen $last)"
      case $out in ok*) ;; *) exit 1 ;; esac
      [ "${out#ok }" -gt "$best" ] && best=${out#ok }
    done
    # A save that reported success is never lost.
    [ "$best" -ge "$last" ] || { echo "$mode: gen $last was saved but is gone"; exit 1; }
  done
done
