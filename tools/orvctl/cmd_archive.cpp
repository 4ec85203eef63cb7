// Archive commands: create an archive, check the configured one, and make the
// default embedded archive on first start.
#include "orvctl.h"

#include "app/settings.h"
#include "db/datahaupt.h"
#include "db/firebird/fbclient.h"
#include "db/firebird/fbdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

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

// Runs body through orvctl::Run with the client library present, and ends the
// library's work afterwards; 1 when the library is missing.
int WithClient(const std::function<int()>& body) {
    if (!ClientPresent()) return 1;
    const int rc = orvctl::Run(body);
    orv::fb::ShutdownClient();
    return rc;
}

} // namespace

ORVCTL_COMMAND("create-archive", "create-archive PATH    new archive at PATH (or host[/port]:path), named in database.ini") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl create-archive PATH\n";
        return 2;
    }
    const QString connection = NormalisedConnection(args[0]);
    return WithClient([&] {
        orv::CreateConfiguredArchive(connection);
        orvctl::out() << "Archiv angelegt: " << connection << "\n";
        return 0;
    });
}

ORVCTL_COMMAND("check", "check                  connect to the archive of database.ini; prints DB OK and the number of pictures") {
    return WithClient([] {
        orv::Tdatahaupt haupt;
        haupt.Open();
        orv::fb::Transaction tr(haupt.Connection());
        long long count = 0;
        {
            orv::fb::ReadScope rs(tr);
            orv::fb::Query q(tr, QStringLiteral("SELECT COUNT(ID) FROM BILDER"));
            q.Execute();
            if (q.Next()) count = q.Int64(QStringLiteral("COUNT"));
        }
        orvctl::out() << "DB OK\n" << count << " Bilder in der DB\n";
        return 0;
    });
}

ORVCTL_COMMAND("ensure-default-archive", "ensure-default-archive when database.ini names no archive: create archive.fdb in the settings folder") {
    if (!args.isEmpty()) {
        orvctl::err() << "usage: orvctl ensure-default-archive\n";
        return 2;
    }
    if (!orv::ConfiguredDatabase().isEmpty()) return 0;
    const QString path = orv::SettingsFile(QStringLiteral("archive.fdb"));
    return WithClient([&] {
        // An archive left from an earlier start is only named again.
        if (QFileInfo::exists(path))
            orv::WriteConfiguredDatabase(path);
        else
            orv::CreateConfiguredArchive(path);
        return 0;
    });
}
