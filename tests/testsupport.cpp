#include "testsupport.h"

#include <QFile>
#include <stdexcept>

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

} // namespace orvtest
