#include "imaging/import/addpicturefile.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/options.h"
#include "app/records.h"
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "processing/pixels.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace orv {

// Thrown for a file that is refused; the text is the reason shown to the user.
class EImportRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace {

std::uint16_t FailureCode(TAddPictureCaller caller, bool storePicture) {
    if (caller == TAddPictureCaller::SingleAdd)
        return storePicture ? err::kAddPictureFileSingle : err::kAddPictureFileSingleLink;
    return storePicture ? err::kAddPictureFileImport : err::kAddPictureFileImportLink;
}

// Formats the container decodes itself. A file of one of these that yields no
// picture is damaged or not what its extension says; the others (no decoder
// yet) are archived with their bytes only.
bool HasDecoder(PictureFormat f) {
    return f == PictureFormat::Bmp || f == PictureFormat::Jpeg || f == PictureFormat::Png ||
           f == PictureFormat::Tiff;
}

[[noreturn]] void Refuse(QString* reason, const QString& text) {
    if (reason) *reason = text;
    throw EImportRefused(text.toStdString());
}

// A path the import may open: a regular file (or a link to one) that this
// process can read. Folders, pipes and devices are refused before anything
// opens them (opening a pipe would wait for a writer).
void CheckReadableFile(const QString& file, QString* reason) {
    std::error_code ec;
    const std::filesystem::path p(QFile::encodeName(file).toStdString());
    const std::filesystem::file_status st = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(st)) Refuse(reason, QStringLiteral("Die Datei existiert nicht."));
    if (std::filesystem::is_directory(st)) Refuse(reason, QStringLiteral("Das ist ein Ordner, keine Bilddatei."));
    if (!std::filesystem::is_regular_file(st)) Refuse(reason, QStringLiteral("Das ist keine gewöhnliche Datei."));
    if (::access(p.c_str(), R_OK) != 0)
        Refuse(reason, QStringLiteral("Die Datei kann nicht gelesen werden (keine Leserechte)."));
}

// Nearest-neighbour sample of source at w x h by the scaler's rule: target
// row y takes source row Trunc(y * sh / dh), column x source column
// Trunc(x * sw / dw), the ratios in double.
void SampleNearest(const Bitmap24& source, Bitmap24& target, int w, int h) {
    const int sw = source.Width, sh = source.Height;
    const double rw = static_cast<double>(sw) / w;
    const double rh = static_cast<double>(sh) / h;
    std::vector<std::size_t> column(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        column[static_cast<std::size_t>(x)] = static_cast<std::size_t>(std::min(static_cast<int>(x * rw), sw - 1)) * 3;
    target.Width = w;
    target.Height = h;
    target.Data.resize(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = source.Row(std::min(static_cast<int>(y * rh), sh - 1));
        std::uint8_t* dst = target.Row(y);
        for (int x = 0; x < w; ++x, dst += 3) {
            const std::uint8_t* s = src + column[static_cast<std::size_t>(x)];
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
        }
    }
}

// One of the two: a separate picture with the longer side `side` when the
// original's diagonal exceeds `diagonal`, else the original serves. Sizes the
// scaler cannot make (a far too thin picture) go the ordinary way.
void SampledCopy(orv_Image& record, TOrvDIBImage* target, int& state, double diagonal, int side,
                 void (*ordinary)(orv_Image&)) {
    const TOrvDIBImage& original = *record.Original;
    const int w = original.Width(), h = original.Height();
    if (state != kStateNotMade || !target || original.HasAlphaMask || original.HasSelection ||
        std::sqrt(double(w) * w + double(h) * h) <= diagonal)
        return ordinary(record);
    const TPixelSize size = w > h ? ProportionalSizeToWidth(w, h, side) : ProportionalSizeToHeight(w, h, side);
    if (!FitsScaleNearest(size)) return ordinary(record);
    SampleNearest(original.Picture, target->Picture, size.Width, size.Height);
    target->SetAlphaMask(false);
    target->SetSelectionMask(false);
    state = kStateMade;
}

} // namespace

