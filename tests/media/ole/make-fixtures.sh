#!/usr/bin/env bash
# Remakes the OLE fixtures: a compound file made by libgsf's gsf tool with
# two streams, and a 40 by 30 snapshot by ImageMagick (white border, red
# left half, blue right half) as a 24-bit bitmap file.
# Run by hand only: the build and the tests use the committed files. It
# needs libgsf-bin (for gsf) and imagemagick (for convert); scripts/deps
# installs only the second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'Quillon test object\r\n' > CONTENTS
printf '\1\0\0\0' > CompObj
gsf createole "$here/object.cfb" CONTENTS CompObj
convert -size 40x30 xc:white -fill red -draw "rectangle 4,4 19,25" -fill blue -draw "rectangle 20,4 35,25" \
  -type TrueColor BMP3:"$here/snapshot.bmp"
