// Running another program as a filter: its output kept apart from its
// errors, and each of its limits ending it.
#include "app/childprocess.h"

#include <QElapsedTimer>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace orv;

namespace {

TChildResult Shell(const char* script, std::span<const std::uint8_t> input, const TChildOptions& limits) {
    return RunChild(FindProgram(QStringLiteral("sh")), {QStringLiteral("-c"), QString::fromUtf8(script)}, input, limits);
}

} // namespace

TEST(ChildProcess, OutputAndErrorsStayApartAndTheInputArrives) {
    const QByteArray input(3 << 20, 'x'); // more than a pipe holds
    const TChildResult r = Shell("wc -c; echo Fehler >&2", {reinterpret_cast<const std::uint8_t*>(input.constData()),
                                                           std::size_t(input.size())}, {});
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.Output.trimmed(), QByteArray::number(3 << 20));
    EXPECT_EQ(r.Errors, "Fehler\n");

    TChildOptions environment;
    environment.Environment = {QStringLiteral("HOME=/anderswo")};
    EXPECT_EQ(Shell("echo $HOME; echo ${PATH:+PATH}", {}, environment).Output, "/anderswo\nPATH\n");
}

TEST(ChildProcess, EachLimitEndsTheChild) {
    const QByteArray big(8 << 20, 'x');
    const std::span<const std::uint8_t> bigInput(reinterpret_cast<const std::uint8_t*>(big.constData()), std::size_t(big.size()));
    TChildOptions quick;
    quick.TimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    TChildResult r = Shell("sleep 20", {}, quick);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_LT(clock.elapsed(), 5000);

    TChildOptions small;
    small.MaxOutputBytes = 1000;
    r = Shell("yes", {}, small);
    EXPECT_TRUE(r.OutputTooLarge);
    EXPECT_EQ(r.Output.size(), 1000);

    // 64 MB of address space cannot hold a 100 MB string.
    TChildOptions memory;
    memory.MemoryBytes = 64 << 20;
    r = Shell("x=$(head -c 100000000 /dev/zero | tr '\\0' a); echo ${#x}", {}, memory);
    EXPECT_FALSE(r.Succeeded() && r.Output.trimmed() == "100000000") << r.Output.toStdString();

    // A child that ends without reading its input: no SIGPIPE ends this process.
    r = Shell("exit 3", bigInput, {});
    EXPECT_TRUE(r.Started);
    EXPECT_EQ(r.ExitCode, 3);
}

TEST(ChildProcess, AMissingProgramIsReportedAsNotStarted) {
    EXPECT_TRUE(FindProgram(QStringLiteral("orv-no-such-program")).isEmpty());
    EXPECT_TRUE(FindProgram(QStringLiteral("/nonexistent/gs")).isEmpty());
    const TChildResult r = RunChild(QStringLiteral("/nonexistent/gs"), {}, {}, {});
    EXPECT_FALSE(r.Started);
    EXPECT_FALSE(r.Succeeded());
}

// A file given as standard input: every child reads it from its start (the
// second one too, after the first moved the shared offset to its end), and
// it stays open for the caller.
TEST(ChildProcess, AFileAsStandardInputIsReadWholeByEachChild) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    ASSERT_EQ(::write(fd, "Bilddaten", 9), 9);
    TChildOptions options;
    options.InputFile = fd;
    for (int run = 0; run < 2; ++run) {
        const TChildResult r = Shell("cat", {}, options);
        EXPECT_TRUE(r.Succeeded());
        EXPECT_EQ(r.Output, "Bilddaten") << run;
    }
    EXPECT_GE(::fcntl(fd, F_GETFD), 0);
    std::fclose(file);
}

// A result file is the child's descriptor 3 and nothing else of this
// process's is: the child writes into the caller's memory file, and without
// one descriptor 3 is closed (here the memory file sits at a low number, where
// the child's own descriptors are put in place).
TEST(ChildProcess, AResultFileIsTheChildsDescriptorThree) {
    const int result = ::memfd_create("result", MFD_CLOEXEC);
    ASSERT_GE(result, 0);
    ASSERT_EQ(::ftruncate(result, 16), 0);
    TChildOptions options;
    options.ResultFile = result;
    TChildResult r = Shell("printf Ergebnis >&3; ls /proc/self/fd | wc -l", {}, options);
    ASSERT_TRUE(r.Succeeded()) << r.Errors.toStdString();
    char got[9] = {};
    ASSERT_EQ(::pread(result, got, 8, 0), 8);
    EXPECT_STREQ(got, "Ergebnis");
    // 0, 1, 2, 3 and the one ls opens to list them; without it, one fewer.
    EXPECT_EQ(r.Output.trimmed(), "5");
    EXPECT_GE(::fcntl(result, F_GETFD), 0);
    ::close(result);

    r = Shell("ls /proc/self/fd | wc -l", {}, {});
    EXPECT_EQ(r.Output.trimmed(), "4");
}

// The child starts with no signal blocked, even when the calling thread
// blocks the end signals (as the programs do for their watcher), and this
// thread's mask is as it was afterwards.
TEST(ChildProcess, TheChildStartsWithNoSignalBlocked) {
    sigset_t end, before, after;
    sigemptyset(&end);
    sigaddset(&end, SIGTERM);
    sigaddset(&end, SIGINT);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &end, &before), 0);
    const TChildResult r = Shell("grep SigBlk /proc/self/status", {}, {});
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(r.Output.simplified(), "SigBlk: 0000000000000000");
    EXPECT_TRUE(sigismember(&after, SIGTERM));
    EXPECT_FALSE(sigismember(&after, SIGHUP));
}
