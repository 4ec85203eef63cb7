#include "startup.h"

namespace orv {

StartupChoice ChooseStartMode(const QStringList& args) {
    StartupChoice c;
    if (!args.isEmpty() && args[0] == QLatin1String("-trace")) {
        c.Trace = true;
        c.FirstParamIndex = 2;
    }
    if (args.size() == c.FirstParamIndex - 1) {
        c.Mode = StartMode::Full;
        return c;
    }
    const QString& a = args[c.FirstParamIndex - 1];
    if (a == QLatin1String("-fimage"))
        c.Mode = StartMode::Full;
    else if (a == QLatin1String("-edit"))
        c.Mode = StartMode::Editor;
    else if (a == QLatin1String("-nodb"))
        c.Mode = StartMode::NoDatabase;
    else
        c.Mode = StartMode::Viewer;
    return c;
}

int& FirstParamIndex() {
    static int index = 1;
    return index;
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
