#pragma once
#include <QString>
#include <QStringList>

namespace orv {

// The folder that holds orvsystem.ini, database.ini and the logs: $ORV_HOME if
// set; else the executable's folder when it is writable and the program is not
// an installed one (PREFIX/bin with PREFIX/share/applications/orv-system.desktop);
// else ~/.local/share/orv-system (created). Always ends with '/'. Resolved anew on
// each call, so tests can switch ORV_HOME between cases.
QString SettingsFolder();
QString SettingsFile(const QString& name);

// The largest settings file read; a larger one is refused.
inline constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

// INI file with case-insensitive sections and keys. Every call opens, reads and
// closes the file; writes rewrite the whole file atomically with CR LF line
// ends, keeping the other sections, keys, comments and their order. Nothing is
// cached between calls. A missing file reads as empty. A file that is no
// regular file (a FIFO, a device, a folder), larger than kMaxSettingsFileBytes
// or unreadable throws std::runtime_error with the reason, on reading and on
// writing alike (so that a write never replaces what could not be read), as
// do write failures.
class TIniFile {
public:
    explicit TIniFile(QString path) : path_(std::move(path)) {}
    const QString& FileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    int ReadInteger(const QString& section, const QString& key, int def = 0) const;
    bool ReadBool(const QString& section, const QString& key, bool def = false) const;
    double ReadFloat(const QString& section, const QString& key, double def = 0.0) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const; // key names in file order

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

private:
    QStringList ReadLines() const;
    void WriteLines(const QStringList& lines);
    QString path_;
};

} // namespace orv
