/*
 * Makes the program the default for picture types on a freedesktop desktop, and takes that back.
 * RegisterFileType first brings icon, MIME package and desktop entry up to date, then puts the
 * entry's id at the front of the type's line in mimeapps.list; UnregisterFileType edits that line
 * only. ApplyFileTypes does this for every extension of the FileTypeBoxes table and then stores
 * the ticks in orvsystem.ini, where ReadFileTypeChoices finds them again. The helpers report
 * trouble by throwing through Fail, which RegisterFileType and UnregisterFileType turn into a log
 * record and false.
 */
#include "fileassoc.h"
#include "endsignals.h"

#include "errorcodes.h"
#include "errorlog.h"
#include "failure.h"
#include "regularfile.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace orv {

namespace {

const FailureSite kRegisterSite{err::kRegisterFileType, kLayerWindow};
const FailureSite kUnregisterSite{err::kUnregisterFileType, kLayerWindow};

const char* const kDefaultGroup = "[Default Applications]";

[[noreturn]] void Fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// An unset variable reads as empty, which is not absolute either. So "share" or nothing gives the
// fallback, while "/data//x/" becomes "/data/x".
QString HomeOr(const char* variable, const QString& fallback) {
    // An empty or relative value is invalid and ignored, as the base-directory rules say.
    const QString v = QString::fromLocal8Bit(qgetenv(variable));
    return QDir::isAbsolutePath(v) ? QDir::cleanPath(v) : fallback;
}

// The file's bytes; empty when it does not exist. A file that exists but
// cannot be read throws, so that it is never overwritten from nothing.
QByteArray ReadExisting(const QString& path) {
    const TFileRead file = ReadRegularFile(path, kMaxSettingsFileBytes);
    if (file.Fehlt) return {};
    if (!file.Ok()) Fail(file.Fehler);
    return file.Bytes;
}

void WriteWhole(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        Fail(QStringLiteral("Verzeichnis kann nicht angelegt werden: %1").arg(QFileInfo(path).absolutePath()));
    // QSaveFile writes to a temporary file and commit renames it over the old one, so a failure at
    // any of the three steps leaves the previous content in place. The length check also catches a
    // short write.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Fail(QStringLiteral("Datei kann nicht geschrieben werden: %1 (%2)").arg(path, f.errorString()));
}

// Writes the file only when its content differs, so repeated associations
// leave the file (and its time) alone. True when it was written.
bool WriteIfDifferent(const QString& path, const QByteArray& bytes) {
    // ReadExisting gives empty bytes for a missing file too, so existence is tested on its own;
    // otherwise empty content would never create a file.
    if (QFileInfo::exists(path) && ReadExisting(path) == bytes) return false;
    WriteWhole(path, bytes);
    return true;
}

// Lets the shared MIME database pick up our package; without the tool the
// package takes effect on the next database update. Empty when it went
// well, else the tool's complaint.
QString UpdateMimeDatabase(const QString& dataHome) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) return {};
    QProcess p;
    p.setChildProcessModifier(UnblockEndSignals);
    p.start(tool, {dataHome + QStringLiteral("/mime")});
    // Not starting, running past 30 seconds, crashing and a non-zero exit code all fall through to
    // the complaint below. A tool still running then is killed when p is destroyed.
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return why.isEmpty() ? p.errorString() : why;
}

// Desktop entry, icon and MIME package of the program.
void EnsureDesktopFiles(const DesktopPlaces& places, const DesktopProgram& program) {
    // Checked before the first write, so a bad path leaves no file behind.
    if (const QString why = ProgramPathProblem(program.ProgramPath); !why.isEmpty()) Fail(why);
    if (!program.IconPng.isEmpty()) WriteIfDifferent(places.IconFile(), program.IconPng);
    // The database tool runs only when the package text changed, so registering many extensions in
    // a row starts it at most once as long as it succeeds.
    if (WriteIfDifferent(places.MimePackageFile(), MimePackageText().toUtf8())) {
        if (const QString why = UpdateMimeDatabase(places.DataHome); !why.isEmpty()) {
            // Without the package the next association writes it and tries again.
            QFile::remove(places.MimePackageFile());
            Fail(QStringLiteral("update-mime-database ist fehlgeschlagen: %1").arg(why));
        }
    }
    WriteIfDifferent(places.DesktopEntryFile(), DesktopEntryText(program.ProgramPath).toUtf8());
}

