/*
 * Holds a visual program as a list of components and a list of connections, and reads and writes
 * it in two text forms. Connections name components by identifier, which is the position in the
 * list plus one, so edits keep the two lists in step. Edits end in Changed, which marks the
 * document modified and calls the listener; loading ends in Loaded, which takes the mark away
 * again. ReadText goes by the position of lines within a section, ReadIniText by section and key
 * names. Both append to what is there, so Clear comes first when a program is to be replaced.
 */
#include "visdocument.h"

#include "app/failure.h"
#include "app/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orv {

namespace {

// Line end of the program text (LF then CR) and of the .vis file (CR LF).
constexpr QStringView kTextEol = u"\n\r";
constexpr QStringView kIniEol = u"\r\n";

// Both forms hold one value per line, so a break inside a value would make its rest read as a line
// of its own. The writers refuse such a name and write such a path as empty.
bool HasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// Characters of code 32 or less are trimmed from lines.
bool IsBlank(QChar c) { return c.unicode() <= 32; }

QStringView TrimLeft(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.mid(i);
}

QStringView Trim(QStringView s) {
    s = TrimLeft(s);
    qsizetype n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.first(n);
}

// Everything after the first "="; empty when there is none.
QStringView ValueOf(QStringView line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringView() : line.mid(eq + 1);
}

int NumberOr(QStringView text, int fallback) {
    int v = 0;
    return ParseVisNumber(text, v) ? v : fallback;
}

// A count as stored: not a number or negative reads as 0; false when it is
// above the limit.
bool ReadCount(QStringView text, int limit, int& count) {
    int v = 0;
    if (!ParseVisNumber(text, v) || v < 0) v = 0;
    count = v;
    return v <= limit;
}

// The reasons a reader stops, the same for both forms.
QString TooLarge(int limit, const char* what) {
    return QStringLiteral("Das visuelle Programm ist zu groß: mehr als %1 %2. Es wird nicht gelesen.")
        .arg(limit)
        .arg(QString::fromUtf8(what));
}
QString TooManyComponents() { return TooLarge(kMaxVisComponents, "Komponenten"); }
QString TooManyConnections() { return TooLarge(kMaxVisCount, "Verbindungen"); }
QString TooManyPoints() { return TooLarge(kMaxVisCount, "Punkte in einer Verbindung"); }

const QString kMain = QStringLiteral("MAIN");

// The point of index k of a point line ("PKTX3=12"): the key without its
// first four characters is the index; a key containing "X" gives x, one
// containing "Y" gives y. Indexes out of range are ignored; a value that is
// no number counts as -1.
void ReadPointLine(QStringView line, std::vector<TVisPoint>& points) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringView key = eq < 0 ? line : line.first(eq);
    int k = 0;
    // The vector already has the size given by PCOUNT; an index from the text selects a point but
    // never makes the list grow.
    if (key.size() <= 4 || !ParseVisNumber(key.mid(4), k) || k < 0 || k >= static_cast<int>(points.size())) return;
    const int v = NumberOr(ValueOf(line), -1);
    if (key.contains(QLatin1Char('X')))
        points[static_cast<size_t>(k)].X = v;
    else if (key.contains(QLatin1Char('Y')))
        points[static_cast<size_t>(k)].Y = v;
}

// The .vis form parsed once: section -> key -> value, names folded to upper
// case; the first occurrence of a section or key wins.
class IniSections {
public:
    // The stored values are views into text, which must therefore outlive this object.
    explicit IniSections(QStringView text) {
        QHash<QString, QStringView>* current = nullptr;
        for (QStringView line : text.tokenize(u'\n')) {
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            const QStringView t = Trim(line);
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.size() >= 2) {
                const QString name = t.mid(1, t.size() - 2).trimmed().toString().toUpper();
                // For a repeated section the pointer is null, and its lines are skipped below. An
                // insertion may move the hash's entries, but it happens only here, where the old
                // pointer is replaced anyway.
                current = sections_.contains(name) ? nullptr : &sections_[name];
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!current || eq < 0) continue;
            const QString key = Trim(line.first(eq)).toString().toUpper();
            // The key is trimmed and folded, the value kept as it stands after the "=", blanks
            // included.
            if (!current->contains(key)) current->insert(key, line.mid(eq + 1));
        }
    }
    QStringView Text(const QString& section, const char* key) const {
        // Only the section name is folded here. The key has to be passed in upper case, which is
        // why ReadIniText asks for "LEFT" although the writer puts "Left".
        const auto s = sections_.constFind(section.toUpper());
        if (s == sections_.constEnd()) return {};
        return s->value(QString::fromLatin1(key));
    }
    int Int(const QString& section, const char* key) const { return NumberOr(Text(section, key), 0); }

