#pragma once
// Tdataupdate and the schema update check run by the start-up.
#include "db/firebird/fbdatabase.h"

#include <memory>

namespace orv {

class Tdatahaupt;

class Tdataupdate {
public:
    // Binds TransUpdate to the connection of haupt, which outlives the module.
    explicit Tdataupdate(Tdatahaupt& haupt);
    ~Tdataupdate();

    // Update step 1 and 2 in TransUpdate, committed at the end, rolled back on
    // failure. Throw fb::DbError.
    void UpdateStep1();
    void UpdateStep2();

    fb::Transaction& TransUpdate() { return TransUpdate_; }

private:
    void RunStep(const char* sql);
    fb::Transaction TransUpdate_;
};

// The schema update check: reads [MAIN] LASTUPDATE of orvsystem.ini; below 1
// runs step 1 (failure logged 6151), below 2 step 2 (6152); then writes
// LASTUPDATE = 2 whatever the steps gave. With no update module each step
// logs its failure instead of running. A failure of the settings file is
// dropped. update is null when the program runs without data modules.
void CheckDatabaseUpdate(Tdataupdate* update);

} // namespace orv
