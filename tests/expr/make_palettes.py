#!/usr/bin/env python3
"""Writes the palette files of the SetPalette tests into a folder: RIFF
palette files, and bitmaps made by ImageMagick and netpbm from pictures of
known colours.

usage: make_palettes.py OUT CONVERT PPMTOBMP
"""
import os
import struct
import subprocess
import sys


def riff(entries, declared=None, before=b""):
    n = len(entries) if declared is None else declared
    table = b"".join(bytes(e) for e in entries)
    data = b"data" + struct.pack("<I", 4 + len(table)) + struct.pack("<HH", 0x300, n) + table
    body = b"PAL " + before + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ppm(width, height, pixels):
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(bytes(p) for p in pixels)


def main():
    out, convert, ppmtobmp = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    entries = [(i * 16, 255 - i * 16, i, 0) for i in range(16)]
    write("good16.pal", riff(entries))
    write("declares300.pal", riff([(1, 2, 3, 0)] * 300))
    write("chunk_first.pal", riff(entries, before=b"LIST" + struct.pack("<I", 4) + b"INFO"))
    write("short_table.pal", riff(entries[:10], declared=16))

    # 256 distinct colours whose red and blue differ, so a swap shows.
    c256 = [(i, 255 - i, (i * 7 + 3) & 255) for i in range(256)]
    write("c256.ppm", ppm(16, 16, c256))
    c16 = [(i * 16, 100, 255 - i * 16) for i in range(16)]
    write("c16.ppm", ppm(4, 4, c16))

    def run(*args):
        subprocess.run(args, check=True)

    def path(name):
        return os.path.join(out, name)

    with open(path("netpbm8.bmp"), "wb") as f:
        subprocess.run([ppmtobmp, "-bpp", "8", path("c256.ppm")], stdout=f, stderr=subprocess.DEVNULL, check=True)
    # An 8-bit bitmap whose table of 256 holds the sixteen colours and black.
    with open(path("netpbm8_16.bmp"), "wb") as f:
        subprocess.run([ppmtobmp, "-bpp", "8", path("c16.ppm")], stdout=f, stderr=subprocess.DEVNULL, check=True)
    run(convert, path("c256.ppm"), "-type", "Palette", "BMP3:" + path("im40_8.bmp"))
    run(convert, path("c256.ppm"), "-type", "Palette", path("im124_8.bmp"))
    run(convert, path("c16.ppm"), "-type", "Palette", "BMP3:" + path("im40_4.bmp"))
    run(convert, path("c16.ppm"), "-type", "Palette", path("im124_4.bmp"))
    bilevel = ["-size", "8x8", "xc:white", "-fill", "black", "-draw", "point 1,1", "-type", "Bilevel"]
    run(convert, *bilevel, "BMP3:" + path("im40_1.bmp"))
    run(convert, *bilevel, path("im108_1.bmp"))
    run(convert, path("c16.ppm"), "-type", "TrueColor", "BMP3:" + path("im40_24.bmp"))
    # A bitmap whose table the file does not hold in full.
    with open(path("im124_8.bmp"), "rb") as f:
        whole = f.read()
    write("cut_table.bmp", whole[: 14 + 124 + 4 * 100])


if __name__ == "__main__":
    main()
