/*
 * Gathers the descriptive data of a picture from up to three sources and settles which one counts.
 * ReadPictureMetadata parses the sidecar first, then lets ReadJpegMetadata fill the gaps from the
 * file's own header segments, where XMP again goes before IPTC. Both steps rest on FillFrom, so
 * the order of the calls is the order of precedence. KeywordPaths works later on the merged lists,
 * and the two rating functions translate between stars and the archive's scale.
 */
#include "imaging/metadata/filemeta.h"

#include "app/filenames.h"
#include "imaging/jpegsegments.h"

#include <QFile>
#include <QSet>

namespace orv {

bool TFileMetadata::Empty() const {
    return Keywords.isEmpty() && Subject.isEmpty() && Hierarchical.isEmpty() && Title.isEmpty() &&
           Description.isEmpty() && !Rating && !Aufnahme.isValid();
}

// Lists are not merged and each field is judged alone: Subject may come from the sidecar while
// Hierarchical comes from the JPEG.
void TFileMetadata::FillFrom(const TFileMetadata& o) {
    if (Keywords.isEmpty()) Keywords = o.Keywords;
    if (Subject.isEmpty()) Subject = o.Subject;
    if (Hierarchical.isEmpty()) Hierarchical = o.Hierarchical;
    if (Title.isEmpty()) Title = o.Title;
    if (Description.isEmpty()) Description = o.Description;
    // A rating of 0 counts as set and blocks the other source.
    if (!Rating) Rating = o.Rating;
    if (!Aufnahme.isValid()) Aufnahme = o.Aufnahme;
}

QList<QStringList> TFileMetadata::KeywordPaths() const {
    QList<QStringList> paths;
    QSet<QString> seen, levels;
    auto add = [&](const QStringList& path) {
        // Joining with a zero character keeps {"a", "b"} and {"ab"} apart.
        const QString key = path.join(QChar(0));
        if (path.isEmpty() || seen.contains(key)) return;
        seen.insert(key);
        paths << path;
    };
    for (const QString& h : Hierarchical) {
        QStringList path;
        for (const QString& level : h.split(QLatin1Char('|'))) {
            const QString t = level.trimmed();
            if (!t.isEmpty() && path.size() < kMetaMaxLevels) path << t.left(kMetaMaxTextLength);
        }
        for (const QString& l : std::as_const(path)) levels.insert(l);
        add(path);
    }
    // The IPTC keywords count only when no XMP keywords are there: a program
    // that edits the keywords of a picture writes XMP (often in a sidecar)
    // and leaves the older IPTC record as it was.
    const bool xmp = !Hierarchical.isEmpty() || !Subject.isEmpty();
    for (const QString& k : xmp ? Subject : Keywords) {
        const QString t = k.trimmed();
        // With "Places|Rome" as hierarchy and "Rome", "Sun" as flat keywords, the result is
        // {Places, Rome} and {Sun}.
        if (!t.isEmpty() && !levels.contains(t)) add({t.left(kMetaMaxTextLength)});
    }
    return paths;
}

namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";   // followed by a zero byte
constexpr char kPhotoshopSignature[] = "Photoshop 3.0";            // followed by a zero byte

// The strict size test makes sure the zero byte exists, so callers may slice at length + 1 even
// when nothing follows.
bool StartsWithSignature(QByteArrayView segment, const char* signature, qsizetype length) {
    return segment.size() > length && segment.first(length) == QByteArrayView(signature, length) &&
           segment[length] == '\0';
}

} // namespace

TFileMetadata ReadJpegMetadata(QByteArrayView file) {
    TFileMetadata xmp, iptc;
    QByteArray resources; // the APP13 segments of one record, in order
    bool haveXmp = false;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), std::size_t(file.size()));
    ForEachJpegSegment(bytes, [&](std::uint8_t marker, std::span<const std::uint8_t> whole) {
        // Skips the 0xFF, the marker and the two length bytes.
        const QByteArrayView segment(reinterpret_cast<const char*>(whole.data()) + 4, qsizetype(whole.size()) - 4);
        const qsizetype xmpSig = qsizetype(sizeof kXmpSignature) - 1;
        const qsizetype psSig = qsizetype(sizeof kPhotoshopSignature) - 1;
        if (marker == 0xE1 && !haveXmp && StartsWithSignature(segment, kXmpSignature, xmpSig)) {
            xmp = ParseXmp(segment.sliced(xmpSig + 1));
            haveXmp = true;
        } else if (marker == 0xED && StartsWithSignature(segment, kPhotoshopSignature, psSig)) {
            // A resource block may run on into the next segment, so the pieces are joined before
            // parsing.
            resources += segment.sliced(psSig + 1);
        }
    });
    if (!resources.isEmpty()) ParsePhotoshopResources(resources, iptc);
    xmp.FillFrom(iptc);
    return xmp;
}

QString XmpSidecarPath(const QString& pictureFile) { return pictureFile + QStringLiteral(".xmp"); }

TFileMetadata ReadPictureMetadata(const QString& pictureFile, QByteArrayView file) {
    TFileMetadata meta;
    // Only a readable regular file: a folder or a pipe of that name is no sidecar.
    const QString path = XmpSidecarPath(pictureFile);
    QFile sidecar;
    if (FileStatusOf(path).Exists && ReadableFileProblem(path).isEmpty() &&
        OpenFileByName(sidecar, path, QIODevice::ReadOnly) && sidecar.size() <= kMetaMaxSidecarBytes)
        meta = ParseXmp(sidecar.read(kMetaMaxSidecarBytes));
    // The sidecar's values are already in meta here, so the file only fills gaps.
    if (file.size() >= 2 && quint8(file[0]) == 0xFF && quint8(file[1]) == 0xD8) meta.FillFrom(ReadJpegMetadata(file));
    return meta;
}

int QualitaetFromRating(int rating) {
    if (rating < 0) return 5;
    if (rating == 0 || rating > 5) return 0;
    return 6 - rating;
}

// Not a full inverse: a rejected picture (-1) becomes quality 5, which comes back as 1 star.
int RatingFromQualitaet(int qualitaet) { return qualitaet >= 1 && qualitaet <= 5 ? 6 - qualitaet : 0; }

} // namespace orv
