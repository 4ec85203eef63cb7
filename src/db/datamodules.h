#pragma once
// The data modules: process-wide, one instance each, created only in the full
// start with the client library present, and null in every other case (code
// that runs in the other modes tests Modules().Haupt to know whether database
// functions exist).
//
// Start-up (full start, after orv::fb::ProbeClientLibrary() succeeded) creates
// them one by one in this fixed order, each after its own trace line:
//     Modules().Haupt  = std::make_unique<Tdatahaupt>();   // reads database.ini, connects (failure dropped)
//     Modules().Tree   = std::make_unique<Tdatatree>();    // binds TransTree (3100 on failure)
//     Modules().Images = std::make_unique<Tdataimages>(); // binds TSelect, TInsert, TransImages(1) (1000 on failure)
//     Modules().SWort  = std::make_unique<TdataSWort>();  // binds SWortTrans, SWortAddTrans (failure dropped)
//     Modules().Suche  = std::make_unique<Tdatasuche>();  // binds TSuche (failure dropped)
//     ... Tdatabackup ...
//     Modules().Update = std::make_unique<Tdataupdate>();  // binds TransUpdate (6150 on failure)
// Uglobal's Init then calls
//     CheckDatabaseUpdate();          // step 4: LASTUPDATE check, logs 6151/6152 without modules
//     Modules().Haupt->Open();        // step 9.2: throws fb::DbError when the archive is unreachable
// and FreeDataModules() runs once at the end of the process.
#include "dataimages.h"
#include "datasuche.h"
#include "dataswort.h"
#include "datahaupt.h"
#include "datatree.h"
#include "dataupdate.h"

#include <functional>
#include <memory>

namespace orv {

struct DataModules {
    std::unique_ptr<Tdatahaupt> Haupt;
    std::unique_ptr<Tdatatree> Tree;
    std::unique_ptr<Tdataimages> Images;
    std::unique_ptr<TdataSWort> SWort;
    std::unique_ptr<Tdatasuche> Suche;
    std::unique_ptr<Tdataupdate> Update;
};

DataModules& Modules();

// Creates every data module in the fixed start-up order (Tdatahaupt first:
// every later module binds its transactions to its connection). trace, when
// given, is called with each module's trace text before it is created.
void CreateDataModules(const std::function<void(const char*)>& trace = {});

// Frees the modules in the reverse order of their creation (Tdatahaupt last,
// since every other module holds transactions on its connection). Never throws.
void ReleaseDataModules();

// ReleaseDataModules(), then ends the client library's work (closes what is
// left and stops the embedded engine). For the end of the process.
void FreeDataModules();

} // namespace orv
