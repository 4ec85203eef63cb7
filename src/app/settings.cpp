/*
 * Locates the settings folder and reads and edits INI files as lists of text lines. A lookup loads
 * the lines, finds the section's range and splits the lines in it at '='; a change edits that list
 * and writes it back whole, which is how untouched lines survive. The integer, bool and float
 * methods only convert text on top of ReadString and WriteString, so the rules for matching
 * sections and keys live in the helpers at the top.
 */
#include "settings.h"

#include "regularfile.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>
#include <unistd.h>

namespace orv {

namespace {
QString WithSlash(QString p) {
    if (!p.endsWith('/')) p += '/';
    return p;
}

QString ExecutableFolder() {
    // applicationDirPath needs a QCoreApplication; /proc/self/exe works without one.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Empty when the link cannot be resolved, for instance without /proc; SettingsFolder then goes
    // on to the home folder.
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

// An installed program (PREFIX/bin beside PREFIX/share/applications with our
// desktop entry) keeps its settings and archive in the user's data folder,
// never in the shared bin folder, even when that is writable.
bool IsInstalledProgram(const QString& exeDir) {
    // For a program in /usr/bin this looks for /usr/share/applications/orv-system.desktop.
    return QFileInfo::exists(exeDir + QStringLiteral("/../share/applications/orv-system.desktop"));
}

// "[ Main ]" gives the name "Main". Text after the closing bracket makes the line no header, and
// name may be null when only the test matters.
bool IsSection(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']')) {
        if (name) *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}

// Splits "key=value"; false for comments and lines without '='.
bool SplitKey(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) return false;
    // The first '=' splits, so a value may itself contain '='. A line that starts with '=' has no
    // key and is rejected.
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) return false;
    if (key) *key = line.left(eq).trimmed();
    // The value is not trimmed: "a = b" gives the key "a" and the value " b". Number readers
    // therefore trim it themselves.
    if (value) *value = line.mid(eq + 1);
    return true;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Range [begin, end) of the lines of a section, begin being the header line; -1 if absent.
std::pair<qsizetype, qsizetype> FindSection(const QStringList& lines, const QString& section) {
    // The first header that matches wins; a second section of the same name is reached neither by
    // lookups nor by changes.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (IsSection(lines[i], &name) && Same(name, section)) {
            qsizetype j = i + 1;
            while (j < lines.size() && !IsSection(lines[j], nullptr)) ++j;
            return {i, j};
        }
    }
    return {-1, -1};
}
} // namespace

QString SettingsFolder() {
    const QByteArray home = qgetenv("ORV_HOME");
    // An empty ORV_HOME counts as not set.
    if (!home.isEmpty()) {
        const QString p = QString::fromLocal8Bit(home);
        QDir().mkpath(p);
        return WithSlash(QDir(p).absolutePath());
    }
    const QString exeDir = ExecutableFolder();
    if (!exeDir.isEmpty() && !IsInstalledProgram(exeDir) &&
        ::access(QFile::encodeName(exeDir).constData(), W_OK) == 0)
        return WithSlash(exeDir);
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/share/orv-system");
    QDir().mkpath(fallback);
    return WithSlash(fallback);
}

QString SettingsFile(const QString& name) { return SettingsFolder() + name; }

