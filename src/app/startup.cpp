/*
 * Turns the command line into a start mode and a file to show, answers the two information
 * options, and keeps the argument list for later lookups. The first two work only on the list
 * passed in; StartArgument reads the stored one, which is empty until a caller fills it through
 * the reference from StartArguments. Positions count from 1, so list accesses subtract one.
 */
#include "startup.h"

namespace orv {

StartupChoice ChooseStartMode(const QStringList& args) {
    StartupChoice c;
    if (!args.isEmpty() && args[0] == QLatin1String("-trace")) {
        c.Trace = true;
        c.FirstParamIndex = 2;
    }
    // True for no arguments (0 == 0) and for "-trace" alone (1 == 1). Past this point the mode
    // argument exists, so the access below is within the list.
    if (args.size() == c.FirstParamIndex - 1) {
        c.Mode = StartMode::Full;
        return c;
    }
    const QString& a = args[c.FirstParamIndex - 1];
    // For "-trace -edit a.jpg" FirstParamIndex is 2, so a is "-edit" and next is "a.jpg".
    const QString next = c.FirstParamIndex < args.size() ? args[c.FirstParamIndex] : QString();
    if (a == QLatin1String("-fimage")) {
        c.Mode = StartMode::Full;
        c.StartFile = next;
    } else if (a == QLatin1String("-edit")) {
        c.Mode = StartMode::Editor;
        c.StartFile = next;
    } else if (a == QLatin1String("-nodb")) {
        c.Mode = StartMode::NoDatabase;
    } else {
        // An unknown option also lands here, but leaves StartFile empty.
        c.Mode = StartMode::Viewer;
        if (!a.startsWith(QLatin1Char('-'))) c.StartFile = a;
    }
    return c;
}

QString CommandLineInfo(const QStringList& args) {
    // "-trace --help" has two arguments and so gives no text.
    if (args.size() != 1) return {};
    if (args[0] == QLatin1String("--version")) return QStringLiteral("ORV-System " ORV_VERSION "\n");
    if (args[0] != QLatin1String("--help")) return {};
    return QStringLiteral(
        "Aufruf: orv-system [-trace] [-fimage DATEI | -nodb | -edit [DATEI] | DATEI]\n"
        "\n"
        "  (ohne Argument)   das Bildarchiv: Hauptfenster mit der Datenbank\n"
        "  -fimage DATEI     das Bildarchiv, DATEI im Dateimodus gezeigt\n"
        "  -nodb             das Hauptfenster ohne Datenbank\n"
        "  -edit [DATEI]     nur die Bildbearbeitung\n"
        "  DATEI             die Vollbildanzeige mit DATEI und den Bildern ihres Ordners\n"
        "  -trace            vor den anderen Argumenten: schreibt orvtrace.log\n"
        "  --help, --version diese Hilfe, die Programmversion\n"
        "\n"
        "Einstellungen, Protokolle und das Archiv liegen in $ORV_HOME, sonst im Ordner\n"
        "des Programms (wenn beschreibbar und nicht installiert), sonst in\n"
        "~/.local/share/orv-system. Die Archivdatenbank nennt database.ini dort.\n");
}

QStringList& StartArguments() {
    static QStringList args;
    return args;
}

QString StartArgument(int position) {
    const QStringList& a = StartArguments();
    return position >= 1 && position <= a.size() ? a[position - 1] : QString();
}

} // namespace orv
