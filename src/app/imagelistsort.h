#pragma once
// Sorting a list of picture rows (the main window's picture list and the
// export list). Each routine sorts ascending when called with direction 1 and
// descending otherwise; entries that compare equal keep their order in both
// directions. Texts are compared character by character, with case. A
// failure is logged (3375 id, 3370 title, 3371 photographer, 3372 capture
// time) and leaves the list as far as it got.
#include "records.h"

#include <vector>

namespace orv {

void SortByID(std::vector<TImageListe>& list, int direction);
void SortByTitel(std::vector<TImageListe>& list, int direction);
void SortByAutor(std::vector<TImageListe>& list, int direction);
// By the capture-time text, not by the time it names.
void SortByZeit(std::vector<TImageListe>& list, int direction);

} // namespace orv
