#pragma once
// orvctl: the headless command line over the engine. Each command file
// registers its commands with ORVCTL_COMMAND; main() dispatches by name.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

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

} // namespace orvctl

#define ORVCTL_CONCAT2(a, b) a##b
#define ORVCTL_CONCAT(a, b) ORVCTL_CONCAT2(a, b)
// ORVCTL_COMMAND("name", "usage text") { ... body using args ... return 0; }
#define ORVCTL_COMMAND(name, usage)                                                             \
    static int ORVCTL_CONCAT(orvctl_cmd_, __LINE__)(const QStringList& args);                  \
    static const ::orvctl::Registrar ORVCTL_CONCAT(orvctl_reg_, __LINE__)(                     \
        name, usage, ORVCTL_CONCAT(orvctl_cmd_, __LINE__));                                     \
    static int ORVCTL_CONCAT(orvctl_cmd_, __LINE__)([[maybe_unused]] const QStringList& args)
