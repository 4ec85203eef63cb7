#include "options.h"

#include "errorcodes.h"
#include "failure.h"
#include "regularfile.h"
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
        // always start from their defaults. One that cannot be opened (or is a
        // FIFO, which must not hold up the start) changes nothing.
        QFile f;
        OpenRegularFile(f, SettingsFile(QStringLiteral("orvsystem.ini")));
    });
}

} // namespace orv
