#include "restore.h"

#include "app/failure.h"
#include "app/textcodec.h"
#include "backupformat.h"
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

constexpr std::uint16_t kRunRestore = 7041;
constexpr std::uint16_t kRestoreBild = 7042;

// The most a set's text files can hold: the lists (a line per word,
// category, keyword or picture; a million pictures take about 100 MB), a
// picture's data file and a visual program. A larger entry is refused by
// name before it is read.
constexpr std::int64_t kMaxListBytes = std::int64_t(256) << 20;
constexpr std::int64_t kMaxDataFileBytes = std::int64_t(16) << 20;
constexpr std::int64_t kMaxProgramBytes = std::int64_t(16) << 20;

// The rows of a CSV step: fields and the backup ids of row and parent.
struct CsvRow {
    QStringList Fields;
    int Id = 0;
    int Parent = 0;
};

int NumberField(const QString& text, bool allowEmpty) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) return v;
    if (allowEmpty && text.trimmed().isEmpty()) return 0;
    throw std::runtime_error(QStringLiteral("\"%1\" ist keine Zahl.").arg(text).toStdString());
}

// The order in which rows are restored: every row after the row of its
// parent (a parent missing from the file, or a loop, counts as none).
std::vector<int> ParentsFirst(const std::vector<CsvRow>& rows) {
    QHash<int, int> byId;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) byId.insert(rows[i].Id, i);
    std::vector<int> order;
    std::vector<char> state(rows.size(), 0); // 0 new, 1 on the path, 2 placed
    std::function<void(int)> place = [&](int i) {
        if (state[i] != 0) return;
        state[i] = 1;
        const auto parent = byId.constFind(rows[i].Parent);
        if (rows[i].Parent > 0 && parent != byId.cend() && state[*parent] == 0) place(*parent);
        state[i] = 2;
        order.push_back(i);
    };
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) place(i);
    return order;
}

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
    std::vector<CsvRow> ReadCsv(const char* file, const QString& label, int parentField);
    void RestoreWoerter();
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
    TBackupIni ini_;
    bool escaped_ = false;
    QString orgDir_;
    QHash<int, int> woerter_, rubriken_, schluessel_;
    TRestoreReport report_;
};

std::vector<CsvRow> RestoreRun::ReadCsv(const char* file, const QString& label, int parentField) {
    p_.Schritt = label;
    p_.Wert = 0;
    Report();
    const std::optional<QByteArray> bytes = Entry(QString::fromLatin1(file), kMaxListBytes);
    if (!bytes)
        throw std::runtime_error(QStringLiteral("%1 fehlt im Backup.").arg(QString::fromLatin1(file)).toStdString());
    std::vector<CsvRow> rows;
    for (const QString& line : CsvLines(*bytes)) {
        CsvRow r;
        for (int n = 0; n <= line.count(QLatin1Char('|')); ++n) r.Fields << CsvField(line, n, escaped_);
        r.Id = NumberField(r.Fields.value(0), false);
        r.Parent = parentField > 0 ? NumberField(r.Fields.value(parentField), true) : 0;
        rows.push_back(std::move(r));
    }
    p_.Max = std::max<int>(1, static_cast<int>(rows.size()));
    return rows;
}

// A backup id through a map; 0 (none) for 0 and for ids without a pair.
int Mapped(const QHash<int, int>& map, int id) { return id > 0 ? map.value(id, 0) : 0; }

void RestoreRun::RestoreWoerter() {
    for (const CsvRow& r : ReadCsv("woerter.csv", QStringLiteral("Wiederherstellung des Wörterbuchs"), 0)) {
        std::array<int, 6> crc{};
        for (int k = 0; k < 6; ++k) crc[k] = NumberField(r.Fields.value(2 + k), true);
        woerter_.insert(r.Id, data_.RestoreWort(r.Id, r.Fields.value(1), crc, overwrite_));
        ++p_.Wert;
        Report();
    }
}

void RestoreRun::RestoreRubriken() {
    const std::vector<CsvRow> rows = ReadCsv("rubriken.csv", QStringLiteral("Wiederherstellung der Rubriken"), 2);
    for (int i : ParentsFirst(rows)) {
        const CsvRow& r = rows[i];
        rubriken_.insert(r.Id, data_.RestoreRubrik(r.Id, r.Fields.value(1), Mapped(rubriken_, r.Parent), overwrite_));
        ++p_.Wert;
        Report();
    }
}

