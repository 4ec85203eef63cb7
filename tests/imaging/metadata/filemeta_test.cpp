// Keywords, titles, ratings and dates of picture files: the fixtures were
// written by exiftool (tests/data/metadata/make_fixtures.sh), and what the
// readers find must be what exiftool reported for them (exiftool.json).
#include "imaging/metadata/filemeta.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Metadata from fixture pictures is compared with the entries of exiftool.json: Reported picks the
// entry of a file and ExpectAsReported checks every field against it. Sample supplies a record
// that is written as XMP and read back, once by ParseXmp and once by exiftool itself, so that an
// error shared by writer and parser still shows. Hand-made IPTC bytes test the limits of the
// parsers, and the last test covers the conversion between ratings and quality.
QString Fixture(const QString& name) { return QStringLiteral(ORV_TEST_DATA "/metadata/") + name; }

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the file does
// not open, the failure is recorded and the caller goes on with empty bytes.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

// exiftool prints a list of one as a plain value.
QStringList List(const QJsonValue& v) {
    // A missing key means no keywords. Without this line it would become a list with one empty
    // string, which is not equal to an empty list.
    if (v.isUndefined()) return {};
    // Goes through QVariant because a keyword such as 2020 may stand in the JSON as a number, for
    // which QJsonValue::toString would give an empty string.
    if (!v.isArray()) return {v.toVariant().toString()};
    QStringList out;
    for (const QJsonValue& e : v.toArray()) out << e.toVariant().toString();
    return out;
}

QJsonObject Reported(const QString& file) {
    const QJsonArray all = QJsonDocument::fromJson(Bytes(Fixture(QStringLiteral("exiftool.json")))).array();
    for (const QJsonValue& v : all)
        if (v[QStringLiteral("SourceFile")].toString() == file) return v.toObject();
    // Records the failure and returns an empty object, so a wrong file name cannot pass for a
    // picture without metadata.
    ADD_FAILURE() << "no report for " << qPrintable(file);
    return {};
}

// A missing date gives an empty string and thus an invalid QDateTime. Invalid values compare
// equal, so a picture without a date matches a field that was not set.
QDateTime ExifDate(const QJsonValue& v) { return QDateTime::fromString(v.toString(), QStringLiteral("yyyy:MM:dd HH:mm:ss")); }

// The report keeps IPTC and XMP apart by the group in its keys, as do the keyword fields; title
// and description exist once and follow the precedence below.
void ExpectAsReported(const orv::TFileMetadata& m, const QJsonObject& r) {
    EXPECT_EQ(m.Keywords, List(r[QStringLiteral("IPTC:Keywords")]));
    EXPECT_EQ(m.Subject, List(r[QStringLiteral("XMP-dc:Subject")]));
    EXPECT_EQ(m.Hierarchical, List(r[QStringLiteral("XMP-lr:HierarchicalSubject")]));
    // XMP first, IPTC where XMP has nothing.
    const QJsonValue title = r.contains(QStringLiteral("XMP-dc:Title")) ? r[QStringLiteral("XMP-dc:Title")]
                                                                        : r[QStringLiteral("IPTC:ObjectName")];
    EXPECT_EQ(m.Title, title.toString());
    const QJsonValue description = r.contains(QStringLiteral("XMP-dc:Description"))
                                       ? r[QStringLiteral("XMP-dc:Description")]
                                       : r[QStringLiteral("IPTC:Caption-Abstract")];
    EXPECT_EQ(m.Description, description.toString());
    if (r.contains(QStringLiteral("XMP-xmp:Rating"))) {
        // Guards the dereference below. It leaves only this helper, so the date is not compared,
        // and the calling test goes on.
        ASSERT_TRUE(m.Rating);
        EXPECT_EQ(*m.Rating, r[QStringLiteral("XMP-xmp:Rating")].toInt());
    } else {
        // No rating must stay distinct from a rating of 0, so the field has to be unset.
        EXPECT_FALSE(m.Rating);
    }
    // The date of the exposure comes before the creation date, which serves only when the first is
    // missing.
    const QJsonValue date = r.contains(QStringLiteral("XMP-exif:DateTimeOriginal"))
                                ? r[QStringLiteral("XMP-exif:DateTimeOriginal")]
                                : r[QStringLiteral("XMP-xmp:CreateDate")];
    EXPECT_EQ(m.Aufnahme, ExifDate(date));
}

