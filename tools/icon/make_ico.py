#!/usr/bin/env python3
"""Builds the Windows icon group file: 16, 32, 48 and 128 pixel entries as
32-bit bitmaps (taken from an ImageMagick ICO) and the 256 pixel entry as the PNG.

    make_ico.py <icon.png> <bitmaps.ico> <out.ico>
"""
import struct
import sys


def entries(data):
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    for i in range(count):
        w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        yield (w or 256), (h or 256), colours, planes, bits, data[offset:offset + size]


def main(png_path, bitmaps_path, out_path):
    png = open(png_path, "rb").read()
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    images = [(256, 256, 0, 1, 32, png)]
    images += [e for e in entries(open(bitmaps_path, "rb").read()) if e[0] in (128, 48, 32, 16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, h, colours, planes, bits, blob in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, colours, 0, planes, bits, len(blob), offset)
        offset += len(blob)
    out += b"".join(blob for *_, blob in images)
    open(out_path, "wb").write(out)


if __name__ == "__main__":
    main(*sys.argv[1:4])
