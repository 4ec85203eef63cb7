#include "restore.h"

#include "app/failure.h"
#include "app/textcodec.h"
#include "app/filenames.h"
#include "backupformat.h"
#include "backupread.h"
#include "backuptar.h"
#include "db/databackup.h"
#include "db/dataimages.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <functional>
#include <stdexcept>

namespace orv {

namespace {

// The failure sites handed to ProtectText: the first covers the whole run, the second a single
// picture.
constexpr std::uint16_t kRunRestore = 7041;
constexpr std::uint16_t kRestoreBild = 7042;

// The most a set's text files can hold: the lists (a line per word,
// category, keyword or picture; a million pictures take about 100 MB), a
// picture's data file and a visual program. A larger entry is refused by
// name before it is read.
constexpr std::int64_t kMaxListBytes = std::int64_t(256) << 20;
constexpr std::int64_t kMaxDataFileBytes = std::int64_t(16) << 20;
constexpr std::int64_t kMaxProgramBytes = std::int64_t(16) << 20;

// Problems listed in the report for one source (a CSV file, the pictures);
// the rest are counted in one last line.
constexpr int kProblemsPerSource = 100;

// "Zeile 3" or "Zeilen 3, 4, 5" (the first ten of a long list, then the count).
QString LinesText(const std::vector<TSetRow>& rows, const std::vector<int>& which) {
    if (which.size() == 1) return QStringLiteral("Zeile %1").arg(rows[which[0]].Line);
    QStringList numbers;
    for (std::size_t k = 0; k < which.size() && k < 10; ++k) numbers << QString::number(rows[which[k]].Line);
    QString text = QStringLiteral("Zeilen ") + numbers.join(QStringLiteral(", "));
    if (which.size() > 10) text += QStringLiteral(" … (%1 Zeilen)").arg(which.size());
    return text;
}

// How the messages of a tree step name its rows.
struct TreeWords {
    const char* One;    // "die Rubrik"
    const char* Many;   // "Rubriken"
    const char* Parent; // "die Oberrubrik"
};

class RestoreRun {
public:
    RestoreRun(Tdatabackup& data, const QString& folder, bool overwrite, const TBackupProgressFn& progress)
        : data_(data), folder_(folder), overwrite_(overwrite), progress_(progress) {}
    TRestoreReport Run();

private:
    void Report() {
        if (progress_) progress_(p_);
    }
    // Bytes of a file the set holds under ORGDIR + name, at most maxBytes.
    std::optional<QByteArray> Entry(const QString& name, std::int64_t maxBytes) const {
        return tar_.ReadEntry(orgDir_ + name, maxBytes);
    }
    // One more problem of source; beyond kProblemsPerSource only counted.
    void Problem(const QString& source, const QString& text);
    std::vector<TSetRow> ReadCsv(TSetCsv kind, const QString& label);
    void RestoreWoerter();
    // The rows of a tree in the order of OrderSetTree, each stored by store
    // with the archive id of its parent (0: none); the rows not restored and
    // those restored at the top are reported.
    void RestoreTree(TSetCsv kind, const std::vector<TSetRow>& rows, const std::vector<char>& refused,
                     const TreeWords& words, QHash<int, int>& map,
                     const std::function<int(const TSetRow&, int parent)>& store);
    void RestoreRubriken();
    void RestoreSchluessel();
    void RestoreBilder();
    // One picture; throws with the reason it cannot be restored.
    void RestoreBild(const QString& dataFile);
    QByteArray StoredImage(const QString& path) const;