// mimeapps.list is edited as bytes, a line at a time, so that everything the
// edit does not touch stays as it was: text in other encodings, CR LF line
// ends, a last line without its line end.
struct KeyFileLine {
    QByteArray Text; // without its line end
    QByteArray End;  // "\n", "\r\n", or empty for a last line without one
};

// Cuts the bytes so that JoinLines gives back exactly the same: "a\r\nb" becomes {"a", "\r\n"} and
// {"b", ""}. Empty input gives no lines at all.
std::vector<KeyFileLine> SplitLines(const QByteArray& bytes) {
    std::vector<KeyFileLine> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', at);
        if (nl < 0) {
            lines.push_back({bytes.mid(at), {}});
            break;
        }
        // The nl > at test keeps an empty line from looking at the byte before its own start,
        // which for a file beginning with "\n" would be index -1.
        const qsizetype textEnd = nl > at && bytes[nl - 1] == '\r' ? nl - 1 : nl;
        lines.push_back({bytes.mid(at, textEnd - at), bytes.mid(textEnd, nl + 1 - textEnd)});
        at = nl + 1;
    }
    return lines;
}

QByteArray JoinLines(const std::vector<KeyFileLine>& lines) {
    QByteArray bytes;
    for (const KeyFileLine& l : lines) bytes += l.Text + l.End;
    return bytes;
}

// The line end new lines get: the file's own (that of its first ended line).
QByteArray LineEndOf(const std::vector<KeyFileLine>& lines) {
    for (const KeyFileLine& l : lines)
        if (!l.End.isEmpty()) return l.End;
    return "\n";
}

bool IsGroupLine(const QByteArray& line) { return line.trimmed().startsWith('['); }

// Line index of "mimeType=" inside [Default Applications]; -1 when absent.
// groupEnd receives the end of that group (-1 when there is no such group).
qsizetype FindDefaultLine(const std::vector<KeyFileLine>& lines, const QByteArray& mimeType, qsizetype* groupEnd) {
    // With the lines "[Default Applications]", "image/png=a;", "" and "[Other]", a search for
    // image/png gives 1 and groupEnd 3, the index of the next header. The first matching line
    // wins, and a second group of the same name is not looked at.
    qsizetype found = -1;
    *groupEnd = -1;
    bool inGroup = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const QByteArray& text = lines[std::size_t(i)].Text;
        if (IsGroupLine(text)) {
            if (inGroup) break;
            inGroup = text.trimmed() == kDefaultGroup;
            if (inGroup) *groupEnd = i + 1;
            continue;
        }
        if (!inGroup) continue;
        *groupEnd = i + 1;
        const qsizetype eq = text.indexOf('=');
        if (found < 0 && eq > 0 && text.left(eq).trimmed() == mimeType) found = i;
    }
    return found;
}

QList<QByteArray> DesktopIds(const QByteArray& line) {
    QList<QByteArray> ids;
    for (const QByteArray& part : line.mid(line.indexOf('=') + 1).split(';')) {
        const QByteArray id = part.trimmed();
        if (!id.isEmpty()) ids << id;
    }
    return ids;
}

QByteArray DefaultLine(const QByteArray& mimeType, const QList<QByteArray>& ids) {
    return mimeType + '=' + ids.join(';') + ';';
}

