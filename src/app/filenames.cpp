/*
 * Maps file-name bytes to QString text and back without loss, and builds on that mapping to open,
 * read, check and list files. Names from readdir become text in ListFolder; a path goes back to
 * bytes through FileNameBytes for the system calls, while OpenFileByName leaves names without
 * escapes to QFile. Decoding escapes whatever SequenceLength rejects, and encoding finds those
 * characters again with IsEscape, so the two must agree on the escape range. Failures come back as
 * false with a text, as an errno in TFileStatus, or as a sentence to show.
 */
#include "filenames.h"

#include "systemerror.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // escaped byte b (0x80..0xFF) is U+DC00 + b

// Starts at U+DC80, not U+DC00: a byte below 0x80 is a complete sequence by itself and so is never
// escaped.
bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Length of the well-formed UTF-8 sequence starting at s[i] (Unicode's table
// of well-formed byte sequences), 0 when there is none.
int SequenceLength(const unsigned char* s, qsizetype i, qsizetype n) {
    const unsigned char b = s[i];
    if (b < 0x80) return 1;
    int length = 0;
    // The narrowed ranges shut out what the lead byte alone cannot: overlong forms after E0 and
    // F0, surrogates after ED, and values above U+10FFFF after F4. Accepting any of these would
    // let two byte strings decode to the same text or yield a surrogate that clashes with the
    // escapes.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b == 0xE0) length = 3, low = 0xA0;
    else if (b == 0xED) length = 3, high = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) length = 3;
    else if (b == 0xF0) length = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) length = 4;
    else if (b == 0xF4) length = 4, high = 0x8F;
    else return 0;
    // Must come before the reads of s[i + 1] and beyond; a sequence cut off at the end of the name
    // counts as malformed.
    if (i + length > n) return 0;
    if (s[i + 1] < low || s[i + 1] > high) return 0;
    for (int k = 2; k < length; ++k)
        if (s[i + k] < 0x80 || s[i + k] > 0xBF) return 0;
    return length;
}

// Packs c into one to four bytes, six bits per continuation byte: U+20AC takes the third branch
// and gives E2 82 AC.
void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

TFileStatus StatusOf(const struct stat& st) {
    TFileStatus s;
    s.Exists = true;
    s.Folder = S_ISDIR(st.st_mode);
    s.Regular = S_ISREG(st.st_mode);
    s.Size = qint64(st.st_size);
    s.Modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return s;
}

TFileStatus Missing(int error) {
    TFileStatus s;
    s.Error = error;
    return s;
}

} // namespace

QString FileNameFromBytes(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    // Enough for any input: one byte yields at most one UTF-16 unit, and a four-byte sequence
    // yields two.
    out.reserve(n);
    // Decoded here rather than by QString::fromUtf8, which drops a leading
    // byte order mark: the name would no longer map back to its bytes.
    for (qsizetype i = 0; i < n;) {
        const int length = SequenceLength(s, i, n);
        if (length == 0) {
            // Only this one byte is consumed, so the next may still start a valid sequence: C3 41
            // becomes U+DCC3 followed by "A".
            out += QChar(char16_t(kEscapeBase + s[i]));
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for
        // length 2, 3 or 4. E2 82 AC starts as 2, then becomes 0x82 and finally 0x20AC.
        char32_t c = length == 1 ? s[i] : s[i] & (0x7F >> length);
        for (int k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        i += length;
    }
    return out;
}

QByteArray FileNameBytes(const QString& name) {
    if (!HasEscapedBytes(name)) return name.toUtf8();
    QByteArray out;
    // Three bytes per UTF-16 unit is the upper bound; a surrogate pair needs four bytes for its
    // two units.
    out.reserve(name.size() * 3);
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        // Pairs must be tested before IsEscape, because the low half of a valid pair can lie in
        // the escape range: U+1F480 is D83D DC80, and its DC80 is no escaped byte. HasEscapedBytes
        // and DisplayFileName skip pairs for the same reason.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
            ++i;
        } else if (IsEscape(c)) {
            out += char(c - kEscapeBase);
        } else if (QChar::isSurrogate(c)) {
            out += '?'; // as QString::toUtf8 writes a lone surrogate
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

bool HasEscapedBytes(const QString& name) {
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode())) ++i;
        else if (IsEscape(c)) return true;
    }
    return false;
}