private:
    QHash<QString, QHash<QString, QStringView>> sections_;
};

} // namespace

// Takes blanks around the number and a leading minus, but no plus and no blank after the sign: "
// -5 " gives -5, "- 5" fails. On failure value keeps what it had, which lets callers preset a
// default.
bool ParseVisNumber(QStringView text, int& value) {
    text = Trim(text);
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text = text.mid(1);
    }
    if (text.isEmpty()) return false;
    std::int64_t v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
        // Stopping here keeps a long row of digits from overflowing v. One above the largest int
        // is let through for the sake of -2147483648; without the minus, 2147483648 is turned down
        // after the loop.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

// ---- components -------------------------------------------------------------

void TORVInVisibleVisKomp::SetKind(int typ) {
    // A kind is set once; 0 stands for not yet set. An unknown number is kept, so it is written
    // back on saving, but it gives an empty caption and no ports, and Connect then refuses the
    // component.
    if (typ_ != 0) return;
    typ_ = typ;
    const TVisKind* kind = FindVisKind(typ);
    caption_ = kind ? QString::fromUtf8(kind->Caption) : QString();
    inputs_ = kind ? kind->Inputs : 0;
    outputs_ = kind ? kind->Outputs : 0;
}

// ---- document ---------------------------------------------------------------

TVisDocument::TVisDocument() = default;
TVisDocument::~TVisDocument() = default;
TVisDocument::TVisDocument(const TVisDocument& other) = default;

// listener_ is left out: the target keeps its own, which is told of the new content.
TVisDocument& TVisDocument::operator=(const TVisDocument& other) {
    if (this == &other) return *this;
    name_ = other.name_;
    testPfad_ = other.testPfad_;
    filePath_ = other.filePath_;
    testId_ = other.testId_;
    databaseId_ = other.databaseId_;
    components_ = other.components_;
    connections_ = other.connections_;
    loadError_ = other.loadError_;
    Changed();
    // Has to follow Changed, which sets the flag whatever the source had.
    modified_ = other.modified_;
    return *this;
}

void TVisDocument::SetChangeListener(std::function<void()> listener) { listener_.Call = std::move(listener); }

// The listener runs inside the edit and may read the document, so callers finish their changes to
// both lists first.
void TVisDocument::Changed() {
    modified_ = true;
    if (listener_.Call) listener_.Call();
}

void TVisDocument::SetName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TVisDocument::SetTestImage(int id, const QString& path) {
    if (id == testId_ && path == testPfad_) return;
    testId_ = id;
    testPfad_ = path;
    Changed();
}

void TVisDocument::SetDatabaseId(int id) {
    if (id == databaseId_) return;
    databaseId_ = id;
    Changed();
}

// Identifiers start at 1, so 0 gives null like any other number out of range. The pointer goes
// into the vector and does not survive adding or removing components.
const TORVInVisibleVisKomp* TVisDocument::Component(int id) const {
    if (id < 1 || id > static_cast<int>(components_.size())) return nullptr;
    return &components_[static_cast<size_t>(id - 1)];
}

int TVisDocument::AddComponent(const TORVInVisibleVisKomp& component) {
    components_.push_back(component);
    const int id = static_cast<int>(components_.size());
    // Whatever identifier the passed component carried is replaced by its place in the list.
    components_.back().Identifier = id;
    Changed();
    return id;
}

int TVisDocument::AddComponent(int kind, int left, int top) {
    TORVInVisibleVisKomp k;
    k.SetKind(kind);
    k.Left = left;
    k.Top = top;
    return AddComponent(k);
}

