#include "datamodules.h"

namespace orv {

DataModules& Modules() {
    static DataModules modules;
    return modules;
}

void ReleaseDataModules() {
    DataModules& m = Modules();
    m.Update.reset();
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
