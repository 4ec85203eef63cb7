#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest {

TempHome::TempHome() {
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
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ec);
}

CtlRun RunOrvctl(const QStringList& args, const QString& home, QProcessEnvironment env,
                 const QStringList& prefix) {
    env.insert(QStringLiteral("ORV_HOME"), home);
    QProcess p;
    p.setProcessEnvironment(env);
    if (prefix.isEmpty())
        p.start(QStringLiteral(ORVCTL_PATH), args);
    else
        p.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral(ORVCTL_PATH)} + args);
    CtlRun r;
    if (!p.waitForFinished(120000)) return r;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace orvtest
