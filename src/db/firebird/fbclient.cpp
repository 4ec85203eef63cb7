#include "fbclient.h"

#include <QFile>
#include <dlfcn.h>
#include <mutex>

namespace orv::fb {

namespace {
void* g_handle = nullptr;
bool g_probed = false;
bool g_ok = false;
std::mutex g_mutex;
} // namespace

QString ClientLibraryName() {
    const QByteArray env = qgetenv("ORV_FBCLIENT");
    return env.isEmpty() ? QStringLiteral("libfbclient.so.2") : QString::fromLocal8Bit(env);
}

bool ProbeClientLibrary() {
    std::lock_guard lock(g_mutex);
    if (g_probed) return g_ok;
    g_probed = true;
    g_handle = ::dlopen(QFile::encodeName(ClientLibraryName()).constData(), RTLD_NOW | RTLD_GLOBAL);
    g_ok = g_handle && ::dlsym(g_handle, "isc_sql_interprete");
    return g_ok;
}

void* ClientLibraryHandle() { return g_handle; }

void* ClientSymbol(const char* name) { return g_handle ? ::dlsym(g_handle, name) : nullptr; }

} // namespace orv::fb