void RestoreRun::RestoreSchluessel() {
    const std::vector<CsvRow> rows = ReadCsv("schlagworte.csv", QStringLiteral("Wiederherstellung der Schlagworte"), 2);
    for (int i : ParentsFirst(rows)) {
        const CsvRow& r = rows[i];
        const int wort = Mapped(woerter_, NumberField(r.Fields.value(1), true));
        schluessel_.insert(r.Id, data_.RestoreSchluessel(r.Id, wort, Mapped(schluessel_, r.Parent), overwrite_));
        ++p_.Wert;
        Report();
    }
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

void RestoreRun::RestoreBild(const QString& dataFile) {
    const std::optional<QByteArray> bytes = tar_.ReadEntry(dataFile, kMaxDataFileBytes);
    if (!bytes) throw std::runtime_error("die Datendatei fehlt im Backup");
    const TBackupIni d = TBackupIni::Parse(*bytes, escaped_);
    const auto s = [&](const char* section, const char* key) {
        return d.Value(QString::fromLatin1(section), QString::fromLatin1(key));
    };
    const auto i = [&](const char* section, const char* key, int def) {
        return d.Integer(QString::fromLatin1(section), QString::fromLatin1(key), def);
    };
    TRestoreBild b;
    bool zeitOk = false;
    b.Zeit = s("ZEITEN", "ZEIT").trimmed().toInt(&zeitOk);
    if (!zeitOk) throw std::runtime_error("die Datendatei hat keine Aufnahmezeit");

    // Images.
    if (i("IMAGE", "ART", 0) == 0) {
        b.Original = StoredImage(s("IMAGE", "OIMAGE"));
    } else {
        const QString linked = s("IMAGE", "ORGIMAGE");
        if (!linked.isEmpty() && QFileInfo(linked).isFile())
            b.LinkPfad = linked;
        else
            b.Original = StoredImage(s("IMAGE", "OIMAGE"));
    }
    if (!s("IMAGE", "HIMAGE").isEmpty()) b.Vorschau = StoredImage(s("IMAGE", "HIMAGE"));
    if (!s("IMAGE", "TIMAGE").isEmpty()) b.Thumb = StoredImage(s("IMAGE", "TIMAGE"));

    if (data_.HasPicture(b.Zeit, b.LinkPfad, b.Original)) {
        report_.Vorhanden << dataFile;
        return;
    }

    tinfos& f = b.Info;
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
    f.Abstand = ParseDecimal(s("BILDINFO", "ABSTAND"));
    f.BZeit = ParseDecimal(s("BILDINFO", "BZEIT"));
    f.WhitePoint = ParseDecimal(s("BILDINFO", "WHITEPOINT"));
    f.Flashenergy = ParseDecimal(s("BILDINFO", "FLASHENERGY"));
    f.Hersteller = s("BILDINFO", "HERSTELLER");
    f.Kamera = s("BILDINFO", "KAMERA");
    f.Titel = s("BILDINFO", "TITEL");
    f.Autor = s("BILDINFO", "AUTHOR");

    if (d.HasValue(QStringLiteral("TEXTUR"), QStringLiteral("TEX01"))) {
        TTextureVector v{};
        for (int k = 0; k < 32; ++k)
            v[k] = d.Integer(QStringLiteral("TEXTUR"), QStringLiteral("TEX%1").arg(k + 1, 2, 10, QLatin1Char('0')), -1);
        b.Textur = v;
    }
    b.Kommentar = s("KOMMENTAR", "TEXT");
    b.Favorit = s("FAVORIT", "FAVORIT") == QLatin1String("YES");
    b.RubrikID = Mapped(rubriken_, i("HAUPT", "RUBRIK", -1));
    const int anzahl = i("SCHLAGWORTE", "ANZAHL", 0);
    for (int k = 0; k < anzahl; ++k)
        b.Schluessel.push_back(Mapped(schluessel_, d.Integer(QStringLiteral("SCHLAGWORTE"), QString::number(k), 0)));

    const QString visFile = PlainFileName(s("VISPRO", "FILE"));
    if (!visFile.isEmpty()) {
        if (const std::optional<QByteArray> text = Entry(visFile, kMaxProgramBytes)) {
            QString name = s("VISPRO", "NAME");
            if (name.isEmpty()) name = QFileInfo(visFile).completeBaseName();
            b.VisPro = TVisProRow{name, DecodeText(*text)};
        } else {
            report_.Probleme << QStringLiteral("%1: das visuelle Programm %2 fehlt im Backup; das Bild wurde ohne "
                                               "Programm wiederhergestellt")
                                    .arg(dataFile, visFile);
        }
    }
    data_.RestoreBild(b);
    ++report_.Wiederhergestellt;
}

void RestoreRun::RestoreBilder() {
    p_.Schritt = QStringLiteral("Wiederherstellung der Bilder");
    p_.Wert = 0;
    Report();
    const std::optional<QByteArray> list = Entry(QStringLiteral("backup.csv"), kMaxListBytes);
    if (!list) throw std::runtime_error("backup.csv fehlt im Backup.");
    QStringList lines;
    for (const QString& line : CsvLines(*list))
        if (!line.isEmpty()) lines << (escaped_ ? UnescapeBackupText(line) : line);
    report_.Bilder = static_cast<int>(lines.size());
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
    if (!QFileInfo(folder_).isDir()) {
        report_.Fehler = QStringLiteral("BackupDir existiert nicht nicht");
        return report_;
    }
    if (!QFileInfo::exists(folder_ + QStringLiteral("backup.ini"))) {
        report_.Fehler = QStringLiteral("IniFile nicht gefunden");
        return report_;
    }
    QString step = QStringLiteral("Fehler beim Lesen von backup.ini");
    const QString failure = ProtectText({kRunRestore, kLayerData, nullptr}, [&] {
        ini_ = TBackupIni::Load(folder_ + QStringLiteral("backup.ini"));
        escaped_ = ini_.Escaped();
        report_.Name = ini_.Value(QStringLiteral("BACKUP"), QStringLiteral("NAME"));
        orgDir_ = ini_.Value(QStringLiteral("BACKUP"), QStringLiteral("ORGDIR"));
        const int gcount = ini_.Integer(QStringLiteral("BACKUP"), QStringLiteral("GCOUNT"), 0);
        p_.GesamtMax = std::max(0, gcount) / 100 + 4;
        p_.Schritt = QStringLiteral("Entpacke Backup");
        p_.Max = 100;
        ++p_.Gesamt;
        Report();
        tar_.OpenForRead(folder_, QStringLiteral("backup"));
        report_.Probleme << tar_.Problems();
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
    return report_;
}

} // namespace

TRestoreReport RunRestoreSet(Tdatabackup& data, QString folder, bool overwrite, const TBackupProgressFn& progress) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return RestoreRun(data, folder, overwrite, progress).Run();
}

} // namespace orv
