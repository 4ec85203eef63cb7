/*
 * Sets up the end signals first, prints the answer to an informational command line and ends with
 * 0, or else starts the application.
 */
#include "app/endsignals.h"
#include "app/startup.h"
#include "orvmain.h"

#include <cstdio>

int main(int argc, char** argv) {
    orv::WatchEndSignals();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (const QString info = orv::CommandLineInfo(args); !info.isEmpty()) {
        std::fputs(info.toLocal8Bit().constData(), stdout);
        return 0;
    }
    return orv::RunOrvSystem(argc, argv);
}
