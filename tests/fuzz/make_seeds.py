#!/usr/bin/env python3
"""Writes the seed inputs of the fuzzing harnesses into seeds/NAME/.

Small, valid examples of each input, so that a short run starts from the
paths a real file takes. Run again after changing this script; the written
files are kept in the repository. Needs cjpeg (libjpeg-turbo-progs).
"""
import io
import os
import struct
import subprocess
import tarfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(harness, name, data):
    folder = os.path.join(HERE, "seeds", harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- search texts ---------------------------------------------------------
write("searchtext", "or_and_not.txt", "Hund OR Katze AND NOT Maus")
write("searchtext", "umlaut.txt", "Schäfer AND NOT Größe OR 100% x_y")
write("searchtext", "separators.txt", "A OR OR B AND  AND NOT ")

# ---- settings files -------------------------------------------------------
write("settings", "orvsystem.ini",
      "; Einstellungen\r\n[MAIN]\r\nDATABASE=/home/anna/archiv.fdb\r\nWIDTH=0x400\r\n"
      "[Optionen]\r\nZoom=1,5\r\nAktiv=1\r\n\r\n[leer]\r\n")
write("settings", "odd.ini", "vor=dem ersten\n[ A ]\nkey = wert = mit gleich\n[a]\nKEY=zweimal\r=\n[\n")

# ---- EXIF -----------------------------------------------------------------


def tiff_ifd(order, entries, next_offset, base):
    """One directory at offset base: (tag, type, count, value bytes)."""
    out = struct.pack(order + "H", len(entries))
    data = b""
    data_at = base + 2 + 12 * len(entries) + 4
    for tag, typ, count, value in entries:
        if len(value) <= 4:
            field = value.ljust(4, b"\0")
        else:
            field = struct.pack(order + "I", data_at + len(data))
            data += value + (b"\0" if len(value) % 2 else b"")
        out += struct.pack(order + "HHI", tag, typ, count) + field
    return out + struct.pack(order + "I", next_offset) + data


def exif_record(order):
    mark = b"II" if order == "<" else b"MM"
    u16 = lambda v: struct.pack(order + "H", v)
    u32 = lambda v: struct.pack(order + "I", v)
    rat = lambda n, d: struct.pack(order + "II", n, d)
    # Layout: header 8, IFD0 at 8, Exif IFD at 200, GPS IFD at 400, Interop at 500.
    ifd0 = tiff_ifd(order, [
        (0x010F, 2, 6, b"Optik\0"),
        (0x0110, 2, 5, b"K100\0"),
        (0x011A, 5, 1, rat(72, 1)),
        (0x8769, 4, 1, u32(200)),
        (0x8825, 4, 1, u32(400)),
    ], 0, 8)
    exif = tiff_ifd(order, [
        (0x829A, 5, 1, rat(1, 250)),
        (0x829D, 5, 1, rat(28, 10)),
        (0x9003, 2, 20, b"2004:06:12 10:20:30\0"),
        (0x9209, 3, 1, u16(1)),
        (0x920A, 5, 1, rat(50, 1)),
        (0xA002, 4, 1, u32(64)),
        (0xA003, 4, 1, u32(48)),
        (0xA005, 4, 1, u32(500)),
    ], 0, 200)
    gps = tiff_ifd(order, [(0x0001, 2, 2, b"N\0"), (0x0002, 5, 3, rat(52, 1) + rat(30, 1) + rat(0, 1))], 0, 400)
    interop = tiff_ifd(order, [(0x0001, 2, 4, b"R98\0")], 0, 500)
    body = bytearray(600)
    body[0:8] = mark + u16(42) + u32(8)
    for at, block in ((8, ifd0), (200, exif), (400, gps), (500, interop)):
        body[at:at + len(block)] = block
    return b"Exif\0\0" + bytes(body)


def jpeg_with_exif(order):
    app1 = exif_record(order)
    segment = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
    return b"\xff\xd8" + segment + b"\xff\xd9"


write("exif", "intel.jpg", jpeg_with_exif("<"))
write("exif", "motorola.jpg", jpeg_with_exif(">"))

# ---- BMP ------------------------------------------------------------------


def bmp(width, height, bpp, pixels, palette=b"", compression=0, masks=b"", top_down=False):
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bpp, compression,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(masks) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + masks + palette + pixels


write("bmp", "rgb24.bmp", bmp(2, 2, 24, b"\x00\x00\xff\x00\xff\x00\0\0" + b"\xff\x00\x00\xff\xff\xff\0\0"))
write("bmp", "pal8_topdown.bmp", bmp(3, 2, 8, b"\x00\x01\x02\0" + b"\x02\x01\x00\0",
                                     palette=b"\x00\x00\x00\0\xff\xff\xff\0\x00\x00\xff\0", top_down=True))
write("bmp", "mono1.bmp", bmp(9, 2, 1, b"\xaa\x80\0\0" + b"\x55\x00\0\0", palette=b"\0\0\0\0\xff\xff\xff\0"))
write("bmp", "rle8.bmp", bmp(4, 2, 8, b"\x04\x01" + b"\x00\x00" + b"\x00\x04\x00\x01\x00\x01" + b"\x00\x01",
                             palette=b"\0\0\0\0\xff\xff\xff\0", compression=1))
write("bmp", "rle4.bmp", bmp(4, 2, 4, b"\x04\x12" + b"\x00\x00" + b"\x00\x02\x05\x00\x04\x21" + b"\x00\x01",
                             palette=b"\0\0\0\0\xff\xff\xff\0\x00\x00\xff\0", compression=2))
write("bmp", "bitfields16.bmp", bmp(2, 1, 16, b"\x1f\x00\xe0\x03", compression=3,
                                    masks=struct.pack("<III", 0x7C00, 0x03E0, 0x001F)))
core = struct.pack("<IHHHH", 12, 2, 1, 1, 24)
write("bmp", "core.bmp", b"BM" + struct.pack("<IHHI", 26 + 8, 0, 0, 26) + core + b"\x00\x00\xff\x00\xff\x00\0\0")

# ---- JPEG, PNG, TIFF through the container --------------------------------


def png(width, height, colour_type, depth, rows, extra=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + r for r in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


write("picture", "rgb.png", png(2, 2, 2, 8, [b"\xff\0\0\0\xff\0", b"\0\0\xff\xff\xff\xff"]))
write("picture", "grey_alpha.png", png(2, 1, 4, 8, [b"\x80\xff\x20\x00"]))
write("picture", "palette.png", png(3, 1, 3, 2, [b"\x18"],
                                    extra=b"\0\0\0\x06PLTE\0\0\0\xff\xff\xff" + struct.pack(">I", zlib.crc32(b"PLTE\0\0\0\xff\xff\xff"))))


def tiff(order, width, height, spp, bps, photometric, strip, compression=1):
    u16 = lambda v: struct.pack(order + "H", v)
    u32 = lambda v: struct.pack(order + "I", v)
    entries = [(256, 3, 1, u16(width)), (257, 3, 1, u16(height)), (258, 3, 1, u16(bps)),
               (259, 3, 1, u16(compression)), (262, 3, 1, u16(photometric)), (273, 4, 1, u32(0)),
               (277, 3, 1, u16(spp)), (278, 3, 1, u16(height)), (279, 4, 1, u32(len(strip)))]
    count = len(entries)
    strip_at = 8 + 2 + 12 * count + 4
    entries[5] = (273, 4, 1, u32(strip_at))
    head = (b"II" if order == "<" else b"MM") + u16(42) + u32(8)
    return head + tiff_ifd(order, entries, 0, 8) + strip


write("picture", "rgb_intel.tif", tiff("<", 2, 1, 3, 8, 2, b"\xff\0\0\0\xff\0"))
write("picture", "grey_motorola.tif", tiff(">", 2, 2, 1, 8, 1, b"\x00\x40\x80\xff"))
ppm = b"P6\n4 4\n255\n" + bytes(range(48))
write("picture", "small.jpg", subprocess.run(["cjpeg", "-quality", "50"], input=ppm, capture_output=True,
                                             check=True).stdout)
write("picture", "progressive.jpg", subprocess.run(["cjpeg", "-progressive", "-grayscale"], input=ppm,
                                                   capture_output=True, check=True).stdout)

# Embedded colour profiles (icc-profiles-free's Adobe RGB compatible one): in
# a PNG iCCP chunk and split over two JPEG APP2 segments.
ICC = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"
if os.path.exists(ICC):
    with open(ICC, "rb") as f:
        icc = f.read()
    iccp = b"icc\0\0" + zlib.compress(icc)
    write("picture", "icc.png", png(2, 2, 2, 8, [b"\xff\0\0\0\xff\0", b"\0\0\xff\xff\xff\xff"],
                                    extra=struct.pack(">I", len(iccp)) + b"iCCP" + iccp +
                                    struct.pack(">I", zlib.crc32(b"iCCP" + iccp))))
    half = len(icc) // 2
    app2 = b"".join(b"\xff\xe2" + struct.pack(">H", 2 + 14 + len(part)) + b"ICC_PROFILE\0" + bytes([n + 1, 2]) + part
                    for n, part in enumerate((icc[:half], icc[half:])))
    jpeg = subprocess.run(["cjpeg", "-quality", "50"], input=ppm, capture_output=True, check=True).stdout
    write("picture", "icc_split.jpg", jpeg[:2] + app2 + jpeg[2:])

# ---- Windows icons, Photoshop documents, Encapsulated PostScript -------------


def icon(entries):
    """An icon file of (width, height, bits, data) entries."""
    head = struct.pack("<HHH", 0, 1, len(entries))
    at = 6 + 16 * len(entries)
    body = b""
    for w, h, bits, data in entries:
        head += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, bits, len(data), at + len(body))
        body += data
    return head + body


def icon_bitmap(w, h, bits, pixels):
    """A bitmap entry: info header (height counting the mask), pixels, 1-bit mask."""
    colour_row = (w * bits + 31) // 32 * 4
    mask_row = (w + 31) // 32 * 4
    palette = bytes(4 * (1 << bits)) if bits <= 8 else b""
    return (struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, bits, 0, 0, 0, 0, 0, 0) + palette +
            pixels.ljust(colour_row * h, b"\x7f") + bytes(mask_row * h))


