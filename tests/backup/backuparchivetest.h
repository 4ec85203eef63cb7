#pragma once
// The fixture of the backup tests on a real archive: the test archive of
// orvtest::ArchiveTest (embedded, or on the test server) with the data
// classes of the stored pictures and of the backup.
#include "db/databackup.h"
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <memory>

namespace backuptest {

class BackupArchiveTest : public orvtest::ArchiveTest {
protected:
    void SetUp() override {
        orvtest::ArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
        orv::Modules().Backup = std::make_unique<orv::Tdatabackup>(*orv::Modules().Haupt, *orv::Modules().Images);
    }
    orv::Tdataimages& Images() { return *orv::Modules().Images; }
    orv::Tdatabackup& Data() { return *orv::Modules().Backup; }
};

} // namespace backuptest
