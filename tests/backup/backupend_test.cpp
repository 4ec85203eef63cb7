// orvctl's long commands end between two steps on SIGTERM, as the import
// does: a backup ended that way removes the parts it wrote and fails (there is
// no set), the archive opens, and the next backup into the same folder is
// complete.
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class BackupEndTest : public orvtest::ArchiveTest {};

TEST_P(BackupEndTest, SigtermEndsABackupAndLeavesNoHalfSet) {
    constexpr int kPictures = 150;
    const QString home = Archive().Home().Path();
    const QString pictures = home + "bilder";
    QDir().mkpath(pictures);
    for (int i = 0; i < kPictures; ++i) {
        orv::Bitmap24 p;
        p.SetSize(160, 120);
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                std::uint8_t* px = p.Row(y) + 3 * x;
                px[0] = std::uint8_t(x * 3 + i), px[1] = std::uint8_t(y * 5), px[2] = std::uint8_t(x ^ y);
            }
        orv::WritePictureFile(pictures + QStringLiteral("/b%1.jpg").arg(i), orv::EncodeJpeg(p, 85));
    }
    orv::ReleaseDataModules(); // the embedded archive is the commands' now
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    const orvtest::CtlRun imported = orvtest::RunOrvctl({"import", pictures, "--category", "0"}, home, env);
    ASSERT_EQ(imported.rc, 0) << imported.err.toStdString();

    const QString set = home + "sicherung";
    env.insert(QStringLiteral("ORV_HOME"), home);
    QProcess backup;
    backup.setProcessEnvironment(env);
    backup.start(QStringLiteral(ORVCTL_PATH), {"backup", set, "--limit", "2"});
    ASSERT_TRUE(backup.waitForStarted());
    // Its first progress line comes once the archive is open and the run has begun.
    QByteArray progress;
    while (progress.isEmpty() && backup.state() == QProcess::Running) {
        backup.waitForReadyRead(100);
        progress += backup.readAllStandardError();
    }
    ASSERT_EQ(backup.state(), QProcess::Running) << "the backup ended before it could be asked to";
    ::kill(pid_t(backup.processId()), SIGTERM);
    ASSERT_TRUE(backup.waitForFinished(30000)) << "still running 30 s after SIGTERM";
    progress += backup.readAllStandardError();
    EXPECT_EQ(backup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(backup.exitCode(), 1) << progress.toStdString();
    EXPECT_TRUE(progress.contains("orvctl: Sicherung beendet")) << progress.toStdString();
    const QStringList left = QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << "a backup ended early leaves no half set behind: " << left.join(' ').toStdString();

    const orvtest::CtlRun check = orvtest::RunOrvctl({"check"}, home, env);
    EXPECT_EQ(check.rc, 0) << check.err.toStdString();
    const orvtest::CtlRun again = orvtest::RunOrvctl({"backup", set, "--limit", "2"}, home, env);
    EXPECT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("%1/%1 Bilder gesichert").arg(kPictures))) << again.out.toStdString();
}

// SIGTERM ends a backup that is held up (here by its progress output, which
// nobody reads) as soon as it can go on: it deletes the parts and the index it
// had written and exits with a failure.
TEST_P(BackupEndTest, ABackupHeldUpWhenSignalledEndsAsSoonAsItGoesOn) {
    orv::ReleaseDataModules(); // the embedded archive is the command's now
    const QString set = Archive().Home().Path() + QStringLiteral("beendet");
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // A pipe of one page, filled but for the first progress line: the second
    // line ("Sichere Wörterbuch") waits, by then the first part and the index
    // exist.
    if (::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096) != 4096) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        GTEST_SKIP() << "no pipe of exactly one page here";
    }
    const QByteArray first = "Initialisiere Backup\n";
    const QByteArray fill(4096 - first.size(), 'x');
    ASSERT_EQ(::write(pipeFds[1], fill.constData(), fill.size()), fill.size());

    QByteArrayList env;
    for (const QString& v : QProcessEnvironment::systemEnvironment().toStringList())
        if (!v.startsWith(QStringLiteral("ORV_HOME=")) && !v.startsWith(QStringLiteral("FIREBIRD_LOCK=")))
            env << v.toLocal8Bit();
    env << "ORV_HOME=" + QFile::encodeName(Archive().Home().Path());
    std::vector<char*> envp;
    for (QByteArray& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    QByteArray program = ORVCTL_PATH, command = "backup", folder = QFile::encodeName(set);
    char* argv[] = {program.data(), command.data(), folder.data(), nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const QStringList written{QStringLiteral("backup.ini"), QStringLiteral("backup1.tar")};
    for (int i = 0; i < 600 && QDir(set).entryList(QDir::Files, QDir::Name) != written; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(QDir(set).entryList(QDir::Files, QDir::Name), written) << "the run did not get to its first part";
    ::kill(pid, SIGTERM);
    QByteArray err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) err.append(buffer, n);
        else if (errno != EINTR) break;
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const QString text = QString::fromUtf8(err.mid(fill.size()));
    EXPECT_TRUE(text.contains(QStringLiteral("Sicherung beendet"))) << text.toStdString();
    EXPECT_TRUE(QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        << QDir(set).entryList().join(QLatin1Char(' ')).toStdString();
}

ORV_ARCHIVE_TEST_SUITE(BackupEndTest);

} // namespace
