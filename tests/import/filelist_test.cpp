// The picture files of a folder as list rows.
#include "app/errorlog.h"
#include "app/filenames.h"
#include "import/filelist.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collecting the titles in a set makes comparisons independent of the order of the rows; equal
// titles fall together into one entry.
QSet<QString> Titles(const std::vector<orv::TImageListe>& rows) {
    QSet<QString> s;
    for (const auto& r : rows) s.insert(r.Titel);
    return s;
}

TEST(IsKnownPictureFile, WholeExtensionIgnoringCase) {
    // Only what follows the last dot counts, and it must match in full: "x.txt.jpg" is known and
    // "x.jpg.txt" is not, "x.jp" is too short and "x.jpgx" too long. A trailing space belongs to
    // the extension, so "x.jpg " fails, while ".png" passes with nothing before its dot.
    const std::pair<const char*, bool> cases[] = {
        {"x.jpg", true},     {"x.JPG", true},      {"x.Jpeg", true},   {"x.PsD", true},   {"x.pdd", true},
        {"x.txt.jpg", true}, {".png", true},       {"x.p", false},     {"x.jp", false},   {"x.pn", false},
        {"x.jpgx", false},   {"x.jpg.txt", false}, {"x.txt", false},   {"noext", false},  {"x.", false},
        {"x.tar.gz", false}, {"x.*", false},       {"x.jpg ", false},
        {"IMG_1.NEF", true}, {"x.dng", true},      {"x.rw", false},
    };
    for (const auto& [name, known] : cases) EXPECT_EQ(orv::IsKnownPictureFile(name), known) << name;
}

class GetFileList : public ::testing::Test {
protected:
    // The single byte "x" is no picture, so a file listed here was accepted without its content
    // being decodable.
    void Touch(const QString& name) { orvtest::WriteFileBytes(dir_.filePath(name), "x"); }
    orvtest::TempHome home_;
    QTemporaryDir dir_;
};

TEST_F(GetFileList, ListsThePictureFilesOfTheFolder) {
    for (const char* name : {"a.jpg", "b.JPEG", "c.Tif", "d.psp", ".hidden.png", "x.txt", "noext", "x.p", "x.jp",
                             "x.jpgx", "x."})
        Touch(name);
    // A folder and a pipe with picture names: the extension alone does not earn a row.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("pipe.jpg")).constData(), 0600), 0);
    // The first argument is the target, the second the link. This target does not exist, so the
    // link gets no row; link.bmp below leads to a real file and is listed under its own name.
    ASSERT_TRUE(QFile::link(dir_.filePath("missing.png"), dir_.filePath("broken.png")));
    ASSERT_TRUE(QFile::link(dir_.filePath("a.jpg"), dir_.filePath("link.bmp")));

    std::vector<orv::TImageListe> rows(1); // rows already there stay
    rows[0].Titel = "earlier";
    EXPECT_EQ(orv::GetFileList(dir_.path(), rows), 0);
    EXPECT_EQ(Titles(rows), QSet<QString>({"earlier", "a.jpg", "b.JPEG", "c.Tif", "d.psp", ".hidden.png", "link.bmp"}));
    EXPECT_EQ(rows[0].Titel, "earlier");
}

