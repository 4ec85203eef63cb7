// The start modes, run through the real entry sequence on the offscreen platform.
#include "app/errorlog.h"
#include "app/filenames.h"
#include "app/startup.h"
#include "db/datahaupt.h"
#include "db/firebird/fbdatabase.h"
#include "dbtestsupport.h"
#include "testsupport.h"
#include "ui/frmmain.h"
#include "ui/orvmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What one run of the program showed, copied while its first window was still open, so the tests
// can read it after the program has ended. Fields taken from TfrmMain keep their defaults when
// another window opens, so a false initialised says something only together with className.
struct Started {
    QString className;
    QString caption;
    QStringList disabledMenus;
    QStringList enabledMenus;
    bool initialised = false;
    QString status1;
    QStringList messages; // texts of the message boxes shown during the start
    bool fileMode = false;
    QString shownFile;    // the file on display when StartProgram waited for one
    QStringList questionButtons; // a yes/no question's buttons as the running program words them
};

// Starts the program with args, closes its first window as soon as the event
// loop runs, and reports what was shown.
Started StartProgram(QStringList args, const QString& waitForFile = {}) {
    // Qt reads the platform when the application object is created, so this has to come before
    // RunOrvSystem.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // File mode starts in the home folder when it knows no other: the test's
    // settings folder, never the user's own.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    // Read at the time of the call: whatever sets ORV_HOME has to run before StartProgram.
    const QByteArray settings = qgetenv("ORV_HOME");
    qputenv("HOME", settings);
    qputenv("XDG_CONFIG_HOME", settings + "/.config");
    Started s;
    // argv[0] is the program's name, so the first option given by a test lands in argv[1].
    args.prepend("orv-system");
    // Owns the characters that argv points to. It is filled completely before the pointers are
    // taken and must stay unchanged until RunOrvSystem returns.
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(orv::FileNameBytes(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    int argc = static_cast<int>(argv.size());
    orv::StartHooks hooks;
    hooks.AppCreated = [&] {
        // Answers every message box the start shows, remembering its text.
        auto* t = new QTimer(qApp);
        // A message box runs its own event loop, in which this timer still fires, so a box shown
        // before the main loop is answered too instead of blocking the test. Once accepted, a box
        // is no longer the active modal widget, and the next tick can take the next one.
        QObject::connect(t, &QTimer::timeout, [&s] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                s.messages << box->text();
                box->accept();
            }
        });
        t->start(20);
    };
    hooks.BeforeLoop = [&](QWidget* w) {
        // This box is never shown. It is built only to read the button texts, so the timer above
        // neither sees nor records it.
        QMessageBox question(QMessageBox::Question, "ORV-System", "?", QMessageBox::Yes | QMessageBox::No, w);
        for (QAbstractButton* b : question.buttons()) s.questionButtons << b->text();
        s.className = w->metaObject()->className();
        s.caption = w->windowTitle();
        // For any other window the cast gives null, and the window is simply closed by the last
        // line of this hook.
        if (auto* f = qobject_cast<orv::TfrmMain*>(w)) {
            s.initialised = f->IsInitialised();
            s.status1 = f->StatusText(1);
            const auto menus = f->Menus();
            for (auto it = menus.begin(); it != menus.end(); ++it)
                (it.value()->isEnabled() ? s.enabledMenus : s.disabledMenus) << it.key();
            // PictureShown may come for another file first. Each signal overwrites shownFile, but
            // only the awaited file closes the window. After the ten seconds shownFile holds the
            // last picture shown, or nothing, so the test fails on its comparison instead of
            // hanging.
            if (!waitForFile.isEmpty()) {
                // The window closes once that file is on display (or after ten seconds).
                QObject::connect(f, &orv::TfrmMain::PictureShown, f, [&s, f, waitForFile] {
                    s.fileMode = f->FileMode();
                    s.shownFile = f->CurrentFile();
                    // The zero timer lets the signal's handlers finish before the window closes.
                    if (QFileInfo(s.shownFile) == QFileInfo(waitForFile)) QTimer::singleShot(0, f, &QWidget::close);
                });
                QTimer::singleShot(10000, w, &QWidget::close);
                // Leaves out the immediate close below, which would end the program before the
                // picture is on display.
                return;
            }
        }
        QTimer::singleShot(0, w, &QWidget::close);
    };
    const int rc = orv::RunOrvSystem(argc, argv.data(), hooks);
    EXPECT_EQ(rc, 0);
    // All tests may run in one process, so tracing is ended here rather than carried into the next
    // start.
    orv::StopTrace();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    return s;
}