QStringList TIniFile::ReadLines() const {
    const TFileRead file = ReadRegularFile(path_, kMaxSettingsFileBytes);
    if (file.Fehlt) return {};
    if (!file.Ok()) throw std::runtime_error(file.Fehler.toStdString());
    QString text = DecodeText(file.Bytes);
    // CR LF must go before the lone CR; in the other order every CR LF would turn into two line
    // breaks and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace('\r', '\n');
    QStringList lines = text.split('\n');
    // The line break at the end of the file leaves an empty last element. Without its removal each
    // rewrite would add one more blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void TIniFile::WriteLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // before that leaves the old settings in place.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw std::runtime_error(("Datei kann nicht geschrieben werden: " + path_ + " (" +
                                  f.errorString() + ")").toStdString());
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const QStringList lines = ReadLines();
    const auto [b, e] = FindSection(lines, section);
    // For an absent section b is -1 and the test b >= 0 ends the loop at once. Of duplicate keys
    // the first one counts.
    for (qsizetype i = b + 1; b >= 0 && i < e; ++i) {
        QString k, v;
        if (SplitKey(lines[i], &k, &v) && Same(k, key)) return v;
    }
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    // Read without a default: a missing or empty value fails the conversion below and so yields
    // def.
    const QString v = ReadString(section, key).trimmed();
    bool ok = false;
    // "$1F" and "0x1F" both give 31. A number beyond the range of int, such as "$FFFFFFFF", clears
    // ok and gives def.
    int n = v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) || v.startsWith('$')
                ? v.mid(v.startsWith('$') ? 1 : 2).toInt(&ok, 16)
                : v.toInt(&ok, 10);
    return ok ? n : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // Any number but 0 is true; words such as "true" are no numbers and give def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
    QString v = ReadString(section, key).trimmed();
    // Accepts a decimal comma: "2,5" reads as 2.5. With a thousands point as well, "1.234,5"
    // becomes "1.234.5", which fails and gives def.
    v.replace(',', '.');
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : def;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(ReadLines(), section).first >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const QStringList lines = ReadLines();
    const auto [b, e] = FindSection(lines, section);
    for (qsizetype i = b + 1; b >= 0 && i < e; ++i) {
        QString k;
        if (SplitKey(lines[i], &k, nullptr) && Same(k, key)) return true;
    }
    return false;
}

QStringList TIniFile::ReadSections() const {
    QStringList out;
    for (const QString& l : ReadLines()) {
        QString name;
        if (IsSection(l, &name)) out << name;
    }
    return out;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    const QStringList lines = ReadLines();
    const auto [b, e] = FindSection(lines, section);
    QStringList out;
    for (qsizetype i = b + 1; b >= 0 && i < e; ++i) {
        QString k;
        if (SplitKey(lines[i], &k, nullptr)) out << k;
    }
    return out;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QStringList lines = ReadLines();
    auto [b, e] = FindSection(lines, section);
    if (b < 0) {
        // A blank line sets the new section off, unless the file is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << '[' + section + ']' << key + '=' + value;
        WriteLines(lines);
        return;
    }
    for (qsizetype i = b + 1; i < e; ++i) {
        QString k;
        if (SplitKey(lines[i], &k, nullptr) && Same(k, key)) {
            // Keeps the key's spelling from the file, not the caller's; blanks around the key are
            // lost, so "Name = x" becomes "Name=y".
            lines[i] = k + '=' + value;
            WriteLines(lines);
            return;
        }
    }
    // Insert after the last non-empty line of the section.
    qsizetype at = e;
    while (at > b + 1 && lines[at - 1].trimmed().isEmpty()) --at;
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, at moves from
    // 3 to 2, so the blank line still separates the sections. In a section without entries it
    // stops right below the header.
    lines.insert(at, key + '=' + value);
    WriteLines(lines);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    // 17 significant digits bring back exactly the same double when read; 0.1 is stored as
    // 0.10000000000000001.
    WriteString(section, key, QString::number(value, 'g', 17));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    QStringList lines = ReadLines();
    const auto [b, e] = FindSection(lines, section);
    for (qsizetype i = b + 1; b >= 0 && i < e; ++i) {
        QString k;
        if (SplitKey(lines[i], &k, nullptr) && Same(k, key)) {
            // Only the first match goes, and the range is stale after the removal, hence the
            // return. When nothing matches, the file is not rewritten.
            lines.removeAt(i);
            WriteLines(lines);
            return;
        }
    }
}

void TIniFile::EraseSection(const QString& section) {
    QStringList lines = ReadLines();
    const auto [b, e] = FindSection(lines, section);
    if (b < 0) return;
    // Removes the header and all lines up to the next header, including comments and blank lines
    // between them.
    lines.erase(lines.begin() + b, lines.begin() + e);
    WriteLines(lines);
}

} // namespace orv
