/*
 * Repairs null parent ids in the two tree tables. CheckDatabaseUpdate compares the stored
 * LASTUPDATE with each step's number and runs the steps that are due; each goes through RunStep
 * and so has a transaction of its own.
 */
#include "dataupdate.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/settings.h"
#include "datahaupt.h"

namespace orv {

Tdataupdate::Tdataupdate(Tdatahaupt& haupt) : TransUpdate_(haupt.Connection()) {}

Tdataupdate::~Tdataupdate() = default;

void Tdataupdate::RunStep(const char* sql) {
    // If the statement throws, Commit is not reached and the scope's destructor rolls the step
    // back.
    fb::WriteScope ws(TransUpdate_);
    fb::ExecuteSql(TransUpdate_, QString::fromLatin1(sql));
    ws.Commit();
}

void Tdataupdate::UpdateStep1() { RunStep("UPDATE TREE SET PARENDID=0 WHERE PARENDID IS NULL"); }

void Tdataupdate::UpdateStep2() { RunStep("UPDATE ZTREE SET PARENDID=0 WHERE PARENDID IS NULL"); }

void CheckDatabaseUpdate(Tdataupdate* update) {
    Silently(0, [&] {
        TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
        const int last = ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("LASTUPDATE"), 0);
        auto missing = [] { return fb::DbError(QStringLiteral("Tdataupdate gibt es nicht.")); };
        // A missing entry reads as 0 and both steps run; a stored 1 skips this one and runs only
        // step 2.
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
