#pragma once
// orvctl: the headless command line over the engine. Each command file
// registers its commands with ORVCTL_COMMAND; main() dispatches by name.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

namespace orv {
class TOrvDIBImage;
class Tdatahaupt;
class Tdataimages;
class Tdatatree;
class TdataSWort;
class Tdatasuche;
class Tdatabackup;
class Tdatavispro;
class TdataInhalt;
struct TImageListe;
} // namespace orv

namespace orvctl {

using CommandFn = std::function<int(const QStringList& args)>;

struct Registrar {
    Registrar(const char* name, const char* usage, CommandFn fn);
};

QTextStream& out(); // standard output, UTF-8
QTextStream& err(); // standard error, UTF-8

// Value of "--name VALUE" in args (removed from args); def when absent.
QString TakeOption(QStringList& args, const QString& name, const QString& def = {});
// True when "--name" is present (removed from args).
bool TakeFlag(QStringList& args, const QString& name);

// The configured archive (database.ini) with every data module, created in
// the start-up order and connected; freed at the end. Throws with a clear
// message when the client library or the archive cannot be reached.
class ArchiveSession {
public:
    ArchiveSession();
    ~ArchiveSession();
    ArchiveSession(const ArchiveSession&) = delete;
    ArchiveSession& operator=(const ArchiveSession&) = delete;
    orv::Tdatahaupt& Haupt();
    orv::Tdataimages& Images();
    orv::Tdatatree& Tree();
    orv::TdataSWort& SWort();
    orv::Tdatasuche& Suche();
    orv::Tdatabackup& Backup();
    orv::Tdatavispro& Vispro();
    orv::TdataInhalt& Inhalt();
};

// Writes the picture in the format its extension names (.bmp 24 bit, .jpg
// quality 90, .tif, .png level 7). False with the reason in error.
bool SavePictureByExtension(const orv::TOrvDIBImage& img, const QString& path, QString& error);

// Runs a command body; a failure is printed and gives exit code 1.
int Run(const std::function<int()>& body);

// Prints "orvctl: what: reason" (the reason a routine gave, or a pointer to
// the error log when it gave none) and gives exit code 1.
int Failed(const QString& what, const QString& reason);

// Whole number in text; false when it is none.
bool ParseInt(const QString& text, int& value);

// Picture rows, tab-separated: ID, Titel, Autor, Zeit, Groesse (and the
// distance of a similarity list as a last column).
// A stored text as one field of tab-separated output: tab, carriage return,
// line feed and the backslash itself written as \t, \r, \n and \\, so a
// title or name holding them cannot split a row.
QString Field(const QString& text);

void PrintList(const std::vector<orv::TImageListe>& list, bool withDistance = false);

} // namespace orvctl

#define ORVCTL_CONCAT2(a, b) a##b
#define ORVCTL_CONCAT(a, b) ORVCTL_CONCAT2(a, b)
// ORVCTL_COMMAND("name", "usage text") { ... body using args ... return 0; }
#define ORVCTL_COMMAND(name, usage)                                                             \
    static int ORVCTL_CONCAT(orvctl_cmd_, __LINE__)(const QStringList& args);                  \
    static const ::orvctl::Registrar ORVCTL_CONCAT(orvctl_reg_, __LINE__)(                     \
        name, usage, ORVCTL_CONCAT(orvctl_cmd_, __LINE__));                                     \
    static int ORVCTL_CONCAT(orvctl_cmd_, __LINE__)([[maybe_unused]] const QStringList& args)