// Both ends must exist and have the port. A component may be connected to itself, and a second
// connection between the same ports is added like the first. The line gets exactly two points.
bool TVisDocument::Connect(int from, int output, int to, int input, TVisPoint start, TVisPoint end) {
    const TORVInVisibleVisKomp* a = Component(from);
    const TORVInVisibleVisKomp* b = Component(to);
    if (!a || !b || output < 0 || output >= a->OutputCount() || input < 0 || input >= b->InputCount()) return false;
    connections_.push_back({from, output, to, input, {start, end}});
    Changed();
    return true;
}

// Takes the connection unchecked, unlike Connect, so its ends may name components or ports that do
// not exist and its line may have no points.
void TVisDocument::AddStoredConnection(TVisConnection connection) {
    connections_.push_back(std::move(connection));
    Changed();
}

bool TVisDocument::Move(int id, int left, int top) {
    if (!Component(id)) return false;
    TORVInVisibleVisKomp& k = components_[static_cast<size_t>(id - 1)];
    // The line ends move by the same distance as the control: going from (10, 10) to (30, 15)
    // shifts an end at (130, 50) to (150, 55). Points between the two ends stay where they are.
    const int dx = left - k.Left, dy = top - k.Top;
    k.Left = left;
    k.Top = top;
    for (TVisConnection& c : connections_) {
        // front() needs a point to exist, and with a single one front and back would be the same,
        // moved twice for a component connected to itself.
        if (c.Points.size() < 2) continue;
        if (c.StartKompId == id) {
            c.Points.front().X += dx;
            c.Points.front().Y += dy;
        }
        if (c.EndKompId == id) {
            c.Points.back().X += dx;
            c.Points.back().Y += dy;
        }
    }
    Changed();
    return true;
}

bool TVisDocument::RemoveComponent(int id) {
    if (!Component(id)) return false;
    // Done while the old identifiers still hold; after the renumbering, id would belong to the
    // next component and its connections would go instead.
    std::erase_if(connections_, [id](const TVisConnection& c) { return c.StartKompId == id || c.EndKompId == id; });
    components_.erase(components_.begin() + (id - 1));
    for (size_t i = static_cast<size_t>(id - 1); i < components_.size(); ++i)
        components_[i].Identifier = static_cast<int>(i + 1);
    // Closes the gap in the connections as well: with component 2 of 4 removed, a connection from
    // 3 to 4 now runs from 2 to 3. None still names id itself, so comparing for greater is enough.
    for (TVisConnection& c : connections_) {
        if (c.StartKompId > id) --c.StartKompId;
        if (c.EndKompId > id) --c.EndKompId;
    }
    Changed();
    return true;
}

bool TVisDocument::RemoveConnection(int index) {
    if (index < 0 || index >= static_cast<int>(connections_.size())) return false;
    connections_.erase(connections_.begin() + index);
    Changed();
    return true;
}

void TVisDocument::Clear() {
    name_.clear();
    testPfad_.clear();
    filePath_.clear();
    testId_ = 0;
    databaseId_ = -1;
    components_.clear();
    connections_.clear();
    loadError_.clear();
    Changed();
}

