// Visual programs in the archive: store a .vis file under a name, list the
// stored programs, print one as stored, and link a picture to a program.
#include "orvctl.h"

#include "app/endsignals.h"
#include "db/datavispro.h"
#include "imaging/orvdibimage.h"
#include "vispro/visprogram.h"

#include <QFileInfo>

namespace {

// Stores, lists, prints, links and runs visual programs. The command picks a helper or a short
// lambda by its first argument; Import and LoadProgram read a program into a TORVInvisibleVisPro,
// and RunProgram applies one to a picture file. Programs travel to and from the archive as text
// through archive.Vispro(). Wrong arguments give 2, other failures 1.
const char* const kUsage = "vispro import FILE.vis NAME | list | show NAME | link NAME PICTURE | run FILE.vis|NAME IN OUT";

int Usage() {
    orvctl::err() << "usage: orvctl " << kUsage << "\n";
    return 2;
}

// A program the reader refused, with its reason.
int Unreadable(const QString& what, const orv::TORVInvisibleVisPro& program) {
    orvctl::err() << "orvctl: " << what << " ist kein lesbares visuelles Programm: " << program.LoadError() << "\n";
    return 1;
}

int Import(const QString& file, const QString& name) {
    orv::TORVInvisibleVisPro program;
    if (!program.LoadFromIniFile(file)) return Unreadable(file, program);
    QString text;
    if (name.isEmpty() || !program.SaveToText(name, text)) {
        orvctl::err() << "orvctl: der Name darf nicht leer sein und keinen Zeilenumbruch enthalten\n";
        return 2;
    }
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        const int id = archive.Vispro().AddVispro(text, name);
        if (id == -2) {
            orvctl::err() << "In der Datenbank ist schon ein visuelles Programm mit dem Namen \"" << name
                          << "\" vorhanden.\n";
            return 1;
        }
        if (id <= 0) {
            orvctl::err() << "Das visuelle Programm konnte nicht gespeichert werden.\n";
            return 1;
        }
        orvctl::out() << "ID=" << id << "\n";
        return 0;
    });
}

// The program of what: a .vis file when what names one, else the stored
// program of that name (the archive is opened only then).
int LoadProgram(const QString& what, orv::TORVInvisibleVisPro& program) {
    if (what.endsWith(QLatin1String(".vis"), Qt::CaseInsensitive) && QFileInfo(what).isFile())
        return program.LoadFromIniFile(what) ? 0 : Unreadable(what, program);
    return orvctl::Run([&] {
        orvctl::ArchiveSession archive;
        QString text;
        if (archive.Vispro().LoadVispro(what, text) != 0) {
            orvctl::err() << "orvctl: kein visuelles Programm mit dem Namen \"" << what << "\"\n";
            return 1;
        }
        return program.LoadFromText(text) ? 0 : Unreadable(what, program);
    });
}

// Runs the program on IN and writes what it gives to OUT: the picture that
// reached "Ende", or IN unchanged when "Ende" did not run (the components
// that did not run are named on standard error). A run that passes its
// limits or is ended by SIGTERM/SIGINT writes nothing and gives 1.
int RunProgram(const QString& what, const QString& in, const QString& out) {
    orv::TOrvDIBImage source;
    if (source.LoadFromFile(in) != 0) {
        orvctl::err() << "orvctl: " << in << " ist nicht lesbar (Fehlerprotokoll)\n";
        return 1;
    }
    orv::TORVInvisibleVisPro program;
    if (const int rc = LoadProgram(what, program)) return rc;
    program.SetSourceImage(source.Picture, -1, in);
    orv::TVisRunLimits limits;
    limits.Cancelled = orv::EndRequested;
    const int code = program.Run(limits);
    if (code == orv::kVisRunStopped) {
        orvctl::err() << "orvctl: " << program.RunStopReason() << " " << out << " wurde nicht geschrieben.\n";
        return 1;
    }
    for (const orv::TORVInVisibleVisKomp& k : program.Components())
        if (program.LastRun().State(k.Identifier) != orv::TRunState::Done)
            orvctl::err() << "nicht ausgeführt: Komp" << k.Identifier << " (" << k.Caption() << ")\n";
    orv::TOrvDIBImage result;
    result.Picture = program.WorkingImage();
    QString error;
    if (!orvctl::SavePictureByExtension(result, out, error)) {
        orvctl::err() << "orvctl: " << error << "\n";
        return 1;
    }
    orvctl::out() << "Ergebnis=" << code << "\t" << result.Width() << " x " << result.Height() << "\n";
    return 0;
}

} // namespace

ORVCTL_COMMAND("vispro", "vispro import FILE.vis NAME | list | show NAME | link NAME PICTURE | run FILE.vis|NAME IN OUT   "
                         "visual programs (show prints the stored text exactly; run writes the result picture "
                         "by the extension of OUT)") {
    QStringList a = args;
    const QString sub = a.isEmpty() ? QString() : a.takeFirst();
    if (sub == QLatin1String("import")) {
        if (a.size() != 2) return Usage();
        return Import(a[0], a[1]);
    }
    if (sub == QLatin1String("list")) {
        if (!a.isEmpty()) return Usage();
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            QStringList names;
            // A failed read is told apart from an empty archive, which prints nothing and ends
            // with 0.
            if (archive.Vispro().BuildVisproList(names) != 0) {
                orvctl::err() << "orvctl: die Liste der visuellen Programme ist nicht lesbar (Fehlerprotokoll)\n";
                return 1;
            }
            for (const QString& n : names) orvctl::out() << n << "\n";
            return 0;
        });
    }
    if (sub == QLatin1String("show")) {
        if (a.size() != 1) return Usage();
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            QString text;
            if (archive.Vispro().LoadVispro(a[0], text) != 0) {
                orvctl::err() << "orvctl: kein visuelles Programm mit dem Namen \"" << a[0] << "\"\n";
                return 1;
            }
            // No line end is added, so the output redirected to a file holds just the stored text.
            orvctl::out() << text;
            return 0;
        });
    }
    if (sub == QLatin1String("link")) {
        int bild = 0;
        if (a.size() != 2 || !orvctl::ParseInt(a[1], bild)) return Usage();
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            // The order turns round: the command line has the name first, the call the picture.
            // "link Sepia 12" becomes SetImageVispro(12, "Sepia").
            if (archive.Vispro().SetImageVispro(bild, a[0]) != 0) {
                orvctl::err() << "Das Vispro konnte nicht mit dem Bild verknüpft werden.\n";
                return 1;
            }
            orvctl::out() << "Das Vispro wurde mit dem Bild verknüpft.\n";
            return 0;
        });
    }
    if (sub == QLatin1String("run")) {
        if (a.size() != 3) return Usage();
        // No session is opened here: LoadProgram opens one only for a stored name, so running a
        // .vis file works without the archive.
        return RunProgram(a[0], a[1], a[2]);
    }
    return Usage();
}
