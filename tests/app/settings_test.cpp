/*
 * Checks where settings are stored, how TIniFile reads and edits an ini file, and which values the
 * options, the picture filter and the global lists start with. Tests that need files create an
 * orvtest::TempHome first and build their paths under it. The ini tests with prepared content
 * write raw bytes, so line ends and encoding are fixed by the test and not by the class under
 * test. Optionen() and Globals() hand out objects shared by the whole process, so a test that
 * depends on them first brings them to a known state.
 */
#include "app/globals.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/textcodec.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace orv;

TEST(Settings, FolderFollowsOrvHome) {
    orvtest::TempHome home;
    EXPECT_EQ(SettingsFolder(), home.Path());
    // The name is appended without a separator, so the folder has to be given with its trailing
    // slash.
    EXPECT_EQ(SettingsFile("database.ini"), home.Path() + "database.ini");
}

TEST(IniFile, RoundTripWithMixedCaseAndCrLf) {
    orvtest::TempHome home;
    const QString path = home.File("orvsystem.ini");
    orvtest::WriteFileBytes(path, "; comment\r\n[Main]\r\nLastUpdate=1\r\n\r\n[FileTypen]\r\nbmp=0\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("MAIN", "LASTUPDATE", 0), 1);
    // The default 7 differs from the stored 0, so a 0 here proves the key was found in spite of
    // its other case.
    EXPECT_EQ(ini.ReadInteger("filetypen", "BMP", 7), 0);
    EXPECT_EQ(ini.ReadInteger("FileTypen", "JPG", 7), 7) << "missing key gives the default";
    EXPECT_EQ(ini.ReadString("NoSection", "x", "def"), "def");
    ini.WriteInteger("main", "lastupdate", 2);     // existing key, other case
    ini.WriteString("SLIDESHOW", "DAUER", "5");    // new section
    ini.WriteString("FILETYPEN", "Jpg", "1");      // new key in existing section
    EXPECT_EQ(ini.ReadInteger("MAIN", "LASTUPDATE"), 2);
    EXPECT_EQ(ini.ReadInteger("slideshow", "dauer"), 5);
    // Keys come back in file order and in the spelling the file has, not the one asked with.
    EXPECT_EQ(ini.ReadSection("FileTypen"), (QStringList{"bmp", "Jpg"}));
    const QByteArray bytes = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Byte for byte: the comment and the blank line survive, LastUpdate keeps its spelling
    // although it was written as lastupdate, Jpg lands at the end of its own section, and the new
    // section follows after a blank line. The object is still alive here, so each write must
    // already be on disk.
    EXPECT_EQ(bytes, QByteArray("; comment\r\n[Main]\r\nLastUpdate=2\r\n\r\n[FileTypen]\r\nbmp=0\r\nJpg=1\r\n"
                                "\r\n[SLIDESHOW]\r\nDAUER=5\r\n"));
    ini.DeleteKey("FileTypen", "BMP");
    ini.EraseSection("slideshow");
    EXPECT_FALSE(ini.ValueExists("FileTypen", "bmp"));
    EXPECT_FALSE(ini.SectionExists("SLIDESHOW"));
}

TEST(IniFile, ReadsUtf8AndWindows1252AndWritesUtf8) {
    orvtest::TempHome home;
    const QString path = home.File("database.ini");
    // 0xFC and 0x80 are not valid UTF-8 here, so the reader has to fall back. In Windows-1252 they
    // are ü and €; Latin-1 has no € at 0x80, so the expected text tells the two apart.
    orvtest::WriteFileBytes(path, "[MAIN]\r\nDATABASE=/daten/M\xfc" "ller\x80.fdb\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("MAIN", "DATABASE"), QString::fromUtf8("/daten/Müller€.fdb"));
    // The snowman has no place in Windows-1252, so it survives only if the file is now written as
    // UTF-8.
    ini.WriteString("MAIN", "DATABASE", QString::fromUtf8("/daten/Jürgen ☃.fdb"));
    EXPECT_EQ(ini.ReadString("MAIN", "DATABASE"), QString::fromUtf8("/daten/Jürgen ☃.fdb"));
}

TEST(IniFile, WriteIntoUnwritableFolderThrows) {
    // No user, not even root, can create a folder in /proc, so the write fails whoever runs the
    // test.
    TIniFile ini("/proc/orv-no/x.ini");
    EXPECT_THROW(ini.WriteString("A", "B", "C"), std::runtime_error);
    EXPECT_EQ(ini.ReadString("A", "B", "d"), "d");
}

// A settings file that is no regular file or is too large is refused with a
// message naming it, on reading and writing alike (a write must not replace
// what could not be read), without waiting for a FIFO's writer and without
// reading an endless source into memory.
TEST(IniFile, NoRegularOrOversizedFileIsRefusedWithoutWaitingOrReadingItWhole) {
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        const char* message;
    };
    const std::vector<Case> cases{
        {"FIFO", orvtest::MakeFifo, "ist keine gewöhnliche Datei."},
        {"link to /dev/zero", orvtest::MakeLinkToDevZero, "ist keine gewöhnliche Datei."},
        {"folder", [](const QString& p) { return QDir().mkdir(p); }, "ist keine gewöhnliche Datei."},
        {"too large",
         [](const QString& p) {
             // The 13 bytes of section and key push the file just past the limit. A=1 stands at
             // the front, so a reader that merely cut the file off would still find a value.
             orvtest::WriteFileBytes(p, "[MAIN]\r\nA=1\r\n" + QByteArray(kMaxSettingsFileBytes, ';'));
             return true;
         },
         "ist größer als 1.048.576 Bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvtest::TempHome home;
        const QString path = home.File("orvsystem.ini");
        ASSERT_TRUE(c.make(path));
        const QFileInfo before(path);
        orvtest::FifoWriter writer(path);
        // Construction stays outside the try block: the refusal has to come from using the object.
        TIniFile ini(path);
        for (const std::function<void()>& use : std::vector<std::function<void()>>{
                 [&] { ini.ReadString("MAIN", "A"); }, [&] { ini.WriteString("MAIN", "A", "2"); }}) {
            try {
                use();
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path + " " + c.message)) << e.what();
            }
        }
        EXPECT_EQ(QFileInfo(path).isSymLink(), before.isSymLink()) << "left as it was";
        EXPECT_EQ(QFileInfo(path).size(), before.size());
    }
}