ico_png = png(3, 2, 6, 8, [b"\xff\0\0\xff\0\xff\0\x80\0\0\xff\0", b"\x10\x20\x30\xff" * 3])
write("ico", "bitmap32_and_png.ico", icon([(2, 2, 32, icon_bitmap(2, 2, 32, b"\0\0\xff\xff" * 4)), (3, 2, 32, ico_png)]))
write("ico", "palette8.ico", icon([(4, 2, 8, icon_bitmap(4, 2, 8, bytes([0, 1, 2, 3] * 2)))]))
write("ico", "mono.ico", icon([(8, 2, 1, icon_bitmap(8, 2, 1, b"\xa5\0\0\0\x5a\0\0\0"))]))
write("picture", "entries.ico", icon([(2, 2, 32, icon_bitmap(2, 2, 32, b"\0\0\xff\xff" * 4)), (3, 2, 32, ico_png)]))


def packbits(row):
    out = b""
    for i in range(0, len(row), 128):
        part = row[i:i + 128]
        out += bytes([len(part) - 1]) + part
    return out


def psd(width, height, depth, mode, channels, rle=False, colours=b"", layers=0, resources=b""):
    """A Photoshop document; channels are the stored planes, row after row."""
    row_bytes = (width + 7) // 8 if depth == 1 else width * depth // 8
    head = b"8BPS" + struct.pack(">H6xHIIHH", 1, len(channels), height, width, depth, mode)
    head += struct.pack(">I", len(colours)) + colours + struct.pack(">I", len(resources)) + resources
    head += struct.pack(">IIhI", 10, 2, layers, 0) if layers else struct.pack(">I", 0)
    if not rle:
        return head + struct.pack(">H", 0) + b"".join(channels)
    rows = [packbits(c[y * row_bytes:(y + 1) * row_bytes]) for c in channels for y in range(height)]
    return head + struct.pack(">H", 1) + b"".join(struct.pack(">H", len(r)) for r in rows) + b"".join(rows)