// Rewrites the defaults of one MIME type in mimeapps.list: ours first
// (associate) or ours taken out (remove). Only that line changes (or is added
// or dropped); every other byte of the file stays.
void EditDefault(const QString& file, const QString& mimeTypeText, bool associate) {
    std::vector<KeyFileLine> lines = SplitLines(ReadExisting(file));
    const QByteArray mimeType = mimeTypeText.toLatin1();
    qsizetype groupEnd = -1;
    const qsizetype at = FindDefaultLine(lines, mimeType, &groupEnd);
    const QByteArray ours(kDesktopEntryId);
    QList<QByteArray> ids = at >= 0 ? DesktopIds(lines[std::size_t(at)].Text) : QList<QByteArray>();
    const QList<QByteArray> before = ids;
    // Taking ours out everywhere before prepending also removes duplicates: x;ours;y becomes
    // ours;x;y when associating and x;y when removing.
    ids.removeAll(ours);
    if (associate) ids.prepend(ours);
    if (ids == before && at >= 0) return;
    if (!associate && at < 0) return;

    const QByteArray end = LineEndOf(lines);
    // Lines are added after an ended line only.
    const auto endLineBefore = [&](qsizetype pos) {
        // Without this, a last line "a=b" lacking its line end would run together with the added
        // text as "a=bimage/png=...".
        if (pos > 0 && lines[std::size_t(pos - 1)].End.isEmpty()) lines[std::size_t(pos - 1)].End = end;
    };
    // Our id was the only one, so the line goes as a whole; DefaultLine would otherwise leave
    // "image/png=;". The group header stays, even with nothing under it.
    if (at >= 0 && ids.isEmpty()) {
        lines.erase(lines.begin() + at);
    } else if (at >= 0) {
        lines[std::size_t(at)].Text = DefaultLine(mimeType, ids);
    } else if (groupEnd >= 0) {
        // After the group's last non-empty line.
        qsizetype pos = groupEnd;
        while (pos > 0 && lines[std::size_t(pos - 1)].Text.trimmed().isEmpty()) --pos;
        endLineBefore(pos);
        lines.insert(lines.begin() + pos, {DefaultLine(mimeType, ids), end});
    } else {
        endLineBefore(qsizetype(lines.size()));
        if (!lines.empty() && !lines.back().Text.trimmed().isEmpty()) lines.push_back({{}, end});
        lines.push_back({kDefaultGroup, end});
        lines.push_back({DefaultLine(mimeType, ids), end});
    }
    WriteWhole(file, JoinLines(lines));
}

QString TypeLabel(const FileTypeExtension& e) {
    return QStringLiteral("*") + QString::fromLatin1(e.Extension);
}

} // namespace

// The order of the boxes ties the ticked vectors to them by index, in ReadFileTypeChoices as in
// ApplyFileTypes. Key is the name of the entry in orvsystem.ini, so changing it loses the stored
// choice and the box reads as ticked. The static table is built once, on the first call.
const std::vector<FileTypeBox>& FileTypeBoxes() {
    static const std::vector<FileTypeBox> boxes = {
        {"CBmp", "*.bmp", "BMP", {{".bmp", "BMP-Datei", "image/bmp"}}},
        {"CIco", "*.ico", "ICO", {{".ico", "Icon", "image/vnd.microsoft.icon"}}},
        {"CEmf", "*.emf", "EMF", {{".emf", "EMF-Datei", "image/emf"}}},
        {"CWmf", "*.wmf", "WMF", {{".wmf", "WMF-Datei", "image/wmf"}}},
        {"CJpg", "*.jpg; *.jpeg", "JPG", {{".jpg", "JPG-Datei", "image/jpeg"}, {".jpeg", "JPEG-Datei", "image/jpeg"}}},
        {"CTif", "*.tif; *.tiff", "TIF", {{".tif", "TIF-Datei", "image/tiff"}, {".tiff", "TIFF-Datei", "image/tiff"}}},
        {"CPng", "*.png", "PNG", {{".png", "PNG-Datei", "image/png"}}},
        {"CEps", "*.eps", "EPS", {{".eps", "EPS-Datei", "image/x-eps"}}},
        {"CPsD", "*.psd; *.pdd", "PSD",
         {{".psd", "PSD-Datei", "image/vnd.adobe.photoshop"}, {".pdd", "PDD-Datei", "image/x-pdd"}}},
        {"CPSP", "*.psp", "PSP", {{".psp", "PSP-Datei", "image/x-psp"}}},
        {"CHeif", "*.heic; *.heif", "HEIF", {{".heic", "HEIC-Datei", "image/heic"}, {".heif", "HEIF-Datei", "image/heif"}}},
        {"CAvif", "*.avif", "AVIF", {{".avif", "AVIF-Datei", "image/avif"}}},
        {"CWebp", "*.webp", "WEBP", {{".webp", "WebP-Datei", "image/webp"}}},
        // Camera RAW files: the makers' formats the shared MIME database names
        // (those it lacks cannot be given a default program).
        {"CRaw", "Kamera-RAW (*.dng; *.cr2; *.nef ...)", "RAW",
         {{".dng", "DNG-Datei", "image/x-adobe-dng"},
          {".cr2", "CR2-Datei", "image/x-canon-cr2"},
          {".cr3", "CR3-Datei", "image/x-canon-cr3"},
          {".crw", "CRW-Datei", "image/x-canon-crw"},
          {".nef", "NEF-Datei", "image/x-nikon-nef"},
          {".nrw", "NRW-Datei", "image/x-nikon-nrw"},
          {".arw", "ARW-Datei", "image/x-sony-arw"},
          {".sr2", "SR2-Datei", "image/x-sony-sr2"},
          {".srf", "SRF-Datei", "image/x-sony-srf"},
          {".orf", "ORF-Datei", "image/x-olympus-orf"},
          {".rw2", "RW2-Datei", "image/x-panasonic-rw2"},
          {".raf", "RAF-Datei", "image/x-fuji-raf"},
          {".pef", "PEF-Datei", "image/x-pentax-pef"},
          {".mrw", "MRW-Datei", "image/x-minolta-mrw"},
          {".x3f", "X3F-Datei", "image/x-sigma-x3f"}}},
    };
    return boxes;
}

