#pragma once
// TdataImageLists: the picture lists of the tree nodes, the look-up lists,
// the bounds of the extended search and the two statistics reports. All read
// in TSelect and commit at their end. The list operations append to list (the
// caller empties it first); on failure they log with their code and keep the
// entries added so far.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

class Tdatahaupt;

// The current row of a query selecting ID, TITEL, AUTHOR, ZEIT, BREITE and
// HOEHE as a picture-list row (Index left to the caller).
TImageListe ListRowOf(fb::Query& q);

// The figures of the whole archive that the main window shows when it starts:
// the number of pictures and the bounds of the extended search (as
// GetBilderCount, GetMinMaxDateOfImages and GetMinMaxImageSize give them).
struct TArchivZahlen {
    int Bilder = 0;
    QDateTime MinDatum, MaxDatum;
    double MinGroesse = 0.0, MaxGroesse = 0.0;
};
// Reads them in tr (any connection, any thread): whole-table aggregates,
// about 100 ms per 100 000 pictures. Throws fb::DbError.
TArchivZahlen ReadArchivZahlen(fb::Transaction& tr);

class TdataImageLists {
public:
    explicit TdataImageLists(Tdatahaupt& haupt);

    fb::Transaction& TSelect() { return TSelect_; }

    void LoadRubrikImages(int rubrikId, std::vector<TImageListe>& list);                       // 1005
    void LoadFavoritImages(std::vector<TImageListe>& list);                                    // 1006
    void LoadDateImages(int code, const QString& nodeText, std::vector<TImageListe>& list);    // 1007
    void LoadSchlagwortImages(int code, std::vector<TImageListe>& list);                       // 1008
    int GetBilderCount();                                                  // -1 on failure; 1022
    // Whether the picture table can be read (one row at most); false on
    // failure, logged as GetBilderCount's.
    bool CanReadPictures();
    int GetMinMaxDateOfImages(QDateTime& minZeit, QDateTime& maxZeit);     // 0; 1001 on failure
    int GetMinMaxImageSize(double& minSize, double& maxSize);              // 0; 1002 on failure
    int BuildAutorList(QStringList& list);                                 // 0; 1010 on failure
    int BuildKameraList(QStringList& list);                                // 0; 1004 on failure
    int BuildHerstellerList(QStringList& list);                            // 0; 1009 on failure
    // The two reports fill root.Children with the top-level nodes (root is
    // cleared first). They do not catch failures: a failure ends the report
    // where it happened and reaches the caller.
    void BuildDBStatistik(TreeNode& root);
    void BuildImageStatistik(TreeNode& root, int bildId, const QString& titel);

private:
    fb::Transaction TSelect_;
};

} // namespace orv