// Besides writing, this renames the document to name and drops its file path, and it leaves the
// document marked as modified. A name with a line break is refused before the document is touched;
// text is empty then.
bool TVisDocument::SaveToText(const QString& name, QString& text) {
    text.clear();
    if (HasLineBreak(name)) return false;
    name_ = name;
    filePath_.clear();
    Changed();
    const QString pfad = HasLineBreak(testPfad_) ? QString() : testPfad_;
    const auto line = [&](QStringView a, const auto& b) {
        text += a;
        text += b;
        text += kTextEol;
    };
    const auto num = [](qsizetype v) { return QString::number(v); };
    // ReadText finds values by their line within the section, not by key, so the order and number
    // of lines here must match it: six for MAIN, four for a component, six plus the points for a
    // connection, headers counted.
    line(u"[MAIN]", QString());
    line(u"VISPRONAME=", name_);
    line(u"TESTIMAGEPFAD=", pfad);
    line(u"TESTIMAGEID=", num(testId_));
    line(u"VISKOMPCOUNT=", num(static_cast<qsizetype>(components_.size())));
    line(u"CONNECTIONCOUNT=", num(static_cast<qsizetype>(connections_.size())));
    for (size_t i = 0; i < components_.size(); ++i) {
        const TORVInVisibleVisKomp& k = components_[i];
        line(u"[Komp", num(static_cast<qsizetype>(i + 1)) + QLatin1Char(']'));
        line(u"Left=", num(k.Left));
        line(u"Top=", num(k.Top));
        line(u"Typ=", num(k.Kind()));
    }
    for (size_t j = 0; j < connections_.size(); ++j) {
        const TVisConnection& c = connections_[j];
        line(u"[CONN", num(static_cast<qsizetype>(j + 1)) + QLatin1Char(']'));
        line(u"ENDINPUTID=", num(c.EndInputId));
        line(u"ENDKOMPID=", num(c.EndKompId));
        line(u"STARTOUTPUTID=", num(c.StartOutputId));
        line(u"STARTKOMPID=", num(c.StartKompId));
        line(u"PCOUNT=", num(static_cast<qsizetype>(c.Points.size())));
        for (size_t k = 0; k < c.Points.size(); ++k) {
            line(QString(QStringLiteral("PKTX") + num(static_cast<qsizetype>(k)) + QLatin1Char('=')), num(c.Points[k].X));
            line(QString(QStringLiteral("PKTY") + num(static_cast<qsizetype>(k)) + QLatin1Char('=')), num(c.Points[k].Y));
        }
    }
    return true;
}

bool TVisDocument::ReadText(QStringView text) {
    // Sections: a line that starts with "[" (after blanks) opens one and is
    // its line 0; the following non-empty lines up to the next such line
    // belong to it. Lines end at LF CR only, so a text with other line ends
    // is one long line and gives no readable section.
    std::vector<QStringView> section;
    bool ok = true;
    loadError_.clear();
    const auto fail = [&](QString reason) {
        loadError_ = std::move(reason);
        return false;
    };

    const auto readSection = [&]() -> bool {
        if (section.empty()) return true;
        const QStringView head = section[0];
        const size_t n = section.size();
        // Sections are told apart by the four characters after the bracket, case included. The
        // number that follows is not read: components get their identifiers in the order of the
        // text. The counts stored in MAIN are not used either.
        if (head.mid(1, 4) == kMain) {
            // The header counts as a line, so this means five values. A section of another length
            // is passed over without an error, as is one of an unknown name.
            if (n != 6) return true;
            name_ = ValueOf(section[1]).toString();
            testPfad_ = ValueOf(section[2]).toString();
            testId_ = NumberOr(ValueOf(section[3]), -1);
        } else if (head.mid(1, 4) == u"Komp") {
            if (n != 4) return true;
            if (components_.size() >= static_cast<size_t>(kMaxVisComponents)) return fail(TooManyComponents());
            TORVInVisibleVisKomp k;
            k.SetKind(NumberOr(ValueOf(section[3]), -1));
            k.Left = NumberOr(ValueOf(section[1]), 10);
            k.Top = NumberOr(ValueOf(section[2]), 10);
            AppendRead(k);
        } else if (head.mid(1, 4) == u"CONN") {
            // Six lines: a connection without points, as the writer writes it.
            if (n < 6) return true;
            if (connections_.size() >= static_cast<size_t>(kMaxVisCount)) return fail(TooManyConnections());
            TVisConnection c;
            c.EndInputId = NumberOr(ValueOf(section[1]), -1);
            c.EndKompId = NumberOr(ValueOf(section[2]), -1);
            c.StartOutputId = NumberOr(ValueOf(section[3]), -1);
            c.StartKompId = NumberOr(ValueOf(section[4]), -1);
            int count = 0;
            // The one number whose unreadable value ends the reading; the others fall back to a
            // default. A negative count is taken as 0.
            if (!ParseVisNumber(ValueOf(section[5]), count))
                return fail(QStringLiteral("Die Punktzahl einer Verbindung des visuellen Programms ist keine Zahl."));
            if (count < 0) count = 0;
            // Checked before the resize, so that a huge number in the text does not claim the
            // memory for it.
            if (count > kMaxVisCount) return fail(TooManyPoints());
            c.Points.resize(static_cast<size_t>(count));
            // Each point line carries its own index, so their order does not matter.
            for (size_t i = 6; i < n; ++i) ReadPointLine(section[i], c.Points);
            connections_.push_back(std::move(c));
        }
        return true;
    };

    for (QStringView raw : text.tokenize(kTextEol)) {
        // Only the left side is trimmed: blanks at the end of a name or path belong to the value.
        const QStringView line = TrimLeft(raw);
        if (Trim(line).isEmpty()) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A section is complete only when the next header turns up, so it is read at that
            // moment. What earlier sections gave stays in the document if a later one fails.
            if (!readSection()) {
                ok = false;
                break;
            }
            section.clear();
            if (!line.contains(QLatin1Char(']'))) {
                // A header cut off: the text is incomplete.
                ok = fail(QStringLiteral("Der Text des visuellen Programms ist unvollständig."));
                break;
            }
            section.push_back(line);
        } else if (!section.empty()) {
            section.push_back(line);
        }
    }
    // No header follows the last section, so it is read here, unless the loop stopped on an error.
    if (ok && !readSection()) ok = false;
    return ok;
}