// Returns the information messages of MAIN from the trace, in file order. Lines from other
// sources, such as Uglobal.Init, and MAIN lines of another kind are skipped.
QStringList MainTrace(const orvtest::TempHome& home) {
    QStringList out;
    for (const QString& line : orvtest::ReadFileText(home.File("orvtrace.log")).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(" MAIN - Information: ");
        // 21 is the length of the marker searched for above, both outer spaces included, so "...
        // MAIN - Information: Erzeuge Tfmain" gives "Erzeuge Tfmain". The two must change
        // together.
        if (at >= 0) out << line.mid(at + 21);
    }
    return out;
}

} // namespace

TEST(StartModes, NoDatabaseTracedShowsMainWindowInFileMode) {
    orvtest::TempHome home;
    const Started s = StartProgram({"-trace", "-nodb"});
    EXPECT_EQ(s.className, "orv::TfrmMain");
    EXPECT_EQ(s.caption, "ORV-System");
    EXPECT_TRUE(s.initialised);
    EXPECT_TRUE(s.enabledMenus.contains("MClose"));
    for (const char* m : {"MDBModus", "MDatenbank", "MBackupKom", "MBackupNew", "MRestoreData"})
        EXPECT_TRUE(s.disabledMenus.contains(m)) << m;
    // The whole list is compared, so an additional MAIN message, such as one about the database,
    // fails the test.
    EXPECT_EQ(MainTrace(home), (QStringList{"Erzeuge Startlogo", "Zeige Startlogo an", "Initialisiere Anwendung",
                                            "Erzeuge Tfmain", "Startlogo ausblenden"}));
    const QString trace = orvtest::ReadFileText(home.File("orvtrace.log"));
    EXPECT_TRUE(trace.contains("Uglobal.Init - Information: Datenbankfunktionen deaktivieren"));
    EXPECT_TRUE(trace.contains("Tfmain.FormCreate - Information: Ende"));
    // Qt's own texts speak German as well: a question offers "Ja" and "Nein".
    EXPECT_EQ(s.questionButtons.join('|').remove('&'), "Ja|Nein");
}

TEST(StartModes, EditorAlone) {
    orvtest::TempHome home;
    const Started s = StartProgram({"-edit"});
    EXPECT_EQ(s.className, "orv::TfrmEditPicture");
    EXPECT_EQ(s.caption, "ORV-System Bildverarbeitungsmodul");
}

// Options are case-sensitive: -nodb opens TfrmMain, while -NODB is not taken for it.
TEST(StartModes, UpperCaseOptionStartsTheViewerWithNothingToShow) {
    orvtest::TempHome home;
    const Started s = StartProgram({"-NODB"});
    EXPECT_EQ(s.className, "orv::TfrmVollbild");
}

TEST(StartModes, TraceInSecondPlaceIsNotRecognised) {
    orvtest::TempHome home;
    const Started s = StartProgram({"-nodb", "-trace"});
    EXPECT_EQ(s.className, "orv::TfrmMain");
    EXPECT_FALSE(QFile::exists(home.File("orvtrace.log")));
}

TEST(StartModes, FullStartWithoutClientLibraryFallsBackToNoDatabase) {
    orvtest::TempHome home;
    qputenv("ORV_FBCLIENT", "/nonexistent/libfbclient.so.2");
    const Started s = StartProgram({"-trace"});
    // Removed right after the run, so that later starts in this process do not get the unusable
    // path.
    qunsetenv("ORV_FBCLIENT");
    EXPECT_EQ(s.className, "orv::TfrmMain");
    EXPECT_TRUE(s.disabledMenus.contains("MDatenbank"));
    const QStringList main = MainTrace(home);
    EXPECT_TRUE(main.contains("Firebird-Datenbankserver nicht ordungsgemäß installiert"));
    EXPECT_TRUE(main.contains("Erzeuge TDataSkin"));
    // The fallback also ends in TfrmMain but does not write this message, unlike the -nodb start
    // and the connected one.
    EXPECT_FALSE(main.contains("Erzeuge Tfmain"));
}

