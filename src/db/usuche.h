#pragma once
// usuche: the simple search of the main window's search panel. The text is
// split into OR parts (" OR ") and each part into terms (" AND "), operators
// only in upper case with a blank on each side; "NOT " marks a term that must
// not occur (the splitting and its bounds are in suchtext.h). When a part
// finds nothing, its terms are replaced by similarly written stored words and
// searched again.
#include "app/records.h"

#include <QString>
#include <vector>

namespace orv {

class Tdatasuche;

// Appends the results of the text to list; autor limits them to one
// photographer unless it is "alle Autoren". 0; 1 when the text is refused
// as too long (SuchtextFehler in suchtext.h; the reason in *refusal, list
// untouched); 999 on failure.
int EinfacheSuche(Tdatasuche& suche, const QString& text, const QString& autor, std::vector<TImageListe>& list,
                  QString* refusal = nullptr);

} // namespace orv
