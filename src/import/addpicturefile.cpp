#include "import/addpicturefile.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"
#include "app/records.h"
#include "app/settings.h"
#include "db/dataimages.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "import/importmetadata.h"
#include "processing/pixels.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>
#include <stdexcept>

namespace orv {

// Thrown for a file that is refused; the text is the reason shown to the user.
class EImportRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace {

// A picture whose diagonal exceeds this gets a preview of its own, with
// this longer side; a smaller one serves as its own preview.
constexpr double kImportPreviewDiagonal = 800.0;
constexpr int kImportPreviewSide = 565;

std::uint16_t FailureCode(TAddPictureCaller caller, bool storePicture) {
    if (caller == TAddPictureCaller::SingleAdd)
        return storePicture ? err::kAddPictureFileSingle : err::kAddPictureFileSingleLink;
    return storePicture ? err::kAddPictureFileImport : err::kAddPictureFileImportLink;
}

[[noreturn]] void Refuse(QString* reason, const QString& text) {
    if (reason) *reason = text;
    throw EImportRefused(text.toStdString());
}

// As Refuse, for a reason that does not name the file: the error log names
// it behind the text ("... [/path/bild.jpg]"), the reason shown beside the
// file's name stays short.
[[noreturn]] void RefuseFile(QString* reason, const QString& text, const QString& file) {
    if (reason) *reason = text;
    throw EImportRefused((text + QStringLiteral(" [") + DisplayFileName(file) + QLatin1Char(']')).toStdString());
}

// Why a file whose decoding failed is not taken, in one sentence for the
// user: too large, a decoding program that failed, else damaged. The
// decoder's message names the file behind it; the reason does not.
QString DecodeRefusal(const std::exception_ptr& failure, const QString& file) {
    try {
        std::rethrow_exception(failure);
    } catch (const EPictureError& e) {
        if (e.Kind() == EPictureError::TKind::TooLarge)
            return QStringLiteral("Das Bild ist zu groß: höchstens %1 Pixel je Seite und %2 Megapixel kann das Archiv "
                                  "aufnehmen.")
                .arg(kMaxPictureSide)
                .arg(kMaxPicturePixels / 1'000'000);
        if (e.Kind() == EPictureError::TKind::ProgramFailed) {
            QString text = QString::fromStdString(e.what());
            const QString where = QStringLiteral(" [") + file + QLatin1Char(']');
            if (text.endsWith(where)) text.chop(where.size());
            return text;
        }
    } catch (...) {
    }
    return QStringLiteral("Die Datei ist kein lesbares Bild (beschädigt, abgeschnitten oder falsche Endung).");
}

// A path the import may open: a regular file (or a link to one) that this
// process can read.
void CheckReadableFile(const QString& file, QString* reason) {
    const QString problem = ReadableFileProblem(file);
    if (!problem.isEmpty()) RefuseFile(reason, problem, file);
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
    if (!FitsScaleNearest(size) ||
        ScaleNearestInto(original.Picture, target->Picture, static_cast<std::uint16_t>(size.Width),
                         static_cast<std::uint16_t>(size.Height)) != kPixelOk)
        return ordinary(record);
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
    SampledCopy(record, record.Vorschau, record.VorschauState, kImportPreviewDiagonal, kImportPreviewSide, &BuildVorschau);
    SampledCopy(record, record.Thumb, record.ThumbState, 200.0, 141, &BuildThumbnail);
}

QString ImportTitel(const QString& file, bool defaultTitle) {
    return defaultTitle ? Optionen().TitelVorgabe : DisplayFileName(QFileInfo(file).fileName());
}

QDateTime ImportDatum(const QString& file, TImportDate choice, const QDateTime& captured) {
    switch (choice) {
    case TImportDate::Current: return QDateTime::currentDateTime();
    case TImportDate::Exif:
        if (captured.isValid()) return captured;
        break;
    case TImportDate::FileTime: break;
    }
    return FileStatusOf(file).Modified;
}

TImportDate LoadImportDateChoice() {
    const int v = TIniFile(SettingsFile(QStringLiteral("orvsystem.ini")))
                      .ReadInteger(QStringLiteral("IMPORT"), QStringLiteral("DATUM"), 0);
    return v == 1 ? TImportDate::FileTime : v == 2 ? TImportDate::Exif : TImportDate::Current;
}

void SaveImportDateChoice(TImportDate choice) {
    TIniFile(SettingsFile(QStringLiteral("orvsystem.ini")))
        .WriteInteger(QStringLiteral("IMPORT"), QStringLiteral("DATUM"), static_cast<int>(choice));
}

namespace {

// Reads the file once into buffer, behind the prefix of its stored original,
// through f (opened here and left open); returns the prefix's length. Throws
// EPictureError as loading the original reports an unreadable file.
qsizetype ReadPictureBytes(const QString& file, QByteArray& buffer, QFile& f) {
    const std::string where = " [" + DisplayFileName(file).toStdString() + "]";
    QString error;
    if (!OpenFileByName(f, file, QIODevice::ReadOnly | QIODevice::Unbuffered, &error))
        throw EPictureError("cannot open: " + error.toStdString() + where);
    const QByteArray prefix = StoredPicturePrefix(file);
    const qint64 size = std::max<qint64>(0, f.size());
    // A buffer that nothing else shares and that is large enough keeps its
    // storage; otherwise a fresh one is taken (growing would copy the old
    // bytes first), with an eighth more room, so that the next picture of a
    // camera, a little larger than this one, still fits: fresh memory costs
    // the system a zeroed page for every 4 KB written into it.
    const qsizetype length = prefix.size() + qsizetype(size);
    if (!buffer.isDetached() || buffer.capacity() < length) {
        buffer = QByteArray();
        buffer.reserve(length + length / 8);
    }
    buffer.resize(length);
    std::memcpy(buffer.data(), prefix.constData(), std::size_t(prefix.size()));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(buffer.data() + prefix.size() + got, size - got);
        if (n < 0) throw EPictureError("cannot read: " + f.errorString().toStdString() + where);
        if (n == 0) break; // shorter than it said
        got += n;
    }
    buffer.resize(prefix.size() + got);
    // What was appended while reading belongs to the file too.
    const QByteArray rest = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EPictureError("cannot read: " + f.errorString().toStdString() + where);
    buffer.append(rest);
    return prefix.size();
}

// An empty picture that keeps its storage for the next file (which then fills
// it afresh up to its own size).
void MakeEmpty(Bitmap24& picture) {
    picture.Width = picture.Height = 0;
    picture.Data.clear();
}

// Preview and thumbnail of a camera RAW file from the JPEG preview the
// camera embedded (given by its decode), when that is large enough for a
// preview of its own: the camera's own rendering, taken without scaling the
// developed picture. False (nothing built) for a file without one; a preview
// that could not be read counts as none, since the developed picture is there.
bool BuildRawPreviews(orv_Image& record, TOrvDIBImage& embedded) {
    if (embedded.Picture.Empty() ||
        std::hypot(double(embedded.Width()), double(embedded.Height())) <= kImportPreviewDiagonal)
        return false;
    TOrvDIBImage* const developed = record.Original;
    record.Original = &embedded;
    const std::exception_ptr failure = Captured([&] { BuildImportPreviews(record); });
    record.Original = developed;
    if (failure) std::rethrow_exception(failure);
    return true;
}

void PrepareSteps(const QString& file, TPreparedFile& p, const std::function<bool(std::int64_t)>& admit, bool& admitted) {
    p.File = file;
    p.Format = PictureFormatFromPath(QFileInfo(file).suffix());
    p.Reset();
    p.Textur.reset();
    p.Aufnahme = QDateTime();
    p.CheckFailure = p.DecodeFailure = p.Failure = p.TexturFailure = nullptr;
    p.CheckReason.clear();
    p.FailedStep = nullptr;
    // The original keeps the previous file's raster until the decoder sizes
    // it: a raster of the same size is then overwritten without being filled
    // first. Every way out that does not decode empties it.

    ReadFileExtras(p, nullptr);
    p.CheckFailure = Captured([&] { CheckReadableFile(file, &p.CheckReason); });
    if (p.CheckFailure) {
        p.Bytes.clear();
        MakeEmpty(p.Original.Picture);
        return;
    }

    // Decode once; preview, thumbnail and texture vector all come from this
    // raster, and the bytes decoded are the bytes stored. The record becomes
    // a file picture as LoadOrgImage makes it.
    bool read = false;
    // A camera RAW file's embedded preview comes with its decode.
    TOrvDIBImage embedded;
    p.DecodeFailure = Captured([&] {
        // Kept open for the header of a decoder that reads the file itself.
        QFile opened;
        const qsizetype prefix = ReadPictureBytes(file, p.Bytes, opened);
        read = true;
        // The content hash and the file's keywords come from the same bytes.
        const QByteArrayView bytes = QByteArrayView(p.Bytes).sliced(prefix);
        ReadFileExtras(p, &bytes);
        const std::span<const std::uint8_t> picture(reinterpret_cast<const std::uint8_t*>(p.Bytes.constData()) + prefix,
                                                    std::size_t(p.Bytes.size() - prefix));
        // A decoder that runs another program decodes a copy of these bytes,
        // not the file: the file may have been rewritten in place since they
        // were read, and what is stored must be what the previews come from.
        // Only the header, which sizes the memory to wait for (the decode
        // checks its own), is read from the file.
        TDecodeSource source;
        if (p.Format == PictureFormat::Raw) {
            source.PreviewSide = kImportPreviewSide;
            source.Preview = &embedded.Picture;
        }
        if (admit) {
            // A header that does not pass fails the decode below, with its reason.
            std::int64_t need = p.Bytes.size();
            if (HasPictureDecoder(p.Format)) {
                const TDecodeSource fromFile{int(opened.handle())};
                if (Captured([&] { need += ReadPictureHeader(p.Format, picture, fromFile).DecodeBytes; })) need = 0;
            }
            admitted = true;
            if (!admit(need)) throw EPictureError("the import was stopped before this picture was decoded");
        }
        // The texture pairs are counted band by band as the decoder finishes
        // them, while the rows are still in the cache.
        p.TexturPaare.Reset();
        p.Original.DecodeFileBytes(
            file, picture, [&p](const Bitmap24& out, int y0, int count) { p.TexturPaare.AddRows(out.Row(y0), out.Width, count); },
            source);
    });
    if (p.DecodeFailure) {
        // A file that could not be read leaves it to the archive to try again
        // (and report); one that did not decode is stored without a picture.
        if (!read) p.Bytes.clear();
        MakeEmpty(p.Original.Picture);
    }
    orv_Image& record = p.Record;
    record.OrgState = kStateMade;
    record.VorschauState = kStateNotMade;
    record.ThumbState = kStateNotMade;
    record.Pfad = file;
    record.ID = -1;
    // A file the decoder refused is not stored at all: nothing more to do.
    if (p.DecodeFailure && HasPictureDecoder(p.Format)) return;

    p.Failure = Captured([&] {
        p.FailedStep = "Verkleinern des Bildes";
        // The developed RAW picture stays the original (for the texture values).
        if (p.Format != PictureFormat::Raw || !BuildRawPreviews(record, embedded))
            BuildImportPreviews(record);
        p.FailedStep = "Lesen der Bildinformationen";
        // Raises when its camera values cannot be read. The stored original
        // keeps its bytes; the camera's orientation becomes the picture's
        // stored display orientation.
        const TPictureExif exif = ReadPictureExif(file);
        record.Info = exif.Info;
        record.Format = FormatOf(TDisplayMode::Normal, TurnOfExifOrientation(exif.Orientation));
        p.Aufnahme = exif.Aufnahme;
        p.FailedStep = nullptr;
    });
    if (p.Failure) return;
    // A picture without pairs of neighbours has no texture vector; storing
    // then leaves TEXTURID empty. A texture that cannot be computed does not
    // keep the picture out of the archive, but its failure is logged when the
    // picture is stored.
    if (!p.Original.Picture.Empty())
        p.TexturFailure = Captured([&] { p.Textur = TextureVectorFromCounts(p.TexturPaare.Counts()); });
}

} // namespace

void PreparePictureFile(const QString& file, TPreparedFile& p, const std::function<bool(std::int64_t)>& admit) {
    bool admitted = false;
    // Whatever else goes wrong (no memory) is this file's failure too, and
    // reported when it is stored; it never ends the run.
    if (std::exception_ptr failure = Captured([&] { PrepareSteps(file, p, admit, admitted); })) {
        p.Failure = std::move(failure);
        MakeEmpty(p.Original.Picture);
    }
    if (admit && !admitted) admit(0);
}

void TPreparedFile::TrimBuffers(std::size_t keepBytes) {
    if (Original.Picture.Data.capacity() > keepBytes) {
        MakeEmpty(Original.Picture);
        Original.Picture.Data.shrink_to_fit();
    }
    if (std::size_t(Bytes.capacity()) > keepBytes) Bytes = QByteArray();
}

int StorePreparedFile(Tdataimages& images, TPreparedFile& p, const QString& author, int category, const QDateTime& date,
                      const QString& title, bool storePicture, TAddPictureCaller caller, QString* reason) {
    if (reason) reason->clear();
    // What was being done, for the reason of a failure that is not a refusal.
    const char* step = "Prüfen der Datei";
    const FailureSite site{FailureCode(caller, storePicture), kLayerWindow, nullptr};
    const int rc = Protect(site, 1, [&] {
        if (p.CheckFailure) {
            if (reason) *reason = p.CheckReason;
            std::rethrow_exception(p.CheckFailure);
        }
        step = "Dekodieren des Bildes";
        LogCaptured({err::kLoadFromFile, kLayerUnit, nullptr}, p.DecodeFailure);
        // A truncated file decodes partly; it is refused like one that does
        // not decode at all, rather than archived with a grey lower part.
        if (HasPictureDecoder(p.Format) && p.DecodeFailure) Refuse(reason, DecodeRefusal(p.DecodeFailure, p.File));
        if (p.Failure) {
            if (p.FailedStep) step = p.FailedStep;
            std::rethrow_exception(p.Failure);
        }

        orv_Image& record = p.Record;
        if (record.Info.Breite == 0) record.Info.Breite = static_cast<std::uint16_t>(p.Original.Width());
        if (record.Info.Hoehe == 0) record.Info.Hoehe = static_cast<std::uint16_t>(p.Original.Height());
        record.Info.Titel = title;
        record.Info.Autor = author;
        record.Info.Qualitaet = 0;
        record.Info.Status = 0;
        record.Pfad = p.File;
        record.RubrikID = category;
        record.Zeit = date;

        // The archive holds texts: a reference to a name that is not valid
        // UTF-8 would be stored with replacement characters and lead nowhere.
        if (!storePicture && HasEscapedBytes(p.File))
            Refuse(reason, QStringLiteral("Der Dateiname ist kein gültiges UTF-8: ein Verweis darauf kann nicht "
                                          "gespeichert werden, nur das Bild selbst."));
        step = "Speichern im Archiv";
        // Storing computes the texture once more; should it fail again, the
        // archive refuses the picture and says why.
        LogCaptured({err::kAddTextur, kLayerData, nullptr}, p.TexturFailure);
        TdataImageStore::TPrepared stored;
        if (storePicture) stored.Original = p.Bytes;
        stored.Textur = p.Textur;
        stored.Inhalt = p.Inhalt;
        const int added = storePicture ? images.Store().AddImageToDB(record, stored) : images.Store().AddImageLinkToDB(record, stored);
        if (added != 0)
            Refuse(reason, QStringLiteral("Das Archiv hat das Bild nicht aufgenommen (Einzelheiten im Fehlerprotokoll)."));
        return 0;
    });
    if (rc != 0 && reason && reason->isEmpty())
        *reason = QStringLiteral("Fehler beim %1 (Einzelheiten im Fehlerprotokoll).").arg(QString::fromUtf8(step));
    return rc;
}

int AddPictureFile(Tdataimages& images, const QString& file, const QString& author, int category, const QDateTime& date,
                   const QString& title, bool storePicture, TAddPictureCaller caller, QString* reason) {
    TPreparedFile prepared;
    PreparePictureFile(file, prepared);
    return StorePreparedFile(images, prepared, author, category, date, title, storePicture, caller, reason);
}

} // namespace orv
