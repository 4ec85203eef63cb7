// File names from templates, the formats their extensions choose, sorting
// picture rows, and the checks made before anything is written.
#include "app/errorlog.h"
#include "app/imagelistsort.h"
#include "export/exportrun.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using orv::TImageListe;

// A capture time written as the picture lists write it (the system locale's form).
QString ListTime(int y, int mo, int d, int h, int mi, int s) {
    // BuildExportName takes the time as text, so the cases build it with LogDateTime instead of
    // fixing one locale's spelling.
    return orv::LogDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// Placeholders are matched in any case, and each occurrence is replaced. ID and position are
// padded to at least three digits: 7 gives "007", while 1234 stays whole. Photographer and title
// lose spaces and punctuation, but the template's own "_", "-" and "+" remain.
TEST(BuildExportName, TemplatesGiveTheseNames) {
    // One-digit parts throughout, to show the padding: 9:05:03 becomes "09-05-03".
    const QString t1 = ListTime(2004, 3, 7, 9, 5, 3);
    const QString t2 = ListTime(2011, 12, 31, 23, 59, 58);
    // Midnight is a valid time and has to give "00-00-00", not an empty name.
    const QString midnight = ListTime(2020, 1, 2, 0, 0, 0);
    struct Case {
        const char* templ;
        int id;
        QString zeit;
        const char* autor;
        const char* titel;
        int position;
        const char* name;
    } cases[] = {
        // Letters outside ASCII are dropped, not transliterated.
        {"[autor]_bild_[id].jpg", 7, t1, "Jürg Müller", "", 0, "JrgMller_bild_007.jpg"},
        {"[ID]-[Count].png", 12, t1, "", "", 3, "012-003.png"},
        {"[iD]_[cOUNT].png", 5, t1, "", "", 1000, "005_1000.png"},
        {"[id].bmp", 1234, t1, "", "", 0, "1234.bmp"},
        {"[Titel]+[AUTOR].tif", 1, t1, "O'Neil-Ützmann 2", "Sonne, Strand & Meer!", 0, "SonneStrandMeer+ONeiltzmann2.tif"},
        {"[hms]_[YMD].jpg", 1, t1, "", "", 0, "09-05-03_2004-03-07.jpg"},
        {"[HMS].jpg", 1, t2, "", "", 0, "23-59-58.jpg"},
        {"[hms]_[ymd].jpg", 1, midnight, "", "", 0, "00-00-00_2020-01-02.jpg"},
        {"[id][id]-[count][count].jpg", 3, t1, "", "", 4, "003003-004004.jpg"},
        {"bild.jpg", 9, t1, "Anna", "Titel", 2, "bild.jpg"},
        // Control characters typed into the template become "_".
        {"Zeile\nzwei\r\t[id]\x7f.jpg", 7, t1, "", "", 0, "Zeile_zwei__007_.jpg"},
        // An empty photographer or title leaves nothing.
        {"[autor][titel]x.png", 9, t1, "", "", 2, "x.png"},
        // Without [hms] or [ymd] the capture time is not read at all.
        {"[id].png", 9, "kein Datum", "", "", 0, "009.png"},
        // A capture time that cannot be read gives no name.
        {"[ymd].png", 9, "kein Datum", "", "", 0, ""},
    };
    // EXPECT lets the remaining cases run after a mismatch; the template, photographer and title
    // in the message tell which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(orv::BuildExportName(QString::fromUtf8(c.templ), c.id, c.zeit, QString::fromUtf8(c.autor),
                                       QString::fromUtf8(c.titel), c.position),
                  QString::fromUtf8(c.name))
            << c.templ << " / " << c.autor << " / " << c.titel;
}

