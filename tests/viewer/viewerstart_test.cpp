// The viewer start of the program: a picture file on the command line.
#include "testsupport.h"
#include "ui/orvmain.h"
#include "viewer/ui/frmvollbild.h"
#include "viewertest.h"

#include <QKeyEvent>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

using namespace orv;
using namespace viewertest;

namespace {
// Fields keep their empty defaults when a step is not reached, so a viewer that never loads shows
// up as a failed comparison in the test.
struct Seen {
    QString className, caption, status1, status2, afterDown, afterEnd;
    bool handOver = false;
};

// Runs the whole program inside the test process and returns what the hook saw. RunOrvSystem
// blocks until the window closes, which keeps the locals captured by reference alive.
Seen StartViewer(const QString& argument) {
    // Must be set before the program creates its application, since Qt picks the platform plugin
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Seen s;
    QList<QByteArray> bytes{"orv-system", argument.toUtf8()};
    std::vector<char*> argv;
    // The pointers lead into the byte arrays, so bytes must stay unchanged and alive until
    // RunOrvSystem returns.
    for (QByteArray& b : bytes) argv.push_back(b.data());
    int argc = static_cast<int>(argv.size());
    StartHooks hooks;
    hooks.BeforeLoop = [&](QWidget* w) {
        s.className = w->metaObject()->className();
        s.caption = w->windowTitle();
        auto* v = qobject_cast<TfrmVollbild*>(w);
        // Defers the key presses until the event loop runs, because loading needs it. v and w are
        // copied, as the hook has returned by then.
        QTimer::singleShot(0, w, [&s, v, w] {
            if (v) {
                // isVisibleTo asks whether the button would show together with the viewer,
                // whatever the state of the window itself.
                s.handOver = v->Button("BStartORV")->isVisibleTo(v);
                // An empty list is skipped at once, as waiting for a picture would only run into
                // the timeout.
                if (!v->Images().empty() &&
                    WaitFor([&] { return v->LoadedIndex() >= 0 && v->LoadedIndex() == v->CurrentIndex(); })) {
                    s.status1 = v->Status1Text();
                    s.status2 = v->Status2Text();
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QCoreApplication::sendEvent(v, &down);
                    // sendEvent handles the key immediately but the picture may load later, so the
                    // status is read only once the loaded row has caught up with the current one.
                    WaitFor([&] { return v->LoadedIndex() == v->CurrentIndex(); });
                    s.afterDown = v->Status2Text();
                    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                    QCoreApplication::sendEvent(v, &end);
                    WaitFor([&] { return v->LoadedIndex() == v->CurrentIndex(); });
                    s.afterEnd = v->Status1Text();
                }
            }
            // Closes in every case, even for another window class; otherwise the loop would go on
            // and the test would hang.
            w->close();
        });
    };
    EXPECT_EQ(RunOrvSystem(argc, argv.data(), hooks), 0);
    return s;
}
} // namespace

TEST(ViewerStart, OpensTheFileAndTheArrowKeysReachTheOtherPicturesOfItsFolder) {
    orvtest::TempHome home;
    QTemporaryDir dir;
    QStringList files;
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) files << WritePicture(dir, n, 64, 48, 50);
    // Starts with the middle file, so the counter begins at 2/3. Down leads to the third picture,
    // and End then stays at 3/3.
    const Seen s = StartViewer(files[1]);
    EXPECT_EQ(s.className, "orv::TfrmVollbild");
    EXPECT_EQ(s.caption, "ORV-System");
    EXPECT_TRUE(s.handOver);
    EXPECT_EQ(s.status1, "2/3");
    EXPECT_EQ(s.status2, files[1]);
    EXPECT_EQ(s.afterDown, files[2]);
    EXPECT_EQ(s.afterEnd, "3/3");
}

TEST(ViewerStart, AnOptionLikeArgumentShowsAnEmptyViewer) {
    orvtest::TempHome home;
    const Seen s = StartViewer("-x");
    EXPECT_EQ(s.className, "orv::TfrmVollbild");
    // The hand-over button appears only for a start with a file, as the test above expects.
    EXPECT_FALSE(s.handOver);
    EXPECT_TRUE(s.status1.isEmpty());
}

TEST(ViewerStart, TheProgramEndsOnSigterm) {
    App();
    orvtest::TempHome home;
    QTemporaryDir dir;
    const QString file = WritePicture(dir, "a.bmp", 64, 48, 50);
    // Declared after the temporary folders and so destroyed first: its destructor kills a program
    // still running after a failed assertion, before its files are removed.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Leads the child to the temporary home, where the test looks for the trace file.
    env.insert("ORV_HOME", home.Path());
    // A real window when an X server is there (the test run provides Xvfb).
    env.insert("QT_QPA_PLATFORM", env.value("DISPLAY").isEmpty() ? "offscreen" : "xcb");
    p.setProcessEnvironment(env);
    p.start(ORV_SYSTEM_PATH, {"-trace", file});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Running once the viewer has asked for its file.
    ASSERT_TRUE(WaitFor([&] { return orvtest::ReadFileText(home.File("orvtrace.log")).contains("Lade Datei"); }, 20000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    // Returns false on a timeout, so a program that ignores the signal fails the test after ten
    // seconds.
    ASSERT_TRUE(p.waitForFinished(10000));
}
