// orvctl desktop-entry / mime-package: the desktop files of the program, as the
// installation writes them (the options dialog writes the same per user).
#include "orvctl.h"

#include "app/fileassoc.h"

ORVCTL_COMMAND("desktop-entry", "desktop-entry PROGRAM    the desktop entry that starts PROGRAM with a picture file") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl desktop-entry PROGRAM\n";
        return 2;
    }
    if (const QString why = orv::ProgramPathProblem(args[0]); !why.isEmpty()) {
        orvctl::err() << "orvctl desktop-entry: " << why << "\n";
        return 2;
    }
    orvctl::out() << orv::DesktopEntryText(args[0]);
    return 0;
}

ORVCTL_COMMAND("mime-package", "mime-package              the MIME types of the picture files the shared MIME database lacks") {
    if (!args.isEmpty()) {
        orvctl::err() << "usage: orvctl mime-package\n";
        return 2;
    }
    orvctl::out() << orv::MimePackageText();
    return 0;
}
