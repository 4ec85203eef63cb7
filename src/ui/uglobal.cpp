#include "uglobal.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/globals.h"
#include "app/options.h"
#include "db/datamodules.h"
#include "frmmain.h"
#include "treeadapter.h"
#include "imaging/orvdibimage.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace orv {

namespace {
const char* kModul = "Uglobal.Init";
void Trace(const QString& info, const QString& param = {}) { WriteTrace(kModul, info, param); }

void CreateImageContainers(TfrmMain* f) {
    Trace(QStringLiteral("Erzeuge Bildobjekt für Originalbilddatei"));
    f->ImgOriginal = std::make_unique<TOrvDIBImage>();
    Trace(QStringLiteral("Erzeuge Bildobjekt für Vorschaubild"));
    f->ImgVorschau = std::make_unique<TOrvDIBImage>();
    Trace(QStringLiteral("Erzeuge Bildobjekt für Thumbnail"));
    f->ImgThumb = std::make_unique<TOrvDIBImage>();
    Trace(QStringLiteral("Erzeuge Bildobjekt für optimiertes Bild"));
    f->ImgOptimiert = std::make_unique<TOrvDIBImage>();
    f->AktBild.Original = f->ImgOriginal.get();
    f->AktBild.Vorschau = f->ImgVorschau.get();
    f->AktBild.Thumb = f->ImgThumb.get();
}

// Database functions exist when the start created the data modules.
bool DatabaseAvailable() { return Modules().Haupt != nullptr; }

void RunSchemaUpdateCheck() { CheckDatabaseUpdate(); }

// Connects and fills the archive state of the window. False when any step
// fails; the caller tells the user.
bool OpenArchive(TfrmMain* f) {
    return Silently(false, [&] {
        Trace(QStringLiteral("Datenbankverbingung herstellen"));
        Modules().Haupt->Open();
        f->Status1->setText(QStringLiteral("DB OK"));
        GlobalState& g = Globals();
        Tdataimages& images = *Modules().Images;
        const auto call = [](const char* name, const void* object) {
            Trace(QStringLiteral("Rufe Funktion %1() auf.").arg(QLatin1String(name)),
                  object ? TraceArgs(object) : QString());
        };
        call("BuildAutorList", g.Autorenliste.get());
        images.BuildAutorList(*g.Autorenliste);
        call("BuildKameraList", g.Kameraliste.get());
        images.BuildKameraList(*g.Kameraliste);
        call("BuildHerstellerList", g.Herstellerliste.get());
        images.BuildHerstellerList(*g.Herstellerliste);
        call("GetMinMaxDateOfImages", nullptr);
        images.GetMinMaxDateOfImages(g.MinDatum, g.MaxDatum);
        call("GetMinMaxImageSize", nullptr);
        images.GetMinMaxImageSize(g.MinGroesse, g.MaxGroesse);
        call("BuildSchlagwortTree", &f->SchlagwortBaum);
        Modules().SWort->BuildSchlagwortTree(f->SchlagwortBaum);
        FillTreeWidget(f->TreeSchlagworte, f->SchlagwortBaum);
        call("BuildOrdnerTree", &f->ArchivBaum);
        Modules().Tree->BuildOrdnerTree(f->ArchivBaum);
        call("GetBilderCount", nullptr);
        const int count = images.GetBilderCount();
        if (count < 0) throw std::runtime_error("Bilderzahl nicht lesbar");
        f->Status4->setText(QString::number(count) + QStringLiteral(" Bilder in der DB"));
        return true;
    });
}
} // namespace

void Init(TfrmMain* f) {
    ProtectVoid({err::kInit, kLayerUnit, kModul}, [&] {
        Trace(QStringLiteral("Start"));
        Trace(QStringLiteral("Initialisiere Dateifilter"));
        f->OpenPictureFilter = OpenPictureFilterQt();
        f->Shutdown = false;
        f->imagepreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

        Trace(QStringLiteral("Rufe Funktion LoadOptionen() auf."));
        LoadOptionen();
        RunSchemaUpdateCheck();

        if (Optionen().Maximieren) {
            Trace(QStringLiteral("Maximiere Anwendungsfenster"));
            f->Maximize();
        }
        Trace(QStringLiteral("Initialisiere Bildliste"));
        Globals().Bildliste.clear();

        Trace(QStringLiteral("Initialisiere SListe"));
        f->SListe->setHorizontalHeaderLabels(
            {QStringLiteral("Art"), QStringLiteral("Titel"), QStringLiteral("Autor"), QStringLiteral("Zeit"),
             QStringLiteral("Größe")});
        f->PInvisible->hide();
        f->PSearch->setFixedHeight(0);

        CreateImageContainers(f);

        Trace(QStringLiteral("Datenbankfunktionalität geladen?"));
        if (DatabaseAvailable()) {
            Trace(QStringLiteral("Autorenliste initialisieren"));
            Trace(QStringLiteral("Schlüsselwortliste initialisieren"));
            Trace(QStringLiteral("Kameraliste initialisieren"));
            Trace(QStringLiteral("Herstellerliste initialisieren"));
            Trace(QStringLiteral("Exportliste initialisieren"));
            CreateDatabaseLists();
            if (!OpenArchive(f)) {
                Trace(QStringLiteral("Fehler: Datenbankverbingung konnte nicht hergestellt werden."));
                QMessageBox::information(f, QStringLiteral("ORV-System"),
                                         QStringLiteral("Verbindung zur Datenbank konnte nicht hergestellt werden."));
                return;
            }
            if (Optionen().Dateimodus == 0) {
                Trace(QStringLiteral("Wechsel in den Datenbankmodus"));
                f->SwitchToDatabaseMode();
            } else {
                Trace(QStringLiteral("Wechsel in den Dateimodus"));
                f->SwitchToFileMode();
            }
        } else {
            Trace(QStringLiteral("Wechsel in den Dateimodus"));
            f->SwitchToFileMode();
            Trace(QStringLiteral("Datenbankfunktionen deaktivieren"));
            for (const char* name : {"MDBModus", "MDatenbank", "MBackupKom", "MBackupNew", "MRestoreData"})
                f->Menu(QString::fromLatin1(name))->setEnabled(false);
            f->BAddDB->hide();
        }
        f->Initialised = true;
        Trace(QStringLiteral("Ende"));
    });
}

} // namespace orv