TEST_F(GetFileList, RowFields) {
    Touch("a.jpg");
    const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        // Setting the time needs an open file, and ReadWrite keeps the content. The block closes
        // the file before the folder is listed.
        QFile f(dir_.filePath("a.jpg"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // With or without a trailing slash, the path in the row must have exactly one slash before the
    // file name.
    for (const QString& folder : {dir_.path(), dir_.path() + '/'}) {
        std::vector<orv::TImageListe> rows;
        ASSERT_EQ(orv::GetFileList(folder, rows), 0);
        ASSERT_EQ(rows.size(), 1u);
        const orv::TImageListe& r = rows[0];
        EXPECT_EQ(r.Pfad, dir_.path() + "/a.jpg");
        EXPECT_EQ(r.ID, -1);
        EXPECT_EQ(r.Index, 0);
        EXPECT_EQ(r.Titel, "a.jpg");
        EXPECT_EQ(r.Autor, "<autor>");
        EXPECT_EQ(r.Zeit, orv::LogDateTime(modified));
        EXPECT_EQ(r.Groesse, "<unbekannt>");
    }
}

// A name from an old camera card (Latin-1, not valid UTF-8), also inside a
// folder named that way: listed with a readable title, and its path leads
// back to the file's bytes.
TEST_F(GetFileList, NamesThatAreNotUtf8AreListedAndReachTheirFile) {
    const QByteArray root = QFile::encodeName(dir_.path());
    // A lone 0xD6 or 0xE4 is an incomplete UTF-8 sequence, so these names have to be made from raw
    // bytes rather than through QString.
    const QByteArray folder = root + "/Karte_\xD6";
    const orvtest::RawNamedFolder madeFolder(folder);
    orvtest::WriteRawNamedFile(folder + "/Urlaub_\xE4.jpg", "latin-1");
    orvtest::WriteRawNamedFile(folder + "/a.jpg", "ascii");
    orvtest::WriteRawNamedFile(folder + "/notiz_\xE4.txt", "no picture");

    std::vector<orv::TImageListe> rows;
    ASSERT_EQ(orv::GetFileList(orv::FileNameFromBytes(folder), rows), 0);
    std::map<QString, QString> pathOfTitle;
    for (const auto& r : rows) pathOfTitle[r.Titel] = r.Pfad;
    // The byte that cannot be decoded shows as one U+FFFD in the title.
    const QString latin1Title = QStringLiteral("Urlaub_\uFFFD.jpg");
    ASSERT_EQ(pathOfTitle.size(), 2u);
    ASSERT_TRUE(pathOfTitle.count(latin1Title));
    ASSERT_TRUE(pathOfTitle.count("a.jpg"));
    // The two files differ in content, so a path leading to the wrong one would be noticed.
    for (const auto& [title, bytes] : {std::pair{latin1Title, QByteArray("latin-1")}, std::pair{QString("a.jpg"), QByteArray("ascii")}}) {
        QByteArray read;
        EXPECT_TRUE(orv::ReadFileByName(pathOfTitle[title], read)) << qPrintable(title);
        EXPECT_EQ(read, bytes);
    }
    // The title has lost the byte 0xE4, but the path must still give it back unchanged.
    EXPECT_EQ(orv::FileNameBytes(pathOfTitle[latin1Title]), folder + "/Urlaub_\xE4.jpg");
}

TEST_F(GetFileList, EmptyFolderListsNothing) {
    std::vector<orv::TImageListe> rows;
    // An empty folder is a success with no rows, unlike the nonzero result for a folder that
    // cannot be read.
    EXPECT_EQ(orv::GetFileList(dir_.path(), rows), 0);
    EXPECT_TRUE(rows.empty());
}

TEST_F(GetFileList, MissingFolderIsLogged) {
    Touch("a.jpg");
    // A missing folder, a file in place of a folder, and a null path.
    for (const QString& folder : {dir_.filePath("missing"), dir_.filePath("a.jpg"), QString()}) {
        std::vector<orv::TImageListe> rows;
        EXPECT_NE(orv::GetFileList(folder, rows), 0) << qPrintable(folder);
        EXPECT_TRUE(rows.empty());
    }
    const QString log = orvtest::ReadFileText(home_.File("orverror.log"));
    // One entry for each of the three failed calls, all gathered in the same log.
    EXPECT_EQ(log.count(" : 3 - 3052 - "), 3) << qPrintable(log);
}

TEST_F(GetFileList, UnreadableFolderIsLogged) {
    // Permission bits do not stop root, so the call would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const QString locked = dir_.filePath("locked");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
    orvtest::WriteFileBytes(locked + "/a.jpg", "x");
    // The file inside has to be written first, since mode 0 also bars its owner from creating
    // anything there.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    std::vector<orv::TImageListe> rows;
    // EXPECT rather than ASSERT: a failure must not leave the test before the rights are restored
    // below, which removing the temporary folder depends on.
    EXPECT_NE(orv::GetFileList(locked, rows), 0);
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_TRUE(orvtest::ReadFileText(home_.File("orverror.log")).contains(" - 3052 - "));
}

} // namespace
