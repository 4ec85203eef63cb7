#pragma once
// Records shared by the data layer and the windows.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace orv {

class TOrvDIBImage;

// Descriptive and technical data of one picture.
struct tinfos {
    std::uint16_t Breite = 0;
    std::uint16_t Hoehe = 0;
    int HDpi = 0;
    int VDpi = 0;
    int Bittiefe = 0;
    QString Hersteller;
    QString Kamera;
    int Blende = 0;
    double Abstand = 0.0;
    int Blitz = 0;
    int Brennweite = 0;
    double BZeit = 0.0;
    int Messmodus = 0;
    QString Titel;
    QString Sonstiges; // not used by the data layer
    QString Autor;
    QString Kommentar;
    double WhitePoint = 0.0;
    int Exposureprogram = 0;
    int Isospeed = 0;
    int Lightsource = 0;
    double Flashenergy = 0.0;
    int Qualitaet = 0;
    int Status = 0;
    bool Favorit = false;
};

// States of a preview or thumbnail.
inline constexpr int kStateNotMade = -2000;   // not yet made
inline constexpr int kStateOwnPicture = -1500; // the picture is small enough to serve itself
inline constexpr int kStateMade = 2;           // a separate picture was made

// One picture as windows and the data layer exchange it. The image containers
// belong to whoever owns the record (the main window owns its four).
struct orv_Image {
    int ListIndex = 0;
    int ID = -1;
    QString Pfad;
    int RubrikID = 0;
    TOrvDIBImage* Original = nullptr;
    int OrgState = 0;
    TOrvDIBImage* Vorschau = nullptr;
    int VorschauState = kStateNotMade;
    TOrvDIBImage* Thumb = nullptr;
    int ThumbState = kStateNotMade;
    tinfos Info;
    QDateTime Zeit;
    int Format = 0;
};

// One entry of the picture list.
struct TImageListe {
    int Index = 0;
    QString Pfad; // file path in file mode, empty for database pictures
    int ID = -1;
    QString Art;  // used by the file-mode list
    QString Titel;
    QString Autor;
    QString Zeit;
    QString Groesse;
    int Wert1 = 0; // used by the main window (e.g. the distance of a similarity list)
    int Wert2 = 0;
};

// Data of every node of the archive tree and the folder tree.
struct RMyRec {
    int Code = 0;
    QString Text1;
    QString Text2;
    int Wert = 0;
};

// A node of a tree the engine fills (archive tree, keyword tree, folder tree);
// the widgets show it through a small adapter.
struct TreeNode {
    QString Text;
    RMyRec Data;
    int ImageIndex = 0;
    std::vector<TreeNode> Children;
};

} // namespace orv