TEST(StartModes, FullStartConnectsToTheConfiguredArchive) {
    orvtest::TempArchive archive(orvtest::DbKind::Embedded);
    const Started s = StartProgram({"-trace"});
    EXPECT_EQ(s.className, "orv::TfrmMain");
    EXPECT_TRUE(s.initialised);
    EXPECT_EQ(s.status1, "DB OK");
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join('|').toStdString();
    EXPECT_TRUE(s.enabledMenus.contains("MDatenbank"));
    const QStringList main = MainTrace(archive.Home());
    const QStringList expected{"Teste Firebirdinstallation",
                               "Firebird-Datenbankserver ist installiert",
                               "Erzeuge TDatahaupt",
                               "Erzeuge TDataSuche",
                               "Erzeuge TDataBackup",
                               "Erzeuge TDataUpdate",
                               "Erzeuge Tfmain",
                               "Startlogo ausblenden"};
    // Checks the order while allowing other messages in between: each search begins where the
    // previous message was found. If one is missing, at becomes -1, which Qt counts from the end
    // of the list, so failures after the first may only be consequences of it.
    qsizetype at = 0;
    for (const QString& e : expected) {
        at = main.indexOf(e, at);
        EXPECT_GE(at, 0) << e.toStdString();
    }
    // The schema update check ran and recorded its level.
    EXPECT_TRUE(orvtest::ReadFileText(archive.Home().File("orvsystem.ini")).contains("LASTUPDATE=2"));
}

TEST(StartModes, UnreachableArchiveIsReportedOnceAndTheProgramGoesOn) {
    orvtest::TempHome home;
    orvtest::WriteFileBytes(home.File("database.ini"), "[MAIN]\r\nDATABASE=/nonexistent/folder/archiv.fdb\r\n");
    const Started s = StartProgram({"-trace"});
    EXPECT_EQ(s.className, "orv::TfrmMain");
    // ASSERT rather than EXPECT, because messages[0] is read next and must exist.
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages[0].startsWith("Verbindung zur Datenbank konnte nicht hergestellt werden.\n\n"));
    EXPECT_TRUE(s.messages[0].contains("/nonexistent/folder/archiv.fdb")) << s.messages[0].toStdString();
    // The main window opens but stays uninitialised, whereas a start with -nodb counts as
    // initialised.
    EXPECT_FALSE(s.initialised);
    EXPECT_TRUE(s.status1.isEmpty());
    EXPECT_TRUE(orvtest::ReadFileText(home.File("orvtrace.log"))
                    .contains("Fehler: Datenbankverbingung konnte nicht hergestellt werden."));
}

// The start names why the archive cannot be used: a database that is no
// archive is refused like in orvctl, not shown as an empty archive.
TEST(StartModes, DatabaseThatIsNoArchiveIsRefusedWithItsReason) {
    orvtest::TempHome home;
    const QString other = home.File("andere.fdb");
    {
        // The block destroys the Database object before the program starts, so the test no longer
        // holds the file. The database is real but nothing is stored in it: the refusal comes from
        // its content, not from a failed connection.
        orv::fb::ConnectParams params;
        params.Database = other;
        orv::fb::Database db;
        db.Create(params);
    }
    orv::WriteConfiguredDatabase(other);
    const Started s = StartProgram({"-trace"});
    EXPECT_EQ(s.className, "orv::TfrmMain");
    EXPECT_FALSE(s.initialised);
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages[0].contains("ist kein Archiv von ORV-System")) << s.messages[0].toStdString();
}

TEST(StartModes, FimageShowsTheFileInFileMode) {
    orvtest::TempArchive archive(orvtest::DbKind::Embedded);
    const QString camera = QString::fromUtf8(ORV_TEST_DATA) + QStringLiteral("/camera-jpeg/Canon_40D.jpg");
    // Also a copy whose name (and folder's name) is not valid UTF-8, as the
    // command line hands it over: bytes.
    const orvtest::RawNamedFolder card(QFile::encodeName(archive.Home().Path()) + "Karte_\xD6");
    QFile in(camera);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // In UTF-8 the byte E4 announces a three-byte sequence, but a full stop follows, so the name
    // cannot be decoded. The content equals the camera file, which leaves the name as the only
    // difference between the two runs.
    orvtest::WriteRawNamedFile(card.Path() + "/Urlaub_\xE4.jpg", in.readAll());
    for (const QString& file : {camera, orv::FileNameFromBytes(card.Path() + "/Urlaub_\xE4.jpg")}) {
        SCOPED_TRACE(orv::DisplayFileName(file).toStdString());
        // The file is passed twice: as the program's argument, turned back into bytes for argv,
        // and as the file to wait for. The exact comparison of shownFile below therefore also
        // proves that the raw name survives the way through the program.
        const Started s = StartProgram({"-fimage", file}, file);
        EXPECT_EQ(s.className, "orv::TfrmMain");
        EXPECT_TRUE(s.fileMode);
        EXPECT_EQ(s.shownFile, file);
    }
}
