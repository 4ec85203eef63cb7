/*
 * Converts the texts of a backup set between memory and file bytes. Escaping is the base of both
 * formats: TBackupIni::Set and CsvLine escape on the way out, Value and CsvField undo it on
 * request. TBackupIni keeps its values raw in one ordered list, which Parse or Section and Set
 * fill, and looks them up through a hash of upper-case names. ToBytes writes that list in its
 * stored order.
 */
#include "backupformat.h"

#include "app/regularfile.h"
#include "app/textcodec.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

namespace orv {

QString EscapeBackupText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The backslash itself has to be doubled: otherwise a text that really holds "\p" would
        // come back as "|".
        case '\\': out += QLatin1String("\\\\"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '|': out += QLatin1String("\\p"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeBackupText(const QString& text) {
    if (!text.contains(QLatin1Char('\\'))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A lone backslash at the very end has no partner and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // Both characters are consumed together, so "\\n" gives a backslash and an "n", not a line
        // break. Replacing the escapes one kind after another would get this wrong.
        const QChar n = text[++i];
        switch (n.unicode()) {
        case 'r': out += QLatin1Char('\r'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'p': out += QLatin1Char('|'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += n; // not an escape of ours: kept as it stands
        }
    }
    return out;
}

QString FormatDecimal(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

double ParseDecimal(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

QString PlainFileName(const QString& path) {
    // Without a separator both searches give -1, and mid(0) keeps the whole text. A path that ends
    // in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return {};
    return name;
}

// ---- INI -------------------------------------------------------------------

TBackupIni TBackupIni::Parse(const QByteArray& bytes, bool escaped) {
    TBackupIni ini;
    ini.escaped_ = escaped;
    const QString text = DecodeText(bytes);
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toUpper();
            ini.sectionNames_ << section;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=", with nothing before it, or starting with ";" are skipped. The value
        // is cut from the untrimmed line, so blanks at its start and end survive.
        if (eq <= 0 || trimmed.startsWith(QLatin1Char(';'))) continue;
        const QString name = line.left(eq).trimmed();
        ini.entries_.push_back(Entry{section, name.toUpper(), name, line.mid(eq + 1)});
        ini.Index(static_cast<int>(ini.entries_.size()) - 1);
    }
    return ini;
}

TBackupIni TBackupIni::Load(const QString& path) {
    const TFileRead file = ReadRegularFile(path, kMaxBackupIniBytes);
    if (!file.Ok()) throw std::runtime_error(file.Fehler.toStdString());
    TBackupIni ini = Parse(file.Bytes, false);
    // The version can only be known after parsing. Setting the flag this late works because Parse
    // stores values raw and Value unescapes them at each call.
    ini.escaped_ = ini.Integer(QStringLiteral("BACKUP"), QStringLiteral("VERSION"), 0) >= 2;
    return ini;
}

void TBackupIni::Index(int entry) {
    const Entry& e = entries_[static_cast<std::size_t>(entry)];
    // The first occurrence counts, as with the usual INI readers.
    if (e.Key.isEmpty()) return;
    // A parsed line holds no LF, so section and key joined by one cannot be confused with another
    // pair.
    const QString name = e.Section + QLatin1Char('\n') + e.Key;
    // The hash stores positions, not pointers, because entries_ may move its elements as it grows.
    // For the same reason a pointer from Find holds only until the next Section or Set.
    if (!index_.contains(name)) index_.insert(name, entry);
}

const TBackupIni::Entry* TBackupIni::Find(const QString& section, const QString& key) const {
    const auto it = index_.constFind(section.toUpper() + QLatin1Char('\n') + key.toUpper());
    return it == index_.cend() ? nullptr : &entries_[static_cast<std::size_t>(*it)];
}

int TBackupIni::KeyCount(const QString& section) const {
    const QString s = section.toUpper();
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Section == s && !e.Key.isEmpty(); }));
}

bool TBackupIni::HasSection(const QString& section) const { return sectionNames_.contains(section.toUpper()); }

bool TBackupIni::HasValue(const QString& section, const QString& key) const { return Find(section, key) != nullptr; }

QString TBackupIni::Value(const QString& section, const QString& key, const QString& def) const {
    const Entry* e = Find(section, key);
    if (!e) return def;
    return escaped_ ? UnescapeBackupText(e->Value) : e->Value;
}

int TBackupIni::Integer(const QString& section, const QString& key, int def) const {
    bool ok = false;
    // Value is asked without a default: a missing key gives an empty text, which fails in toInt
    // just like a malformed or too large number, and def is returned.
    const int v = Value(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

long long TBackupIni::Int64(const QString& section, const QString& key, long long def) const {
    bool ok = false;
    const long long v = Value(section, key).trimmed().toLongLong(&ok);
    return ok ? v : def;
}

void TBackupIni::Section(const QString& name) {
    sectionNames_ << name.toUpper();
    // An entry with an empty Key stands for the section header, which ToBytes recognises by it.
    // Parse adds no such entry, so headers are written only where Section was called.
    entries_.push_back(Entry{name.toUpper(), QString(), name, QString()});
}

void TBackupIni::Set(const QString& key, const QString& value) {
    // Keys belong to the section opened last, so Section must be called first. Setting a key twice
    // writes both lines, while Value keeps returning the first.
    const QString section = sectionNames_.isEmpty() ? QString() : sectionNames_.last();
    entries_.push_back(Entry{section, key.toUpper(), key, EscapeBackupText(value)});
    Index(static_cast<int>(entries_.size()) - 1);
}

QByteArray TBackupIni::ToBytes() const {
    QString out;
    for (const Entry& e : entries_) {
        if (e.Key.isEmpty()) {
            // A blank line separates each section from what precedes it; the file does not start
            // with one.
            if (!out.isEmpty()) out += QLatin1String("\r\n");
            out += QLatin1Char('[') + e.Name + QLatin1String("]\r\n");
        } else {
            out += e.Name + QLatin1Char('=') + e.Value + QLatin1String("\r\n");
        }
    }
    return out.toUtf8();
}

// ---- CSV -------------------------------------------------------------------

QString CsvLine(const QStringList& fields) {
    QStringList escaped;
    escaped.reserve(fields.size());
    // Escaping comes before joining, so the only "|" left are separators: "a|b" and "c" become
    // "a\pb|c".
    for (const QString& f : fields) escaped << EscapeBackupText(f);
    return escaped.join(QLatin1Char('|'));
}

QStringList CsvLines(const QByteArray& bytes) {
    QStringList lines = DecodeText(bytes).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // The split leaves an empty last piece after a final line end, and for an empty file. Only
    // that one is dropped: blank lines further up stay, so that positions still match the file's
    // line numbers.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString CsvField(const QString& line, int n, bool escaped) {
    // The field is cut out before it is unescaped; the other way round a "\p" inside a field would
    // split it.
    const QString f = line.section(QLatin1Char('|'), n, n);
    return escaped ? UnescapeBackupText(f) : f;
}

} // namespace orv
