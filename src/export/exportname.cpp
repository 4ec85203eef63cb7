/*
 * Turns an export template into a file name and the template's extension into the format the
 * picture is encoded in. The extension is taken from the template, not from the finished name.
 * Both agree because the values put in for placeholders contain no dot.
 */
#include "exportname.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "imaging/picturecodecs.h"

#include <stdexcept>

namespace orv {

QString AsciiLettersAndDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Explicit ranges, because QChar's own letter test would also accept umlauts and other
        // letters outside ASCII.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) out += c;
    }
    return out;
}

QString BuildExportName(const QString& templ, int bildId, const QString& zeit, const QString& autor,
                        const QString& titel, int position) {
    // An exception thrown inside ends here as the empty name, which PlanExport takes as a reason
    // to refuse the whole export.
    return Protect({err::kBuildExportName, kLayerWindow, nullptr}, QString(), [&] {
        const auto ci = Qt::CaseInsensitive;
        QString name = templ;
        name.replace(QStringLiteral("[id]"), QString::asprintf("%.3d", bildId), ci);
        // The reduction also drops brackets and slashes. A title "[count]" becomes "count", which
        // the later replacement leaves alone, and no value can add a "/" to a template that
        // PlanExport has checked for it.
        name.replace(QStringLiteral("[autor]"), AsciiLettersAndDigits(autor), ci);
        name.replace(QStringLiteral("[titel]"), AsciiLettersAndDigits(titel), ci);
        name.replace(QStringLiteral("[count]"), QString::asprintf("%.3d", position), ci);
        const bool hms = name.contains(QStringLiteral("[hms]"), ci);
        const bool ymd = name.contains(QStringLiteral("[ymd]"), ci);
        if (hms || ymd) {
            const QDateTime t = ParseLogDateTime(zeit);
            if (!t.isValid())
                throw std::runtime_error(
                    QStringLiteral("Die Aufnahmezeit \"%1\" ist keine gültige Zeit.").arg(zeit).toStdString());
            name.replace(QStringLiteral("[hms]"), t.time().toString(QStringLiteral("HH-mm-ss")), ci);
            name.replace(QStringLiteral("[ymd]"), t.date().toString(QStringLiteral("yyyy-MM-dd")), ci);
        }
        // A line break or another control character typed into the template
        // would split every line that names the file.
        for (QChar& c : name)
            if (c.category() == QChar::Other_Control) c = QLatin1Char('_');
        return name;
    });
}

QString TemplateExtension(const QString& templ) {
    // "a.b.jpg" gives ".jpg"; a template ending in a dot gives ".", which is not empty but selects
    // no format.
    const qsizetype dot = templ.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : templ.mid(dot);
}

ExportFormat ExportFormatOf(const QString& extension) {
    const QString e = extension.toUpper();
    if (e == QLatin1String(".JPG")) return ExportFormat::Jpeg;
    if (e == QLatin1String(".BMP")) return ExportFormat::Bmp;
    if (e == QLatin1String(".TIF")) return ExportFormat::Tiff;
    if (e == QLatin1String(".PNG")) return ExportFormat::Png;
    return ExportFormat::Unknown;
}

QByteArray EncodeForExport(const Bitmap24& picture, ExportFormat format) {
    switch (format) {
    case ExportFormat::Jpeg: return EncodeJpeg(picture, kExportJpegQuality);
    case ExportFormat::Bmp: return EncodeBmp(picture, 24);
    case ExportFormat::Tiff: return EncodeTiff(picture);
    case ExportFormat::Png: return EncodePng(picture, 7);
    // Unknown leaves the switch and reaches the throw, so a caller never gets empty bytes for a
    // missing format.
    case ExportFormat::Unknown: break;
    }
    throw std::invalid_argument("no picture format for the export");
}

} // namespace orv