write("psd", "rgb_rle.psd", psd(3, 2, 8, 3, [b"\xff\0\x80\x10\x20\x30", b"\0\xff\x80\x40\x50\x60", b"\0\0\xff\x70\x80\x90"], rle=True))
write("psd", "rgba16_blended.psd", psd(2, 1, 16, 3, [b"\xff\xff\x80\0", b"\xff\xff\x80\0", b"\xff\xff\x80\0", b"\x80\0\xff\xff"], layers=-1))
write("psd", "grey_alpha.psd", psd(2, 2, 8, 1, [b"\x00\x40\x80\xff", b"\xff\x80\x40\x00"], rle=True))
write("psd", "bitmap.psd", psd(10, 2, 1, 0, [b"\xa5\x40\x5a\x80"]))
write("psd", "indexed.psd", psd(3, 1, 8, 2, [b"\0\x01\x02"], colours=bytes(range(256)) * 3))
# A transparent colour (resource 1047) after a resource of odd length that ends the section.
write("psd", "indexed_transparent.psd", psd(3, 1, 8, 2, [b"\0\x01\x02"], colours=bytes(range(256)) * 3,
                                            resources=b"8BIM\x04\x17\0\0\0\0\0\x02\0\x01" + b"8BIM\x03\xe8\0\0\0\0\0\x01\x7f"))
