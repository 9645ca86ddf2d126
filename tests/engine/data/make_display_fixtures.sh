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
