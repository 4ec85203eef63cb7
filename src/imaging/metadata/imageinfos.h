#pragma once
// Picture information: the camera values of a picture file, taken from the
// lines of its EXIF record.
#include "app/records.h"

#include <QString>
#include <QStringList>

namespace orv {

// Fills the camera part of a tinfos from the file's EXIF record: size,
// resolution, maker, model, exposure time, aperture, subject distance, flash,
// focal length and sensing method. Without a record every number is 0, every
// text empty and Blitz -1. Raises EFOpenError when the file cannot be opened.
tinfos ReadImageInfos(const QString& path);

// The same from EXIF lines already read (Name=Value, in walk order).
tinfos ImageInfosFromExif(const QStringList& lines);

} // namespace orv
