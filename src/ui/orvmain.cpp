#include "orvmain.h"

#include "app/endsignals.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/ui/fabout.h"
#include "app/ui/skin.h"
#include "app/ui/startlogo.h"
#include "db/datamodules.h"
#include "db/firebird/fbclient.h"
#include "frmmain.h"
#include "processing/ui/frmeditpicture.h"
#include "viewer/ui/frmvollbild.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <exception>
#include <memory>

namespace orv {

namespace {
void Trace(const char* info) { WriteTrace(QStringLiteral("MAIN"), QString::fromUtf8(info)); }


// Full start: the data modules exist only when a client library with the
// expected entry point can be loaded.
// startFile: the picture file shown in file mode once the window is shown.
std::unique_ptr<QWidget> CreateFullStart(const QString& startFile) {
    Trace("Teste Firebirdinstallation");
    if (fb::ProbeClientLibrary()) {
        Trace("Firebird-Datenbankserver ist installiert");
        CreateDataModules([](const char* text) { Trace(text); });
        Trace("Erzeuge Tfmain");
    } else {
        Trace("Firebird-Datenbankserver nicht ordungsgemäß installiert");
        Trace("Erzeuge TDataSkin");
    }
    auto window = std::make_unique<TfrmMain>();
    window->SetStartFile(startFile);
    return window;
}

// The viewer start: an existing file is shown with the other pictures of its
// folder, in the film strip's own colours.
std::unique_ptr<QWidget> CreateViewerStart(const QString& startFile) {
    auto viewer = std::make_unique<TfrmVollbild>();
    if (!startFile.isEmpty() && FileStatusOf(startFile).Regular) {
        Optionen().Farbe1 = TOptionen{}.Farbe1;
        Optionen().Farbe2 = TOptionen{}.Farbe2;
        Optionen().Farbe3 = TOptionen{}.Farbe3;
        viewer->OpenFile(startFile);
    }
    return viewer;
}
} // namespace

void InstallGermanQtTexts(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator; // without the translations package Qt's texts stay English
}

int RunOrvSystem(int argc, char** argv, const StartHooks& hooks) {
    QApplication app(argc, argv);
    InstallGermanQtTexts(app);
    // Every window carries the program icon; the desktop matches windows to orv-system.desktop.
    app.setWindowIcon(ProgramIcon());
    app.setDesktopFileName(QStringLiteral("orv-system"));
    if (hooks.AppCreated) hooks.AppCreated();
    // SIGTERM/SIGINT end the program as its own "end" command does: every
    // window is closed (keeping an edited description), every event loop left
    // (open dialogs too), and what follows the main loop detaches the archive.
    // A signal that arrives during the start is seen as soon as the loop runs.
    QSocketNotifier endSignal(EndSignalPipe(), QSocketNotifier::Read);
    endSignal.setEnabled(EndSignalPipe() >= 0);
    QObject::connect(&endSignal, &QSocketNotifier::activated, &app, [&endSignal] {
        endSignal.setEnabled(false);
        Trace("Programmende durch Signal");
        QApplication::closeAllWindows();
        // exit, not quit: quit asks every window again and gives up when one
        // refuses to close (the import's progress window, while its run goes
        // on; the run itself stops at its next picture).
        QCoreApplication::exit(0);
    });
    SharedSkin() = nullptr;
    // The arguments Qt left (it takes its own out of argv), read as file
    // names are: bytes, so that a picture whose name is not valid UTF-8 can be
    // opened from the command line (Qt's list would hold replacement characters).
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << FileNameFromBytes(QByteArray(argv[i]));
    StartArguments() = arguments;
    const StartupChoice choice = ChooseStartMode(StartArguments());
    if (choice.Trace) StartTrace();

    Trace("Erzeuge Startlogo");
    auto logo = std::make_unique<Tfstartlogo>();
    Trace("Zeige Startlogo an");
    logo->ShowNow();

    std::unique_ptr<QWidget> mainWindow;
    const std::exception_ptr failure = Captured([&] {
        Trace("Initialisiere Anwendung");
        QApplication::setApplicationName(QStringLiteral("ORV-System"));
        QApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
        switch (choice.Mode) {
        case StartMode::Editor:
            Trace("Erzeuge TfEditPicture");
            mainWindow = std::make_unique<TfrmEditPicture>();
            // Only the file named after "-edit" opens on a tab.
            if (!choice.StartFile.isEmpty() && QFileInfo(choice.StartFile).isFile())
                static_cast<TfrmEditPicture*>(mainWindow.get())->OpenFile(choice.StartFile);
            break;
        case StartMode::NoDatabase:
            Trace("Erzeuge Tfmain");
            mainWindow = std::make_unique<TfrmMain>();
            break;
        case StartMode::Viewer:
            Trace("Erzeuge Tfvollbild");
            mainWindow = CreateViewerStart(choice.StartFile);
            break;
        case StartMode::Full:
            mainWindow = CreateFullStart(choice.StartFile);
            break;
        }
    });

    Trace("Startlogo ausblenden");
    logo.reset();
    int rc = 0;
    if (mainWindow) {
        mainWindow->show();
        if (hooks.BeforeLoop) hooks.BeforeLoop(mainWindow.get());
        rc = app.exec();
        mainWindow.reset();
    }
    FreeDataModules();
    if (failure) std::rethrow_exception(failure);
    return rc;
}

} // namespace orv
