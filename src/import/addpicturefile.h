#pragma once
// Turning one picture file into an archive entry: the per-file procedure that
// the batch import and the single add of the main window share, and the title
// and date choices of both.
#include "app/records.h"
#include "imaging/imagerecord.h"
#include "imaging/metadata/filemeta.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "processing/texture.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace orv {

class Tdataimages;

// Who adds the file; it decides the error-log number of a failure
// (3310 / 3311 for the batch import, 3300 / 3301 for the single add,
// stored picture / reference).
enum class TAddPictureCaller { Import, SingleAdd };

// Decodes the file, builds preview and thumbnail by the size rule, reads the
// camera values, fills in size (from the decoded picture where the EXIF
// record has none), title, author, category and date, and stores the picture
// in images:
// with storePicture the file's bytes go into the archive (AddImageToDB),
// otherwise only its path (AddImageLinkToDB).
//
// 0 when the picture was added, non-zero when not; a failure is written to
// the error log and, when reason is given, described there in one sentence.
// Not added are: paths that are no readable regular file, files whose camera
// values cannot be read, files of a format the program decodes whose decoder
// rejects them (damaged, truncated or mislabelled: such an entry could never
// be shown), and files the archive refuses. A file of a format without a
// decoder (ico, emf, wmf, eps, psd, pdd, psp) is stored without preview and
// texture, so that its bytes are archived.
int AddPictureFile(Tdataimages& images, const QString& file, const QString& author, int category, const QDateTime& date,
                   const QString& title, bool storePicture, TAddPictureCaller caller = TAddPictureCaller::Import,
                   QString* reason = nullptr);

// A picture file worked out up to storing: everything AddPictureFile does
// before it touches the archive. Its containers and buffer are kept from file
// to file, so preparing picture after picture into one TPreparedFile takes no
// fresh 36 MB rasters.
//
// Record holds the original, preview, thumbnail and camera values; the rest
// is filled in when storing.
struct TPreparedFile : TImageRecord {
    QString File;
    PictureFormat Format = PictureFormat::Unknown;
    // The stored prefix of the file and its bytes, read once: the decoder
    // reads them behind the prefix, the archive stores them as they are.
    // Empty when the file could not be read.
    QByteArray Bytes;
    std::optional<TTextureVector> Textur; // of Original; none for an empty or one pixel wide picture
    TTexturePairCounter TexturPaare;      // Original's pairs, counted while it is decoded
    // The capture date of the file's EXIF record (invalid when it names none),
    // for the date choice "Aufnahmedatum aus EXIF". Its orientation is in
    // Record.Format.
    QDateTime Aufnahme;
    // The content hash of the file's bytes (empty when they could not be
    // read), stored with the original; and, when WantMetadata is set by the
    // caller, the keywords, title and rating of the file and its sidecar
    // (importmetadata.h).
    QString Inhalt;
    bool WantMetadata = false;
    TFileMetadata Metadaten;

    // What went wrong, kept for the storing thread to log and report in file order.
    std::exception_ptr CheckFailure;  // not a readable regular file (a refusal)
    QString CheckReason;
    std::exception_ptr DecodeFailure; // what loading the original would have logged
    std::exception_ptr Failure;       // a later step failed (previews, camera values) or memory ran out
    std::exception_ptr TexturFailure; // the texture vector could not be computed (stored without it)
    const char* FailedStep = nullptr; // that step, for the reason

    // Gives back the raster and file buffer when they exceed keepBytes: the
    // storage of ordinary pictures is kept for the next file, that of a rare
    // huge one is not held on to for the rest of a run.
    void TrimBuffers(std::size_t keepBytes);
};

// The file's part of AddPictureFile: checks the file, reads it once, decodes
// it, samples preview and thumbnail, reads its camera values and computes the
// texture vector. It uses neither the archive nor the logs (whatever fails is
// kept in prepared), so the batch import runs it for the next file on a
// worker thread while the current file is being written.
//
// admit (may be empty) is called exactly once, before the picture's memory is
// taken, with the bytes its decoding will hold (file bytes and decoder
// memory from the header; 0 when nothing is decoded); it may wait until that
// much memory is free (TDecodeMemoryGate). When it answers false the file is
// not decoded (a stopped run) and counts as failed.
void PreparePictureFile(const QString& file, TPreparedFile& prepared,
                        const std::function<bool(std::int64_t bytes)>& admit = {});

// The archive's part, on the thread that owns the archive connection: writes
// the log lines preparing kept, refuses the file or stores it in images. Result,
// reason, log lines and stored rows are those of AddPictureFile.
int StorePreparedFile(Tdataimages& images, TPreparedFile& prepared, const QString& author, int category, const QDateTime& date,
                      const QString& title, bool storePicture, TAddPictureCaller caller = TAddPictureCaller::Import,
                      QString* reason = nullptr);

// Preview and thumbnail of a record whose original was just loaded (both
// states -2000), the same pictures BuildVorschau and BuildThumbnail make, but
// sampled straight from the original instead of scaling a full copy of it:
// for a 12-megapixel picture that saves two 36 MB copies.
void BuildImportPreviews(orv_Image& record);

// The title of an added picture: the default title (TitelVorgabe) when the
// default is chosen, else the file name with its extension, without folder.
QString ImportTitel(const QString& file, bool defaultTitle);

// Where the date of an added picture comes from; the values are those kept
// in orvsystem.ini.
enum class TImportDate : int {
    Current = 0,  // "aktuelles Datum": now
    FileTime = 1, // "Erstellungsdatum": the file's last-modification time
    Exif = 2,     // "Aufnahmedatum aus EXIF": the camera's capture date, else the file's time
};

// The date of an added picture by the choice; captured is the file's EXIF
// capture date (TPreparedFile::Aufnahme, invalid when it has none).
QDateTime ImportDatum(const QString& file, TImportDate choice, const QDateTime& captured = {});

// The date choice last used in an import dialog (section IMPORT, key DATUM
// of orvsystem.ini); Current when none was kept or the value is unknown.
TImportDate LoadImportDateChoice();
// Keeps the choice for the next dialog. Throws std::runtime_error when the
// file cannot be written.
void SaveImportDateChoice(TImportDate choice);

} // namespace orv