write("psd", "cmyk.psd", psd(2, 1, 8, 4, [b"\xff\0", b"\xff\x80", b"\0\xff", b"\xff\xff"], rle=True))
write("psd", "lab16.psd", psd(1, 1, 16, 9, [b"\x88\x4b", b"\xd0\xe7", b"\xc3\xf6"]))
write("psd", "duotone.psd", psd(2, 1, 8, 8, [b"\x10\xf0"], colours=b"duotone specification"))
write("picture", "rgb_rle.psd", psd(3, 2, 8, 3, [b"\xff\0\x80\x10\x20\x30", b"\0\xff\x80\x40\x50\x60", b"\0\0\xff\x70\x80\x90"], rle=True))

eps_body = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 3\n%%EndComments\n0 0 1 setrgbcolor 0 0 4 3 rectfill showpage\n"
write("eps", "plain.eps", eps_body)
write("eps", "atend.eps", b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 1.5 2 7.25 9\n")
preview = tiff("<", 2, 1, 3, 8, 2, b"\xff\0\0\0\xff\0")
write("eps", "dos_binary.eps", struct.pack("<IIIIIIIH", 0xC6D3D0C5, 30, len(eps_body), 0, 0, 30 + len(eps_body), len(preview), 0xFFFF)
      + eps_body + preview)

# ---- backup tar parts -----------------------------------------------------


def tar_part(files, fmt):
    tarfile.RECORDSIZE = tarfile.BLOCKSIZE  # no padding beyond the end blocks
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=fmt) as t:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1100000000
            t.addfile(info, io.BytesIO(data))
    return buf.getvalue()


write("backuptar", "ustar.tar", tar_part([("sicherung/woerter.csv", b"1;Hund\r\n"), ("sicherung/image/17.jpg", b"\xff\xd8")],
                                         tarfile.USTAR_FORMAT))
