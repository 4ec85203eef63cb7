#pragma once
// The EXIF reader: turns the EXIF record of a JPEG file (or of a WebP file's
// EXIF chunk, a HEIF file's EXIF item, the first directory of a camera RAW
// file built as TIFF; not of a file named .tif or .tiff) into Name=Value lines, one per directory entry, in the
// order the directories are walked.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace orv {

// Directory kinds; they select the table of tag names.
enum : int { kIfdMain = 0, kIfdExif = 1, kIfdGps = 2, kIfdInterop = 3 };

// Bounds of one walk. A real record lives in one APP1 segment (at most 64 KiB)
// and holds a handful of directories; these limits only cut off damaged or
// hostile files, so that no count or offset can make the walk read, allocate
// or loop without end.
inline constexpr int kExifMaxDirectories = 256;            // directories per record
inline constexpr qint64 kExifMaxEntries = 65536;           // lines per record
inline constexpr qint64 kExifMaxValueBytes = 65536;        // value bytes shown per entry
inline constexpr qint64 kExifMaxRecordValueBytes = 1 << 20; // value bytes per record

// Name of a tag in a directory of the given kind; "Tag XXXX" (four upper-case
// hex digits) for a tag the kind's table does not hold.
QString ExifTagName(int kind, std::uint16_t tag);

// Where a file keeps its record. The decoders of TIFF and HEIF files (camera
// RAW files built as TIFF too) turn the picture as their orientation says;
// only JPEG and WebP pictures are shown turned by the record's.
enum class TExifContainer { None, Jpeg, Webp, Tiff, Heif };

// Appends the Name=Value lines of the file's EXIF record to list. False when
// the file holds no readable EXIF record (lines appended so far stay). Raises
// EFOpenError when the file cannot be opened. container, when given, tells
// where the record was found.
bool ReadExif(const QString& path, QStringList& list, TExifContainer* container = nullptr);

class TmdFileStream;
// The same over a reader opened at the start of the file.
bool ReadExif(TmdFileStream& s, QStringList& list, TExifContainer* container = nullptr);

} // namespace orv
