#include "dbtestsupport.h"

#include "db/datamodules.h"
#include "db/schema/archiveschema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace orvtest {

namespace {

// Making an archive runs the whole schema; every test copies one made once
// instead. Tests run as separate processes, so the template is kept in the
// temporary folder under a name that changes with the schema, and is put in
// place by an atomic rename.
QString TemplateArchive() {
    static QString path;
    if (!path.isEmpty()) return path;
    const QByteArray digest =
        QCryptographicHash::hash(orv::ArchiveSchemaStatements().join(QLatin1Char(';')).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    const QString target = QDir::tempPath() + QStringLiteral("/orv-archive-template-%1-%2.fdb")
                                                  .arg(::geteuid())
                                                  .arg(QString::fromLatin1(digest));
    if (!QFile::exists(target)) {
        QTemporaryDir dir;
        if (!dir.isValid()) throw std::runtime_error("no temporary folder for the template archive");
        const QString file = dir.path() + QStringLiteral("/template.fdb");
        orv::fb::ConnectParams p;
        p.Database = file;
        orv::CreateArchive(p);
        if (!QFile::copy(file, target + QStringLiteral(".") + QString::number(::getpid())) ||
            ::rename(QFile::encodeName(target + QStringLiteral(".") + QString::number(::getpid())).constData(),
                     QFile::encodeName(target).constData()) != 0)
            throw std::runtime_error("cannot keep the template archive at " + target.toStdString());
    }
    path = target;
    return path;
}

// Ends the client library's work once all tests have run.
class ClientEnvironment : public testing::Environment {
public:
    void TearDown() override { orv::fb::ShutdownClient(); }
};
const auto* const g_env = testing::AddGlobalTestEnvironment(new ClientEnvironment);

} // namespace

QString TestServer() { return QString::fromLocal8Bit(qgetenv("ORV_TEST_SERVER")).trimmed(); }

TempArchive::TempArchive(DbKind kind) {
    file_ = home_.File(QStringLiteral("archive.fdb"));
    if (!QFile::copy(TemplateArchive(), file_))
        throw std::runtime_error("cannot copy the template archive to " + file_.toStdString());
    QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner);
    if (kind == DbKind::Server) {
        const QString server = TestServer();
        if (server.isEmpty()) throw std::runtime_error("ORV_TEST_SERVER is not set");
        // The server runs on this machine as the same user and opens the file itself.
        connection_ = server + QLatin1Char(':') + file_;
    } else {
        connection_ = file_;
    }
    orv::WriteConfiguredDatabase(connection_);
}

TempArchive::~TempArchive() = default;

void ArchiveTest::SetUp() {
    if (GetParam() == DbKind::Server && TestServer().isEmpty())
        GTEST_SKIP() << "ORV_TEST_SERVER is not set";
    archive_ = std::make_unique<TempArchive>(GetParam());
    orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
    ASSERT_TRUE(orv::Modules().Haupt->Connected()) << "no connection to " << archive_->Connection().toStdString();
}

void ArchiveTest::TearDown() {
    orv::ReleaseDataModules();
    archive_.reset();
}

orv::fb::Database& ArchiveTest::Db() { return orv::Modules().Haupt->Connection(); }

std::string DbKindName(const testing::TestParamInfo<DbKind>& info) {
    return info.param == DbKind::Server ? "server" : "embedded";
}

} // namespace orvtest