write("backuptar", "long_name.tar", tar_part([("sicherung/" + "o" * 120 + "/bild.jpg", b"x" * 3)], tarfile.USTAR_FORMAT))
write("backuptar", "gnu.tar", tar_part([("a\\b.txt", b"")], tarfile.GNU_FORMAT))


def damaged_middle():
    """Three entries, the header of the second one damaged: the reader
    resynchronises at the third."""
    part = bytearray(tar_part([("sicherung/woerter.csv", b"1;Hund\r\n"), ("sicherung/data/1.data", b"[ZEITEN]\r\n"),
                               ("sicherung/backup.csv", b"sicherung/data/1.data\r\n")], tarfile.USTAR_FORMAT))
    part[1024 + 3] ^= 0x20
    return bytes(part)


write("backuptar", "damaged_middle.tar", damaged_middle())

# ---- Windows metafiles and enhanced metafiles -------------------------------


def wmf_record(function, words, tail=b""):
    if len(tail) % 2:
        tail += b"\0"
    return struct.pack("<IH", 3 + len(words) + len(tail) // 2, function) + \
        struct.pack("<%dh" % len(words), *words) + tail


def wmf(records, box=(0, 0, 1440, 720), inch=1440, objects=4, placeable=True):
    body = b"".join(records) + struct.pack("<IH", 3, 0)
    head = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, 64, 0)
    if not placeable:
        return head + body
    p = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, *box, inch, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", p):
        checksum ^= w
    return p + struct.pack("<H", checksum) + head + body


def dib_2x2():
    rows = b"\xff\x00\x00\x00\x00\x00\0\0" + b"\x00\x00\xff\x00\xff\x00\0\0"  # bottom row first
    return struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(rows), 3780, 3780, 0, 0) + rows


def emf_record(kind, fields, tail=b""):
    while len(tail) % 4:
        tail += b"\0"
    return struct.pack("<II", kind, 8 + 4 * len(fields) + len(tail)) + struct.pack("<%dI" % len(fields), *[f & 0xFFFFFFFF for f in fields]) + tail


def emf(records, frame=(2540, 1270), handles=4):
    body = b"".join(records)
    end = struct.pack("<5I", 14, 20, 0, 16, 20)
    w, h = frame[0] * 96 // 2540, frame[1] * 96 // 2540
    head = struct.pack("<2I4i4i2I2IHH3I4i", 1, 88, 0, 0, w - 1, h - 1, 0, 0, frame[0], frame[1], 0x464D4520,
                       0x10000, 88 + len(body) + len(end), len(records) + 2, handles, 0, 0, 0, 0, 1920, 1080, 508, 286)
    return head + body + end


red_brush = wmf_record(0x02FC, [0, 0x00FF, 0, 0])
write("metafile", "shapes.wmf", wmf([
    wmf_record(0x020B, [0, 0]), wmf_record(0x020C, [720, 1440]),
    wmf_record(0x02FA, [0, 30, 0, 0x00FF, 0x0000]), wmf_record(0x012D, [0]), red_brush, wmf_record(0x012D, [1]),
    wmf_record(0x041B, [600, 600, 100, 100]), wmf_record(0x0418, [700, 1400, 300, 900]),
    wmf_record(0x081A, [0, 720, 360, 1440, 720, 1080, 0, 360]),
    wmf_record(0x0538, [2, 4, 3, 0, 0, 700, 0, 700, 700, 0, 700, 100, 100, 300, 100, 200, 300]),
    wmf_record(0x001E, []), wmf_record(0x0106, [2]), wmf_record(0x0127, [-1]),
    wmf_record(0x0214, [10, 10]), wmf_record(0x0213, [700, 1400]), wmf_record(0x01F0, [1])]))
