#pragma once
// The data modules the main window works with. Start-up hands them over
// once the archive is open; without database functions all are null.
namespace orv {

class Tdatatree;
class Tdataimages;
class TdataSWort;
class Tdatasuche;
class Tdatabackup;
class Tdatavispro;
class TdataInhalt;
class Tdataexport;

struct TArchiveModules {
    Tdatatree* Tree = nullptr;
    Tdataimages* Images = nullptr;
    TdataSWort* SWort = nullptr;
    Tdatasuche* Suche = nullptr;
    Tdatabackup* Backup = nullptr;
    Tdatavispro* Vispro = nullptr;
    TdataInhalt* Inhalt = nullptr;
    Tdataexport* Export = nullptr;
    bool Available() const { return Tree && Images; }
};

} // namespace orv
