// Visual programs in the archive: store a .vis file under a name, list the
// stored programs, print one as stored, and link a picture to a program.
#include "orvctl.h"

#include "db/datavispro.h"
#include "vispro/visprogram.h"

namespace {

const char* const kUsage = "vispro import FILE.vis NAME | list | show NAME | link NAME PICTURE";

int Usage() {
    orvctl::err() << "usage: orvctl " << kUsage << "\n";
    return 2;
}

int Import(const QString& file, const QString& name) {
    orv::TORVInvisibleVisPro program;
    if (!program.LoadFromIniFile(file)) {
        orvctl::err() << "orvctl: " << file << " ist kein lesbares visuelles Programm\n";
        return 1;
    }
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

} // namespace

ORVCTL_COMMAND("vispro", "vispro import FILE.vis NAME | list | show NAME | link NAME PICTURE   visual programs "
                         "(show prints the stored text exactly)") {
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
            orvctl::out() << text;
            return 0;
        });
    }
    if (sub == QLatin1String("link")) {
        int bild = 0;
        if (a.size() != 2 || !orvctl::ParseInt(a[1], bild)) return Usage();
        return orvctl::Run([&] {
            orvctl::ArchiveSession archive;
            if (archive.Vispro().SetImageVispro(bild, a[0]) != 0) {
                orvctl::err() << "Das Vispro konnte nicht mit dem Bild verknüpft werden.\n";
                return 1;
            }
            orvctl::out() << "Das Vispro wurde mit dem Bild verknüpft.\n";
            return 0;
        });
    }
    return Usage();
}
