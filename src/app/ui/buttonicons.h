#pragma once
// The icons of the program's buttons: one set drawn for this program
// (resources/icons/buttons), carried in the program's resources, so every
// window looks alike on every desktop, with or without an icon theme.
#include <QIcon>

namespace orv {

// The icon of that name (the file name without ".svg"), at 24 pixels and
// twice that for screens of a device pixel ratio of 2; a null icon for a
// name the set does not have.
QIcon ButtonIcon(const char* name);

} // namespace orv
