#include "buttonicons.h"

#include <QFile>

static void InitButtonResources() { Q_INIT_RESOURCE(orvapp); }

namespace orv {

QIcon ButtonIcon(const char* name) {
    InitButtonResources();
    const QString file = QStringLiteral(":/orv/buttons/%1.png").arg(QLatin1String(name));
    // QIcon adds the "@2x" file of the same name by itself.
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

} // namespace orv
