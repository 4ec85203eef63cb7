// The start modes, run through the real entry sequence on the offscreen platform.
#include "app/errorlog.h"
#include "app/startup.h"
#include "testsupport.h"
#include "ui/frmmain.h"
#include "ui/orvmain.h"

#include <QAction>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Started {
    QString className;
    QString caption;
    QStringList disabledMenus;
    QStringList enabledMenus;
    bool initialised = false;
};

// Starts the program with args, closes its first window as soon as the event
// loop runs, and reports what was shown.
Started StartProgram(QStringList args) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Started s;
    args.prepend("orv-system");
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    int argc = static_cast<int>(argv.size());
    const int rc = orv::RunOrvSystem(argc, argv.data(), [&](QWidget* w) {
        s.className = w->metaObject()->className();
        s.caption = w->windowTitle();
        if (auto* f = qobject_cast<orv::TfrmMain*>(w)) {
            s.initialised = f->Initialised;
            const auto menus = f->Menus();
            for (auto it = menus.begin(); it != menus.end(); ++it)
                (it.value()->isEnabled() ? s.enabledMenus : s.disabledMenus) << it.key();
        }
        QTimer::singleShot(0, w, &QWidget::close);
    });
    EXPECT_EQ(rc, 0);
    orv::StopTrace();
    return s;
}

QStringList MainTrace(const orvtest::TempHome& home) {
    QStringList out;
    for (const QString& line : orvtest::ReadFileText(home.File("orvtrace.log")).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(" MAIN - Information: ");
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
    EXPECT_EQ(MainTrace(home), (QStringList{"Erzeuge Startlogo", "Zeige Startlogo an", "Initialisiere Anwendung",
                                            "Erzeuge Tfmain", "Startlogo ausblenden"}));
    const QString trace = orvtest::ReadFileText(home.File("orvtrace.log"));
    EXPECT_TRUE(trace.contains("Uglobal.Init - Information: Datenbankfunktionen deaktivieren"));
    EXPECT_TRUE(trace.contains("Tfmain.FormCreate - Information: Ende"));
}

TEST(StartModes, EditorAlone) {
    orvtest::TempHome home;
    const Started s = StartProgram({"-edit"});
    EXPECT_EQ(s.className, "orv::TfrmEditPicture");
    EXPECT_EQ(s.caption, "ORV-System Bildverarbeitungsmodul");
}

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
    qunsetenv("ORV_FBCLIENT");
    EXPECT_EQ(s.className, "orv::TfrmMain");
    EXPECT_TRUE(s.disabledMenus.contains("MDatenbank"));
    const QStringList main = MainTrace(home);
    EXPECT_TRUE(main.contains("Firebird-Datenbankserver nicht ordungsgemäß installiert"));
    EXPECT_TRUE(main.contains("Erzeuge TDataSkin"));
    EXPECT_FALSE(main.contains("Erzeuge Tfmain"));
}
