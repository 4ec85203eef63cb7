#pragma once
// TmdFileStream: a buffered, positioned reader over one file. Every read goes
// through a window of 1024 bytes that is refilled only when a read falls
// outside it; moving the position does no input or output. Reading past the
// end of the file is no error: such bytes read as 0.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace orv {

// Raised when a file cannot be opened for reading.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TmdFileStream {
public:
    static constexpr std::int32_t kWindowSize = 1024;
    enum class TByteOrder { Motorola, Intel };

    // Opens the file for reading and reads the first window. Raises EFOpenError
    // when the path cannot be opened or is no regular file (folder, pipe, device).
    explicit TmdFileStream(const QString& fileName);
    TmdFileStream(const TmdFileStream&) = delete;
    TmdFileStream& operator=(const TmdFileStream&) = delete;

    const QString& FileName() const { return fileName_; }

    // Multi-byte words are read in this order; Motorola after opening.
    TByteOrder ByteOrder() const { return order_; }
    void SetByteOrder(TByteOrder order) { order_ = order; }

    std::uint8_t ReadByte();
    // A 32-bit word is two 16-bit words, the more significant first in
    // Motorola order and last in Intel order.
    std::uint16_t ReadWord();
    std::uint32_t ReadLong();
    // Up to n bytes from the position; fewer at the end of the file.
    QByteArray ReadBytes(int n);

    // Positions are file offsets. They are kept in 64 bits so that an offset
    // near 4 GiB read from a file points past its end instead of wrapping
    // round to a negative position.
    qint64 Position() const { return position_; }
    void SetPosition(qint64 position) { position_ = position < 0 ? 0 : position; }

    // True when no byte can be read at the position (the window, filled at
    // the position, holds no bytes).
    bool Eof();

    // Size of the file when it was opened.
    qint64 Size() const { return size_; }
    // Bytes fetched from the file so far (all window refills together).
    qint64 BytesFetched() const { return fetched_; }

private:
    bool InWindow() const { return position_ >= windowStart_ && position_ < windowStart_ + windowLength_; }
    void Fill();

    QString fileName_;
    QFile file_;
    qint64 size_ = 0;
    unsigned char window_[kWindowSize] = {};
    qint64 windowStart_ = 0;
    std::int32_t windowLength_ = 0;
    qint64 position_ = 0;
    qint64 fetched_ = 0;
    TByteOrder order_ = TByteOrder::Motorola;
};

} // namespace orv
