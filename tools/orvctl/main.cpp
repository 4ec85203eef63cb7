#include "orvctl.h"

#include "app/endsignals.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/records.h"
#include "db/datahaupt.h"
#include "db/datamodules.h"
#include "db/firebird/fbclient.h"

#include <QCoreApplication>
#include <map>

namespace orvctl {

namespace {
struct Entry {
    QString usage;
    CommandFn fn;
};
// A function-local static is built on first use, so a Registrar running during static
// initialisation in another source file finds the map ready. The map's ordering also sorts the
// usage list by name.
std::map<QString, Entry>& Commands() {
    static std::map<QString, Entry> c;
    return c;
}
void Usage() {
    err() << "usage: orvctl COMMAND [ARGS]\n";
    for (const auto& [name, e] : Commands()) err() << "  " << e.usage << "\n";
    err().flush();
}
} // namespace

// Registering a name twice replaces the earlier entry.
Registrar::Registrar(const char* name, const char* usage, CommandFn fn) {
    Commands()[QString::fromUtf8(name)] = Entry{QString::fromUtf8(usage), std::move(fn)};
}

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Takes the first occurrence only: with "--n 5 x", asking for "--n" returns "5" and leaves "x". A
// name in last place has no value, so def is returned and the name stays in args.
QString TakeOption(QStringList& args, const QString& name, const QString& def) {
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size()) return def;
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

bool TakeFlag(QStringList& args, const QString& name) { return args.removeAll(name) > 0; }

ArchiveSession::ArchiveSession() {
    if (!orv::fb::ProbeClientLibrary())
        throw std::runtime_error(QStringLiteral("Firebird-Client-Bibliothek %1 nicht gefunden")
                                     .arg(orv::fb::ClientLibraryName())
                                     .toStdString());
    // A constructor that throws never gets its destructor run, so this guard frees the modules if
    // creating or opening them fails.
    orv::OnFailure freeModules([] { orv::FreeDataModules(); });
    orv::CreateDataModules();
    orv::Modules().Haupt->Open();
}

ArchiveSession::~ArchiveSession() { orv::FreeDataModules(); }
orv::Tdatahaupt& ArchiveSession::Haupt() { return *orv::Modules().Haupt; }
orv::Tdataimages& ArchiveSession::Images() { return *orv::Modules().Images; }
orv::Tdatatree& ArchiveSession::Tree() { return *orv::Modules().Tree; }
orv::TdataSWort& ArchiveSession::SWort() { return *orv::Modules().SWort; }
orv::Tdatasuche& ArchiveSession::Suche() { return *orv::Modules().Suche; }
orv::Tdatabackup& ArchiveSession::Backup() { return *orv::Modules().Backup; }
orv::Tdatavispro& ArchiveSession::Vispro() { return *orv::Modules().Vispro; }
orv::TdataInhalt& ArchiveSession::Inhalt() { return *orv::Modules().Inhalt; }

// A requested end counts as success and returns 0; other standard exceptions return 1.
int Run(const std::function<int()>& body) {
    try {
        return body();
    } catch (const orv::TEndRequest&) {
        // Ended by SIGTERM/SIGINT: the archive session is closed by now.
        err() << "orvctl: beendet\n";
        return 0;
    } catch (const std::exception& e) {
        err() << "orvctl: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}

int Failed(const QString& what, const QString& reason) {
    err() << "orvctl: " << what << ": " << (reason.isEmpty() ? QStringLiteral("siehe Fehlerprotokoll") : reason) << "\n";
    return 1;
}

// On failure, including a number outside the int range, value is overwritten with 0.
bool ParseInt(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

QString Field(const QString& text) {
    QString f;
    f.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t': f += QStringLiteral("\\t"); break;
        case '\r': f += QStringLiteral("\\r"); break;
        case '\n': f += QStringLiteral("\\n"); break;
        // Escaping the backslash keeps a stored backslash followed by "t" (written \\t) distinct
        // from a real tab (written \t).
        case '\\': f += QStringLiteral("\\\\"); break;
        default: f += c;
        }
    }
    return f;
}

void PrintList(const std::vector<orv::TImageListe>& list, bool withDistance) {
    for (const orv::TImageListe& e : list) {
        out() << e.ID << '\t' << Field(e.Titel) << '\t' << Field(e.Autor) << '\t' << e.Zeit << '\t' << e.Groesse;
        if (withDistance) out() << '\t' << e.Wert1;
        out() << '\n';
    }
}

} // namespace orvctl

int main(int argc, char** argv) {
    // A long run (import, backup, restore, export, decode) stops at its next
    // step on SIGTERM/SIGINT.
    orv::WatchEndSignals();
    // Without TZ the C library checks /etc/localtime again for every local
    // time it converts (a file status call each: some 50 ms for a list of
    // 16 000 pictures); named this way it reads that same file once. A
    // one-shot process need not follow a change of the system's zone while
    // it runs.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // Arguments are read as file names are, by their bytes: a picture whose
    // name is not valid UTF-8 is reached (Qt's list would hold replacement
    // characters instead).
    QStringList args;
    for (int i = 1; i < argc; ++i) args << orv::FileNameFromBytes(QByteArray(argv[i]));
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h") {
        orvctl::Usage();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    const auto it = orvctl::Commands().find(name);
    if (it == orvctl::Commands().end()) {
        orvctl::err() << "orvctl: unknown command " << name << "\n";
        orvctl::Usage();
        return 2;
    }
    const int rc = it->second.fn(args);
    orvctl::out().flush();
    orvctl::err().flush();
    return rc;
}
