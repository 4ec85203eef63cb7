#include "imagelistsort.h"

#include "errorcodes.h"
#include "failure.h"

#include <algorithm>

namespace orv {

namespace {

// A stable sort gives what repeated neighbour exchanges give (equal
// neighbours are never exchanged) without their quadratic cost on long lists.
template <class Key>
void SortRows(std::uint16_t code, std::vector<TImageListe>& list, int direction, Key key) {
    ProtectVoid({code, kLayerUnit, nullptr}, [&] {
        if (direction == 1)
            std::stable_sort(list.begin(), list.end(),
                             [&](const TImageListe& a, const TImageListe& b) { return key(a) < key(b); });
        else
            std::stable_sort(list.begin(), list.end(),
                             [&](const TImageListe& a, const TImageListe& b) { return key(b) < key(a); });
    });
}

// Ordinal comparison of UTF-16 code units: "character by character, with case".
struct Text {
    const QString& s;
    bool operator<(const Text& o) const { return QString::compare(s, o.s, Qt::CaseSensitive) < 0; }
};

} // namespace

void SortByID(std::vector<TImageListe>& list, int direction) {
    SortRows(err::kSortByID, list, direction, [](const TImageListe& r) { return r.ID; });
}
void SortByTitel(std::vector<TImageListe>& list, int direction) {
    SortRows(err::kSortByTitel, list, direction, [](const TImageListe& r) { return Text{r.Titel}; });
}
void SortByAutor(std::vector<TImageListe>& list, int direction) {
    SortRows(err::kSortByAutor, list, direction, [](const TImageListe& r) { return Text{r.Autor}; });
}
void SortByZeit(std::vector<TImageListe>& list, int direction) {
    SortRows(err::kSortByZeit, list, direction, [](const TImageListe& r) { return Text{r.Zeit}; });
}

} // namespace orv
