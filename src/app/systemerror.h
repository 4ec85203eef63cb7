#pragma once
// The system's reason for a failure (an errno value) as a user reads it: in
// German for the reasons a user can act on (full disk, no rights, read-only
// medium, ...), otherwise the system's own text with its number, so that
// nothing is lost whatever the language the system speaks.
#include <QString>

namespace orv {

QString SystemErrorText(int error);

} // namespace orv
