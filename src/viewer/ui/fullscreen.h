#pragma once
// Opening the viewer from another window on a picture list.
#include "app/records.h"

#include <vector>

class QWidget;

namespace orv {

class Tdataimages;

// Shows the list in the viewer, modal, starting at index (the first row when
// the index lies outside the list), and returns once it is closed. An empty
// list only shows the message "Es wurden keine Bilder ausgewählt". Archive
// rows are read through images (none: they cannot be shown).
void ShowFullScreen(QWidget* owner, const std::vector<TImageListe>& list, int index, Tdataimages* images);

} // namespace orv
