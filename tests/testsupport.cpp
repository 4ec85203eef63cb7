/*
 * Helpers for tests that need their own settings folder, files with awkward names or kinds, and
 * runs of the built orvctl. TempHome changes the environment of the whole process, so nested
 * objects must end in reverse order for the right value to come back. RunOrvctl starts a child
 * process and collects its exit code and output. Setup helpers report failure by exception, apart
 * from the two that return false.
 */
#include "testsupport.h"

#include "app/filenames.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest {

TempHome::TempHome() {
    // Throws before ORV_HOME is touched: the destructor of a half-built object does not run, so
    // nothing would restore it.
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    hadOld_ = qEnvironmentVariableIsSet("ORV_HOME");
    old_ = qgetenv("ORV_HOME");
    qputenv("ORV_HOME", dir_.path().toLocal8Bit());
}

TempHome::~TempHome() {
    if (hadOld_)
        qputenv("ORV_HOME", old_);
    else
        qunsetenv("ORV_HOME");
}

QString TempHome::Path() const { return dir_.path() + '/'; }

QString ReadFileText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

std::int64_t PeakRssBytes() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in units of 1024 bytes: 2048 becomes 2097152.
    return std::int64_t(u.ru_maxrss) * 1024;
}

void WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void WriteRawNamedFile(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path.toStdString());
    const bool ok = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path.toStdString());
}

void MakeRawNamedFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0) throw std::runtime_error("cannot make " + path.toStdString());
}

void RemoveRawNamedTree(const QByteArray& path) {
    std::error_code ec;
    // The error_code overload keeps a file system error from throwing, since RawNamedFolder calls
    // this from its destructor.
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ec);
}

CtlRun RunOrvctl(const QStringList& args, const QString& home, QProcessEnvironment env,
                 const QStringList& prefix) {
    env.insert(QStringLiteral("ORV_HOME"), home);
    QProcess p;
    p.setProcessEnvironment(env);
    QStringList command = prefix + QStringList{QStringLiteral(ORVCTL_PATH)} + args;
    if (std::any_of(args.begin(), args.end(), [](const QString& a) { return orv::HasEscapedBytes(a); })) {
        // QProcess would hand bytes that are not valid UTF-8 over as "?": the
        // command goes as printf escapes through a shell that turns each word
        // back into its bytes.
        for (QString& word : command) {
            QString escaped;
            // Always two hex digits, so that a following character is not read as part of the
            // number: byte 0xE9 becomes \xe9. A backslash becomes \x5c, or printf would take it
            // for an escape of its own.
            for (const char c : orv::FileNameBytes(word))
                escaped += (c & 0x80) || c == '\\' ? QStringLiteral("\\x%1").arg(int(std::uint8_t(c)), 2, 16, QLatin1Char('0'))
                                                   : QString(QLatin1Char(c));
            word = escaped;
        }
        // "runner" fills $0, so "$@" starts at the program; exec replaces the shell, so the exit
        // status is the program's own.
        command = QStringList{QStringLiteral("bash"), QStringLiteral("-c"),
                              QStringLiteral("a=(); for x in \"$@\"; do a+=(\"$(printf '%b' \"$x\")\"); done; exec \"${a[@]}\""),
                              QStringLiteral("runner")} +
                  command;
    }
    p.start(command.first(), command.mid(1));
    CtlRun r;
    // After 120 seconds, or if the start failed, the untouched result goes back: rc -1 and no
    // output.
    if (!p.waitForFinished(120000)) return r;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool MakeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

bool MakeLinkToDevZero(const QString& path) {
    return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0;
}

// done_ is declared before thread_, so it is initialised when the thread first reads it.
// O_NONBLOCK makes the open fail at once without a reader, so the loop keeps checking done_.
FifoWriter::FifoWriter(const QString& path)
    : thread_([this, native = QFile::encodeName(path)] {
          while (!done_) {
              // Succeeds only while a reader has the FIFO open or waits for it.
              const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
      }) {}

FifoWriter::~FifoWriter() {
    done_ = true;
    // Waits for the loop to end, usually within one 20 ms sleep; destroying a joinable std::thread
    // would terminate the program.
    thread_.join();
}

} // namespace orvtest
