#!/usr/bin/env bash
# Sound export read by sox: runs the export test of the media tests, which
# leaves a WAVE file and its samples in DIR, and checks that sox reads the
# same samples from every file there.
set -euo pipefail
tests=${1:?usage: export_sox.sh MEDIA_TESTS DIR}
dir=${2:?usage: export_sox.sh MEDIA_TESTS DIR}
Q5W_BACKEND=headless "$tests" --gtest_filter='ExportTest.AChunkedSoundExportsAsAWaveFile' >/dev/null
checked=0
for wav in "$dir"/*.wav; do
  [ -e "$wav" ] || continue
  base=${wav%.wav}
  sox "$wav" -t s16 -r 22050 -c 1 "$base.sox"
  cmp "$base.s16" "$base.sox"
  rm -f "$wav" "$base.s16" "$base.sox"
  checked=$((checked + 1))
done
[ "$checked" -ge 1 ] || { echo "no exported file found"; exit 1; }
echo "sox read the exported samples of $checked file(s) unchanged"
