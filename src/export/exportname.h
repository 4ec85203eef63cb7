#pragma once
// File names of exported pictures, built from a template such as
// "[autor]_bild_[id].jpg", and the picture format its extension selects.
//
// Placeholders, matched without regard to case and replaced at every
// occurrence, in this order:
//   [id]     the picture id, at least three digits ("%.3d": 7 -> 007, 1234 -> 1234)
//   [autor]  the photographer's name reduced to ASCII letters and digits
//   [titel]  the title reduced the same way
//   [count]  the entry's 0-based position in the export list, "%.3d"
//   [hms]    the capture time as hh-mm-ss (24 hours)
//   [ymd]    the capture date as yyyy-mm-dd
#include "processing/raster.h"

#include <QByteArray>
#include <QString>

namespace orv {

inline const QString kDefaultExportTemplate = QStringLiteral("[autor]_bild_[id].jpg");

// Keeps A-Z, a-z and 0-9 and drops everything else: blanks, punctuation and
// letters outside ASCII alike ("Jürg Müller" -> "JrgMller"; no transliteration).
QString AsciiLettersAndDigits(const QString& text);

// The file name for one entry; each control character (line breaks, tabs)
// the template holds becomes "_". zeit is the capture time as the picture lists
// show it; it is read only when the template asks for [hms] or [ymd]. An
// empty name on failure (a capture time that cannot be read), logged with
// 4102.
QString BuildExportName(const QString& templ, int bildId, const QString& zeit, const QString& autor,
                        const QString& titel, int position);

enum class ExportFormat { Unknown, Jpeg, Bmp, Tiff, Png };

// The template's extension: from its last "." on ("" when it has none).
QString TemplateExtension(const QString& templ);
// By the extension compared in upper case: .JPG, .BMP, .TIF, .PNG (".jpeg"
// and ".tiff" are not among them).
ExportFormat ExportFormatOf(const QString& extension);

inline constexpr int kExportJpegQuality = 90;

// The picture as a file of the format: JPEG quality 90, BMP with 24 bits per
// pixel, TIFF or PNG level 7. Throws on failure.
QByteArray EncodeForExport(const Bitmap24& picture, ExportFormat format);

} // namespace orv
