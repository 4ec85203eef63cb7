#pragma once
// TBackupTar: the tar parts of a backup set. A backup writes its files one
// after the other into "backup1.tar", "backup2.tar", ... in the backup folder,
// starting a new part when the next file would make the current one pass the
// size limit; a file never spans two parts. The restore reads the part list
// from the set's index and looks files up by the entry names they were
// written under.
//
// Written form (POSIX ustar headers as every tar reads them): mode 777, user
// and group 0, octal numbers with leading blanks, magic "ustar" and three
// blanks, one zero block at the end of a part. An entry name of 100 bytes or
// more is split into the ustar name prefix (such a header carries the POSIX
// magic "ustar\0" "00", which is what tells a reader to use the prefix); a
// size of 8 GiB or more is written in the base-256 form. A name that cannot be
// split (a last component of more than 100 bytes, a folder of more than 155)
// is refused before anything of it is written.
//
// Every failure to create, write or close a part throws std::runtime_error
// with the file's name and the system's reason; nothing is swallowed.
//
//   TBackupTar tar;
//   tar.StartWrite("/media/usb/sicherung/", "backup", 640);
//   tar.AddData("/media/usb/sicherung/woerter.csv", bytes, mtime);
//   tar.AddFile("/home/anna/bild.jpg", "/media/usb/sicherung/image/17.jpg");
//   tar.Finish();                       // end block, close; throws on failure
//
//   TBackupTar in;
//   in.OpenForRead("/media/usb/sicherung/", "backup");
//   std::optional<QByteArray> csv = in.ReadEntry("/media/usb/sicherung/woerter.csv", 64 << 20);
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orv {

// The file to be added cannot be opened or is not a regular file; nothing of
// it has been written, the part is intact.
class ESourceFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace tar {

inline constexpr int kBlock = 512;

// One 512-byte header in the written form. Throws std::runtime_error when the
// name cannot be represented.
QByteArray MakeHeader(const QByteArray& name, std::int64_t size, std::int64_t mtime);

// A number field as a reader takes it: leading blanks skipped, octal digits
// up to the first blank or NUL; a field whose first byte has the high bit set
// is a base-256 number. -1 for a field that holds no number.
std::int64_t ReadNumber(const char* field, int length);

// True when the header's checksum field matches its bytes (unsigned sum, the
// field itself counted as eight blanks; signed sums of old writers accepted).
bool ChecksumValid(const char* header);

} // namespace tar

class TBackupTar {
public:
    TBackupTar();
    // A part still open for writing is closed without its end block: a set
    // whose writing did not reach Finish() is incomplete, and the reader
    // reports it as such.
    ~TBackupTar();
    TBackupTar(const TBackupTar&) = delete;
    TBackupTar& operator=(const TBackupTar&) = delete;

    // ---- writing --------------------------------------------------------

    // Sets the folder (a trailing "/" is added), base name and limit in MB,
    // and creates part 1. The part file must not exist yet (a backup folder
    // starts empty): existing files and links are never written through.
    void StartWrite(const QString& folder, const QString& baseName, int sizeLimitMb);
    // Appends the file at path under entryName (path itself when empty).
    // The file is copied in blocks. A file that is missing, unreadable or no
    // regular file throws ESourceFile before anything is written (a FIFO is
    // refused at once, without waiting for a writer); one that changes its
    // size while being copied is a failure like any write error. A stop
    // requested during the copy (SIGTERM, "Abbrechen") throws TEndRequest
    // between blocks.
    void AddFile(const QString& path, const QString& entryName = {});
    // Appends bytes under entryName as a file with the given modification time
    // (seconds since 1970).
    void AddData(const QString& entryName, const QByteArray& bytes, std::int64_t mtime);
    // Writes the end block of the current part and closes it, checking every
    // step. Afterwards no more files can be added.
    void Finish();
    // Appends the full path of every part, in order.
    void GetPartList(QStringList& list) const;
    int PartCount() const { return static_cast<int>(parts_.size()); }
    // Bytes written to the current part so far (headers included).
    std::int64_t CurrentPartSize() const { return partSize_; }

    // ---- reading --------------------------------------------------------

    // Reads the part list of folder + baseName + ".ini" ([FILES] ANZAHL and
    // FILE0 ...). Only the file name of each stored path is used, looked up
    // in folder; a name that is not one plain file name, a missing part, or
    // one that is a link or no regular file is recorded in Problems(). Every
    // part is scanned once and its regular-file entries with a valid header
    // are indexed by name; when a name occurs in several parts the first part
    // wins, within a part the last entry. A damaged header, or one whose size
    // runs past the end of its part, is recorded with the part and its byte
    // offset, and the scan goes on at the next block that is a valid ustar
    // header (magic and checksum), so that the intact entries behind the
    // damage stay readable. Without the index file nothing is opened and the
    // part count is 0. Throws only when the index file exists but cannot be
    // read.
    void OpenForRead(const QString& folder, const QString& baseName);
    // Size of the entry with exactly this name ("\" read as "/"); -1 when no
    // intact entry has it.
    std::int64_t EntrySize(const QString& entryName) const;
    // Stored bytes of the entry, read in blocks; none when no intact entry
    // has the name. An entry larger than maxBytes is refused before anything
    // of it is read, with std::runtime_error naming it; so is a part that no
    // longer holds the whole entry (shortened since it was scanned).
    std::optional<QByteArray> ReadEntry(const QString& entryName, std::int64_t maxBytes) const;
    // As ReadEntry, appending the bytes to out (which may hold a prefix);
    // false, with out untouched, when no intact entry has the name.
    bool AppendEntry(const QString& entryName, std::int64_t maxBytes, QByteArray& out) const;
    // The first bytes of the entry, at most length of them; none when no
    // intact entry has the name.
    std::optional<QByteArray> ReadEntryStart(const QString& entryName, int length) const;
    bool HasEntry(const QString& entryName) const;
    QStringList EntryNames() const;
    // What was wrong with the parts: one German sentence per problem.
    const QStringList& Problems() const { return problems_; }

private:
    struct Part;
    struct Location {
        int Part = 0;
        std::int64_t Offset = 0;
        std::int64_t Size = 0;
    };
    void OpenPart();
    void ClosePart(bool withEndBlock);
    void WriteAll(const char* data, std::int64_t size);
    // Starts a new part when size bytes would make the current one pass the limit.
    void MakeRoom(std::int64_t size);
    void ScanPart(int index);
    // Offset of the first block from `from` on (a multiple of the block
    // size) that is a valid ustar header; -1 when the part has none.
    std::int64_t NextHeader(const Part& part, std::int64_t from) const;
    // Reads the at.Size bytes at at.Offset of part at.Part into out; throws
    // naming the entry when the part holds fewer.
    void ReadAt(const Location& at, const QByteArray& name, char* out) const;

    QString folder_;
    QString baseName_;
    int limitMb_ = 0;
    std::vector<std::unique_ptr<Part>> parts_;
    int fd_ = -1; // the part being written
    std::int64_t partSize_ = 0;
    bool finished_ = false;
    QHash<QByteArray, Location> index_;
    QStringList problems_;
};

// Entry names are the paths with "\" replaced by "/".
QByteArray TarEntryName(const QString& path);

} // namespace orv