void BuildImportPreviews(orv_Image& record) {
    if (!record.Original) {
        BuildVorschau(record); // they log the missing container
        BuildThumbnail(record);
        return;
    }
    SampledCopy(record, record.Vorschau, record.VorschauState, 800.0, 565, &BuildVorschau);
    SampledCopy(record, record.Thumb, record.ThumbState, 200.0, 141, &BuildThumbnail);
}

QString ImportTitel(const QString& file, bool defaultTitle) {
    return defaultTitle ? Optionen().TitelVorgabe : QFileInfo(file).fileName();
}

QDateTime ImportDatum(const QString& file, bool currentDate) {
    return currentDate ? QDateTime::currentDateTime() : QFileInfo(file).lastModified();
}

int AddPictureFile(const QString& file, const QString& author, int category, const QDateTime& date,
                   const QString& title, bool storePicture, TAddPictureCaller caller, QString* reason) {
    if (reason) reason->clear();
    // Containers of this call, freed however it ends.
    TOrvDIBImage original, vorschau, thumb;
    // What was being done, for the reason of a failure that is not a refusal.
    const char* step = "Prüfen der Datei";
    const FailureSite site{FailureCode(caller, storePicture), kLayerWindow, nullptr};
    const int rc = Protect(site, 1, [&] {
        CheckReadableFile(file, reason);
        Tdataimages* images = Modules().Images.get();
        if (!images) Refuse(reason, QStringLiteral("Es ist kein Archiv geöffnet."));

        orv_Image record;
        record.Original = &original;
        record.Vorschau = &vorschau;
        record.Thumb = &thumb;
        // Decode once; preview, thumbnail and texture vector all come from
        // this raster. The record becomes a file picture as LoadOrgImage
        // makes it; the decoder's result is kept to tell a damaged file.
        step = "Dekodieren des Bildes";
        const int decoded = original.LoadFromFile(file); // logs its own reason
        record.OrgState = kStateMade;
        record.VorschauState = kStateNotMade;
        record.ThumbState = kStateNotMade;
        record.Pfad = file;
        record.ID = -1;
        // A truncated file decodes partly; it is refused like one that does
        // not decode at all, rather than archived with a grey lower part.
        const PictureFormat format = PictureFormatFromPath(QFileInfo(file).suffix());
        if (HasDecoder(format) && decoded != 0)
            Refuse(reason, QStringLiteral("Die Datei ist kein lesbares Bild (beschädigt, abgeschnitten oder falsche Endung)."));
        step = "Verkleinern des Bildes";
        BuildImportPreviews(record);
        step = "Lesen der Bildinformationen";

        record.Info = ReadImageInfos(file); // raises when its camera values cannot be read
        if (record.Info.Breite == 0) record.Info.Breite = static_cast<std::uint16_t>(original.Width());
        if (record.Info.Hoehe == 0) record.Info.Hoehe = static_cast<std::uint16_t>(original.Height());
        record.Info.Titel = title;
        record.Info.Autor = author;
        record.Info.Qualitaet = 0;
        record.Info.Status = 0;
        record.Pfad = file;
        record.RubrikID = category;
        record.Zeit = date;

        step = "Speichern im Archiv";
        const int added = storePicture ? images->AddImageToDB(record) : images->AddImageLinkToDB(record);
        if (added != 0)
            Refuse(reason, QStringLiteral("Das Archiv hat das Bild nicht aufgenommen (Einzelheiten im Fehlerprotokoll)."));
        return 0;
    });
    if (rc != 0 && reason && reason->isEmpty())
        *reason = QStringLiteral("Fehler beim %1 (Einzelheiten im Fehlerprotokoll).").arg(QString::fromUtf8(step));
    return rc;
}

} // namespace orv
