#!/usr/bin/env bash
# Makes the picture and sound files the viewer tests read, with the tools
# that stand for the files users bring (ImageMagick, sox, ffmpeg,
# espeak-ng), and each one's reference decode beside it: f.rgba
# (ImageMagick, 8 bits a channel) for pictures, f.s16 (sox, or ffmpeg for
# the lossy codings) for sounds. Nothing made here is kept in git.
set -euo pipefail
out=${1:?usage: make_media.sh DIR}
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -rf "$out.tmp"
mkdir -p "$out.tmp"
cd "$out.tmp"
im() { convert "$@"; }
pic() { im "$1" -depth 8 rgba:"$1.rgba"; }
first() { im "$1[0]" -depth 8 rgba:"$1.rgba"; }

# PNG: 1 to 16 bits, palette, alpha, interlaced, an odd size.
im -size 64x48 pattern:checkerboard -colorspace gray -define png:bit-depth=1 -define png:color-type=0 grey1.png
im -size 64x48 gradient: -define png:bit-depth=8 -define png:color-type=0 grey8.png
im -size 64x48 gradient:red-blue -depth 16 -define png:color-type=2 rgb16.png
im -size 64x48 gradient:yellow-navy -colors 16 -define png:color-type=3 palette.png
im -size 64x48 gradient:red-blue \( -size 64x48 gradient:white-black \) -alpha off \
  -compose copy_opacity -composite -define png:color-type=6 alpha.png
im -size 64x48 gradient:green-white -interlace PNG -define png:color-type=2 interlaced.png
# Rows whose bytes are no multiple of 16.
im -size 7x3 gradient:red-blue -define png:bit-depth=8 -define png:color-type=2 odd.png
# JPEG: 4:2:0, 4:4:4, progressive, grey, CMYK.
im -size 64x48 gradient:red-blue -sampling-factor 4:2:0 -quality 90 s420.jpg
im -size 64x48 gradient:orange-teal -sampling-factor 4:4:4 -quality 90 s444.jpg
im -size 64x48 gradient:red-blue -interlace JPEG progressive.jpg
im -size 64x48 gradient: -colorspace gray grey.jpg
im -size 64x48 gradient:red-blue -colorspace CMYK cmyk.jpg
# GIF: transparent, interlaced, animated.
im -size 64x48 xc:none -fill red -draw 'circle 32,24 32,6' transparent.gif
im -size 64x48 gradient:green-navy -colors 64 -interlace GIF interlaced.gif
im -delay 10 -size 64x48 gradient:red-blue -colors 32 -size 64x48 xc:blue animated.gif
# BMP: 1 to 32 bits, run-length, bit masks, and the shorter headers of
# older writers (40 and 12 bytes).
im -size 64x48 pattern:checkerboard -type bilevel bmp1.bmp
im -size 64x48 gradient:yellow-navy -colors 16 -type palette -compress none bmp4.bmp
im -size 64x48 gradient:yellow-navy -colors 200 -type palette -compress none bmp8.bmp
im -size 64x48 gradient:yellow-navy -colors 200 -type palette -compress RLE rle8.bmp
im -size 64x48 gradient:red-blue -define bmp:subtype=RGB565 rgb565.bmp
im -size 64x48 gradient:red-blue -define bmp:subtype=RGB555 rgb555.bmp
im -size 64x48 gradient:red-blue -type truecolor bmp24.bmp
im -size 64x48 gradient:red-blue \( -size 64x48 gradient:white-black \) -alpha off \
  -compose copy_opacity -composite alpha32.bmp
im -size 64x48 gradient:orange-teal -type truecolor BMP3:info40.bmp
im -size 64x48 gradient:yellow-navy -colors 100 -type palette -compress none BMP3:palette40.bmp
im -size 64x48 gradient:orange-teal -type truecolor BMP2:core12.bmp
for f in *.png *.jpg transparent.gif interlaced.gif *.bmp; do pic "$f"; done
first animated.gif

# Sounds: WAV of 8 and 16 bits, float, the ADPCM codings, u-law, A-law and
# GSM; AIFF, AU, FLAC; speech; Ogg Vorbis and Opus and MP3.
tone() { sox -D -n "$@" synth 0.5 sine 440 sine 660 vol 0.5; }
tone -r 11025 -c 1 -b 8 -e unsigned-integer pcm8.wav
tone -r 44100 -c 2 -b 16 pcm16.wav
tone -r 22050 -c 1 -b 32 -e floating-point float.wav
tone -r 22050 -c 1 -e ms-adpcm msadpcm.wav
tone -r 22050 -c 2 -e ima-adpcm imaadpcm.wav
tone -r 8000 -c 1 -e u-law ulaw.wav
tone -r 8000 -c 1 -e a-law alaw.wav
tone -r 8000 -c 1 -e gsm-full-rate gsm.wav
tone -r 22050 -c 2 -b 16 tone.aiff
tone -r 8000 -c 1 -b 16 tone.au
tone -r 44100 -c 2 -b 16 tone.flac
espeak-ng -w speech.wav "Sounds are read where they lie."
for f in *.wav *.aiff *.au *.flac; do sox -D "$f" -t raw -e signed -b 16 "$f.s16"; done
lossy() { ffmpeg -v error -f lavfi -i "sine=f=440:d=1:r=$1" -ac "$2" -c:a "$3" "${@:5}" "$4"; }
lossy 44100 2 libvorbis tone.ogg
lossy 48000 1 libopus tone.opus
lossy 44100 2 libmp3lame tone.mp3 -b:a 128k
for f in tone.ogg tone.opus tone.mp3; do ffmpeg -v error -i "$f" -f s16le -acodec pcm_s16le "$f.s16"; done

# Packed 3:1 and 6:1 samples: the same code bytes (any bytes are codes)
# in an AIFF-C file for ffmpeg to decode, and alone (f.codes) for the
# stored sounds the tests build around them.
python3 - <<'PY'
import random, struct
rng = random.Random(5)
codes = bytes(rng.randrange(256) for _ in range(4096))
def ext80(rate):
    mant = int(rate) << (63 - (int(rate).bit_length() - 1))
    exp = 16383 + int(rate).bit_length() - 1
    return struct.pack('>HQ', exp, mant)
for name, tag, per in (('mace3', b'MAC3', 2), ('mace6', b'MAC6', 1)):
    comm = struct.pack('>hIh', 1, len(codes) // per, 8) + ext80(22050) + tag + b'\x00\x00'
    ssnd = struct.pack('>II', 0, 0) + codes
    body = b'AIFC' + b'FVER' + struct.pack('>II', 4, 0xA2805140)
    body += b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd
    open(name + '.aifc', 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)
open('mace.codes', 'wb').write(codes)
PY
for f in mace3 mace6; do ffmpeg -v error -i $f.aifc -f s16le -acodec pcm_s16le $f.aifc.s16; done

cd ..
rm -rf "$out"
mv "$out.tmp" "$out"
