#pragma once
#include <QStringList>
#include <functional>

class QCoreApplication;
class QWidget;

namespace orv {

// Calls into a running start (used by the end-to-end tests).
struct StartHooks {
    std::function<void()> AppCreated;            // right after the application object exists
    std::function<void(QWidget*)> BeforeLoop;    // with the main window, before the event loop
};

// The program speaks German whatever the desktop's language: Qt's own texts
// (the standard buttons of message boxes, the file dialogs) follow.
void InstallGermanQtTexts(QCoreApplication& app);

// The entry sequence: trace switch and mode, start logo, client-library probe,
// data modules and the first window, then the event loop.
int RunOrvSystem(int argc, char** argv, const StartHooks& hooks = {});

} // namespace orv
