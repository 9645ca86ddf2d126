#!/usr/bin/python3
"""Writes a packaged piece or library in the other byte order.

Usage: swap_packaged.py NATIVE OUT

The signature block's four words, the record-file header's fields and the
directory's entries are reversed field by field; the header's byte-order
mark becomes 2; the records' bytes stay as they are. Made independently of
the program's own byte-order tables, so that the packager's reading of such
a file is checked against a second account of the layout.
"""
import struct
import sys

HEADER_AT = 32
# (offset within the header, format) of every field that is reversed.
HEADER_FIELDS = [(4 * i, "I") for i in range(8)] + [(32, "H"), (54, "H")]
ORDER_MARK = 56
LONG_ENTRY = [(0, "I"), (4, "H"), (6, "H"), (8, "I"), (12, "I"), (16, "H"),
              (20, "I"), (24, "I"), (28, "H")]
SHORT_ENTRY = [(0, "I"), (4, "I")]


def reverse(data, at, fields):
    for offset, kind in fields:
        (value,) = struct.unpack_from("<" + kind, data, at + offset)
        struct.pack_into(">" + kind, data, at + offset, value)


def main():
    native, out = sys.argv[1], sys.argv[2]
    with open(native, "rb") as f:
        data = bytearray(f.read())
    if data[HEADER_AT + ORDER_MARK] not in (0, 1):
        sys.exit("the file is not in native order")
    dir_size, count, dir_offset = struct.unpack_from("<III", data, HEADER_AT + 12)
    (flags,) = struct.unpack_from("<H", data, HEADER_AT + 54)
    short_entries = flags & 2
    size, fields = (10, SHORT_ENTRY) if short_entries else (30, LONG_ENTRY)
    entries = count + 1 if short_entries else count
    if dir_offset + entries * size > len(data) or entries * size > dir_size:
        sys.exit("the directory does not fit the file")
    for j in range(entries):
        reverse(data, dir_offset + j * size, fields)
    reverse(data, 0, [(4 * i, "I") for i in range(4)])
    reverse(data, HEADER_AT, HEADER_FIELDS)
    data[HEADER_AT + ORDER_MARK] = 2
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
