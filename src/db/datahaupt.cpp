#include "datahaupt.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/regularfile.h"
#include "app/settings.h"
#include "db/schema/archiveschema.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace orv {

const QString kArchiveInUse = QStringLiteral("Das Archiv wird gerade von einem anderen Programm benutzt "
                                             "(ORV-System oder orvctl); bitte jenes zuerst beenden.");

QString ConfiguredDatabase() {
    return TIniFile(SettingsFile(QStringLiteral("database.ini")))
        .ReadString(QStringLiteral("MAIN"), QStringLiteral("DATABASE"))
        .trimmed();
}

void WriteConfiguredDatabase(const QString& connection) {
    TIniFile(SettingsFile(QStringLiteral("database.ini")))
        .WriteString(QStringLiteral("MAIN"), QStringLiteral("DATABASE"), connection);
}

void CreateConfiguredArchive(const QString& connection) {
    const fb::ConnectParams params = ArchiveConnectParams(connection);
    // The entry is written only after creation succeeded, so a failed creation leaves database.ini
    // as it was.
    if (const auto failure = FailureOf<std::exception>([&] { CreateArchive(params); }))
        throw fb::DbError(QStringLiteral("Das Archiv konnte nicht angelegt werden: ") + *failure);
    if (const auto failure = FailureOf<std::exception>([&] { WriteConfiguredDatabase(connection); })) {
        // An archive nobody names would block the next try ("gibt es schon").
        RemoveArchive(params);
        throw fb::DbError(QStringLiteral("Das Archiv wurde wieder entfernt, weil es nicht eingetragen werden konnte: ") +
                          *failure);
    }
}

QString DatabasePassword() {
    const QByteArray env = qgetenv("ORV_DB_PASSWORD");
    if (!env.isEmpty()) return QString::fromUtf8(env);
    const QString path = SettingsFile(QStringLiteral("database.pass"));
    // Owner and permissions are those of the file read (a link is followed to
    // its file); a FIFO or device is refused without waiting for it.
    const TFileRead file = ReadRegularFile(path, kMaxPasswordFileBytes);
    if (file.Fehlt) return {};
    if (!file.Ok())
        throw fb::DbError(QStringLiteral("Die Passwortdatei kann nicht gelesen werden: ") + file.Fehler);
    if (file.Besitzer != ::geteuid() || (file.Rechte & 077) != 0)
        throw fb::DbError(QStringLiteral("Die Passwortdatei %1 darf nur ihrem Besitzer gehören und nur von "
                                         "ihm lesbar sein (chmod 600).")
                              .arg(path));
    const qsizetype end = file.Bytes.indexOf('\n');
    QByteArray line = end < 0 ? file.Bytes : file.Bytes.first(end);
    while (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

namespace {
std::atomic<int> g_cachePages{0};
} // namespace

void SetArchiveCachePages(int pages) { g_cachePages = std::max(pages, 0); }

fb::ConnectParams ArchiveConnectParams(const QString& connection) {
    fb::ConnectParams p;
    p.Database = connection;
    p.User = QStringLiteral("ORV");
    if (fb::IsServerConnection(connection)) p.Password = DatabasePassword();
    p.CachePages = g_cachePages;
    return p;
}

Tdatahaupt::Tdatahaupt() {
    Silently(0, [&] {
        Close();
        Open();
        return 0;
    });
}

Tdatahaupt::~Tdatahaupt() = default;

void Tdatahaupt::Open() {
    if (db_.Connected()) return;
    const QString connection = ConfiguredDatabase();
    if (connection.isEmpty())
        throw fb::DbError(QStringLiteral("In %1 ist keine Datenbank angegeben ([MAIN] DATABASE).")
                              .arg(SettingsFile(QStringLiteral("database.ini"))));
    const std::exception_ptr failure = Captured([&] { db_.Open(ArchiveConnectParams(connection)); });
    if (failure) {
        // The embedded engine lets one program at a time open an archive
        // file; its own report of that is a raw lock error.
        if (CapturedText(failure).contains(QLatin1String("already opened with engine instance")))
            throw fb::DbError(kArchiveInUse);
        std::rethrow_exception(failure);
    }
    OnFailure close([&] { db_.Close(); });
    const ArchiveCatalog catalog = ReadArchiveCatalog(db_);
    RequireArchiveSchema(catalog, connection);
    // An archive that cannot take the update (another program holds the
    // table) still opens; pictures are stored without their hash then and
    // the duplicate check finds nothing.
    ProtectVoid({err::kSchemaContentHash, kLayerData, nullptr}, [&] { UpdateContentHashColumn(db_, catalog); });
    UpdateArchiveSchema(db_, catalog);
}

void Tdatahaupt::Close() noexcept { db_.Close(); }

} // namespace orv