bool TVisDocument::SaveToIniText(QString& text) const {
    text.clear();
    if (HasLineBreak(name_)) return false;
    const QString pfad = HasLineBreak(testPfad_) ? QString() : testPfad_;
    const auto line = [&](const QString& s) {
        text += s;
        text += kIniEol;
    };
    const auto kv = [&](const QString& key, const auto& value) {
        // Text goes out as it is, numbers through QString::number; the branch is chosen at compile
        // time because neither call fits the other type.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            line(key + QLatin1Char('=') + value);
        else
            line(key + QLatin1Char('=') + QString::number(value));
    };
    line(QStringLiteral("[MAIN]"));
    kv(QStringLiteral("VISPRONAME"), name_);
    kv(QStringLiteral("TESTIMAGEPFAD"), pfad);
    kv(QStringLiteral("TESTIMAGEID"), testId_);
    kv(QStringLiteral("VISKOMPCOUNT"), static_cast<qsizetype>(components_.size()));
    kv(QStringLiteral("CONNECTIONCOUNT"), static_cast<qsizetype>(connections_.size()));
    for (size_t i = 0; i < components_.size(); ++i) {
        const TORVInVisibleVisKomp& k = components_[i];
        // Numbered from 1 without gaps, since ReadIniText asks for the sections by counting up to
        // VISKOMPCOUNT.
        line(QStringLiteral("[Komp%1]").arg(i + 1));
        kv(QStringLiteral("Left"), k.Left);
        kv(QStringLiteral("Top"), k.Top);
        kv(QStringLiteral("Typ"), k.Kind());
    }
    for (size_t j = 0; j < connections_.size(); ++j) {
        const TVisConnection& c = connections_[j];
        line(QStringLiteral("[CONN%1]").arg(j + 1));
        kv(QStringLiteral("ENDINPUTID"), c.EndInputId);
        kv(QStringLiteral("ENDKOMPID"), c.EndKompId);
        kv(QStringLiteral("STARTOUTPUTID"), c.StartOutputId);
        kv(QStringLiteral("STARTKOMPID"), c.StartKompId);
        kv(QStringLiteral("PCOUNT"), static_cast<qsizetype>(c.Points.size()));
        for (size_t k = 0; k < c.Points.size(); ++k) {
            kv(QStringLiteral("PKTX%1").arg(k), c.Points[k].X);
            kv(QStringLiteral("PKTY%1").arg(k), c.Points[k].Y);
        }
    }
    return true;
}

