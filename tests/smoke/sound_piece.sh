#!/usr/bin/env bash
# The sound piece through the SDL2 backend's audio under Xvfb, with SDL's
# disk audio driver writing what the device was given: sox finds half a
# second of a 440 Hz tone in it (the silence around it trimmed).
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need sox
smoke_setup 291 330
cd "$work"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIODELAY=0 "$program" >"$work/app.log" 2>&1 ||
  { echo "smoke: the sound piece failed"; cat "$work/app.log"; exit 1; }
grep -q '^finished' "$work/app.log" || { echo "smoke: the sound piece did not finish"; cat "$work/app.log"; exit 1; }
[ -s "$work/out.raw" ] || { echo "smoke: the audio device was given nothing"; exit 1; }
raw=(-t raw -r 44100 -e signed -b 16 -c 2)
# Only what is not silent: leading and trailing silence cut.
sox "${raw[@]}" "$work/out.raw" "$work/tone.wav" silence 1 1 0.1% reverse silence 1 1 0.1% reverse ||
  { echo "smoke: sox could not read the recording"; exit 1; }
length=$(soxi -D "$work/tone.wav")
freq=$(sox "$work/tone.wav" -n stat 2>&1 | awk '/Rough   frequency/ {print $3}')
echo "tone: $length s at about $freq Hz"
awk -v l="$length" 'BEGIN { exit !(l > 0.48 && l < 0.52) }' || { echo "smoke: the tone lasts $length s"; exit 1; }
awk -v f="$freq" 'BEGIN { exit !(f > 420 && f < 460) }' || { echo "smoke: the tone is at $freq Hz"; exit 1; }
exit 0
