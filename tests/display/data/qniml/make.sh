#!/usr/bin/env bash
# Makes the image library's test pictures with ImageMagick and netpbm: the
# sources (rose: at 1, 4, 8, 24 and 32 bits), the destination (logo: at the
# same size) and the expected results of the compose operators and of a
# perspective distortion. Run it in this folder; the outputs are kept.
set -euo pipefail
convert rose: -type TrueColor BMP3:rose24.bmp
convert rose: -alpha on -define bmp3:alpha=true BMP3:rose32.bmp
convert rose: ppm:- | pnmquant 256 2>/dev/null | ppmtobmp -bpp 8 > rose8.bmp 2>/dev/null
convert rose: ppm:- | pnmquant 16 2>/dev/null | ppmtobmp -bpp 4 > rose4.bmp 2>/dev/null
convert rose: ppm:- | ppmtopgm | pamditherbw -threshold | pamtopnm | ppmtobmp -bpp 1 > rose1.bmp 2>/dev/null
convert logo: -resize 70x46! -type TrueColor BMP3:logo24.bmp
for op in plus lighten darken; do
  convert logo24.bmp rose24.bmp -compose $op -composite -type TrueColor BMP3:$op.bmp
done
# Destination minus source is ImageMagick's minussrc.
convert logo24.bmp rose24.bmp -compose minussrc -composite -type TrueColor BMP3:minus.bmp
# Blend amount 128: the library's level is (255 - 128) * 256 / 255 = 127 of 256.
convert logo24.bmp rose24.bmp -compose dissolve -define compose:args=49.609375 -composite \
  -type TrueColor BMP3:dissolve.bmp
# The rose's corners onto a quadrilateral inside the logo.
convert rose24.bmp -alpha set -virtual-pixel transparent -define distort:viewport=70x46+0+0 \
  -distort Perspective '0,0 10,5  70,0 62,2  70,46 66,43  0,46 4,38' \
  logo24.bmp +swap -compose over -composite -alpha off -type TrueColor BMP3:quad.bmp