QStringList AllFileTypeMimeTypes() {
    QStringList out;
    for (const FileTypeBox& b : FileTypeBoxes())
        for (const FileTypeExtension& e : b.Extensions)
            if (!out.contains(QLatin1String(e.MimeType))) out << QString::fromLatin1(e.MimeType);
    return out;
}

// Types that MimePackageText declares itself. A table entry with another made-up type would get no
// declaration until it is added here.
bool IsOwnMimeType(const QString& mimeType) {
    return mimeType == QLatin1String("image/x-pdd") || mimeType == QLatin1String("image/x-psp");
}

DesktopPlaces DesktopPlaces::FromEnvironment() {
    return {HomeOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")),
            HomeOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
}

QString DesktopPlaces::DesktopEntryFile() const {
    return DataHome + QStringLiteral("/applications/") + QLatin1String(kDesktopEntryId);
}
QString DesktopPlaces::MimeAppsFile() const { return ConfigHome + QStringLiteral("/mimeapps.list"); }
QString DesktopPlaces::IconFile() const {
    return DataHome + QStringLiteral("/icons/hicolor/256x256/apps/") + QLatin1String(kIconName) +
           QStringLiteral(".png");
}
QString DesktopPlaces::MimePackageFile() const {
    return DataHome + QStringLiteral("/mime/packages/") + QLatin1String(kMimePackageName);
}

// Follows the kernel's link to the running executable; the result is empty when that file no
// longer exists, which ProgramPathProblem then rejects.
QString ProgramFilePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

// Two layers of escaping, in this order: first the quoting of an Exec argument, then that of a
// key-file string. /opt/a b becomes "/opt/a b"; /a$b becomes "/a\$b" after the first layer and
// "/a\\$b" after the second. An empty argument comes out as a pair of quotes.
QString QuoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument) quote = quote || reserved.contains(c);
    QString arg;
    if (quote) {
        arg = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    } else {
        arg = argument;
    }
    // A single percent sign would start a field code such as %f in the Exec line, so 50% becomes
    // 50%%.
    arg.replace('%', QStringLiteral("%%"));
    // String values of a key file escape the backslash (and control characters) once more.
    QString encoded;
    for (const QChar c : arg) {
        if (c == '\\') encoded += QStringLiteral("\\\\");
        else if (c == '\n') encoded += QStringLiteral("\\n");
        else if (c == '\t') encoded += QStringLiteral("\\t");
        else if (c == '\r') encoded += QStringLiteral("\\r");
        else encoded += c;
    }
    return encoded;
}

QString ProgramPathProblem(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("Der Programmpfad ist leer.");
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("Der Programmpfad %1 ist kein absoluter Pfad (er muss mit \"/\" beginnen).").arg(path);
    return {};
}

QString DesktopEntryText(const QString& programPath) {
    // The three values go in with one arg call, so a "%1" inside the path is not taken for a
    // placeholder. %f passes through untouched, since it is no place marker for arg.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.4\n"
                          "Name=ORV-System\n"
                          "GenericName=Fotoarchiv\n"
                          "Comment=Fotoarchiv: Bilder archivieren, suchen, ansehen und bearbeiten\n"
                          "Exec=%1 %f\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "Categories=Graphics;Photography;Viewer;\n"
                          "MimeType=%3;\n")
        .arg(QuoteExecArgument(programPath), QLatin1String(kIconName), AllFileTypeMimeTypes().join(';'));
}