write("metafile", "text_bitmap.wmf", wmf([
    wmf_record(0x02FB, [-200, 0, 0, 0, 700, 0, 0, 0, 0], b"Arial\0"), wmf_record(0x012D, [0]),
    wmf_record(0x0209, [0x00FF, 0]), wmf_record(0x012E, [24]),
    wmf_record(0x0521, [5], b"Hallo" + struct.pack("<hh", 400, 100)),
    wmf_record(0x0A32, [600, 100, 3, 6, 0, 0, 800, 700], b"abc"),
    wmf_record(0x0F43, [0x0020, 0x00CC, 0, 2, 2, 0, 0, 360, 720, 360, 720], dib_2x2()),
    wmf_record(0x0940, [0x0020, 0x00CC, 0, 0, 2, 2, 0, 0], dib_2x2())]))
write("metafile", "window_only.wmf", wmf([wmf_record(0x020C, [300, 400]), red_brush, wmf_record(0x012D, [0]),
                                          wmf_record(0x041B, [200, 300, 0, 0])], placeable=False))

font_w = struct.pack("<5i8B", -20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + "Arial".encode("utf-16-le").ljust(64, b"\0")
text_w = "Bild".encode("utf-16-le")
write("metafile", "shapes.emf", emf([
    emf_record(17, [8]), emf_record(9, [1000, 1000]), emf_record(11, [96, 48]),
    emf_record(38, [1, 0, 2, 0, 0x0000FF]), emf_record(37, [1]), emf_record(39, [2, 2, 0x00FF00, 4]),
    emf_record(37, [2]), emf_record(43, [100, 100, 900, 900]), emf_record(42, [0, 0, 500, 500]),
    emf_record(47, [0, 0, 1000, 1000, 1000, 500, 500, 0]), emf_record(86, [0, 0, 0, 0, 3], struct.pack("<6h", 0, 0, 500, 0, 0, 500)),
    emf_record(33, []), emf_record(35, [0x40000000, 0, 0, 0x40000000, 0, 0]), emf_record(34, [-1]),
    emf_record(59, []), emf_record(3, [0, 0, 96, 48, 3, 0, 0, 500, 0, 0, 500]), emf_record(60, []),
    emf_record(63, [0, 0, 96, 48]), emf_record(27, [0, 0]), emf_record(54, [1000, 1000]),
    emf_record(40, [2]), emf_record(37, [0x80000005])]))
write("metafile", "text_bitmap.emf", emf([
    emf_record(82, [1], font_w), emf_record(37, [1]), emf_record(24, [0xFF]), emf_record(22, [24]),
    emf_record(84, [0, 0, 0, 0, 1, 0, 0, 10, 30, 4, 76, 0, 0, 0, 0, 0, 0], text_w),
    emf_record(81, [0, 0, 95, 47, 0, 0, 0, 0, 2, 2, 80, 40, 120, len(dib_2x2()) - 40, 0, 0x00CC0020, 48, 24],
               dib_2x2()),
    emf_record(76, [0, 0, 10, 10, 5, 5, 10, 10, 0x00F00021] + [0] * 15),
    emf_record(75, [32, 5, 32, 1, 1, 16, 48, 0, 96, 24]), emf_record(59, []),
    emf_record(84, [0, 0, 0, 0, 1, 0, 0, 50, 40, 4, 76, 0, 0, 0, 0, 0, 0], text_w), emf_record(60, []),
    emf_record(63, [0, 0, 96, 48]), emf_record(75, [0, 5]), emf_record(44, [0, 0, 40, 20, 8, 8]),
    emf_record(45, [0, 0, 40, 40, 40, 20, 20, 0]), emf_record(15, [5, 5, 0xFF00])]))

# ---- Paint Shop Pro pictures -------------------------------------------------


def psp_block(major, ident, body, fixed=0):
    if major <= 3:
        return b"~BK\0" + struct.pack("<HII", ident, fixed, len(body)) + body
    return b"~BK\0" + struct.pack("<HI", ident, len(body)) + body


def psp_pack(compression, raw):
    if compression == 2:
        return zlib.compress(raw)
    if compression == 1:
        out = b""
        for i in range(0, len(raw), 100):
            chunk = raw[i:i + 100]
            out += bytes([len(chunk)]) + chunk if len(set(chunk)) > 1 else bytes([128 + len(chunk), chunk[0]])
        return out
    return raw


def psp(major, compression, w, h, layers, depth=24, grey=False, palette=None):
    def channel(samples, bitmap_type, channel_type):
        data = psp_pack(compression, samples)
        body = (struct.pack("<I", 16) if major > 3 else b"") + struct.pack("<IIHH", len(data), len(samples),
                                                                             bitmap_type, channel_type)
        return psp_block(major, 5, body + data, 12)

    bank = b""
    for (l, t, r, b), opacity, channels, mask in layers:
        info = (b"\0" * 256 if major <= 3 else struct.pack("<H", 0)) + bytes([1]) + struct.pack("<8i", l, t, r, b, l, t, r, b)
        info += bytes([opacity, 0, 1, 0, 0]) + b"\0" * 35 + struct.pack("<H", 0)
        counts = struct.pack("<HH", 2 if mask else 1, len(channels) + (1 if mask else 0))
        body = info + counts if major <= 3 else struct.pack("<I", len(info) + 4) + info + struct.pack("<I", 8) + counts
        fixed = len(body)
        for i, c in enumerate(channels):
            body += channel(c, 0, 0 if len(channels) == 1 else i + 1)
        if mask:
            body += channel(mask, 1, 0)
        bank += psp_block(major, 4, body, fixed)
    attrs = (struct.pack("<I", 46) if major > 3 else b"") + struct.pack("<iidBHHHIBIiH", w, h, 72.0, 1, compression,
                                                                          depth, 1, 256, 1 if grey else 0, w * h * 3, 0,
                                                                          len(layers))
    attrs += struct.pack("<I", 1) if major > 3 else b""
    out = b"Paint Shop Pro Image File\n\x1a\0\0\0\0\0" + struct.pack("<HH", major, 0) + psp_block(major, 0, attrs, len(attrs))
    if palette:
        pal = (struct.pack("<I", 8) if major > 3 else b"") + struct.pack("<I", len(palette)) + b"".join(
            bytes([c[2], c[1], c[0], 0]) for c in palette)
        out += psp_block(major, 2, pal, 8 if major > 3 else 4)
    return out + psp_block(major, 3, bank)


rgb = [bytes((x * 40) & 255 for x in range(24)), bytes(range(24)), bytes([200] * 24)]
write("psp", "rgb_none_v5.psp", psp(5, 0, 6, 4, [((0, 0, 6, 4), 255, rgb, None)]))
write("psp", "rgb_rle_layers_v6.psp", psp(6, 1, 6, 4, [((0, 0, 6, 4), 255, rgb, None),
                                                       ((2, 1, 5, 3), 128, [b"\x10" * 6, b"\x80" * 6, b"\xf0" * 6],
                                                        b"\xff\x00\x80\xff\x00\x80")]))
write("psp", "grey_lz77_v3.psp", psp(3, 2, 5, 3, [((0, 0, 5, 3), 255, [bytes(range(0, 150, 10))], None)], 8, True))
write("psp", "indexed_lz77_v7.psp", psp(7, 2, 4, 2, [((0, 0, 4, 2), 255, [bytes([0, 1, 2, 3, 3, 2, 1, 0])], None)], 8,
                                        False, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)]))

