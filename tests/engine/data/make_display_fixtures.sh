#!/usr/bin/env bash
# Makes the bitmaps of the display fixture and ImageMagick's own decoding of
# each (the pixels the presentation window must show).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 40x30 gradient:'#ff2000-#0020ff' -fill white -font Liberation-Sans -pointsize 14 \
  -draw "text 4,20 'Q5'" -type TrueColor -compress none BMP3:display_grad24.bmp
convert -size 40x30 gradient:'#20ff00-#ff0080' -fill black -font Liberation-Sans -pointsize 14 \
  -draw "text 4,20 'Q5'" -colors 64 -type Palette -compress none BMP3:display_grad8.bmp
for f in display_grad24 display_grad8; do convert "$f.bmp" -depth 8 "$f.ppm"; done
# The picture of the media items: four coloured quadrants and a mark in one
# of them, so that a placement that is off by a pixel or mirrored shows.
convert -size 12x8 xc:'#e01010' xc:'#10c010' +append \( -size 12x8 xc:'#1010e0' xc:'#e0c000' +append \) \
  -append -fill black -draw "point 2,1" -draw "point 21,14" +repage -type TrueColor PNG24:media_quads.png
convert media_quads.png -depth 8 media_quads.ppm
