#pragma once
// The data modules of the process: one instance each, created only in the
// full start with the client library present, and null in every other case.
//
// Only two places look them up here: the program's start-up (src/ui/uglobal)
// and orvctl's archive session. Everything else receives the module it works
// with (data classes take Tdatahaupt& in their constructor, the import takes
// Tdataimages&), so a test or a tool can build exactly the modules it needs:
//     orv::Tdatahaupt haupt;            // reads database.ini, connects
//     haupt.Open();                     // throws fb::DbError when unreachable
//     orv::Tdataimages images(haupt);   // binds its transactions to haupt
//
// The start-up creates them one by one with CreateDataModules (Tdatahaupt
// first, then the modules that bind transactions to its connection), runs
// the schema update check (CheckDatabaseUpdate(Modules().Update.get())),
// opens the archive (Modules().Haupt->Open()), and calls FreeDataModules()
// once at the end of the process.
#include "archivereadahead.h"
#include "databackup.h"
#include "dataexport.h"
#include "dataimages.h"
#include "datasuche.h"
#include "dataswort.h"
#include "datahaupt.h"
#include "datainhalt.h"
#include "datatree.h"
#include "datavispro.h"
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
    std::unique_ptr<Tdatabackup> Backup;
    std::unique_ptr<Tdatavispro> Vispro;
    std::unique_ptr<TdataInhalt> Inhalt;
    std::unique_ptr<Tdataexport> Export;
    std::unique_ptr<Tdataupdate> Update;
    // Started by the start-up once the archive is open (archivereadahead.h);
    // released first, since it feeds Suche and Images.
    std::unique_ptr<TArchiveReadAhead> ReadAhead;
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