QString DisplayFileName(const QString& name) {
    if (!HasEscapedBytes(name)) return name;
    QString out = name;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = out[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(out[i + 1].unicode())) ++i;
        else if (IsEscape(c)) out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool OpenFileByName(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error) {
    if (!HasEscapedBytes(path)) {
        file.setFileName(path);
        const bool ok = file.open(mode);
        if (!ok && error) *error = file.errorString();
        return ok;
    }
    int flags = O_CLOEXEC;
    // ReadWrite is the ReadOnly and WriteOnly bits together, so it is compared as a whole and
    // before the WriteOnly test, which it would pass too.
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite) flags |= O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly) flags |= O_WRONLY | O_CREAT;
    else flags |= O_RDONLY;
    // As QFile: writing only (without Append or NewOnly) starts the file afresh.
    if ((mode & QIODevice::Truncate) || ((mode & QIODevice::ReadWrite) == QIODevice::WriteOnly && !(mode & QIODevice::Append)))
        flags |= O_TRUNC;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    if (mode & QIODevice::NewOnly) flags |= O_EXCL;
    // The process umask takes its bits off 0666 when the file is created.
    const int fd = ::open(FileNameBytes(path).constData(), flags, 0666);
    if (fd < 0) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    file.setFileName(QString());
    // With AutoCloseHandle the descriptor is closed along with file; only when this open fails
    // does it have to be closed here.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (error) *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool ReadFileByName(const QString& path, QByteArray& bytes, QString* error) {
    QFile f;
    if (!OpenFileByName(f, path, QIODevice::ReadOnly, error)) return false;
    bytes = f.readAll();
    // readAll returns no failure flag, so the error state is asked afterwards. When this returns
    // false, bytes has already been overwritten and may hold part of the content.
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

TFileStatus FileStatusOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty()) return Missing(ENOENT);
    if (::stat(FileNameBytes(path).constData(), &st) != 0) return Missing(errno);
    return StatusOf(st);
}

bool CanReadPath(const QString& path, bool folder) {
    // For a folder X_OK is the right to reach the entries inside; R_OK alone would only allow
    // listing their names.
    return ::access(FileNameBytes(path).constData(), folder ? (R_OK | X_OK) : R_OK) == 0;
}

QString ReadableFileProblem(const QString& path) {
    struct stat st {};
    if (path.isEmpty()) return QStringLiteral("Die Datei existiert nicht.");
    if (::stat(FileNameBytes(path).constData(), &st) != 0) {
        // Links that lead round in a circle get the system's own text, since saying that the file
        // does not exist would mislead when the link is plainly there.
        if (errno == ELOOP) return SystemErrorText(ELOOP);
        return QStringLiteral("Die Datei existiert nicht.");
    }
    // The kind is settled before the access check, so an unreadable folder is still reported as a
    // folder and not as missing read rights.
    if (S_ISDIR(st.st_mode)) return QStringLiteral("Das ist ein Ordner, keine Bilddatei.");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Das ist keine gewöhnliche Datei (sondern eine Pipe, ein Gerät oder ein Socket).");
    if (!CanReadPath(path)) return QStringLiteral("Die Datei kann nicht gelesen werden (keine Leserechte).");
    return {};
}

// Appends to entries without clearing it, so what the caller left in the vector stays in front.
bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries, QString* error, TListDetail detail) {
    DIR* dir = ::opendir(FileNameBytes(folder).constData());
    if (!dir) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    // Belongs to dir and is closed by closedir; it must not be closed separately.
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        TFolderEntry e;
        e.Name = FileNameFromBytes(QByteArray(name));
        // DT_LNK describes the link and not its target, and some file systems report DT_UNKNOWN,
        // so both need the stat below. On this shortcut Size stays 0 and Modified stays invalid.
        if (detail == TListDetail::Kind && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
            e.Status.Exists = true;
            e.Status.Folder = entry->d_type == DT_DIR;
            e.Status.Regular = entry->d_type == DT_REG;
        } else {
            struct stat st {};
            // Looks the raw name up relative to the open folder, so no path has to be built; flag
            // 0 follows links. A dangling link is still listed, with Exists false and ENOENT in
            // Error.
            e.Status = ::fstatat(fd, name, &st, 0) == 0 ? StatusOf(st) : Missing(errno);
        }
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return true;
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace orv