    Tdatabackup& data_;
    QString folder_;
    bool overwrite_;
    const TBackupProgressFn& progress_;
    TBackupProgress p_;
    TBackupTar tar_;
    bool escaped_ = false;
    QString orgDir_;
    QHash<QString, int> problems_; // per source
    // Backup id to archive id, one map per table. An id that is not in its map is translated to 0,
    // meaning none.
    QHash<int, int> woerter_, rubriken_, schluessel_;
    TRestoreReport report_;
};

void RestoreRun::Problem(const QString& source, const QString& text) {
    if (++problems_[source] <= kProblemsPerSource) report_.Probleme << text;
}

std::vector<TSetRow> RestoreRun::ReadCsv(TSetCsv kind, const QString& label) {
    p_.Schritt = label;
    p_.Wert = 0;
    Report();
    const QString file = SetCsvName(kind);
    const std::optional<QByteArray> bytes = Entry(file, kMaxListBytes);
    if (!bytes) throw std::runtime_error(MissingSetFile(file).toStdString());
    std::vector<TSetRow> rows = ReadSetCsv(kind, *bytes, escaped_);
    p_.Max = std::max<int>(1, static_cast<int>(rows.size()));
    return rows;
}

// A backup id through a map; 0 (none) for 0 and for ids without a pair.
int Mapped(const QHash<int, int>& map, int id) { return id > 0 ? map.value(id, 0) : 0; }

void RestoreRun::RestoreWoerter() {
    for (const TSetRow& r : ReadCsv(TSetCsv::Woerter, QStringLiteral("Wiederherstellung des Wörterbuchs"))) {
        woerter_.insert(r.Id, data_.RestoreWort(r.Id, r.Name, r.Crc, overwrite_));
        ++p_.Wert;
        Report();
    }
}

void RestoreRun::RestoreTree(TSetCsv kind, const std::vector<TSetRow>& rows, const std::vector<char>& refused,
                             const TreeWords& words, QHash<int, int>& map,
                             const std::function<int(const TSetRow&, int parent)>& store) {
    const QString file = SetCsvName(kind);
    const QString one = QString::fromUtf8(words.One), many = QString::fromUtf8(words.Many);
    const TSetTreeOrder order = OrderSetTree(rows, refused);
    for (const TSetTreeOrder::Refusal& r : order.Refused) {
        // The caller reports the rows it refused itself.
        if (r.Kind == TSetTreeOrder::Why::Refused && r.Below == 0) continue;
        QString text = QStringLiteral("%1, %2: ").arg(file, LinesText(rows, r.Rows));
        switch (r.Kind) {
        case TSetTreeOrder::Why::Cycle:
            text += QStringLiteral("diese %1 sind ihre eigenen Vorfahren (ein Kreis); sie werden nicht "
                                   "wiederhergestellt")
                        .arg(many);
            break;
        case TSetTreeOrder::Why::TooDeep:
            text += QStringLiteral("%1 liegt tiefer als %2 Ebenen und wird nicht wiederhergestellt")
                        .arg(one)
                        .arg(kMaxSetTreeDepth);
            break;
        case TSetTreeOrder::Why::Refused:
            text += QStringLiteral("%1 wird nicht wiederhergestellt (siehe oben)").arg(one);
            break;
        }
        if (r.Below > 0) text += QStringLiteral(", ebenso %1 weitere darunter").arg(r.Below);
        Problem(file, text + QLatin1Char('.'));
    }
    for (int i : order.MissingParent)
        Problem(file, QStringLiteral("%1, Zeile %2: %3 %4 fehlt in %1; %5 wird zuoberst eingeordnet.")
                          .arg(file)
                          .arg(rows[i].Line)
                          .arg(QString::fromUtf8(words.Parent))
                          .arg(rows[i].Parent)
                          .arg(one));
    for (int i : order.Order) {
        const TSetRow& r = rows[i];
        map.insert(r.Id, store(r, Mapped(map, r.Parent)));
        ++p_.Wert;
        Report();
    }
}

void RestoreRun::RestoreRubriken() {
    const std::vector<TSetRow> rows = ReadCsv(TSetCsv::Rubriken, QStringLiteral("Wiederherstellung der Rubriken"));
    RestoreTree(TSetCsv::Rubriken, rows, {}, {"die Rubrik", "Rubriken", "die Oberrubrik"}, rubriken_,
                [&](const TSetRow& r, int parent) { return data_.RestoreRubrik(r.Id, r.Name, parent, overwrite_); });
}

void RestoreRun::RestoreSchluessel() {
    const std::vector<TSetRow> rows =
        ReadCsv(TSetCsv::Schlagworte, QStringLiteral("Wiederherstellung der Schlagworte"));
    // A keyword is its word: one whose word the set does not hold is not restored.
    std::vector<char> refused(rows.size(), 0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (Mapped(woerter_, rows[k].Wort) != 0) continue;
        refused[k] = 1;
        Problem(SetCsvName(TSetCsv::Schlagworte),
                QStringLiteral("schlagworte.csv, Zeile %1: das Wort %2 fehlt in woerter.csv; das Schlagwort wird nicht "
                               "wiederhergestellt.")
                    .arg(rows[k].Line)
                    .arg(rows[k].Wort));
    }
    RestoreTree(TSetCsv::Schlagworte, rows, refused, {"das Schlagwort", "Schlagworte", "das übergeordnete Schlagwort"},
                schluessel_, [&](const TSetRow& r, int parent) {
                    return data_.RestoreSchluessel(r.Id, Mapped(woerter_, r.Wort), parent, overwrite_);
                });
}

QByteArray RestoreRun::StoredImage(const QString& path) const {
    // path is the full name the image had in the backup folder. Its bytes
    // are read once, straight behind the stored prefix, and only when they
    // can be a picture: their first bytes the format's signature, their size
    // within the decoders' limit; and (for a format with a decoder) stored
    // only with a header the decoder accepts, as the import requires.
    if (tar_.EntrySize(path) <= 0)
        throw std::runtime_error(QStringLiteral("die Bilddatei %1 fehlt im Backup").arg(path).toStdString());
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QByteArray stored = StoredPicturePrefix(name);
    const qsizetype prefix = stored.size();
    // The format the archive will decode the stored value as.
    const PictureFormat format = PictureFormatFromPrefix(QString::fromUtf8(stored));
    const auto span = [](const QByteArray& b, qsizetype from) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()) + from,
                                             static_cast<std::size_t>(b.size() - from));
    };
    const QByteArray start = tar_.ReadEntryStart(path, 8).value_or(QByteArray());
    if (!StartsLikePicture(format, span(start, 0)))
        throw std::runtime_error(QStringLiteral("die Bilddatei %1 ist keine %2-Datei")
                                     .arg(path, QString::fromLatin1(PictureFormatName(format)))
                                     .toStdString());
    tar_.AppendEntry(path, kMaxPictureFileBytes, stored);
    if (HasPictureDecoder(format)) {
        try {
            ReadPictureHeader(format, span(stored, prefix));
        } catch (const EPictureError& e) {
            throw std::runtime_error(QStringLiteral("die Bilddatei %1 kann nicht gelesen werden: %2")
                                         .arg(path, QString::fromUtf8(e.what()))
                                         .toStdString());
        }
    }
    return stored;
}

