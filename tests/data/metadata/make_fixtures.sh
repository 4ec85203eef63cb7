#!/bin/sh
# Writes the metadata fixtures with exiftool (Debian: libimage-exiftool-perl)
# and exiftool's own report of them (exiftool.json), which the tests compare
# with what the readers find. Run once from this folder; the results are
# committed.
set -eu
command -v exiftool >/dev/null && command -v cjpeg >/dev/null
printf 'P6\n8 8\n255\n' > base.ppm
head -c 192 /dev/zero | tr '\0' '\200' >> base.ppm
cjpeg -quality 80 base.ppm > base.jpg
rm base.ppm
x() { exiftool -q -overwrite_original "$@"; }

# IPTC only, in the default Latin-1, with a keyword outside ASCII.
cp base.jpg iptc_latin1.jpg
x -IPTC:Keywords=Urlaub -IPTC:Keywords='Straße' -IPTC:Keywords='Berg see' \
  -IPTC:ObjectName='Am Pass' -IPTC:Caption-Abstract='Blick nach Süden' iptc_latin1.jpg

# IPTC in UTF-8 beside XMP with a keyword hierarchy, title, description and rating.
cp base.jpg both_utf8.jpg
x -charset iptc=UTF8 -IPTC:CodedCharacterSet=UTF8 -IPTC:Keywords='Köln' -IPTC:Keywords=Dom \
  -IPTC:ObjectName='IPTC-Titel' \
  -XMP-dc:Subject=Dom -XMP-dc:Subject='Köln' -XMP-dc:Subject=Deutschland -XMP-dc:Subject=Kirche \
  '-XMP-lr:HierarchicalSubject=Orte|Deutschland|Köln' '-XMP-lr:HierarchicalSubject=Bauten|Kirche' \
  -XMP-dc:Title='Der Dom & die Brücke' -XMP-dc:Description='Abends <blaue Stunde>' \
  -XMP-xmp:Rating=4 '-XMP-exif:DateTimeOriginal=2019:07:14 21:30:05' both_utf8.jpg

# Nothing in the file, everything in a sidecar beside it.
cp base.jpg plain.jpg
exiftool -q -o plain.jpg.xmp '-XMP-lr:HierarchicalSubject=Familie|Oma' -XMP-dc:Subject=Oma \
  -XMP-dc:Subject=Familie -XMP-dc:Title='Oma im Garten' -XMP-xmp:Rating=5 \
  '-XMP-xmp:CreateDate=2021:05:02 10:11:12' plain.jpg

exiftool -j -G1 -Keywords -Subject -HierarchicalSubject -Title -ObjectName -Description \
  -Caption-Abstract -Rating -DateTimeOriginal -CreateDate iptc_latin1.jpg both_utf8.jpg plain.jpg.xmp \
  > exiftool.json
rm base.jpg