TEST(Options, DefaultsAfterLoad) {
    orvtest::TempHome home;
    // Values other than the defaults go in first, so the 50 and the 1 expected below prove that
    // loading resets them.
    Optionen().JpegQualitaet = 99;
    Optionen().Dateimodus = 0;
    LoadOptionen();
    const TOptionen& o = Optionen();
    EXPECT_EQ(o.Farbe1, QColor(218, 222, 250));
    EXPECT_EQ(o.Farbe2, QColor(161, 170, 227));
    EXPECT_EQ(o.Farbe3, QColor(42, 50, 105));
    EXPECT_EQ(o.ThumbZeilen, 5);
    EXPECT_TRUE(o.Maximieren);
    EXPECT_EQ(o.Dateimodus, 1);
    EXPECT_EQ(o.AutorVorgabe, "<autor>");
    EXPECT_EQ(o.TitelVorgabe, "<titel>");
    EXPECT_EQ(o.JpegQualitaet, 50);
    EXPECT_FALSE(QFile::exists(home.File("orvsystem.ini"))) << "loading creates no file";
}

TEST(OpenPictureFilter, QtSyntaxKeepsDescriptionsAndPatterns) {
    const QStringList entries = OpenPictureFilterQt().split(";;");
    ASSERT_EQ(entries.size(), 15);
    EXPECT_EQ(entries[0], "Alle Bilder (*.bmp *.ico *.emf *.wmf *.jpg *.jpeg *.tif *.tiff *.png *.eps *.psd *.pdd *.psp *.heic *.heif *.avif *.webp "
              "*.dng *.cr2 *.cr3 *.crw *.nef *.nrw *.arw *.sr2 *.srf *.orf *.rw2 *.raf *.pef *.srw *.rwl *.3fr *.erf *.mrw "
              "*.x3f *.iiq)");
    EXPECT_EQ(entries[2], "Jpeg-Bilder (*.jpg *.jpeg)");
    EXPECT_EQ(entries[8], "HEIF-Bilder (*.heic *.heif)");
    EXPECT_EQ(entries[11].section(QLatin1Char(' '), 0, 0), "Kamera-RAW-Bilder");
    EXPECT_EQ(entries[14], "erweiterte Metafiles (*.emf)");
}

TEST(GlobalLists, CreatedEmptyAndFreed) {
    CreateDatabaseLists();
    EXPECT_TRUE(Globals().Autorenliste && Globals().Autorenliste->isEmpty());
    FreeGlobals();
    EXPECT_FALSE(Globals().Autorenliste);
    EXPECT_FALSE(Globals().Exportliste);
}
