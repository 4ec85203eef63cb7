#!/usr/bin/env python3
"""Writes the small camera RAW test files: uncompressed CFA DNGs built tag by tag.

cfa.dng       64 x 48, RGGB, 12 bits in 16: four coloured bands (red, green,
              blue, grey) over the top three quarters, white below; the
              camera's colours are linear sRGB (its colour matrix is the one
              from XYZ to sRGB) and its white balance is neutral.
oversized.dng the same tags declaring 16000 x 12000 pixels (192 megapixels)
              with the data of the small one.
camera-preview.dng 760 x 570 of the same bands in 8-bit samples, with a red
              700 x 525 JPEG preview (large enough for a preview of its own).
preview.dng   400 x 300 of the same bands, the camera held upright (EXIF
              orientation 6), with a red 320 x 240 JPEG preview in a second
              directory. Needs cjpeg (libjpeg-turbo-progs).
Also writes the seeds of the RAW fuzzing harness: the answers of
orv-rawdecode (build/bin, or the program named as the first argument) to
cfa.dng and to a small DNG with a preview (96 x 72, an 80 x 60 preview).
Run again after changing this script; the written files are kept in the
repository.
"""
import os
import struct
import subprocess
import sys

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


def cfa_samples(bits=16):
    out = bytearray()
    white = WHITE if bits == 16 else 255
    for y in range(H):
        for x in range(W):
            r, g, b = linear_rgb(x, y)
            colour = (r, g, g, b)[(y % 2) * 2 + x % 2]  # R G / G B
            out += struct.pack("<H" if bits == 16 else "B", round(colour * white))
    return bytes(out)


SHORT, LONG, RATIONAL, SRATIONAL, BYTE, ASCII = 3, 4, 5, 10, 1, 2


def srational(v):
    return (round(v * 10000), 10000)


SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}
FORMATS = {BYTE: "B", SHORT: "H", LONG: "I", RATIONAL: "I", SRATIONAL: "i"}


def ifd_block(tags, at, next_ifd, payload):
    """One directory written at offset `at`: its entries, the values too long
    for an entry, then payload, which tag 273 (the strip offset) points to."""
    extra_at = at + 2 + 12 * len(tags) + 4
    extra = bytearray()
    entries = []
    for tag, kind, values in tags:
        if kind == ASCII:
            raw, count = bytes(values), len(values)
        else:
            raw = struct.pack("<%d%s" % (len(values), FORMATS[kind]), *values)
            count = len(values) // (2 if kind in (RATIONAL, SRATIONAL) else 1)
        if len(raw) > 4:
            if len(extra) % 2:
                extra += b"\0"
            offset = extra_at + len(extra)
            extra += raw
            raw = struct.pack("<I", offset)
        entries.append((tag, kind, count, raw))
    if len(extra) % 2:
        extra += b"\0"
    payload_at = extra_at + len(extra)
    out = bytearray(struct.pack("<H", len(entries)))
    for tag, kind, count, raw in entries:
        if tag == 273:
            raw = struct.pack("<I", payload_at)
        out += struct.pack("<HHI", tag, kind, count) + raw.ljust(4, b"\0")
    return bytes(out + struct.pack("<I", next_ifd) + extra + payload)


def dng(width, height, data, orientation=1, preview=None, bits=16):
    """preview: (width, height, JPEG bytes) in a second directory."""
    xyz_to_srgb = [3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570]
    tags = [  # (tag, type, values); ASCII values are bytes
        (254, LONG, [0]),
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [bits]),
        (259, SHORT, [1]),
        (262, SHORT, [32803]),
        (271, ASCII, b"Testkamera\0"),
        (272, ASCII, b"Testkamera CFA\0"),
        (273, LONG, [0]),  # strip offset, set by ifd_block
        (274, SHORT, [orientation]),
        (277, SHORT, [1]),
        (278, LONG, [height]),
        (279, LONG, [len(data)]),
        (284, SHORT, [1]),
        (33421, SHORT, [2, 2]),
        (33422, BYTE, [0, 1, 1, 2]),
        (50706, BYTE, [1, 4, 0, 0]),
        (50708, ASCII, b"Testkamera CFA\0"),
        (50714, LONG, [0]),
        (50717, LONG, [WHITE if bits == 16 else 255]),
        (50721, SRATIONAL, [p for v in xyz_to_srgb for p in srational(v)]),
        (50728, RATIONAL, [1, 1, 1, 1, 1, 1]),
        (50778, SHORT, [21]),
    ]
    first = ifd_block(tags, 8, 0, data)
    if preview is None:
        return b"II*\0" + struct.pack("<I", 8) + first
    first = ifd_block(tags, 8, 8 + len(first) + len(first) % 2, data)
    first += b"\0" * (len(first) % 2)
    pw, ph, jpeg = preview
    preview_tags = [
        (254, LONG, [1]),
        (256, LONG, [pw]),
        (257, LONG, [ph]),
        (258, SHORT, [8, 8, 8]),
        (259, SHORT, [7]),
        (262, SHORT, [6]),
        (273, LONG, [0]),
        (277, SHORT, [3]),
        (278, LONG, [ph]),
        (279, LONG, [len(jpeg)]),
    ]
    return b"II*\0" + struct.pack("<I", 8) + first + ifd_block(preview_tags, 8 + len(first), 0, jpeg)


def red_jpeg(width, height):
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes([220, 20, 20]) * (width * height)
    return subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True, check=True).stdout


if __name__ == "__main__":
    data = cfa_samples()
    with open(os.path.join(HERE, "cfa.dng"), "wb") as f:
        f.write(dng(W, H, data))
    with open(os.path.join(HERE, "oversized.dng"), "wb") as f:
        f.write(dng(16000, 12000, data))
    # A larger one (the preview must be smaller than the sensor) held upright
    # by the camera: its preview, a red 320 x 240 JPEG, is turned with it.
    W, H = 400, 300
    with open(os.path.join(HERE, "preview.dng"), "wb") as f:
        f.write(dng(W, H, cfa_samples(), orientation=6, preview=(320, 240, red_jpeg(320, 240))))
    # Large enough for an archive preview (565 pixels) from its embedded
    # JPEG: 8-bit samples keep the file small.
    W, H = 760, 570
    with open(os.path.join(HERE, "camera-preview.dng"), "wb") as f:
        f.write(dng(W, H, cfa_samples(8), orientation=1, preview=(700, 525, red_jpeg(700, 525)), bits=8))
    decoder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..", "build", "bin", "orv-rawdecode")
    os.makedirs(SEEDS, exist_ok=True)
    with open(os.path.join(HERE, "cfa.dng"), "rb") as f:
        cfa = f.read()
    # A small one with a preview, for the preview's path.
    W, H = 96, 72
    small = dng(W, H, cfa_samples(), orientation=6, preview=(80, 60, red_jpeg(80, 60)))
    # The developed picture goes into a memory file as the program's descriptor 3.
    picture = os.memfd_create("picture")
    os.ftruncate(picture, 4 << 20)
    for name, source, args in [("info.reply", cfa, ["info"]), ("picture.reply", small, ["develop", "64"]),
                               ("preview.reply", small, ["preview", "64"])]:
        reply = subprocess.run([decoder] + args, input=source, capture_output=True, check=True, pass_fds=(3,),
                               preexec_fn=lambda: os.dup2(picture, 3)).stdout
        with open(os.path.join(SEEDS, name), "wb") as f:
            f.write(reply)
