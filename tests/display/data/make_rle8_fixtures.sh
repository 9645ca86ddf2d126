#!/bin/sh
# Writes the run-length 8-bit bitmaps and ImageMagick's own decode of each
# (as binary PPM) that the decoder tests compare against.
set -e
cd "$(dirname "$0")"
convert -size 37x23 xc:white -fill red -draw "rectangle 3,3 20,12" -fill blue -draw "circle 25,15 30,18" \
  +noise Impulse -colors 40 -type Palette -compress RLE BMP3:rle8_shapes.bmp
convert -size 64x40 gradient:black-yellow -colors 200 -type Palette -compress RLE BMP3:rle8_gradient.bmp
convert -size 300x3 xc:green -fill black -draw "point 150,1" -type Palette -compress RLE BMP3:rle8_long_runs.bmp
for f in rle8_*.bmp; do convert "$f" -depth 8 "${f%.bmp}.ppm"; done
