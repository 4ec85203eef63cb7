/*
 * Serves bytes from a window over the file and builds words, longs and byte runs from them.
 * Setting the position only stores a number; the seek waits until a read or Eof finds that
 * position outside the window and calls Fill. Both byte orders share one path, since only the
 * joining of the parts differs.
 */
#include "imaging/metadata/mdfilestream.h"

#include "app/filenames.h"

namespace orv {

TmdFileStream::TmdFileStream(const QString& fileName) : fileName_(fileName) {
    const auto fail = [&](const QString& reason) {
        throw EFOpenError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden: %2")
                              .arg(fileName, reason)
                              .toStdString());
    };
    // Folders, pipes and devices are no picture files; opening a pipe would
    // wait for a writer.
    const TFileStatus info = FileStatusOf(fileName);
    if (info.Folder) fail(QStringLiteral("ist ein Ordner"));
    // A missing file passes this check, so that the open below reports the system's reason.
    if (info.Exists && !info.Regular) fail(QStringLiteral("ist keine gewöhnliche Datei"));
    // Unbuffered: the window is the only buffer, so a refill reads exactly the
    // window's bytes and nothing of the rest of the file.
    QString error;
    if (!OpenFileByName(file_, fileName, QIODevice::ReadOnly | QIODevice::Unbuffered, &error)) fail(error);
    size_ = file_.size();
    Fill();
}

void TmdFileStream::Fill() {
    windowStart_ = position_;
    // Emptied before the early return, so a failed seek or read cannot leave old bytes showing at
    // the new start.
    windowLength_ = 0;
    if (position_ >= size_ || !file_.seek(position_)) return;
    const qint64 n = file_.read(reinterpret_cast<char*>(window_), kWindowSize);
    if (n > 0) {
        windowLength_ = static_cast<std::int32_t>(n);
        fetched_ += n;
    }
}

bool TmdFileStream::Eof() {
    if (!InWindow()) Fill();
    return windowLength_ == 0;
}

std::uint8_t TmdFileStream::ReadByte() {
    if (!InWindow()) Fill();
    std::uint8_t b = 0;
    if (InWindow()) b = window_[position_ - windowStart_];
    // Advances past the end too, so ReadLong moves four bytes even in a truncated file.
    ++position_;
    return b;
}

std::uint16_t TmdFileStream::ReadWord() {
    const std::uint16_t first = ReadByte();
    const std::uint16_t second = ReadByte();
    return order_ == TByteOrder::Motorola ? static_cast<std::uint16_t>(first << 8 | second)
                                          : static_cast<std::uint16_t>(second << 8 | first);
}

std::uint32_t TmdFileStream::ReadLong() {
    const std::uint32_t first = ReadWord();
    const std::uint32_t second = ReadWord();
    // In Intel order the bytes 78 56 34 12 give the words 0x5678 and 0x1234, joined to 0x12345678.
    return order_ == TByteOrder::Motorola ? (first << 16 | second) : (second << 16 | first);
}

QByteArray TmdFileStream::ReadBytes(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        // Stops before ReadByte would supply zeros that are not in the file.
        if (Eof()) break;
        out.append(static_cast<char>(ReadByte()));
    }
    return out;
}

} // namespace orv
