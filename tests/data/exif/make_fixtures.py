#!/usr/bin/env python3
"""Writes the EXIF test pictures of this folder (run once; the files are committed).

Needs cjpeg (libjpeg-turbo-progs) and exiftool (libimage-exiftool-perl).

orientation-N.jpg: a portrait picture of four coloured quadrants (upright: red top left,
green top right, blue bottom left, white bottom right), stored so that the EXIF orientation
N turns it upright again. dates-*.jpg: the three EXIF dates in every combination the
date choice falls back through. camera.jpg: the camera values ISO, exposure program, light
source, white point and flash energy, with orientation 6.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 64, 96  # upright size: portrait
COLOURS = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 255)}


def upright():
    return [[COLOURS[(x >= W // 2, y >= H // 2)] for x in range(W)] for y in range(H)]


def rotate_cw(p):   # target (x, y) = source (y, h - 1 - x)
    h, w = len(p), len(p[0])
    return [[p[h - 1 - x][y] for x in range(h)] for y in range(w)]


def rotate_ccw(p):
    h, w = len(p), len(p[0])
    return [[p[x][w - 1 - y] for x in range(h)] for y in range(w)]


def mirror(p):
    return [list(reversed(r)) for r in p]


def flip(p):
    return list(reversed(p))


# The stored pixels for each orientation: what the orientation's display turn
# brings back to the upright picture.
STORED = {
    1: lambda p: p,
    2: mirror,
    3: lambda p: flip(mirror(p)),
    4: flip,
    5: lambda p: rotate_ccw(mirror(p)),  # shown: turned right, then mirrored
    6: rotate_ccw,                       # shown: turned right
    7: lambda p: rotate_cw(mirror(p)),   # shown: turned left, then mirrored
    8: rotate_cw,                        # shown: turned left
}


def write_jpeg(pixels, path):
    h, w = len(pixels), len(pixels[0])
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(c for row in pixels for px in row for c in px)
    with open(path, "wb") as f:
        subprocess.run(["cjpeg", "-quality", "95", "-sample", "1x1"], input=ppm, stdout=f, check=True)


def exiftool(path, *tags):
    subprocess.run(["exiftool", "-q", "-n", "-overwrite_original", *tags, path], check=True)


for n, stored in STORED.items():
    path = os.path.join(HERE, "orientation-%d.jpg" % n)
    write_jpeg(stored(upright()), path)
    exiftool(path, "-Make=Testkamera", "-Orientation=%d" % n)

small = [[(200, 120, 40)] * 16 for _ in range(16)]
DATES = {
    "dates-all.jpg": ["-DateTimeOriginal=2019:05:06 07:08:09", "-CreateDate=2020:01:02 03:04:05",
                      "-ModifyDate=2021:11:12 13:14:15"],
    "dates-digitized.jpg": ["-CreateDate=2020:01:02 03:04:05", "-ModifyDate=2021:11:12 13:14:15"],
    "dates-changed.jpg": ["-ModifyDate=2021:11:12 13:14:15"],
    "dates-none.jpg": ["-Make=Testkamera"],
    "dates-blank.jpg": ["-DateTimeOriginal=    :  :     :  :  ", "-ModifyDate=2021:11:12 13:14:15"],
}
for name, tags in DATES.items():
    path = os.path.join(HERE, name)
    write_jpeg(small, path)
    exiftool(path, *tags)

path = os.path.join(HERE, "camera.jpg")
write_jpeg(STORED[6](upright()), path)
exiftool(path, "-Make=Testkamera", "-Model=T 1", "-Orientation=6", "-ISO=400", "-ExposureProgram=3",
         "-LightSource=10", "-WhitePoint=0.3127 0.329", "-FlashEnergy=2.5", "-DateTimeOriginal=2022:08:09 10:11:12")