# ---- XMP packets and IPTC records ------------------------------------------
XMP_PACKET = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:lr="http://ns.adobe.com/lightroom/1.0/"
    xmlns:exif="http://ns.adobe.com/exif/1.0/" xmp:Rating="4" exif:DateTimeOriginal="2019-07-14T21:30:05">
   <dc:subject><rdf:Bag><rdf:li>Dom</rdf:li><rdf:li>K\u00f6ln</rdf:li></rdf:Bag></dc:subject>
   <lr:hierarchicalSubject><rdf:Bag><rdf:li>Orte|Deutschland|K\u00f6ln</rdf:li></rdf:Bag></lr:hierarchicalSubject>
   <dc:title><rdf:Alt><rdf:li xml:lang="de">Dom</rdf:li><rdf:li xml:lang="x-default">Der Dom &amp; mehr</rdf:li></rdf:Alt></dc:title>
   <dc:description><rdf:Alt><rdf:li xml:lang="x-default">Abends</rdf:li></rdf:Alt></dc:description>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""
write("xmp", "lightroom.xmp", XMP_PACKET)
write("xmp", "elements.xmp", """<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description xmlns:a="http://ns.adobe.com/xap/1.0/" xmlns:p="http://ns.adobe.com/photoshop/1.0/">
<a:Rating>-1</a:Rating><a:CreateDate>2021:05:02 10:11</a:CreateDate><p:DateCreated>2021-05-02</p:DateCreated>
</rdf:Description></rdf:RDF></x:xmpmeta>""")


