#pragma once
// The text files of a backup set: INI files (backup.ini and one data file per
// picture) and "|"-separated CSV files, both with CR LF line ends, written as
// UTF-8 and read as UTF-8 or, for sets written by older installations,
// Windows-1252.
//
// Texts may contain "|" and line breaks (multi-line comments). Sets written
// by this version carry [BACKUP] VERSION=2 and escape every value: "\" as
// "\\", CR as "\r", LF as "\n" and "|" as "\p", so that a line is always one
// row and a field never splits. A value without these characters is written
// unchanged. Sets without the key are read literally, as before.
//
// Decimal numbers are written with "." and as many digits as it takes to read
// back the same value; "," is read as well (older sets used the locale's
// notation).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace orv {

// The largest backup.ini read: its part list, with room for tens of
// thousands of parts.
inline constexpr qint64 kMaxBackupIniBytes = 4 << 20;

// Version of the set format written now.
inline constexpr int kBackupFormatVersion = 2;

QString EscapeBackupText(const QString& text);
QString UnescapeBackupText(const QString& text);

QString FormatDecimal(double value);
// 0 for an empty or unreadable text.
double ParseDecimal(const QString& text);

// The last component of a stored path ("/" or "\" separated) when it is one
// plain file name; empty for "", ".", ".." and names with a NUL.
QString PlainFileName(const QString& path);

// INI text in memory: sections and keys compared without regard to case, in
// the order written.
class TBackupIni {
public:
    TBackupIni() = default;
    // Parses the text; escaped tells whether values are to be unescaped.
    static TBackupIni Parse(const QByteArray& bytes, bool escaped);
    // Reads a backup.ini: escaped when its [BACKUP] VERSION says so. Throws
    // std::runtime_error when the file cannot be read, is no regular file or
    // is larger than kMaxBackupIniBytes.
    static TBackupIni Load(const QString& path);

    bool Escaped() const { return escaped_; }
    bool HasSection(const QString& section) const;
    bool HasValue(const QString& section, const QString& key) const;
    // How many keys the section holds (every occurrence counted).
    int KeyCount(const QString& section) const;
    QString Value(const QString& section, const QString& key, const QString& def = {}) const;
    int Integer(const QString& section, const QString& key, int def) const;
    long long Int64(const QString& section, const QString& key, long long def) const;

    // Writing (always escaped): appends a section or a key to the last section.
    void Section(const QString& name);
    void Set(const QString& key, const QString& value);
    void Set(const QString& key, long long value) { Set(key, QString::number(value)); }
    void Set(const QString& key, int value) { Set(key, QString::number(value)); }
    QByteArray ToBytes() const;

private:
    struct Entry {
        QString Section; // upper case
        QString Key;     // upper case
        QString Name;    // as written
        QString Value;   // raw text
    };
    const Entry* Find(const QString& section, const QString& key) const;
    void Index(int entry);
    std::vector<Entry> entries_;
    // The first entry of each section and key ("SECTION\nKEY"): a data file
    // of many keys is read in time proportional to its size.
    QHash<QString, int> index_;
    QStringList sectionNames_;
    bool escaped_ = true;
};

// One CSV line (no line end) from fields, each escaped.
QString CsvLine(const QStringList& fields);
// The lines of a CSV file (CR LF or LF), the last one without line end
// included when not empty.
QStringList CsvLines(const QByteArray& bytes);
// Field n (0-based) of a line: the text between the n-th and the n+1-th "|";
// a missing field is empty. Unescaped when escaped.
QString CsvField(const QString& line, int n, bool escaped);

} // namespace orv
