#pragma once
// Picture information: the camera values of a picture file, taken from the
// lines of its EXIF record.
#include "app/records.h"
#include "processing/orientation.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orv {

// Fills the camera part of a tinfos from the file's EXIF record: size,
// resolution, bit depth, maker, model, exposure time, aperture, subject
// distance, flash, focal length, sensing method, ISO speed, exposure program,
// light source, white point (its x chromaticity) and flash energy. A JPEG's
// bit depth comes from its frame header when the record names none. Without a
// record every other number is 0, every text empty and Blitz -1. Raises
// EFOpenError when the file cannot be opened.
tinfos ReadImageInfos(const QString& path);

// The same from EXIF lines already read (Name=Value, in walk order).
tinfos ImageInfosFromExif(const QStringList& lines);

// What the import takes from a file's EXIF record: the camera values, the
// capture date and the orientation.
struct TPictureExif {
    tinfos Info;         // as ReadImageInfos gives it
    int Orientation = 0; // the EXIF orientation, 1 to 8; 0 when the record names none (or another value)
    // DateTimeOriginal, else DateTimeDigitized, else DateTime, as local time;
    // invalid when none of them holds a date ("0000:00:00 00:00:00", blanks).
    QDateTime Aufnahme;
};

// Reads the file's record once for all of it. Raises EFOpenError as ReadImageInfos.
TPictureExif ReadPictureExif(const QString& path);
TPictureExif PictureExifFromLines(const QStringList& lines);

// The orientation that shows the file upright by its EXIF orientation; None
// when it names none or the file cannot be read. For pictures shown straight
// from their files.
TTurn ExifTurnOfFile(const QString& path);

// An EXIF date "YYYY:MM:DD HH:MM:SS" (local time); invalid for anything else.
QDateTime ExifDateTime(const QString& text);

} // namespace orv
