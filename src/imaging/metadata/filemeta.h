#pragma once
// What a picture file already says about itself beyond the camera values:
// keywords, title, description, rating and capture date, from the IPTC record
// (APP13) and the XMP packet (APP1) of a JPEG file and from an XMP sidecar
// ("<picture file>.xmp") beside it. The readers take any bytes: a damaged or
// hostile record gives what could be read of it, within fixed bounds.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

// Bounds of one reading: more keywords, longer texts or deeper hierarchies
// than these come only from damaged or hostile files.
inline constexpr int kMetaMaxKeywords = 4096;       // per list
inline constexpr int kMetaMaxTextLength = 1000;     // characters of a keyword or a hierarchy level
inline constexpr int kMetaMaxLongText = 64 * 1024;  // characters of a title or a description
inline constexpr int kMetaMaxLevels = 32;           // levels of a hierarchical keyword
inline constexpr qint64 kMetaMaxSidecarBytes = 16 * 1024 * 1024;

struct TFileMetadata {
    QStringList Keywords;     // IPTC 2:25, in file order
    QStringList Subject;      // XMP dc:subject
    QStringList Hierarchical; // XMP lr:hierarchicalSubject, levels separated by '|'
    QString Title;            // dc:title (x-default), else IPTC 2:05
    QString Description;      // dc:description (x-default), else IPTC 2:120
    std::optional<int> Rating; // xmp:Rating, -1 (rejected) to 5
    QDateTime Aufnahme;        // exif:DateTimeOriginal, else xmp:CreateDate, else photoshop:DateCreated

    bool Empty() const;
    // Takes over from other every list that is empty here and every value not
    // set here (the first source read wins).
    void FillFrom(const TFileMetadata& other);
    // The keyword paths the picture carries, each from its top level down:
    // every hierarchical keyword split at '|', then every flat keyword that
    // is not already a level of one of those paths, as a top-level keyword.
    // The flat keywords are those of dc:subject, or the IPTC ones when the
    // picture has no XMP keywords at all. No path twice, no empty level.
    QList<QStringList> KeywordPaths() const;
};

// The XMP packet's fields; what is not found stays empty.
TFileMetadata ParseXmp(QByteArrayView xml);
// An XMP sidecar holding the XMP fields of meta as they are (Keywords, an
// IPTC field, is not written), in UTF-8. Characters XML cannot hold are left
// out.
QByteArray WriteXmp(const TFileMetadata& meta);

// The IPTC-IIM records (the 8BIM resource 0x0404) into meta: keywords,
// object name and caption. Texts are UTF-8 when 1:90 says so or they are
// valid UTF-8, else Latin-1.
void ParseIptc(QByteArrayView iim, TFileMetadata& meta);
// The Photoshop image resources of APP13 ("8BIM" blocks); their IPTC
// resource is read with ParseIptc.
void ParsePhotoshopResources(QByteArrayView resources, TFileMetadata& meta);

// The XMP and IPTC fields of the JPEG file's header segments (up to the
// start of the picture data); XMP wins where both hold a value. Empty for a
// file that is not a JPEG file.
TFileMetadata ReadJpegMetadata(QByteArrayView file);

// The sidecar path of a picture file: the file's full name with ".xmp".
QString XmpSidecarPath(const QString& pictureFile);

// What the picture file and its sidecar say, the sidecar first (it is what
// other programs write when they leave the picture as it is), then the
// file's own records. file is the picture's bytes (JPEG records are read
// only from a JPEG file). A sidecar that cannot be read adds nothing.
TFileMetadata ReadPictureMetadata(const QString& pictureFile, QByteArrayView file);

// The archive's quality (0 undefined, 1 "sehr gut" ... 5 "mangelhaft") of
// an XMP rating (5 stars best, 0 none, -1 rejected), and back.
int QualitaetFromRating(int rating);
int RatingFromQualitaet(int qualitaet);

} // namespace orv
