#pragma once
// Shared test helpers.
#include <QString>
#include <QTemporaryDir>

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
void WriteFileBytes(const QString& path, const QByteArray& bytes);

} // namespace orvtest
