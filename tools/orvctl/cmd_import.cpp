// Batch import of a folder into the configured archive, with the progress of
// every file on standard error.
#include "orvctl.h"

#include "app/endsignals.h"
#include "app/filenames.h"
#include "app/options.h"
#include "import/batchimport.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Shared text for wrong arguments; it ends with its own line break, so it is printed as it is.
constexpr const char* kUsage =
    "usage: orvctl import FOLDER --category ID [--type LABEL] [--filter MASK] [--author NAME] [--link] "
    "[--title-from-file] [--file-date | --exif-date] [--no-file-metadata] [--allow-duplicates]\n";

} // namespace

// Turns the options into TImportSettings, checks them before the archive is opened and leaves the
// work to RunImport, which reports each step to the callback. Progress and errors go to standard
// error, the final counts to standard output.
ORVCTL_COMMAND("import",
               "import FOLDER --category ID [--type LABEL] [--filter MASK] [--author NAME] [--link] [--title-from-file] "
               "[--file-date | --exif-date] [--no-file-metadata] [--allow-duplicates]  add the matching pictures of a "
               "folder (not its sub-folders), dated now, by the file's time or by the camera's capture date, with the "
               "keywords, title and rating the files carry, skipping files already archived") {
    QStringList a = args;
    orv::TImportSettings settings;
    // These settings say the opposite of their flags: without --link the picture itself is stored,
    // and without --title-from-file the standard title is used.
    settings.BildSpeichern = !orvctl::TakeFlag(a, QStringLiteral("--link"));
    settings.Standardtitel = !orvctl::TakeFlag(a, QStringLiteral("--title-from-file"));
    const bool fileDate = orvctl::TakeFlag(a, QStringLiteral("--file-date"));
    const bool exifDate = orvctl::TakeFlag(a, QStringLiteral("--exif-date"));
    settings.Datum = exifDate ? orv::TImportDate::Exif : fileDate ? orv::TImportDate::FileTime : orv::TImportDate::Current;
    settings.DateiMetadaten = !orvctl::TakeFlag(a, QStringLiteral("--no-file-metadata"));
    settings.DoppelteAufnehmen = orvctl::TakeFlag(a, QStringLiteral("--allow-duplicates"));
    const QString category = orvctl::TakeOption(a, QStringLiteral("--category"));
    // The value already in settings serves as the default, so leaving out --type or --filter keeps
    // what TImportSettings starts with.
    settings.Dateityp = orvctl::TakeOption(a, QStringLiteral("--type"), settings.Dateityp);
    settings.Filter = orvctl::TakeOption(a, QStringLiteral("--filter"), settings.Filter);
    settings.Autor = orvctl::TakeOption(a, QStringLiteral("--author"), orv::Optionen().AutorVorgabe);
    bool idOk = false;
    settings.RubrikID = category.toInt(&idOk);
    // The two date flags exclude each other, so giving both is refused here rather than settled by
    // the order of the choice above. A category that isn't a number leaves idOk false.
    if (a.size() != 1 || !idOk || (fileDate && exifDate)) {
        orvctl::err() << kUsage;
        return 2;
    }
    // A type without extensions is an unknown label, so the valid labels are listed to choose
    // from.
    if (orv::ImportExtensions(settings.Dateityp).isEmpty()) {
        orvctl::err() << "orvctl: unbekannter Dateityp \"" << settings.Dateityp << "\"; möglich sind:\n";
        for (const QString& t : orv::ImportFileTypes()) orvctl::err() << "  " << t << "\n";
        return 2;
    }
    settings.Pfad = a[0];

    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        int rc = 0;
        // On a terminal the progress line is rewritten in place; otherwise
        // (a log file) every step is a line of its own.
        const bool tty = ::isatty(STDERR_FILENO) != 0;
        QTextStream& err = orvctl::err();
        // True while the cursor stands at the end of an unfinished progress line. Whatever prints
        // next has to end that line first, or its text would run on behind the progress.
        bool lineOpen = false;
        const orv::TImportResult result = orv::RunImport(archive.Images(), settings, [&](const orv::TImportProgress& p) {
            // A failed picture gets a lasting line of its own: the open progress line is ended,
            // the reason printed, and the progress text then starts on a fresh line.
            if (p.Schritt == orv::TImportProgress::Phase::Hinzufuegen && !p.Ok) {
                if (lineOpen) err << "\n";
                err << "orvctl: " << orv::DisplayFileName(p.Datei) << ": " << p.Grund << "\n";
                lineOpen = false;
            }
            // On a terminal, the carriage return and the erase sequence clear the current line
            // before the new text. In a log file the text ends with a line break instead, so
            // lineOpen stays false there.
            err << (tty ? "\r\033[K" : "") << p.Text << (tty ? "" : "\n");
            lineOpen = tty;
            err.flush();
            // Every picture reported so far is stored completely.
            if (p.Schritt == orv::TImportProgress::Phase::Hinzufuegen) orv::StopIfRequested();
        }, orv::TImportModules{&archive.SWort(), &archive.Inhalt()});
        if (lineOpen) err << "\n";
        // An import that was broken off prints its reason in place of the counts and ends with 1.
        if (!result.Abbruch.isEmpty()) {
            err << "orvctl: " << result.Abbruch << "\n";
            rc = 1;
        } else {
            // Pictures added of the files found, then the failure count.
            orvctl::out() << result.Hinzugefuegt() << "/" << result.Anzahl << " Bilder hinzugefügt\n";
            // Skipped as already archived: not a failure.
            if (result.SchonImArchiv > 0) orvctl::out() << orv::ImportKnownText(result.SchonImArchiv) << "\n";
            // Single failures don't stop the import, but they make the exit code 1 even when other
            // pictures were added.
            if (result.Fehler > 0) {
                orvctl::out() << orv::ImportFailureText(result.Fehler) << "\n";
                rc = 1;
            }
        }
        return rc;
    });
}
