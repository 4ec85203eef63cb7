#pragma once
// Turning one picture file into an archive entry: the per-file procedure that
// the batch import and the single add of the main window share, and the title
// and date choices of both.
#include "app/records.h"

#include <QDateTime>
#include <QString>

namespace orv {

// Who adds the file; it decides the error-log number of a failure
// (3310 / 3311 for the batch import, 3300 / 3301 for the single add,
// stored picture / reference).
enum class TAddPictureCaller { Import, SingleAdd };

// Decodes the file, builds preview and thumbnail by the size rule, reads the
// camera values, fills in size (from the decoded picture where the EXIF
// record has none), title, author, category and date, and stores the picture:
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
int AddPictureFile(const QString& file, const QString& author, int category, const QDateTime& date,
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

// The date of an added picture: now when the current date is chosen, else
// the file's last-modification time.
QDateTime ImportDatum(const QString& file, bool currentDate);

} // namespace orv