QString MimePackageText() {
    QString types;
    for (const FileTypeBox& b : FileTypeBoxes())
        for (const FileTypeExtension& e : b.Extensions)
            if (IsOwnMimeType(QLatin1String(e.MimeType)))
                types += QStringLiteral("  <mime-type type=\"%1\">\n"
                                        "    <comment>%2</comment>\n"
                                        "    <glob pattern=\"*%3\"/>\n"
                                        "  </mime-type>\n")
                             .arg(QLatin1String(e.MimeType), QLatin1String(e.TypeName), QLatin1String(e.Extension));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n") +
           types + QStringLiteral("</mime-info>\n");
}

bool RegisterFileType(const DesktopPlaces& places, const DesktopProgram& program,
                      const FileTypeExtension& extension) {
    return ProtectVoid(kRegisterSite, [&] {
        // First the files, then the default: a failure here leaves mimeapps.list unchanged, so it
        // does not point at an entry that was never written.
        EnsureDesktopFiles(places, program);
        EditDefault(places.MimeAppsFile(), QString::fromLatin1(extension.MimeType), true);
    });
}

// Takes away the default only; desktop entry, icon and MIME package stay. The edit works per MIME
// type, so removing .jpeg also ends the default of .jpg.
bool UnregisterFileType(const DesktopPlaces& places, const FileTypeExtension& extension) {
    return ProtectVoid(kUnregisterSite, [&] {
        EditDefault(places.MimeAppsFile(), QString::fromLatin1(extension.MimeType), false);
    });
}

// Counts as registered only when ours comes first, since the first id is the one preferred. No
// line or an empty list gives false; an unreadable file throws, as nothing is protected here.
bool IsFileTypeRegistered(const DesktopPlaces& places, const FileTypeExtension& extension) {
    const std::vector<KeyFileLine> lines = SplitLines(ReadExisting(places.MimeAppsFile()));
    qsizetype groupEnd = -1;
    const qsizetype at = FindDefaultLine(lines, extension.MimeType, &groupEnd);
    return at >= 0 && DesktopIds(lines[std::size_t(at)].Text).value(0) == kDesktopEntryId;
}

// In the settings file 0 means ticked, and so does a missing entry; without the file every box
// comes back ticked.
std::vector<bool> ReadFileTypeChoices() {
    const QString file = SettingsFile(QStringLiteral("orvsystem.ini"));
    if (QFileInfo::exists(file)) ReadExisting(file); // an unreadable file is a failure, not "all ticked"
    const TIniFile ini(file);
    std::vector<bool> ticked;
    for (const FileTypeBox& b : FileTypeBoxes())
        ticked.push_back(ini.ReadInteger(QLatin1String(kFileTypenSection), QLatin1String(b.Key), 0) == 0);
    return ticked;
}

// A failed extension does not stop the rest; its label, such as *.jpg, is returned. A vector of
// the wrong length throws before anything is changed.
QStringList ApplyFileTypes(const DesktopPlaces& places, const DesktopProgram& program,
                           const std::vector<bool>& ticked) {
    const std::vector<FileTypeBox>& boxes = FileTypeBoxes();
    if (ticked.size() != boxes.size()) Fail(QStringLiteral("Anzahl der Dateitypen stimmt nicht"));
    QStringList failed;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (const FileTypeExtension& e : boxes[i].Extensions) {
            const bool ok = ticked[i] ? RegisterFileType(places, program, e) : UnregisterFileType(places, e);
            if (!ok) failed << TypeLabel(e);
        }
    // Written after all extensions were tried and taken from ticked, so a failed one does not
    // alter the stored choice. The values run the other way round: 0 for ticked, 1 for not.
    TIniFile ini(SettingsFile(QStringLiteral("orvsystem.ini")));
    for (size_t i = 0; i < boxes.size(); ++i)
        ini.WriteInteger(QLatin1String(kFileTypenSection), QLatin1String(boxes[i].Key), ticked[i] ? 0 : 1);
    return failed;
}

} // namespace orv
