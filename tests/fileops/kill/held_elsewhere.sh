#!/usr/bin/env bash
# A piece held by a second running copy of the authoring program cannot be
# opened for editing here: the author is told it is already open elsewhere.
# Once that copy has ended, the piece opens.
set -uo pipefail
program=$1
q5w32=$2
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/rt"
export Q5W_RUNTIME_DIR=$work/rt Q5W_DRIVE_K=$work Q5W_BACKEND=headless
"$program" make "$work" || { echo "could not make the pieces"; exit 1; }
"$q5w32" 'K:\small.q5p' >"$work/q5w32.log" 2>&1 &
holder=$!
# Until the other copy answers for the piece it opened.
out=
for _ in $(seq 100); do
  out=$("$program" open "$work" "$work" 'K:\small.q5p')
  grep -q '^result 1$' <<<"$out" && break
  kill -0 "$holder" 2>/dev/null || { echo "the other copy ended"; cat "$work/q5w32.log"; exit 1; }
  sleep 0.1
done
echo "$out"
grep -q '^box The file "small.q5p" cannot be opened because the following error has occurred: file is already open elsewhere.$' <<<"$out" ||
  { echo "not told that the piece is open elsewhere"; exit 1; }
# A piece the other copy does not hold opens as usual.
out=$("$program" open "$work" "$work" 'K:\other.q5p')
grep -q '^result 0$' <<<"$out" || { echo "another piece did not open: $out"; exit 1; }
kill "$holder"
wait "$holder" 2>/dev/null
holder=
out=$("$program" open "$work" "$work" 'K:\small.q5p')
echo "$out"
grep -q '^result 0$' <<<"$out" || { echo "the piece did not open once the other copy ended"; exit 1; }
