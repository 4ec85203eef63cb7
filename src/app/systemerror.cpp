/*
 * Maps an errno value to one German sentence through a single switch and keeps no state of its
 * own. A code without a case gets the system's own wording, with its number in front.
 */
#include "systemerror.h"

#include <cerrno>
#include <cstring>

namespace orv {

QString SystemErrorText(int error) {
    switch (error) {
    case ENOSPC: return QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    case EDQUOT: return QStringLiteral("Das Speicherkontingent auf dem Datenträger ist ausgeschöpft.");
    case EFBIG: return QStringLiteral("Die Datei ist zu groß für den Datenträger.");
    case EROFS: return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    // Both codes mean a refused right, so they share one text; the user is not told which of the
    // two it was.
    case EACCES:
    case EPERM: return QStringLiteral("Keine Zugriffsrechte.");
    case ENOENT: return QStringLiteral("Die Datei oder der Ordner existiert nicht.");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler des Datenträgers.");
    case ENOMEM: return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case EMFILE:
    case ENFILE: return QStringLiteral("Zu viele offene Dateien.");
    case ENAMETOOLONG: return QStringLiteral("Der Dateiname ist zu lang.");
    case ENOTDIR: return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    case EISDIR: return QStringLiteral("Das ist ein Ordner.");
    case EEXIST: return QStringLiteral("Die Datei existiert schon.");
    case ELOOP: return QStringLiteral("Die symbolische Verknüpfung verweist im Kreis auf sich selbst.");
    case ETIMEDOUT: return QStringLiteral("Die Verbindung hat zu lange nicht geantwortet.");
    case ECONNREFUSED: return QStringLiteral("Die Verbindung wurde abgewiesen.");
    default:
        // The strerror text comes in the locale's 8-bit encoding, hence fromLocal8Bit. It is
        // inserted by the last arg call, so a "%" in it is not taken for a placeholder.
        return QStringLiteral("Systemfehler %1 (%2).").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace orv
