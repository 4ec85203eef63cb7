#pragma once
// The start-up command line: "-trace" and the mode argument.
#include <QStringList>

namespace orv {

enum class StartMode { Full, Editor, NoDatabase, Viewer };

struct StartupChoice {
    bool Trace = false;
    int FirstParamIndex = 1; // position of the mode argument (arguments counted from 1)
    StartMode Mode = StartMode::Full;
    // The file the start shows: FILE of "-fimage FILE", "-edit FILE" and of
    // the viewer start (an argument that is no option); else empty.
    QString StartFile;
};

// args are the arguments without the program name. Arguments compare exactly
// (case-sensitive); only the one at FirstParamIndex selects the mode.
StartupChoice ChooseStartMode(const QStringList& args);

// The text printed for "--help" or "--version" given as the only argument;
// empty for every other command line (which starts the program).
QString CommandLineInfo(const QStringList& args);

// The command-line arguments without the program name, as the start saw them.
QStringList& StartArguments();
// Argument at a 1-based position, empty when there is none.
QString StartArgument(int position);

} // namespace orv
