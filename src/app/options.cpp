#include "options.h"

#include "errorcodes.h"
#include "failure.h"
#include "settings.h"

#include <QFile>

namespace orv {

TOptionen& Optionen() {
    static TOptionen o;
    return o;
}

void LoadOptionen() {
    ProtectVoid({err::kLoadOptionen, kLayerUnit}, [] {
        Optionen() = TOptionen{};
        // The settings file is opened and closed without reading a key: the options
        // always start from their defaults.
        QFile f(SettingsFile(QStringLiteral("orvsystem.ini")));
        if (f.exists() && f.open(QIODevice::ReadOnly)) f.close();
    });
}

} // namespace orv
