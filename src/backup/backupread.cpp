/*
 * Reads the parts of a backup set into plain structures and checks them on the way. ReadSetHeader
 * reports whether the set's values are escaped, which ReadSetCsv and ReadSetPicture need to be
 * told. OrderSetTree takes rows in the form ReadSetCsv returns and sorts them so that parents come
 * before children. Counts and numbers that cannot be used raise ESetFile, whereas tree rows that
 * cannot be placed are listed with their reason and a bad program text yields a message. The
 * functions share no state, and nothing is written here.
 */
#include "backupread.h"

#include "processing/orientation.h"
#include "vispro/visprogram.h"

#include <QHash>

#include <algorithm>

namespace orv {

QString MissingSetFile(const QString& file) {
    return QStringLiteral("Die Sicherung ist unvollständig: %1 fehlt darin (die Sicherung wurde wohl abgebrochen, "
                          "bevor sie fertig war, oder ein Teil fehlt).")
        .arg(file);
}

// ---- backup.ini ----------------------------------------------------------------

TSetHeader ReadSetHeader(const TBackupIni& ini) {
    TSetHeader h;
    h.Name = ini.Value(QStringLiteral("BACKUP"), QStringLiteral("NAME"));
    h.OrgDir = ini.Value(QStringLiteral("BACKUP"), QStringLiteral("ORGDIR"));
    // A missing, unreadable or negative count becomes 0.
    h.Bilder = std::max(0, ini.Integer(QStringLiteral("BACKUP"), QStringLiteral("GCOUNT"), 0));
    h.Escaped = ini.Escaped();
    // The part list is read by its count: a count beyond the names listed
    // would have the reader look for names that are not there.
    if (ini.HasValue(QStringLiteral("FILES"), QStringLiteral("ANZAHL"))) {
        // Read as text and not through Integer, whose default would hide a malformed count.
        const QString text = ini.Value(QStringLiteral("FILES"), QStringLiteral("ANZAHL")).trimmed();
        bool ok = false;
        const int count = text.toInt(&ok);
        // ANZAHL is itself a key of the section, hence the - 1: with ANZAHL and three names
        // KeyCount gives 4, so a count of 3 passes and 4 is refused. A count below the number of
        // names is accepted.
        const int listed = ini.KeyCount(QStringLiteral("FILES")) - 1;
        if (!ok || count < 0)
            throw ESetFile(QStringLiteral("backup.ini: die Anzahl der Teile \"%1\" ist keine Zahl.")
                               .arg(text.left(40))
                               .toStdString());
        if (count > listed)
            throw ESetFile(QStringLiteral("backup.ini: die Sicherung nennt %1 Teile, führt aber nur %2 auf.")
                               .arg(count)
                               .arg(listed)
                               .toStdString());
    }
    return h;
}

// ---- the CSV files ---------------------------------------------------------------

QString SetCsvName(TSetCsv kind) {
    switch (kind) {
    case TSetCsv::Woerter: return QStringLiteral("woerter.csv");
    case TSetCsv::Rubriken: return QStringLiteral("rubriken.csv");
    case TSetCsv::Schlagworte: return QStringLiteral("schlagworte.csv");
    }
    return {};
}

namespace {

// Reads the number fields of one line, naming file, line and field on failure.
class LineFields {
public:
    LineFields(const QString& file, int line, QStringList fields) : file_(file), line_(line), fields_(std::move(fields)) {}
    // A field beyond the end of the line reads as empty, so short lines need no check of their
    // own.
    QString Text(int n) const { return fields_.value(n); }
    int Number(int n, const char* column, bool allowEmpty) const {
        const QString text = fields_.value(n).trimmed();
        bool ok = false;
        const int v = text.toInt(&ok);
        if (ok) return v;
        // In an optional column an empty or missing field counts as 0; text that is no number is
        // an error there too.
        if (allowEmpty && text.isEmpty()) return 0;
        throw ESetFile(QStringLiteral("%1, Zeile %2: \"%3\" im Feld %4 ist keine Zahl.")
                           .arg(file_)
                           .arg(line_)
                           .arg(text.left(40), QString::fromLatin1(column))
                           .toStdString());
    }

private:
    // Only a reference: the file name must outlive this object, as the local in ReadSetCsv does.
    const QString& file_;
    int line_;
    QStringList fields_;
};

} // namespace

std::vector<TSetRow> ReadSetCsv(TSetCsv kind, const QByteArray& bytes, bool escaped) {
    const QString file = SetCsvName(kind);
    const QStringList lines = CsvLines(bytes);
    std::vector<TSetRow> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    for (int k = 0; k < lines.size(); ++k) {
        // Split first, unescape afterwards, so that an escaped "|" stays inside its field.
        QStringList fields = lines[k].split(QLatin1Char('|'));
        if (escaped)
            for (QString& f : fields) f = UnescapeBackupText(f);
        const LineFields f(file, k + 1, std::move(fields));
        TSetRow r;
        r.Line = k + 1;
        // The ID is required, so a blank line within the file stops the reading with an error that
        // names that line.
        r.Id = f.Number(0, "ID", false);
        switch (kind) {
        case TSetCsv::Woerter:
            r.Name = f.Text(1);
            for (int c = 0; c < 6; ++c) {
                static const char* const names[] = {"CRC1", "CRC2", "CRC3", "CRC4", "CRC5", "CRC6"};
                // The six values stand in fields 2 to 7, after ID and word.
                r.Crc[c] = f.Number(2 + c, names[c], true);
            }
            break;
        case TSetCsv::Rubriken:
            r.Name = f.Text(1);
            r.Parent = f.Number(2, "PARENDID", true);
            break;
        // These rows carry a word's id instead of a text of their own, so Name is not set.
        case TSetCsv::Schlagworte:
            r.Wort = f.Number(1, "WORTID", true);
            r.Parent = f.Number(2, "KEYRUBRIKID", true);
            break;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Walks from each row up to its ancestors until the outcome is known, then settles the whole path
// at once. A settled row is not walked again, which keeps the work proportional to the number of
// rows, and the loops need no recursion however deep the tree is. The result holds row indexes,
// not IDs. refused is either empty or has one entry for each row.
TSetTreeOrder OrderSetTree(const std::vector<TSetRow>& rows, const std::vector<char>& refused, int maxDepth) {
    const int n = static_cast<int>(rows.size());
    QHash<int, int> byId;
    byId.reserve(n);
    // When an ID occurs twice, the later row replaces the earlier one here and becomes the parent
    // of the children; both rows are still handled themselves.
    for (int i = 0; i < n; ++i) byId.insert(rows[i].Id, i);

    // kOnPath exists only during one walk: by its end each row of the path is kPlaced or kOut.
    enum : char { kNew, kOnPath, kPlaced, kOut };
    std::vector<char> state(static_cast<std::size_t>(n), kNew);
    std::vector<int> depth(static_cast<std::size_t>(n), 0); // placed rows: their level; rows on the path: their position
    std::vector<int> cause(static_cast<std::size_t>(n), -1); // rows out: their refusal
    TSetTreeOrder out;
    std::vector<int> path;

    // Rows path[0 .. end) (the path runs from a row up to its ancestors) are
    // below refusal r.
    const auto below = [&](std::size_t end, int r) {
        for (std::size_t k = 0; k < end; ++k) {
            state[path[k]] = kOut;
            cause[path[k]] = r;
        }
        // Counts the rows lost through this refusal without being its cause.
        out.Refused[r].Below += static_cast<int>(end);
    };
    const auto refuse = [&](TSetTreeOrder::Why why, std::vector<int> rowsOf) {
        out.Refused.push_back({why, std::move(rowsOf), 0});
        // The position in Refused serves as the refusal's number, which cause keeps for rows met
        // later. A reference would not do, as the list can move when it grows.
        const int r = static_cast<int>(out.Refused.size()) - 1;
        for (int i : out.Refused[r].Rows) {
            state[i] = kOut;
            cause[i] = r;
        }
        return r;
    };

    for (int start = 0; start < n; ++start) {
        if (state[start] != kNew) continue;
        // Up from the row until a placed or refused ancestor, the top, or a
        // row already on the way (a cycle).
        path.clear();
        int cur = start;
        int level = 0; // of the placed parent the way ends at; 0 at the top
        bool place = false;
        for (;;) {
            state[cur] = kOnPath;
            depth[cur] = static_cast<int>(path.size());
            path.push_back(cur);
            // Tested before the parent is looked at, so a refused row is reported under its own
            // reason even if an ancestor is out as well. It is the last on the path, hence size()
            // - 1 rows below it.
            if (!refused.empty() && refused[cur]) {
                below(path.size() - 1, refuse(TSetTreeOrder::Why::Refused, {cur}));
                break;
            }
            // A Parent of 0 or less means the top. An ID that no row has is treated as the top
            // too, and such rows are listed in MissingParent at the end.
            const auto parent = rows[cur].Parent > 0 ? byId.constFind(rows[cur].Parent) : byId.cend();
            if (parent == byId.cend()) {
                place = true;
                break;
            }
            const int p = *parent;
            if (state[p] == kPlaced) {
                level = depth[p];
                place = true;
                break;
            }
            if (state[p] == kOut) {
                // The ancestor is out already, so the whole path joins the refusal that put it
                // out.
                below(path.size(), cause[p]);
                break;
            }
            if (state[p] == kOnPath) {
                // For a row on the path, depth is its position there. With path 4, 7, 9 and 7 as
                // the parent of 9, from is 1: rows 7 and 9 form the cycle and row 4 counts as
                // below it. A row that is its own parent is a cycle of one.
                const auto from = static_cast<std::size_t>(depth[p]);
                below(from, refuse(TSetTreeOrder::Why::Cycle, std::vector<int>(path.begin() + from, path.end())));
                break;
            }
            cur = p;
        }
        if (!place) continue;
        // Down again from the topmost row, each after its parent.
        for (std::size_t k = path.size(); k-- > 0;) {
            const int i = path[k];
            // level starts at the placed parent's level, so the first row comes one deeper. With
            // maxDepth 2 and a new chain of four, the top gets 1, its child 2, the third is
            // refused as too deep and the fourth counts as below it. Rows placed before the limit
            // was hit stay placed.
            if (++level > maxDepth) {
                below(k, refuse(TSetTreeOrder::Why::TooDeep, {i}));
                break;
            }
            // From here on depth means the level and no longer the position on the path, which is
            // not needed once the climb is over.
            depth[i] = level;
            state[i] = kPlaced;
            out.Order.push_back(i);
        }
    }
    for (int i = 0; i < n; ++i)
        if (state[i] == kPlaced && rows[i].Parent > 0 && !byId.contains(rows[i].Parent)) out.MissingParent.push_back(i);
    return out;
}

// ---- a picture's data file ---------------------------------------------------------

TSetPicture ReadSetPicture(const QByteArray& bytes, bool escaped) {
    const TBackupIni d = TBackupIni::Parse(bytes, escaped);
    const auto s = [&](const char* section, const char* key) {
        return d.Value(QString::fromLatin1(section), QString::fromLatin1(key));
    };
    const auto i = [&](const char* section, const char* key, int def) {
        return d.Integer(QString::fromLatin1(section), QString::fromLatin1(key), def);
    };
    TSetPicture p;
    bool zeitOk = false;
    // The one value a data file must have: a missing ZEIT gives an empty text, which fails like a
    // malformed one. The number fields read after it fall back to a default.
    p.Zeit = s("ZEITEN", "ZEIT").trimmed().toInt(&zeitOk);
    if (!zeitOk) throw ESetFile("die Datendatei hat keine Aufnahmezeit");

    p.Linked = i("IMAGE", "ART", 0) != 0;
    p.LinkPfad = s("IMAGE", "ORGIMAGE");
    p.OImage = s("IMAGE", "OIMAGE");
    p.HImage = s("IMAGE", "HIMAGE");
    p.TImage = s("IMAGE", "TIMAGE");

    tinfos& f = p.Info;
    f.Breite = static_cast<std::uint16_t>(i("BILDINFO", "BREITE", 0));
    f.Hoehe = static_cast<std::uint16_t>(i("BILDINFO", "HOEHE", 0));
    f.HDpi = i("BILDINFO", "HDPI", 0);
    f.VDpi = i("BILDINFO", "VDPI", 0);
    f.Bittiefe = i("BILDINFO", "BITTIEFE", 0);
    f.Blende = i("BILDINFO", "BLENDE", 0);
    f.Blitz = i("BILDINFO", "BLITZ", 0);
    f.Brennweite = i("BILDINFO", "BRENNWEITE", 0);
    f.Messmodus = i("BILDINFO", "MESSMODUS", 0);
    f.Exposureprogram = i("BILDINFO", "EXPOSUREPROGRAM", 0);
    f.Isospeed = i("BILDINFO", "ISOSPEED", 0);
    f.Lightsource = i("BILDINFO", "LIGHTSOURCE", 0);
    f.Qualitaet = i("BILDINFO", "QUALITAET", 0);
    f.Status = i("BILDINFO", "STATUS", 0);
    // Decimals go through ParseDecimal, which accepts a comma as well and gives 0 when the key is
    // missing.
    f.Abstand = ParseDecimal(s("BILDINFO", "ABSTAND"));
    f.BZeit = ParseDecimal(s("BILDINFO", "BZEIT"));
    f.WhitePoint = ParseDecimal(s("BILDINFO", "WHITEPOINT"));
    f.Flashenergy = ParseDecimal(s("BILDINFO", "FLASHENERGY"));
    f.Hersteller = s("BILDINFO", "HERSTELLER");
    f.Kamera = s("BILDINFO", "KAMERA");
    f.Titel = s("BILDINFO", "TITEL");
    f.Autor = s("BILDINFO", "AUTHOR");

    // TEX01 decides whether there is a vector at all. If it is there, TEX01 to TEX32 are read, and
    // a missing or unreadable one becomes -1.
    if (d.HasValue(QStringLiteral("TEXTUR"), QStringLiteral("TEX01"))) {
        TTextureVector v{};
        for (int k = 0; k < 32; ++k)
            v[k] = d.Integer(QStringLiteral("TEXTUR"), QStringLiteral("TEX%1").arg(k + 1, 2, 10, QLatin1Char('0')), -1);
        p.Textur = v;
    }
    // A value the program does not know is shown as stored (0).
    p.Format = std::clamp(i("HAUPT", "FORMAT", 0), 0, 8 * kTurnCount - 1);
    p.Kommentar = s("KOMMENTAR", "TEXT");
    // The comparison is exact: only "YES" in capitals counts.
    p.Favorit = s("FAVORIT", "FAVORIT") == QLatin1String("YES");
    // No key: no category; a value that is no id is kept as -1, so that it
    // is reported like an id the set does not hold.
    if (d.HasValue(QStringLiteral("HAUPT"), QStringLiteral("RUBRIK"))) p.Rubrik = std::max(-1, i("HAUPT", "RUBRIK", -1));

    // Without ANZAHL the list stays empty, even if numbered keys are present.
    if (d.HasValue(QStringLiteral("SCHLAGWORTE"), QStringLiteral("ANZAHL"))) {
        const QString text = s("SCHLAGWORTE", "ANZAHL").trimmed();
        bool ok = false;
        const int count = text.toInt(&ok);
        if (!ok || count < 0)
            throw ESetFile(QStringLiteral("die Anzahl der Schlagworte \"%1\" ist keine Zahl").arg(text.left(40)).toStdString());
        // Bounded by the keys the file holds, ANZAHL itself not counted.
        const int listed = d.KeyCount(QStringLiteral("SCHLAGWORTE")) - 1;
        if (count > listed)
            throw ESetFile(QStringLiteral("die Datendatei nennt %1 Schlagworte, führt aber nur %2 auf")
                               .arg(count)
                               .arg(listed)
                               .toStdString());
        // Memory is reserved only after the count has been held against the keys present, so a
        // wrong count cannot ask for a huge block.
        p.Schluessel.reserve(static_cast<std::size_t>(count));
        // The keys are numbered from 0 to count - 1. A gap, a malformed value or a negative one is
        // stored as -1, so the list has exactly count entries.
        for (int k = 0; k < count; ++k)
            p.Schluessel.push_back(
                std::max(-1, d.Integer(QStringLiteral("SCHLAGWORTE"), QString::number(k), -1)));
    }
    // Only the last component is kept: "C:\x\a.vis" gives "a.vis", and a stored path cannot point
    // to another folder.
    p.VisFile = PlainFileName(s("VISPRO", "FILE"));
    p.VisName = s("VISPRO", "NAME");
    return p;
}

// ---- program texts ---------------------------------------------------------------

QString SetProgramProblem(const QString& file, const QString& text) {
    // The cheap tests come first: the extension in any case, then [MAIN] in capitals, with blank
    // space allowed before it. Each problem is returned as a text, an empty one means that none
    // was found.
    if (!file.endsWith(QLatin1String(".vis"), Qt::CaseInsensitive))
        return QStringLiteral("%1 ist keine Programmdatei (.vis)").arg(file);
    if (!QStringView(text).trimmed().startsWith(QLatin1String("[MAIN]")))
        return QStringLiteral("%1 ist kein visuelles Programm (der Abschnitt [MAIN] fehlt am Anfang)").arg(file);
    // The program reader holds the limits on components and connections.
    TORVInvisibleVisPro program;
    // The program object is loaded only as a test and discarded on return.
    if (!program.LoadFromText(text)) {
        QString why = program.LoadError();
        if (why.isEmpty()) return QStringLiteral("das visuelle Programm %1 ist beschädigt oder abgeschnitten").arg(file);
        // The reader's full stop is removed because the texts returned here end without one, so a
        // caller can put them into a longer sentence.
        if (why.endsWith(QLatin1Char('.'))) why.chop(1);
        return QStringLiteral("%1: %2").arg(file, why);
    }
    return {};
}

} // namespace orv
