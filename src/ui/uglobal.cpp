/*
 * Brings the program from its start state to a usable main window. Init loads the options first,
 * because later steps read them, and then has the window create its image containers. Where data
 * modules exist, it creates the look-up lists and hands over to OpenArchive, which connects, fills
 * those lists and attaches the modules to the window. Whole-table figures arrive later through a
 * callback into Globals() and the window. If there are no modules or the archive does not open,
 * the window starts in file mode with its database functions disabled.
 */
#include "uglobal.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/globals.h"
#include "app/messages.h"
#include "app/options.h"
#include "db/datamodules.h"
#include "frmmain.h"
#include "imaging/orvdibimage.h"

#include <QMessageBox>
#include <QPointer>

namespace orv {

namespace {
const char* kModul = "Uglobal.Init";
void Trace(const QString& info, const QString& param = {}) { WriteTrace(kModul, info, param); }

// The four trace lines stand for one call: the window creates all its containers itself, and
// nothing is returned or kept here.
void CreateImageContainers(TfrmMain* f) {
    Trace(QStringLiteral("Erzeuge Bildobjekt für Originalbilddatei"));
    Trace(QStringLiteral("Erzeuge Bildobjekt für Vorschaubild"));
    Trace(QStringLiteral("Erzeuge Bildobjekt für Thumbnail"));
    Trace(QStringLiteral("Erzeuge Bildobjekt für optimiertes Bild"));
    f->CreateImageContainers();
}

// Database functions exist when the start created the data modules.
bool DatabaseAvailable() { return Modules().Haupt != nullptr; }

void RunSchemaUpdateCheck() { CheckDatabaseUpdate(Modules().Update.get()); }

// Connects and fills the archive state of the window. False when any step
// fails, with its reason in reason; the caller tells the user.
bool OpenArchive(TfrmMain* f, QString& reason) {
    // An exception from any step below ends the lambda early, and the caller gets false together
    // with the reason. Steps already done, such as the opened connection, are not undone here.
    return Silently(false, &reason, [&] {
        Trace(QStringLiteral("Datenbankverbingung herstellen"));
        Modules().Haupt->Open();
        GlobalState& g = Globals();
        Tdataimages& images = *Modules().Images;
        const auto call = [](const char* name, const void* object) {
            Trace(QStringLiteral("Rufe Funktion %1() auf.").arg(QLatin1String(name)),
                  object ? TraceArgs(object) : QString());
        };
        // The three lists are dereferenced without a check, so CreateDatabaseLists has to run
        // before this function, as Init does.
        call("BuildAutorList", g.Autorenliste.get());
        images.Lists().BuildAutorList(*g.Autorenliste);
        call("BuildKameraList", g.Kameraliste.get());
        images.Lists().BuildKameraList(*g.Kameraliste);
        call("BuildHerstellerList", g.Herstellerliste.get());
        images.Lists().BuildHerstellerList(*g.Herstellerliste);
        // A connection that opens is not enough. If the pictures cannot be read, the throw takes
        // the same way out as a failed Open, before the window has been given any module.
        if (!images.Lists().CanReadPictures()) throw std::runtime_error("Bilderzahl nicht lesbar");
        // The window receives bare pointers. Modules() keeps the ownership, so the modules must
        // outlive the window's use of them.
        f->AttachArchive({Modules().Tree.get(), Modules().Images.get(), Modules().SWort.get(), Modules().Suche.get(),
                          Modules().Backup.get(), Modules().Vispro.get(), Modules().Inhalt.get(),
                          Modules().Export.get()});
        // The number of pictures and the bounds of the extended search are
        // whole-table aggregates: read on the worker, shown when they come.
        // The first search finds its data read already.
        call("GetMinMaxDateOfImages", nullptr);
        call("GetMinMaxImageSize", nullptr);
        call("GetBilderCount", nullptr);
        // The reader is held in Modules() and so lives on after this function returns. It gets
        // connection parameters derived from the name of the main connection, not the connection
        // object itself.
        Modules().ReadAhead = std::make_unique<TArchiveReadAhead>(
            ArchiveConnectParams(Modules().Haupt->Connection().Name()), *Modules().Suche, Modules().Images->Similar(),
            nullptr, [window = QPointer<TfrmMain>(f)](const TArchivZahlen& z) {
                GlobalState& state = Globals();
                state.MinDatum = z.MinDatum;
                state.MaxDatum = z.MaxDatum;
                state.MinGroesse = z.MinGroesse;
                state.MaxGroesse = z.MaxGroesse;
                // The window may be gone by the time the figures arrive. The QPointer is then null
                // and only the global bounds are updated.
                if (window) window->ShowPictureCount(z.Bilder);
            });
        // These two calls only write trace lines; no tree is built at this point.
        call("BuildSchlagwortTree", nullptr);
        call("BuildOrdnerTree", nullptr);
        f->ShowArchiveReady();
        return true;
    });
}
} // namespace

void Init(TfrmMain* f) {
    ProtectVoid({err::kInit, kLayerUnit, kModul}, [&] {
        Trace(QStringLiteral("Start"));
        Trace(QStringLiteral("Initialisiere Dateifilter"));

        Trace(QStringLiteral("Rufe Funktion LoadOptionen() auf."));
        // Must come before the first use of Optionen(): Maximieren decides the window size just
        // below, and Dateimodus the start mode at the end.
        LoadOptionen();
        RunSchemaUpdateCheck();

        if (Optionen().Maximieren) {
            Trace(QStringLiteral("Maximiere Anwendungsfenster"));
            f->Maximize();
        }
        Trace(QStringLiteral("Initialisiere Bildliste"));
        f->PictureList().clear();

        Trace(QStringLiteral("Initialisiere SListe"));

        CreateImageContainers(f);

        Trace(QStringLiteral("Datenbankfunktionalität geladen?"));
        if (DatabaseAvailable()) {
            Trace(QStringLiteral("Autorenliste initialisieren"));
            Trace(QStringLiteral("Schlüsselwortliste initialisieren"));
            Trace(QStringLiteral("Kameraliste initialisieren"));
            Trace(QStringLiteral("Herstellerliste initialisieren"));
            Trace(QStringLiteral("Exportliste initialisieren"));
            // Creates the list objects that OpenArchive fills, so it cannot move below that call.
            CreateDatabaseLists();
            QString reason;
            if (!OpenArchive(f, reason)) {
                Trace(QStringLiteral("Fehler: Datenbankverbingung konnte nicht hergestellt werden."));
                // The reason below the headline: the archive may be in use by
                // another program or be no archive at all.
                QMessageBox::information(
                    f, QStringLiteral("ORV-System"),
                    WithReason(QStringLiteral("Verbindung zur Datenbank konnte nicht hergestellt werden."), reason));
                // The window still browses the folders of the machine.
                f->DisableDatabaseFunctions();
                // File mode is forced whatever the options say. With Dateimodus 0 the normal path
                // would enter database mode, which needs the archive that has just failed to open.
                f->StartInMode(1);
                return;
            }
            Trace(Optionen().Dateimodus == 0 ? QStringLiteral("Wechsel in den Datenbankmodus")
                                             : QStringLiteral("Wechsel in den Dateimodus"));
            f->StartInMode(Optionen().Dateimodus);
        } else {
            Trace(QStringLiteral("Wechsel in den Dateimodus"));
            Trace(QStringLiteral("Datenbankfunktionen deaktivieren"));
            f->DisableDatabaseFunctions();
            f->StartInMode(1);
        }
        f->MarkInitialised();
        Trace(QStringLiteral("Ende"));
    });
}

} // namespace orv