bool TVisDocument::ReadIniText(QStringView text) {
    loadError_.clear();
    const auto fail = [&](QString reason) {
        loadError_ = std::move(reason);
        return false;
    };
    const IniSections ini(text);
    name_ = ini.Text(kMain, "VISPRONAME").toString();
    testPfad_ = ini.Text(kMain, "TESTIMAGEPFAD").toString();
    // A missing or unreadable number is 0 in this form, where ReadText falls back to -1, or to 10
    // for a position.
    testId_ = ini.Int(kMain, "TESTIMAGEID");
    int komps = 0, conns = 0;
    // Appended to what is there: the limits hold for the whole program.
    if (!ReadCount(ini.Text(kMain, "VISKOMPCOUNT"), kMaxVisComponents - static_cast<int>(components_.size()), komps))
        return fail(TooManyComponents());
    if (!ReadCount(ini.Text(kMain, "CONNECTIONCOUNT"), kMaxVisCount - static_cast<int>(connections_.size()), conns))
        return fail(TooManyConnections());
    // The stored count decides, not the sections found: a missing one still gives a component, of
    // kind 0 at (0, 0), so those after it keep the numbers that the connections refer to.
    for (int i = 1; i <= komps; ++i) {
        const QString s = QStringLiteral("Komp%1").arg(i);
        TORVInVisibleVisKomp k;
        k.SetKind(ini.Int(s, "TYP"));
        k.Left = ini.Int(s, "LEFT");
        k.Top = ini.Int(s, "TOP");
        AppendRead(k);
    }
    for (int j = 1; j <= conns; ++j) {
        const QString s = QStringLiteral("CONN%1").arg(j);
        TVisConnection c;
        int count = 0;
        if (!ReadCount(ini.Text(s, "PCOUNT"), kMaxVisCount, count)) return fail(TooManyPoints());
        // The ends are taken as stored, without comparing them with the components read above.
        c.StartKompId = ini.Int(s, "STARTKOMPID");
        c.StartOutputId = ini.Int(s, "STARTOUTPUTID");
        c.EndKompId = ini.Int(s, "ENDKOMPID");
        c.EndInputId = ini.Int(s, "ENDINPUTID");
        c.Points.resize(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const QByteArray kx = "PKTX" + QByteArray::number(k), ky = "PKTY" + QByteArray::number(k);
            c.Points[static_cast<size_t>(k)] = {ini.Int(s, kx.constData()), ini.Int(s, ky.constData())};
        }
        connections_.push_back(std::move(c));
    }
    return true;
}

bool TVisDocument::SaveToIniFile(const QString& path) {
    const QString oldName = name_;
    // Set ahead of the writing because SaveToIniText puts name_ into the text; "a.b.vis" gives the
    // name "a.b".
    name_ = QFileInfo(path).completeBaseName();
    QString text;
    const bool ok = Silently(false, [&] {
        if (!SaveToIniText(text)) return false;
        // QSaveFile replaces the target only on commit, so a write that fails halfway leaves an
        // existing file as it was.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        const QByteArray bytes = text.toUtf8();
        return f.write(bytes) == bytes.size() && f.commit();
    });
    // The name is the only thing changed so far; with it restored, a failed save leaves the
    // document and its modified mark as before.
    if (!ok) {
        name_ = oldName;
        return false;
    }
    filePath_ = path;
    // The program now belongs to the file, so its link to a database entry is dropped.
    databaseId_ = -1;
    Changed();
    modified_ = false;
    return true;
}

bool TVisDocument::LoadFromIniFile(const QString& path) {
    filePath_ = path;
    databaseId_ = -1;
    loadError_.clear();
    // The reader works on views into the decoded text, which lives until the end of this
    // expression; what the document keeps is copied out by then.
    if (Silently(false, [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) && ReadIniText(DecodeText(f.readAll()));
        })) {
        Loaded();
        return true;
    }
    // A reason given by the reader is kept; the general one serves where there is none, as when
    // the file does not open.
    if (loadError_.isEmpty()) loadError_ = QStringLiteral("Die Datei %1 ist nicht lesbar.").arg(path);
    // Called on failure too, since the path and possibly part of the content have changed and the
    // listener has to hear of it.
    Loaded();
    return false;
}

bool TVisDocument::LoadFromText(QStringView text) {
    const bool ok = ReadText(text);
    Loaded();
    return ok;
}

bool TVisDocument::LoadFromIniText(QStringView text) {
    const bool ok = ReadIniText(text);
    Loaded();
    return ok;
}

// Changed sets the modified mark, so it is taken back afterwards; a listener that reads the mark
// during the call still finds it set.
void TVisDocument::Loaded() {
    Changed();
    modified_ = false;
}

// Unlike AddComponent this does not call Changed, so that a load tells the listener once, at its
// end, and not for each component of a half-read program.
void TVisDocument::AppendRead(TORVInVisibleVisKomp k) {
    k.Identifier = static_cast<int>(components_.size()) + 1;
    components_.push_back(std::move(k));
}

} // namespace orv
