#!/usr/bin/env bash
# Kills a program that packages a large piece over and over, each time with
# one more unsaved icon, with SIGKILL at random moments: the package must be
# absent (before the first one) or open whole as the runtime opens it, and
# the author's piece must still be exactly as it was made.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" make "$work" || { echo "could not make the pieces"; exit 1; }
before=$(sha256sum "$work/big.q5p" | cut -d' ' -f1)
for round in 1 2 3 4 5; do
  "$program" package "$work" >"$work/run.log" 2>&1 &
  app=$!
  for _ in $(seq 300); do grep -q '^packaged' "$work/run.log" && break; sleep 0.05; done
  sleep "0.$((RANDOM % 9 + 1))"
  kill -KILL "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  grep -q '^packaged' "$work/run.log" || { echo "no packaging finished"; cat "$work/run.log"; exit 1; }
  out=$("$program" check "$work" 'K:\big.q5r')
  echo "round $round, package: $out"
  case $out in ok*) ;; *) exit 1 ;; esac
  [ "$(sha256sum "$work/big.q5p" | cut -d' ' -f1)" = "$before" ] || { echo "the author's piece changed"; exit 1; }
  out=$("$program" check "$work" 'K:\big.q5p')
  [ "$out" = "ok 0" ] || { echo "the author's piece: $out"; exit 1; }
done