// Case does not matter, but the spelling does: "jpg" and "tif" are known, "jpeg" and "tiff" are
// not. The part after the last dot decides, so "a.png.txt" is Unknown and "x.y.Png" is Png.
TEST(ExportFormat, ChosenByTheExtensionInUpperCase) {
    using orv::ExportFormat;
    const std::pair<const char*, ExportFormat> cases[] = {
        {"a.jpg", ExportFormat::Jpeg},    {"a.Jpg", ExportFormat::Jpeg},    {"a.JPG", ExportFormat::Jpeg},
        {"a.bmp", ExportFormat::Bmp},     {"a.tif", ExportFormat::Tiff},    {"a.PNG", ExportFormat::Png},
        {"a.jpeg", ExportFormat::Unknown}, {"a.tiff", ExportFormat::Unknown}, {"a.gif", ExportFormat::Unknown},
        {"a.png.txt", ExportFormat::Unknown}, {"x.y.Png", ExportFormat::Png},
    };
    for (const auto& [templ, format] : cases)
        EXPECT_EQ(orv::ExportFormatOf(orv::TemplateExtension(QString::fromUtf8(templ))), format) << templ;
    // A template without a dot has an empty extension, which PlanExport refuses with a message of
    // its own.
    EXPECT_EQ(orv::TemplateExtension("[autor]_bild_[id]"), QString());
}

// Zeit is plain text in a row, so a test can pass something that is no date.
TImageListe Row(int id, const char* titel, const char* autor, const char* zeit) {
    TImageListe r;
    r.ID = id;
    r.Titel = QString::fromUtf8(titel);
    r.Autor = QString::fromUtf8(autor);
    r.Zeit = QString::fromUtf8(zeit);
    return r;
}

std::vector<int> Ids(const std::vector<TImageListe>& rows) {
    std::vector<int> ids;
    for (const TImageListe& r : rows) ids.push_back(r.ID);
    return ids;
}

// Direction 1 sorts ascending; the other values used here, 0, -1 and 2, sort descending. Rows with
// equal keys keep their input order both ways, so descending is not simply the ascending list
// reversed: by title, 4 stays before 3 in both.
TEST(SortRows, StableInBothDirectionsTextsWithCase) {
    // The input order matters: 4 stands before 3 with the same title, and 4, 3, 1 share a
    // photographer. By time text "9.01.2001" comes after "10.03.2004", because '9' is greater than
    // '1'.
    const std::vector<TImageListe> rows = {
        Row(4, "apfel", "Bea", "9.01.2001"),  Row(2, "Birne", "anna", "10.03.2004"),
        Row(3, "apfel", "Bea", "10.03.2004"), Row(1, "Zitrone", "Bea", "09.12.1999"),
    };
    struct Case {
        void (*sort)(std::vector<TImageListe>&, int);
        int direction;
        std::vector<int> ids;
    } cases[] = {
        {orv::SortByID, 1, {1, 2, 3, 4}},
        {orv::SortByID, 0, {4, 3, 2, 1}},
        // Capitals come before small letters; equal titles keep their order.
        {orv::SortByTitel, 1, {2, 1, 4, 3}},
        {orv::SortByTitel, -1, {4, 3, 1, 2}},
        {orv::SortByAutor, 1, {4, 3, 1, 2}},
        {orv::SortByAutor, 2, {2, 4, 3, 1}},
        // The time texts character by character, not the times they name.
        {orv::SortByZeit, 1, {1, 2, 3, 4}},
        {orv::SortByZeit, 0, {4, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        // Each case sorts a fresh copy; a list already sorted by an earlier case would change the
        // expected order of equal rows.
        std::vector<TImageListe> sorted = rows;
        c.sort(sorted, c.direction);
        EXPECT_EQ(Ids(sorted), c.ids) << "direction " << c.direction;
    }
}

// Gives each test an empty target folder and two rows. Their time "x" cannot be read, which does
// not matter until a template contains [ymd].
class PlanExportTest : public testing::Test {
protected:
    orvtest::TempHome home_;
    QString Folder() const { return home_.Path() + "ziel/"; }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Folder())); }
    std::vector<TImageListe> rows_ = {Row(7, "Turm", "Jürg Müller", "x"), Row(8, "Brücke", "Anna", "x")};
};

