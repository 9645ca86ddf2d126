#!/bin/sh
# Writes the two state images of the end-to-end button fixture with
# ImageMagick: a white border around a dark ring that encloses white (Up),
# and the same ring filled with a colour and moved (Down), as 24-bit BMPs.
set -e
cd "$(dirname "$0")"
convert -size 30x20 xc:white -fill white -stroke '#203060' -strokewidth 3 \
  -draw "roundrectangle 4,3 25,16 4,4" -type TrueColor BMP3:button_up.bmp
convert -size 30x20 xc:white -fill '#E0A020' -stroke '#602010' -strokewidth 3 \
  -draw "roundrectangle 5,4 26,17 4,4" -type TrueColor BMP3:button_down.bmp
