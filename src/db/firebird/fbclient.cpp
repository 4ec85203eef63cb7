#include "fbclient.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// The lock folder the engine uses when FIREBIRD_LOCK is not set.
constexpr const char* kSharedLockDir = "/tmp/firebird";

bool UsablePrivateDir(const QByteArray& dir) {
    ::mkdir(dir.constData(), 0700);
    struct stat st {};
    // Must be our own real folder: no symbolic link, nobody else's folder.
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}
} // namespace

void PrepareEmbeddedEnvironment() {
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
    struct stat st {};
    if (::stat(kSharedLockDir, &st) == 0) {
        if (S_ISDIR(st.st_mode) && ::access(kSharedLockDir, R_OK | W_OK | X_OK) == 0) return;
    } else if (::geteuid() == 0) {
        return; // root: the engine creates the shared folder itself
    }
    // The shared folder belongs to the server's group: a user outside it gets
    // a lock folder of his own. All processes of one user agree on it.
    QList<QByteArray> candidates{QByteArray("/tmp/firebird-") + QByteArray::number(::geteuid())};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) candidates.append(runtime + "/firebird");
    for (const QByteArray& dir : candidates) {
        if (UsablePrivateDir(dir)) {
            ::setenv("FIREBIRD_LOCK", dir.constData(), 0);
            return;
        }
    }
}

bool ProbeClientLibrary() {
    std::lock_guard lock(g_mutex);
    if (g_probed) return g_ok;
    g_probed = true;
    PrepareEmbeddedEnvironment();
    g_handle = ::dlopen(QFile::encodeName(ClientLibraryName()).constData(), RTLD_NOW | RTLD_GLOBAL);
    g_ok = g_handle && ::dlsym(g_handle, "isc_sql_interprete");
    return g_ok;
}

void* ClientLibraryHandle() { return g_handle; }

void* ClientSymbol(const char* name) { return g_handle ? ::dlsym(g_handle, name) : nullptr; }

} // namespace orv::fb
