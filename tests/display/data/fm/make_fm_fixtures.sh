#!/bin/sh
# Writes the frame-movie fixture: a short animated GIF (a black-outlined
# square with a white inside moving right, a red dot moving up, over white
# with a gradient strip along the bottom so that every frame needs 8 bits)
# coalesced into numbered 8-bit palette BMP frames.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in 0 1 2 3 4 5; do
  x=$((4 + 3 * i))
  y=$((20 - i))
  convert -size 40x30 xc:white \( -size 3x40 gradient:blue-yellow -rotate 90 \) -geometry +0+27 -composite +antialias \
    -fill white -stroke black -draw "rectangle $x,6 $((x + 11)),17" -stroke none -fill red \
    -draw "circle 30,$y 32,$y" "$tmp/f$i.gif"
done
convert -delay 10 "$tmp"/f0.gif "$tmp"/f1.gif "$tmp"/f2.gif "$tmp"/f3.gif "$tmp"/f4.gif "$tmp"/f5.gif \
  -loop 0 anim.gif
rm -f frame_*.bmp
convert anim.gif -coalesce -type Palette BMP3:frame_%02d.bmp
# ImageMagick's own decode of each frame, which the playing tests compare
# against.
for f in frame_*.bmp; do convert "$f" -depth 8 "${f%.bmp}.ppm"; done