def iim(record, number, value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    if len(value) < 0x8000:
        return struct.pack(">BBBH", 0x1C, record, number, len(value)) + value
    return struct.pack(">BBBHI", 0x1C, record, number, 0x8004, len(value)) + value


def photoshop_resource(rid, data, name=b""):
    pascal = bytes([len(name)]) + name
    if len(pascal) % 2:
        pascal += b"\0"
    block = b"8BIM" + struct.pack(">H", rid) + pascal + struct.pack(">I", len(data)) + data
    return block + (b"\0" if len(data) % 2 else b"")


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


IIM_UTF8 = (iim(1, 90, b"\x1b%G") + iim(2, 25, "K\u00f6ln") + iim(2, 25, "Dom") + iim(2, 5, "Titel") +
            iim(2, 120, "Eine Beschreibung"))
IIM_LATIN1 = iim(2, 25, "Stra\u00dfe".encode("latin-1")) + iim(2, 25, b"x" * 33000)
write("iptc", "utf8_and_xmp.jpg", b"\xff\xd8" +
      segment(0xED, b"Photoshop 3.0\0" + photoshop_resource(0x03ED, b"\0" * 16) + photoshop_resource(0x0404, IIM_UTF8)) +
      segment(0xE1, b"http://ns.adobe.com/xap/1.0/\0" + XMP_PACKET.encode("utf-8")) + b"\xff\xd9")
write("iptc", "latin1_extended_length.jpg", b"\xff\xd8" +
      segment(0xED, b"Photoshop 3.0\0" + photoshop_resource(0x0404, IIM_LATIN1, b"IPTC")) + b"\xff\xd9")
write("iptc", "records.iim", IIM_UTF8)

# ---- HEIF: the answers of orv-rawdecode (build/bin) to the test pictures
# (libheif runs only there); WebP: the test pictures themselves
# (tests/data/pictures, made with heif-enc, ImageMagick and cwebp as its README
# says) ---------------------------------------------------------------------
PICTURES = os.path.join(HERE, "..", "data", "pictures")
DECODER = os.path.join(HERE, "..", "..", "build", "bin", "orv-rawdecode")
# The decoded picture goes into a memory file as the program's descriptor 3.
HEIF_PICTURE = os.memfd_create("picture")
os.ftruncate(HEIF_PICTURE, 16 << 20)
for name, picture, mode in (("info.reply", "rgb.heic", "heif-info"), ("picture.reply", "rgba.heic", "heif-decode"),
                            ("picture_profile.reply", "adobergb_chart.heic", "heif-decode")):
    with open(os.path.join(PICTURES, picture), "rb") as f:
        write("heif", name, subprocess.run([DECODER, mode], stdin=f, capture_output=True, check=True, pass_fds=(3,),
                                           preexec_fn=lambda: os.dup2(HEIF_PICTURE, 3)).stdout)
for name in ("rgb.webp", "rgba.webp"):
    with open(os.path.join(PICTURES, name), "rb") as f:
        write("webp", name, f.read())