TEST(FileMetadata, JpegRecordsReadAsExiftoolReportsThem) {
    for (const QString name : {QStringLiteral("iptc_latin1.jpg"), QStringLiteral("both_utf8.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        ExpectAsReported(orv::ReadJpegMetadata(Bytes(Fixture(name))), Reported(name));
    }
}

TEST(FileMetadata, SidecarIsReadLikeTheFilesOwnXmp) {
    // The path leads the reader to plain.jpg.xmp beside the picture, while the bytes are those of
    // the picture alone.
    const orv::TFileMetadata m = orv::ReadPictureMetadata(Fixture(QStringLiteral("plain.jpg")),
                                                          Bytes(Fixture(QStringLiteral("plain.jpg"))));
    ExpectAsReported(m, Reported(QStringLiteral("plain.jpg.xmp")));
    // Without the sidecar the same picture says nothing.
    EXPECT_TRUE(orv::ReadJpegMetadata(Bytes(Fixture(QStringLiteral("plain.jpg")))).Empty());
}

TEST(FileMetadata, KeywordPathsJoinHierarchyAndFlatKeywords) {
    const orv::TFileMetadata m = orv::ReadJpegMetadata(Bytes(Fixture(QStringLiteral("both_utf8.jpg"))));
    // The flat keywords that are levels of a hierarchy add no path of their own.
    const QList<QStringList> expected{{"Orte", "Deutschland", "Köln"}, {"Bauten", "Kirche"}, {"Dom"}};
    // Paths from the hierarchy come first. Dom is not a level of any of them, so it follows as a
    // path with a single level.
    EXPECT_EQ(m.KeywordPaths(), expected);
    // IPTC keywords only where there are no XMP keywords: an edit in XMP
    // (a keyword removed) is not undone by the older IPTC record.
    orv::TFileMetadata both;
    both.Keywords = QStringList{"Alt", "Neu"};
    both.Subject = QStringList{"Neu"};
    EXPECT_EQ(both.KeywordPaths(), QList<QStringList>{{"Neu"}});
    both.Subject.clear();
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // between the two lists.
    EXPECT_EQ(both.KeywordPaths(), (QList<QStringList>{{"Alt"}, {"Neu"}}));
}

// The values are chosen to strain the writer: characters that XML must escape, a line break,
// umlauts, a hierarchy beside flat keywords, and a leap day shortly before midnight.
orv::TFileMetadata Sample() {
    orv::TFileMetadata m;
    m.Subject = QStringList{"Familie", "Oma", "Garten"};
    m.Hierarchical = QStringList{"Familie|Oma", "Garten"};
    m.Title = QStringLiteral("Oma & <Opa> im \"Garten\"");
    m.Description = QStringLiteral("Zwei Zeilen\nmit Umlauten: äöü ß");
    m.Rating = 3;
    m.Aufnahme = QDateTime(QDate(2020, 2, 29), QTime(23, 59, 1));
    return m;
}

TEST(FileMetadata, WrittenSidecarReadsBack) {
    const orv::TFileMetadata m = Sample();
    const orv::TFileMetadata back = orv::ParseXmp(orv::WriteXmp(m));
    EXPECT_EQ(back.Subject, m.Subject);
    EXPECT_EQ(back.Hierarchical, m.Hierarchical);
    EXPECT_EQ(back.Title, m.Title);
    EXPECT_EQ(back.Description, m.Description);
    EXPECT_EQ(back.Rating, m.Rating);
    EXPECT_EQ(back.Aufnahme, m.Aufnahme);
    // A control character a text cannot carry in XML is left out, not the whole file.
    orv::TFileMetadata bad;
    // The literal is split because B is a hexadecimal digit and would otherwise be taken into the
    // escape.
    bad.Title = QStringLiteral("A\x01" "B");
    EXPECT_EQ(orv::ParseXmp(orv::WriteXmp(bad)).Title, QStringLiteral("AB"));
}

TEST(FileMetadata, WrittenSidecarReadsBackInExiftool) {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty()) GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    orvtest::TempHome home;
    const QString path = home.File(QStringLiteral("bild.jpg.xmp"));
    orvtest::WriteFileBytes(path, orv::WriteXmp(Sample()));
    QProcess p;
    // With -G1 the keys carry their group, as in "XMP-dc:Subject", which is what ExpectAsReported
    // looks up. IPTC is not requested, which fits Sample, where Keywords stays empty.
    p.start(exiftool, {"-j", "-G1", "-Subject", "-HierarchicalSubject", "-Title", "-Description", "-Rating",
                       "-DateTimeOriginal", "-CreateDate", path});
    // Also false when the program fails to start, so a broken call ends here and not in the
    // comparison of an empty report.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QJsonObject r = QJsonDocument::fromJson(p.readAllStandardOutput()).array().at(0).toObject();
    ExpectAsReported(Sample(), r);
}

// Damaged records: each is read up to the damage, never beyond the bytes.
TEST(FileMetadata, DamagedRecordsGiveWhatPrecedesTheDamage) {
    // One IPTC dataset: the marker 1C, record 2, dataset 25 (0x19) for a keyword, the length 4
    // with the high byte first, then the text. The explicit size of 5 keeps the zero byte in the
    // array.
    const QByteArray keyword = QByteArray("\x1c\x02\x19\x00\x04", 5) + "Haus";
    struct Case {
        const char* Name;
        QByteArray Iim;
        QStringList Keywords;
    } cases[] = {
        {"whole", keyword + keyword, {"Haus", "Haus"}},
        {"length beyond the end", keyword + QByteArray("\x1c\x02\x19\x7f\xff", 5) + "abc", {"Haus"}},
        {"extended length of 9 bytes", keyword + QByteArray("\x1c\x02\x19\x80\x09", 5), {"Haus"}},
        {"extended length of 2 bytes", QByteArray("\x1c\x02\x19\x80\x02\x00\x03", 7) + "Tor", {"Tor"}},
        {"not a dataset", QByteArray("x") + keyword, {}},
        {"cut in the header", keyword + QByteArray("\x1c\x02", 2), {"Haus"}},
    };
    // A length with the top bit set does not count text; its lower bits say how many bytes of
    // length follow. 80 02 announces two, 00 03, and these give the three letters of Tor. The
    // plain length 7F FF claims 32767 bytes where three remain, so that dataset is dropped and the
    // one before it kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        orv::TFileMetadata m;
        orv::ParseIptc(c.Iim, m);
        EXPECT_EQ(m.Keywords, c.Keywords);
    }
    // A resource whose size runs past the end is not read.
    orv::TFileMetadata m;
    // The size field claims 0x1000, or 4096 bytes, where nine follow. The second call states 9,
    // the five header bytes and the four letters, and the keyword is read.
    orv::ParsePhotoshopResources(QByteArray("8BIM\x04\x04\x00\x00\x00\x00\x10\x00", 12) + keyword, m);
    EXPECT_TRUE(m.Keywords.isEmpty());
    orv::ParsePhotoshopResources(QByteArray("8BIM\x04\x04\x00\x00\x00\x00\x00\x09", 12) + keyword, m);
    EXPECT_EQ(m.Keywords, QStringList{"Haus"});
}

TEST(FileMetadata, RatingMapsToQuality) {
    const int table[][2] = {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}, {0, 0}, {-1, 5}};
    for (const auto& [rating, quality] : table) {
        EXPECT_EQ(orv::QualitaetFromRating(rating), quality) << rating;
        // For 1 to 5 both directions are 6 minus the value, so they invert each other. A rating of
        // -1 shares quality 5 with rating 1 and cannot be recovered, which is why only positive
        // ratings are checked backwards.
        if (rating > 0) EXPECT_EQ(orv::RatingFromQualitaet(quality), rating) << rating;
    }
    EXPECT_EQ(orv::RatingFromQualitaet(0), 0);
}

} // namespace
