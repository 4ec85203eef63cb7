// Backup of the configured archive into a folder, and the restore of such a
// set, with a progress line on standard error and a summary on standard
// output.
#include "orvctl.h"

#include "app/endsignals.h"
#include "backup/backupwriter.h"
#include "backup/restore.h"

#include <unistd.h>

namespace {

// On a terminal the progress line is rewritten in place; otherwise (a log
// file) only a change of step gets a line of its own.
class ProgressLine {
public:
    void operator()(const orv::TBackupProgress& p) {
        QTextStream& err = orvctl::err();
        if (tty_) {
            err << "\r\033[K" << p.Schritt << " (" << p.Wert << "/" << p.Max << ")";
            open_ = true;
        } else if (p.Schritt != last_) {
            err << p.Schritt << "\n";
        }
        last_ = p.Schritt;
        err.flush();
        // Asked to end: the run stops at this step (a backup deletes what it
        // wrote, a restore keeps every picture restored so far).
        orv::StopIfRequested();
    }
    ~ProgressLine() {
        if (open_) orvctl::err() << "\n";
    }

private:
    bool tty_ = ::isatty(STDERR_FILENO) != 0;
    bool open_ = false;
    QString last_;
};

void PrintAll(const QString& heading, const QStringList& lines) {
    if (lines.isEmpty()) return;
    orvctl::out() << heading << ":\n";
    for (const QString& l : lines) orvctl::out() << "  " << l << "\n";
}

} // namespace

ORVCTL_COMMAND("backup", "backup FOLDER [--limit MB] [--name TEXT]  complete backup into an empty or new folder "
                         "(parts of at most MB megabytes, default 640)") {
    QStringList a = args;
    int limit = 640;
    const QString limitText = orvctl::TakeOption(a, QStringLiteral("--limit"), QStringLiteral("640"));
    const QString name = orvctl::TakeOption(a, QStringLiteral("--name"), QStringLiteral("orvctl backup"));
    if (a.size() != 1 || !orvctl::ParseInt(limitText, limit) || limit < 2) {
        orvctl::err() << "usage: orvctl backup FOLDER [--limit MB] [--name TEXT]   (MB at least 2)\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::TBackupReport r;
        try {
            ProgressLine line;
            r = orv::RunBackupSet(archive.Backup(), a[0], name, limit, std::ref(line));
        } catch (const orv::TEndRequest&) {
            // The run has deleted what it wrote: there is no set, which is a
            // failure (a restore ended early keeps what it did and is not).
            orvctl::err() << "orvctl: Sicherung beendet, bevor sie fertig war; was sie geschrieben hatte, ist wieder "
                             "gelöscht.\n";
            return 1;
        }
        if (!r.Ok()) {
            orvctl::err() << "orvctl: " << r.Fehler << "\n";
            return 1;
        }
        orvctl::out() << r.Gesichert << "/" << r.Bilder << " Bilder gesichert in " << r.Teile.size()
                      << (r.Teile.size() == 1 ? " Teil\n" : " Teilen\n");
        PrintAll(QStringLiteral("Übersprungen"), r.Uebersprungen);
        return r.Uebersprungen.isEmpty() ? 0 : 1;
    });
}

ORVCTL_COMMAND("restore", "restore FOLDER  add the content of a backup set to the archive") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl restore FOLDER\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        orv::TRestoreReport r;
        {
            ProgressLine line;
            r = orv::RunRestoreSet(archive.Backup(), args[0], false, std::ref(line));
        }
        if (!r.Fehler.isEmpty()) orvctl::err() << "orvctl: " << r.Fehler << "\n";
        orvctl::out() << r.Wiederhergestellt << "/" << r.Bilder << " Bilder wiederhergestellt, "
                      << r.Vorhanden.size() << " schon vorhanden, " << r.Fehlgeschlagen.size()
                      << " fehlgeschlagen\n";
        PrintAll(QStringLiteral("Fehlgeschlagen"), r.Fehlgeschlagen);
        PrintAll(QStringLiteral("Probleme"), r.Probleme);
        return r.Ok() ? 0 : 1;
    });
}
