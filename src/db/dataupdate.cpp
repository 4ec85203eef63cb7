#include "dataupdate.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/settings.h"
#include "datahaupt.h"
#include "datamodules.h"

namespace orv {

Tdataupdate::Tdataupdate() : Tdataupdate(Modules().Haupt.get()) {}

Tdataupdate::Tdataupdate(Tdatahaupt* haupt) {
    ProtectVoid({err::kDataUpdateCreate, kLayerData, nullptr}, [&] {
        if (!haupt) throw fb::DbError(QStringLiteral("Tdatahaupt gibt es nicht."));
        TransUpdate_ = std::make_unique<fb::Transaction>(haupt->Connection());
    });
}

Tdataupdate::~Tdataupdate() = default;

void Tdataupdate::RunStep(const char* sql) {
    if (!TransUpdate_) throw fb::DbError(QStringLiteral("TransUpdate ist an keine Verbindung gebunden."));
    fb::WriteScope ws(*TransUpdate_);
    fb::ExecuteSql(*TransUpdate_, QString::fromLatin1(sql));
    ws.Commit();
}

void Tdataupdate::UpdateStep1() { RunStep("UPDATE TREE SET PARENDID=0 WHERE PARENDID IS NULL"); }

void Tdataupdate::UpdateStep2() { RunStep("UPDATE ZTREE SET PARENDID=0 WHERE PARENDID IS NULL"); }

void CheckDatabaseUpdate() { CheckDatabaseUpdate(Modules().Update.get()); }

void CheckDatabaseUpdate(Tdataupdate* update) {
    Silently(0, [&] {
        TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
        const int last = ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("LASTUPDATE"), 0);
        auto missing = [] { return fb::DbError(QStringLiteral("Tdataupdate gibt es nicht.")); };
        if (last < 1)
            ProtectVoid({err::kDataUpdateStep1, kLayerData, nullptr}, [&] {
                if (!update) throw missing();
                update->UpdateStep1();
            });
        if (last < 2)
            ProtectVoid({err::kDataUpdateStep2, kLayerData, nullptr}, [&] {
                if (!update) throw missing();
                update->UpdateStep2();
            });
        ini.WriteInteger(QStringLiteral("MAIN"), QStringLiteral("LASTUPDATE"), 2);
        return 0;
    });
}

} // namespace orv
