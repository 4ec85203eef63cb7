/*
 * Checks how the command line is turned into a start mode, a trace flag and a file to open, and
 * how single arguments are fetched by position. ChooseStartMode gets its list directly, whereas
 * StartArgument reads the shared list behind StartArguments().
 */
#include "app/startup.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(StartMode, CommandLineTable) {
    // first is the 1-based position of the first argument after a leading -trace: 1 without it, 2
    // with it, even when nothing follows.
    struct Case {
        QStringList args;
        bool trace;
        int first;
        StartMode mode;
        QString file;
    } cases[] = {
        {{}, false, 1, StartMode::Full, ""},
        {{"-trace"}, true, 2, StartMode::Full, ""},
        {{"-fimage", "/x/a.jpg"}, false, 1, StartMode::Full, "/x/a.jpg"},
        {{"-fimage"}, false, 1, StartMode::Full, ""},
        {{"-edit"}, false, 1, StartMode::Editor, ""},
        {{"-edit", "/x/a.jpg"}, false, 1, StartMode::Editor, "/x/a.jpg"},
        {{"-nodb"}, false, 1, StartMode::NoDatabase, ""},
        {{"-trace", "-nodb"}, true, 2, StartMode::NoDatabase, ""},
        {{"-nodb", "-trace"}, false, 1, StartMode::NoDatabase, ""}, // "-trace" only counts first
        {{"-NODB"}, false, 1, StartMode::Viewer, ""},               // options are case-sensitive
        {{"-TRACE"}, false, 1, StartMode::Viewer, ""},
        {{"/bilder/a.jpg"}, false, 1, StartMode::Viewer, "/bilder/a.jpg"},
        {{"-trace", "/bilder/a.jpg"}, true, 2, StartMode::Viewer, "/bilder/a.jpg"},
        {{"-trace", "-fimage", "/x/b.jpg"}, true, 2, StartMode::Full, "/x/b.jpg"},
        {{"-dimage", "17"}, false, 1, StartMode::Viewer, ""},
        {{"-trace", "-trace"}, true, 2, StartMode::Viewer, ""},
    };
    for (const Case& c : cases) {
        const StartupChoice r = ChooseStartMode(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.Trace, c.trace) << what;
        EXPECT_EQ(r.FirstParamIndex, c.first) << what;
        EXPECT_EQ(r.Mode, c.mode) << what;
        EXPECT_EQ(r.StartFile, c.file) << what;
    }
}

TEST(StartMode, ArgumentsByPosition) {
    // Positions count from 1 in this list, so 3 is the last one filled. Position 0 and positions
    // past the end give an empty text instead of failing.
    StartArguments() = {"-trace", "-fimage", "/a/b.jpg"};
    EXPECT_EQ(StartArgument(2), "-fimage");
    EXPECT_EQ(StartArgument(3), "/a/b.jpg");
    EXPECT_EQ(StartArgument(4), "");
    EXPECT_EQ(StartArgument(0), "");
}
