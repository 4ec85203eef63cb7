#pragma once
#include <QStringList>
#include <functional>

class QWidget;

namespace orv {

// The entry sequence: trace switch and mode, start logo, client-library probe,
// data modules and the first window, then the event loop. beforeLoop (tests)
// is called with the main window right before the event loop starts.
int RunOrvSystem(int argc, char** argv, const std::function<void(QWidget*)>& beforeLoop = {});

} // namespace orv
