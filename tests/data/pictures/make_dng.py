#!/usr/bin/env python3
"""Writes the small camera RAW test files: uncompressed CFA DNGs built tag by tag.

cfa.dng       64 x 48, RGGB, 12 bits in 16: four coloured bands (red, green,
              blue, grey) over the top three quarters, white below; the
              camera's colours are linear sRGB (its colour matrix is the one
              from XYZ to sRGB) and its white balance is neutral.
oversized.dng the same tags declaring 16000 x 12000 pixels (192 megapixels)
              with the data of the small one.
Also copies cfa.dng among the seeds of the RAW fuzzing harness. Run again
after changing this script; the written files are kept in the repository.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "..", "..", "fuzz", "seeds", "raw")

W, H = 64, 48
WHITE = 4095
# Linear values (0..1) of each band's red, green, blue.
BANDS = [(0.8, 0.05, 0.05), (0.05, 0.6, 0.05), (0.05, 0.05, 0.8), (0.2, 0.2, 0.2)]


def linear_rgb(x, y):
    if y >= H * 3 // 4:
        return (0.9, 0.9, 0.9)
    return BANDS[x * len(BANDS) // W]


def cfa_samples():
    out = bytearray()
    for y in range(H):
        for x in range(W):
            r, g, b = linear_rgb(x, y)
            colour = (r, g, g, b)[(y % 2) * 2 + x % 2]  # R G / G B
            out += struct.pack("<H", round(colour * WHITE))
    return bytes(out)


SHORT, LONG, RATIONAL, SRATIONAL, BYTE, ASCII = 3, 4, 5, 10, 1, 2


def srational(v):
    return (round(v * 10000), 10000)


def dng(width, height, data):
    xyz_to_srgb = [3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570]
    tags = [  # (tag, type, values); ASCII values are bytes
        (254, LONG, [0]),
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [16]),
        (259, SHORT, [1]),
        (262, SHORT, [32803]),
        (271, ASCII, b"Testkamera\0"),
        (272, ASCII, b"Testkamera CFA\0"),
        (273, LONG, [0]),  # strip offset, set below
        (274, SHORT, [1]),
        (277, SHORT, [1]),
        (278, LONG, [height]),
        (279, LONG, [len(data)]),
        (284, SHORT, [1]),
        (33421, SHORT, [2, 2]),
        (33422, BYTE, [0, 1, 1, 2]),
        (50706, BYTE, [1, 4, 0, 0]),
        (50708, ASCII, b"Testkamera CFA\0"),
        (50714, LONG, [0]),
        (50717, LONG, [WHITE]),
        (50721, SRATIONAL, [p for v in xyz_to_srgb for p in srational(v)]),
        (50728, RATIONAL, [1, 1, 1, 1, 1, 1]),
        (50778, SHORT, [21]),
    ]
    sizes = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}
    formats = {BYTE: "B", SHORT: "H", LONG: "I", RATIONAL: "I", SRATIONAL: "i"}
    ifd_size = 2 + 12 * len(tags) + 4
    extra_at = 8 + ifd_size
    extra = bytearray()
    entries = []
    for tag, kind, values in tags:
        if kind == ASCII:
            raw, count = bytes(values), len(values)
        else:
            raw = struct.pack("<%d%s" % (len(values), formats[kind]), *values)
            count = len(values) // (2 if kind in (RATIONAL, SRATIONAL) else 1)
        entries.append([tag, kind, count, raw])
    for e in entries:
        if len(e[3]) > 4:
            if len(extra) % 2:
                extra += b"\0"
            offset = extra_at + len(extra)
            extra += e[3]
            e[3] = struct.pack("<I", offset)
    data_at = extra_at + len(extra)
    out = bytearray(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, kind, count, raw in entries:
        if tag == 273:
            raw = struct.pack("<I", data_at)
        out += struct.pack("<HHI", tag, kind, count) + raw.ljust(4, b"\0")
    out += struct.pack("<I", 0) + extra + data
    return bytes(out)


if __name__ == "__main__":
    data = cfa_samples()
    with open(os.path.join(HERE, "cfa.dng"), "wb") as f:
        f.write(dng(W, H, data))
    with open(os.path.join(HERE, "oversized.dng"), "wb") as f:
        f.write(dng(16000, 12000, data))
    os.makedirs(SEEDS, exist_ok=True)
    shutil.copy(os.path.join(HERE, "cfa.dng"), os.path.join(SEEDS, "cfa.dng"))
