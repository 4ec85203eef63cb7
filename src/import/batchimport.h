#pragma once
// The batch import of a folder: the run the progress window TfStatus shows and
// `orvctl import` prints. It finds the files of the chosen type that match the
// filter directly in the folder (nothing below it) and adds them in file
// order: worker threads read, decode and sample the next files
// (PreparePictureFile) while the calling thread stores the current one
// (StorePreparedFile), so every archive call stays on that thread. Progress is
// reported after every file; a file that fails is counted and skipped,
// pictures already added stay in the archive.
//
//     orv::TImportSettings s;
//     s.Pfad = folder;
//     s.RubrikID = category;
//     const orv::TImportResult r = orv::RunImport(images, s, progress);
#include "import/addpicturefile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace orv {

class Tdataimages;
class TdataInhalt;
class TdataSWort;

// The settings the import dialog hands to the progress window.
struct TImportSettings {
    QString Pfad;                                   // the folder
    QString Filter = QStringLiteral("*");           // wildcard mask of the name before the extension
    QString Dateityp = QStringLiteral("Alle Bilder"); // one of ImportFileTypes()
    int RubrikID = 0;                               // category of the new pictures
    QString Autor;
    bool Standardtitel = true;  // "Standartwert": the default title, else the file name
    TImportDate Datum = TImportDate::Current; // where each picture's date comes from
    bool BildSpeichern = true;  // "Bild in Datenbank speichern", else "Bildreferenz speichern"
    // "Schlagworte und Bewertung aus der Datei übernehmen": keywords, title,
    // description and rating of the file and its XMP sidecar (importmetadata.h).
    bool DateiMetadaten = true;
    // "Auch Bilder aufnehmen, die schon im Archiv sind": else a file whose
    // content an archived picture already has is skipped.
    bool DoppelteAufnehmen = false;
};

// The data modules the import uses besides the pictures' own; each may be
// null: without SWort no keywords are taken from the files, without Inhalt
// no file is recognised as already archived.
struct TImportModules {
    TdataSWort* SWort = nullptr;
    TdataInhalt* Inhalt = nullptr;
};

// The file-type labels offered, in their fixed order ("Alle Bilder" first).
const QStringList& ImportFileTypes();
// The extensions a label stands for, in table order; empty for an unknown label.
QStringList ImportExtensions(const QString& fileType);

// The files to import, as folder/name: for each extension e in order, every
// entry of the folder whose name matches filter + "." + e (case ignored; "*"
// any run of characters, "?" one character, everything else literal), in the
// order the file system lists them. Hidden entries are included; so are
// sub-folders that match, which the run then counts as failed. Throws
// std::runtime_error when the folder does not exist or cannot be read.
QStringList FindImportFiles(const QString& folder, const QString& filter, const QStringList& extensions);

// One step of the run, handed to the progress callback.
struct TImportProgress {
    enum class Phase { Initialisiere, Bestimmen, Hinzufuegen };
    Phase Schritt = Phase::Initialisiere;
    int Nummer = 0;     // the file just done, counting from 1 (Hinzufuegen)
    int Anzahl = 0;     // number of files found (from Bestimmen on, once known)
    QString Datei;      // the file just done
    bool Ok = true;     // whether it was added
    QString Grund;      // why not, when it was not
    QString Text;       // the label text: "Initialisiere...", "Bilder bestimmen...", "3/12 Bilder hinzugefügt"
};
using TImportProgressFn = std::function<void(const TImportProgress&)>;

struct TImportResult {
    int Anzahl = 0;      // files found
    int Bearbeitet = 0;  // files gone through: all found unless stopped early
    int Fehler = 0;      // files not added because they failed
    QStringList Fehlgeschlagen; // "path: reason" of each file that failed, in run order
    int SchonImArchiv = 0;      // files skipped because their content is archived already
    QStringList SchonVorhanden; // "path: schon im Archiv (Bild N)" of each, in run order
    QString Abbruch;     // set when the run could not start (unknown type, folder unreadable); logged with 3313
    bool Beendet = false; // stopped early on request, the files gone through kept
    int Hinzugefuegt() const { return Bearbeitet - Fehler - SchonImArchiv; }
};

// "N Bilder konnten nicht in der Datenbank aufgenommen werden".
QString ImportFailureText(int failures);

// Runs the import into images. progress (may be empty) is called at the start
// of each phase and after every file. stop (may be empty) is asked before each
// file: when it answers true the run ends there (Beendet), the pictures added
// so far staying in the archive.
// With modules.Inhalt and without DoppelteAufnehmen, pictures stored before
// content hashes existed get theirs first (TdataInhalt::FillInhalt).
TImportResult RunImport(Tdataimages& images, const TImportSettings& settings, const TImportProgressFn& progress = {},
                        const TImportModules& modules = {}, const std::function<bool()>& stop = {});

// "N Bilder sind schon im Archiv".
QString ImportKnownText(int known);

} // namespace orv