TEST_F(PlanExportTest, RefusedBeforeAnythingIsWritten) {
    // 304 characters with the extension, beyond the 255 that common file systems allow for one
    // name.
    const QString tooLong = QString(300, 'a') + ".jpg";
    struct Case {
        QString folder;
        QString templ;
        QString message;
    } cases[] = {
        {"", "", "Es wurde kein Pfad ausgewählt."},
        {Folder(), "", "Dateiname wurde nicht definiert."},
        {Folder(), "unter/[id].jpg", "Der Dateiname darf kein \"/\" enthalten."},
        {Folder(), "[autor]_bild_[id]", "Es wurde keine Dateiextention angegeben."},
        {Folder(), "[id].jpeg", "Es wurde eine unbekannte Dateiextention angegeben."},
        {Folder() + "fehlt", "[id].jpg", "Den Ordner " + Folder() + "fehlt/ gibt es nicht."},
        {Folder(), "[ymd].jpg", "Für das Bild 7 ergibt die Vorlage keinen Dateinamen."},
        {Folder(), tooLong, "Der Dateiname " + tooLong + " ist zu lang für das Dateisystem."},
    };
    // Each case is meant to trip one check and is compared by its exact message. The missing
    // folder is passed without a final slash but named with one in the message. The [ymd] case
    // names picture 7, the first row.
    for (const Case& c : cases) {
        const orv::TExportPlan plan = orv::PlanExport(c.folder, c.templ, rows_);
        EXPECT_EQ(plan.Refusal, c.message) << c.templ.toStdString();
        // A refused plan carries no names, so there is nothing for an export to start on.
        EXPECT_TRUE(plan.Names.empty());
    }
    // Planning itself leaves the folder untouched, even for the refusals that concern names.
    EXPECT_TRUE(QDir(Folder()).isEmpty());
}

TEST_F(PlanExportTest, FolderGetsItsSlashAndCollisionsAreFound) {
    // The folder is passed without its slash on purpose. The extension keeps its spelling ".Jpg"
    // in the names, although the format is found regardless of case.
    orv::TExportPlan plan = orv::PlanExport(home_.Path() + "ziel", "[autor]_bild_[id].Jpg", rows_);
    EXPECT_EQ(plan.Refusal, QString());
    EXPECT_EQ(plan.Folder, Folder());
    EXPECT_EQ(plan.Format, orv::ExportFormat::Jpeg);
    EXPECT_EQ(plan.Names, (std::vector<QString>{"JrgMller_bild_007.Jpg", "Anna_bild_008.Jpg"}));
    EXPECT_TRUE(plan.Collisions.isEmpty());

    // An existing file, and one name for several entries (reported once).
    orvtest::WriteFileBytes(Folder() + "Anna_bild_008.Jpg", "alt");
    // Just the name already in the folder is reported; the other entry's name is still free.
    EXPECT_EQ(orv::PlanExport(Folder(), "[autor]_bild_[id].Jpg", rows_).Collisions, QStringList{"Anna_bild_008.Jpg"});
    // A link holds its name as well, also one that points nowhere.
    ASSERT_TRUE(QFile::link(home_.Path() + "draussen/nichts.Jpg", Folder() + "JrgMller_bild_007.Jpg"));
    // Collisions follow the order of the rows, not the order in which the files appeared: the link
    // was made last but belongs to the first row.
    EXPECT_EQ(orv::PlanExport(Folder(), "[autor]_bild_[id].Jpg", rows_).Collisions,
              (QStringList{"JrgMller_bild_007.Jpg", "Anna_bild_008.Jpg"}));
    // Now three rows, with picture 7 twice. A template without placeholders gives all of them
    // "alle.png", which is not in the folder, so the collision comes from the entries alone.
    rows_.push_back(rows_[0]);
    EXPECT_EQ(orv::PlanExport(Folder(), "alle.png", rows_).Collisions, QStringList{"alle.png"});
}

// Every entry with the ID goes, not just the first: 1, 2, 1 becomes 2.
TEST(ExportList, ADeletedPictureLeavesIt) {
    std::vector<TImageListe> list = {Row(1, "", "", ""), Row(2, "", "", ""), Row(1, "", "", "")};
    orv::RemoveFromExportList(list, 1);
    EXPECT_EQ(Ids(list), std::vector<int>{2});
}

} // namespace