// Why the linked original of a restored picture is not linked again: the
// check of a reference made at import (an existing, readable regular file),
// on an absolute path of a picture type. Empty when it may be linked.
QString LinkProblem(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return QStringLiteral("Der Verweis ist kein absoluter Pfad.");
    const QString problem = ReadableFileProblem(path);
    if (!problem.isEmpty()) return problem;
    if (PictureFormatFromPath(QFileInfo(path).suffix()) == PictureFormat::Unknown)
        return QStringLiteral("Das ist keine Bilddatei.");
    return {};
}

void RestoreRun::RestoreBild(const QString& dataFile) {
    const std::optional<QByteArray> bytes = tar_.ReadEntry(dataFile, kMaxDataFileBytes);
    if (!bytes) throw std::runtime_error("die Datendatei fehlt im Backup");
    const TSetPicture p = ReadSetPicture(*bytes, escaped_);
    // What is reported once the picture is stored.
    QStringList problems;
    TRestoreBild b;
    b.Zeit = p.Zeit;

    // Images.
    if (p.Linked) {
        const QString why = p.LinkPfad.isEmpty() ? QStringLiteral("Der Verweis ist leer.") : LinkProblem(p.LinkPfad);
        // A file that is gone since the backup is the usual case: the copy
        // serves without a word. Anything else there is named.
        if (why.isEmpty())
            b.LinkPfad = p.LinkPfad;
        else if (FileStatusOf(p.LinkPfad).Exists || p.LinkPfad.isEmpty())
            problems << QStringLiteral("der Verweis auf das Original %1 wird nicht wiederhergestellt: %2 Das Bild "
                                       "wurde aus seiner Kopie in der Sicherung gespeichert.")
                            .arg(DisplayFileName(p.LinkPfad), why);
    }
    if (b.LinkPfad.isEmpty()) b.Original = StoredImage(p.OImage);
    if (!p.HImage.isEmpty()) b.Vorschau = StoredImage(p.HImage);
    if (!p.TImage.isEmpty()) b.Thumb = StoredImage(p.TImage);

    b.Info = p.Info;
    b.Format = p.Format;
    b.Textur = p.Textur;
    b.Kommentar = p.Kommentar;
    b.Favorit = p.Favorit;
    // Ids the set does not hold (or whose rows were not restored) are left
    // out and named.
    b.RubrikID = Mapped(rubriken_, p.Rubrik);
    if (p.Rubrik != 0 && b.RubrikID == 0)
        problems << QStringLiteral("die Rubrik %1 ist nicht in der Sicherung oder wurde nicht wiederhergestellt; das "
                                   "Bild steht in keiner Rubrik.")
                        .arg(p.Rubrik);
    for (int id : p.Schluessel) {
        const int mapped = Mapped(schluessel_, id);
        if (mapped != 0)
            b.Schluessel.push_back(mapped);
        else
            problems << QStringLiteral("das Schlagwort %1 ist nicht in der Sicherung oder wurde nicht "
                                       "wiederhergestellt; es fehlt dem Bild.")
                            .arg(id);
    }

    if (!p.VisFile.isEmpty()) {
        const std::optional<QByteArray> text = Entry(p.VisFile, kMaxProgramBytes);
        const QString program = text ? DecodeText(*text) : QString();
        const QString why = text ? SetProgramProblem(p.VisFile, program)
                                 : QStringLiteral("das visuelle Programm %1 fehlt im Backup").arg(p.VisFile);
        if (why.isEmpty())
            b.VisPro = TVisProRow{p.VisName.isEmpty() ? QFileInfo(p.VisFile).completeBaseName() : p.VisName, program};
        else
            problems << why + QStringLiteral("; das Bild wurde ohne Programm wiederhergestellt.");
    }
    if (data_.RestoreBild(b) == 0) {
        report_.Vorhanden << dataFile;
        return;
    }
    ++report_.Wiederhergestellt;
    for (const QString& problem : problems) Problem(QStringLiteral("Bilder"), dataFile + QStringLiteral(": ") + problem);
}

