/*
 * Gives the client layer its way into the loaded library: Master probes the library and fetches
 * the root interface, and Provider and StatusText build on it. The provider is shared under a
 * mutex until ShutdownClient gives it up.
 */
#include "fbcall.h"

#include "fbclient.h"

#include <mutex>

using namespace Firebird;

namespace orv::fb {

namespace {

using MasterFn = IMaster* (*)();

std::mutex g_providerMutex;
IProvider* g_provider = nullptr;

} // namespace

IMaster* Master() {
    // A throw leaves the static uninitialised, so the next call runs this again, though the probe
    // itself keeps its first result.
    static IMaster* master = [] {
        if (!ProbeClientLibrary())
            throw DbError(QStringLiteral("Die Firebird-Client-Bibliothek %1 ist nicht verfügbar.")
                              .arg(ClientLibraryName()));
        auto fn = reinterpret_cast<MasterFn>(ClientSymbol("fb_get_master_interface"));
        if (!fn)
            throw DbError(QStringLiteral("Die Firebird-Client-Bibliothek %1 bietet keine "
                                         "Schnittstelle fb_get_master_interface.")
                              .arg(ClientLibraryName()));
        return fn();
    }();
    return master;
}

IProvider* Provider() {
    std::lock_guard lock(g_providerMutex);
    if (!g_provider) g_provider = Master()->getDispatcher();
    return g_provider;
}

QString StatusText(IStatus* status) {
    char buffer[4096];
    buffer[0] = 0;
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    QString text = QString::fromUtf8(buffer).trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

long StatusCode(IStatus* status) {
    const intptr_t* v = status->getErrors();
    // The vector starts with a tag followed by its value; only the tag isc_arg_gds makes v[1] an
    // error code.
    return (v && v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
}

void ShutdownClient() noexcept {
    std::lock_guard lock(g_providerMutex);
    if (!g_provider) return;
    Quietly([&](CheckStatusWrapper* st) { g_provider->shutdown(st, 0, fb_shutrsn_app_stopped); });
    g_provider->release();
    // Without the null, a later Provider call would return the released interface.
    g_provider = nullptr;
}

} // namespace orv::fb
