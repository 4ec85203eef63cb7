/*
 * Owns the process-wide set of data modules and controls their lifetime. CreateDataModules fills
 * the set that Modules() hands out, and ReleaseDataModules empties it again without destroying the
 * set itself.
 */
#include "datamodules.h"

namespace orv {

DataModules& Modules() {
    static DataModules modules;
    return modules;
}

void CreateDataModules(const std::function<void(const char*)>& trace) {
    const auto step = [&](const char* text) {
        // Calling an empty std::function would throw, and trace is empty by default.
        if (trace) trace(text);
    };
    DataModules& m = Modules();
    step("Erzeuge TDatahaupt");
    // The constructor swallows a failed connection, so the modules below are built even while the
    // archive is closed.
    m.Haupt = std::make_unique<Tdatahaupt>();
    step("Erzeuge TDataTree");
    m.Tree = std::make_unique<Tdatatree>(*m.Haupt);
    step("Erzeuge TDataImages");
    m.Images = std::make_unique<Tdataimages>(*m.Haupt);
    step("Erzeuge TDataSWort");
    m.SWort = std::make_unique<TdataSWort>(*m.Haupt);
    step("Erzeuge TDataSuche");
    m.Suche = std::make_unique<Tdatasuche>(*m.Haupt);
    // The visual programs belong to the picture records' step of the start-up.
    m.Vispro = std::make_unique<Tdatavispro>(*m.Haupt);
    m.Inhalt = std::make_unique<TdataInhalt>(*m.Haupt);
    m.Export = std::make_unique<Tdataexport>(*m.Haupt);
    step("Erzeuge TDataBackup");
    // Backup also receives Images, so Images must be created before it and released after it.
    m.Backup = std::make_unique<Tdatabackup>(*m.Haupt, *m.Images);
    step("Erzeuge TDataUpdate");
    m.Update = std::make_unique<Tdataupdate>(*m.Haupt);
}

void ReleaseDataModules() {
    DataModules& m = Modules();
    // Resetting a null pointer does nothing, so this also works when ReadAhead was never started
    // or after a second call.
    m.ReadAhead.reset();
    m.Update.reset();
    m.Backup.reset();
    m.Export.reset();
    m.Inhalt.reset();
    m.Vispro.reset();
    m.Suche.reset();
    m.SWort.reset();
    m.Images.reset();
    m.Tree.reset();
    m.Haupt.reset();
}

void FreeDataModules() {
    ReleaseDataModules();
    fb::ShutdownClient();
}

} // namespace orv
