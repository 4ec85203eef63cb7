// Archive commands: create an archive, check the configured one, and make the
// default embedded archive on first start.
#include "orvctl.h"

#include "app/settings.h"
#include "db/datahaupt.h"
#include "db/firebird/fbclient.h"
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A local path is made absolute, so that database.ini does not depend on the
// folder orvctl was started in.
QString NormalisedConnection(const QString& arg) {
    if (orv::fb::IsServerConnection(arg)) return arg;
    return QFileInfo(arg).absoluteFilePath();
}

bool ClientPresent() {
    if (orv::fb::ProbeClientLibrary()) return true;
    orvctl::err() << "orvctl: Firebird-Client-Bibliothek " << orv::fb::ClientLibraryName()
                  << " nicht gefunden\n";
    return false;
}

// Creates the archive and names it in database.ini; 0 or 1.
int CreateAndConfigure(const QString& connection) {
    try {
        orv::CreateArchive(orv::ArchiveConnectParams(connection));
        orv::WriteConfiguredDatabase(connection);
    } catch (const std::exception& e) {
        orvctl::err() << "orvctl: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    return 0;
}

} // namespace

ORVCTL_COMMAND("create-archive", "create-archive PATH    new archive at PATH (or host[/port]:path), named in database.ini") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl create-archive PATH\n";
        return 2;
    }
    if (!ClientPresent()) return 1;
    const QString connection = NormalisedConnection(args[0]);
    const int rc = CreateAndConfigure(connection);
    orv::fb::ShutdownClient();
    if (rc == 0) orvctl::out() << "Archiv angelegt: " << connection << "\n";
    return rc;
}

ORVCTL_COMMAND("check", "check                  connect to the archive of database.ini; prints DB OK and the number of pictures") {
    if (!ClientPresent()) return 1;
    int rc = 0;
    try {
        orv::Tdatahaupt haupt;
        orvctl::OpenArchive(haupt);
        orv::fb::Transaction tr(haupt.Connection());
        long long count = 0;
        {
            orv::fb::ReadScope rs(tr);
            orv::fb::Query q(tr, QStringLiteral("SELECT COUNT(ID) FROM BILDER"));
            q.Execute();
            if (q.Next()) count = q.Int64(QStringLiteral("COUNT"));
        }
        orvctl::out() << "DB OK\n" << count << " Bilder in der DB\n";
    } catch (const std::exception& e) {
        orvctl::err() << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    orv::fb::ShutdownClient();
    return rc;
}

ORVCTL_COMMAND("ensure-default-archive", "ensure-default-archive when database.ini names no archive: create archive.fdb in the settings folder") {
    if (!args.isEmpty()) {
        orvctl::err() << "usage: orvctl ensure-default-archive\n";
        return 2;
    }
    if (!orv::ConfiguredDatabase().isEmpty()) return 0;
    if (!ClientPresent()) return 1;
    const QString path = orv::SettingsFile(QStringLiteral("archive.fdb"));
    int rc = 0;
    if (QFileInfo::exists(path)) {
        // An archive left from an earlier start: only name it again.
        try {
            orv::WriteConfiguredDatabase(path);
        } catch (const std::exception& e) {
            orvctl::err() << "orvctl: " << QString::fromUtf8(e.what()) << "\n";
            rc = 1;
        }
    } else {
        rc = CreateAndConfigure(path);
    }
    orv::fb::ShutdownClient();
    return rc;
}