void RestoreRun::RestoreBilder() {
    p_.Schritt = QStringLiteral("Wiederherstellung der Bilder");
    p_.Wert = 0;
    Report();
    const std::optional<QByteArray> list = Entry(QStringLiteral("backup.csv"), kMaxListBytes);
    if (!list) throw std::runtime_error(MissingSetFile(QStringLiteral("backup.csv")).toStdString());
    QStringList lines;
    for (const QString& line : CsvLines(*list))
        if (!line.isEmpty()) lines << (escaped_ ? UnescapeBackupText(line) : line);
    report_.Bilder = static_cast<int>(lines.size());
    // The total bar by the pictures the set really lists.
    p_.GesamtMax = p_.Gesamt + (report_.Bilder + 99) / 100 + 1;
    for (int k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0) {
            p_.Max = std::min<int>(100, static_cast<int>(lines.size()) - k);
            p_.Wert = 0;
            ++p_.Gesamt;
        }
        const QString reason =
            ProtectText({kRestoreBild, kLayerData, nullptr}, [&] { RestoreBild(lines[k]); });
        if (!reason.isEmpty()) report_.Fehlgeschlagen << QStringLiteral("%1: %2").arg(lines[k], reason);
        ++p_.Wert;
        Report();
    }
}

TRestoreReport RestoreRun::Run() {
    if (!FileStatusOf(folder_).Folder) {
        report_.Fehler = QStringLiteral("BackupDir existiert nicht nicht");
        return report_;
    }
    if (!FileStatusOf(folder_ + QStringLiteral("backup.ini")).Exists) {
        report_.Fehler = QStringLiteral("IniFile nicht gefunden");
        return report_;
    }
    QString step = QStringLiteral("Fehler beim Lesen von backup.ini");
    const QString failure = ProtectText({kRunRestore, kLayerData, nullptr}, [&] {
        const TSetHeader header = ReadSetHeader(TBackupIni::Load(folder_ + QStringLiteral("backup.ini")));
        escaped_ = header.Escaped;
        report_.Name = header.Name;
        orgDir_ = header.OrgDir;
        tar_.OpenForRead(folder_, QStringLiteral("backup"));
        report_.Probleme << tar_.Problems();
        // GCOUNT only sizes the total bar; a set holds at most one picture per entry.
        // The bar has a step for unpacking, the dictionary, the categories and
        // the keywords, one per hundred pictures and one for the end, so that
        // it is full only when the restore is done.
        const int entries = static_cast<int>(tar_.EntryNames().size());
        p_.GesamtMax = (std::min(header.Bilder, entries) + 99) / 100 + 5;
        p_.Schritt = QStringLiteral("Entpacke Backup");
        p_.Max = 100;
        ++p_.Gesamt;
        Report();
        step = QStringLiteral("Fehler beim wiederherstellen des Wörterbuches");
        RestoreWoerter();
        ++p_.Gesamt;
        step = QStringLiteral("Fehler beim wiederherstellen der Rubriken");
        RestoreRubriken();
        ++p_.Gesamt;
        step = QStringLiteral("Fehler beim wiederherstellen der Schlagworte");
        RestoreSchluessel();
        ++p_.Gesamt;
        step = QStringLiteral("Fehler beim Import der Bilddaten");
        RestoreBilder();
        ++p_.Gesamt;
        Report();
    });
    if (!failure.isEmpty()) report_.Fehler = step + QStringLiteral(": ") + failure;
    for (auto it = problems_.cbegin(); it != problems_.cend(); ++it)
        if (it.value() > kProblemsPerSource)
            report_.Probleme << QStringLiteral("… und %1 weitere Probleme mit %2.")
                                    .arg(it.value() - kProblemsPerSource)
                                    .arg(it.key());
    return report_;
}

} // namespace

TRestoreReport RunRestoreSet(Tdatabackup& data, QString folder, bool overwrite, const TBackupProgressFn& progress) {
    // File names are appended to the folder directly, hence the slash. An empty folder stays
    // empty, so that it fails the folder check in Run instead of turning into the root directory.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return RestoreRun(data, folder, overwrite, progress).Run();
}

} // namespace orv
