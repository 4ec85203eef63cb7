#pragma once
// Shared test helpers.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

namespace orvtest {

// A throwaway settings folder: sets ORV_HOME for the lifetime of the object
// and restores the previous value afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString Path() const; // ends with '/'
    QString File(const QString& name) const { return Path() + name; }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_ = false;
};

QString ReadFileText(const QString& path);

// One run of the built orvctl.
struct CtlRun {
    int rc = -1; // -1 when it did not finish normally
    QString out, err;
};

// Runs orvctl with ORV_HOME = home in the given environment; prefix, when
// given, is a command that runs orvctl (for instance as another user).
CtlRun RunOrvctl(const QStringList& args, const QString& home,
                 QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                 const QStringList& prefix = {});
void WriteFileBytes(const QString& path, const QByteArray& bytes);
// The most memory this process has held resident so far, in bytes: a test
// that compares it before and after a step sees whether the step took more.
std::int64_t PeakRssBytes();
// Writes a file (or makes a folder) under a name given as raw bytes, which
// need not be valid UTF-8, straight through the system calls.
void WriteRawNamedFile(const QByteArray& path, const QByteArray& bytes);
void MakeRawNamedFolder(const QByteArray& path);
// Removes a folder and all in it, whatever the names (QDir and QTemporaryDir
// leave names behind that are not valid UTF-8).
void RemoveRawNamedTree(const QByteArray& path);

// A folder made under a name given as raw bytes, removed with all in it when
// the object goes.
class RawNamedFolder {
public:
    explicit RawNamedFolder(QByteArray path) : path_(std::move(path)) { MakeRawNamedFolder(path_); }
    ~RawNamedFolder() { RemoveRawNamedTree(path_); }
    RawNamedFolder(const RawNamedFolder&) = delete;
    RawNamedFolder& operator=(const RawNamedFolder&) = delete;
    const QByteArray& Path() const { return path_; }

private:
    QByteArray path_;
};

// Files that are no regular file, made at path for a reader that must refuse
// them: a FIFO, a link to /dev/zero (endless), a folder. False when the
// system does not let it be made.
bool MakeFifo(const QString& path);
bool MakeLinkToDevZero(const QString& path);

// While it lives, keeps offering a writer to the FIFO at path: a reader that
// waits for one (a blocking open) gets it and then reads end of file, so that
// a test of a reader that must not wait fails instead of hanging.
class FifoWriter {
public:
    explicit FifoWriter(const QString& path);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace orvtest
