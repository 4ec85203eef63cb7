#pragma once
// File names are bytes on Linux; Qt holds them as UTF-8 text. A name that is
// not valid UTF-8 (copied from an old camera card or a Windows share) comes
// back from Qt's own conversion with replacement characters and no longer
// reaches its file. The functions here keep such names reversible and reach
// the file by its original bytes.
//
// The mapping: valid UTF-8 decodes as Qt decodes it (a valid name gives the
// very same text as QFile::decodeName, except that a leading byte order mark,
// which Qt drops, is kept); every byte that is not part of a
// well-formed UTF-8 sequence becomes the lone low surrogate U+DC80 + (byte -
// 0x80), i.e. U+DC80..U+DCFF. Well-formed UTF-8 never decodes to a lone
// surrogate (encoded surrogates like ED B3 A4 are themselves invalid and get
// escaped byte by byte), so the text of every byte string is distinct and
// maps back to exactly those bytes. A text from elsewhere with a lone
// U+DC80..U+DCFF (not valid Unicode, so it names no UTF-8 file) is taken as
// such an escaped byte; other lone surrogates are written as "?", as
// QString::toUtf8 writes them.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <vector>

class QFile;

namespace orv {

// The text the program holds for the bytes of a file name or path.
QString FileNameFromBytes(const QByteArray& bytes);

// The bytes of the file a text names; the inverse of FileNameFromBytes.
QByteArray FileNameBytes(const QString& name);

// True when name holds bytes that are not valid UTF-8 (escaped characters).
bool HasEscapedBytes(const QString& name);

// The name as it is shown and stored as text: each escaped byte becomes
// U+FFFD, everything else stays.
QString DisplayFileName(const QString& name);

// Opens file on the path's own bytes. Valid UTF-8 paths open as QFile opens
// them; others through ::open on the bytes, the QFile then owning the handle
// (its fileName() stays empty). On failure error (when given) says why.
bool OpenFileByName(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error = nullptr);

// The whole content of the file the path names; false (error says why) when
// it cannot be opened or read.
bool ReadFileByName(const QString& path, QByteArray& bytes, QString* error = nullptr);

// The system's description of an errno value (in the user's language where
// the system has it).
QString ErrnoText(int error);

// What stat says about a path (links followed).
struct TFileStatus {
    bool Exists = false;
    bool Folder = false;
    bool Regular = false; // a regular file, or a link to one
    qint64 Size = 0;
    QDateTime Modified;   // local time
    int Error = 0;        // errno when it does not exist or cannot be looked at
};
TFileStatus FileStatusOf(const QString& path);

// True when this process may read path (and, for a folder, look into it).
bool CanReadPath(const QString& path, bool folder = false);

// Why path is no file a picture may be read from (links followed), in one
// German sentence; empty when it is a regular file this process can read.
// Folders, pipes, devices and sockets are refused by looking at them only,
// without opening (opening a pipe would wait for a writer).
QString ReadableFileProblem(const QString& path);

// One entry of a folder listing.
struct TFolderEntry {
    QString Name;         // FileNameFromBytes of the entry's name
    TFileStatus Status;   // of the entry, links followed
};

// How much ListFolder finds out about each entry.
enum class TListDetail {
    Full, // stat of every entry: kind, size, modification time
    Kind  // only Exists, Folder and Regular, from the listing itself where it
          // tells them (a stat only for links and unknown kinds): much less
          // work for a folder of thousands of files when only sub-folders matter
};

// The entries of folder in the order the file system lists them, without
// "." and "..". False (error says why) when the folder cannot be opened.
bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries, QString* error = nullptr,
                TListDetail detail = TListDetail::Full);

} // namespace orv
