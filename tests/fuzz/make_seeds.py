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
