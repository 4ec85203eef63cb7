#pragma once
// Builds small EXIF records and JPEG files byte by byte, in either byte order,
// for the reader tests.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace exiffix {

enum : std::uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
    kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12
};

// One directory entry; Field is the 4-byte value field exactly as stored.
struct Entry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Count;
    QByteArray Field;
};

// A TIFF structure (the part of the EXIF record after "Exif\0\0"). Offsets
// count from its first byte. IFD0 is written with SetIfd0.
class Tiff {
public:
    explicit Tiff(bool intel) : intel_(intel) {
        bytes_ = intel ? QByteArray("II") : QByteArray("MM");
        bytes_ += U16(42);
        bytes_ += U32(0);
    }
    bool Intel() const { return intel_; }

    QByteArray U16(std::uint16_t v) const {
        QByteArray b(2, 0);
        b[intel_ ? 0 : 1] = char(v & 0xFF);
        b[intel_ ? 1 : 0] = char(v >> 8);
        return b;
    }
    QByteArray U32(std::uint32_t v) const {
        return intel_ ? U16(std::uint16_t(v)) + U16(std::uint16_t(v >> 16))
                      : U16(std::uint16_t(v >> 16)) + U16(std::uint16_t(v));
    }
    QByteArray Shorts(std::initializer_list<std::uint16_t> vs) const {
        QByteArray b;
        for (auto v : vs) b += U16(v);
        return b;
    }
    QByteArray Longs(std::initializer_list<std::uint32_t> vs) const {
        QByteArray b;
        for (auto v : vs) b += U32(v);
        return b;
    }
    QByteArray Rationals(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> vs) const {
        QByteArray b;
        for (auto [n, d] : vs) b += U32(n) + U32(d);
        return b;
    }

    // Value fields: inline bytes (padded to 4) or a 32-bit number.
    static QByteArray Inline(QByteArray b) {
        b.resize(4, '\0');
        return b;
    }
    QByteArray Field(std::uint32_t v) const { return U32(v); }

    // Appends data (word aligned) and returns its offset.
    std::uint32_t Data(const QByteArray& b) {
        if (bytes_.size() % 2) bytes_ += '\0';
        const auto at = std::uint32_t(bytes_.size());
        bytes_ += b;
        return at;
    }
    std::uint32_t Here() const { return std::uint32_t(bytes_.size() + bytes_.size() % 2); }

    // Appends a directory and returns its offset.
    std::uint32_t Ifd(const std::vector<Entry>& entries, std::uint32_t next = 0) {
        QByteArray b = U16(std::uint16_t(entries.size()));
        for (const Entry& e : entries) b += U16(e.Tag) + U16(e.Type) + U32(e.Count) + Inline(e.Field);
        b += U32(next);
        return Data(b);
    }
    // An entry whose values are stored at an offset.
    Entry At(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& data) {
        return Entry{tag, type, count, U32(Data(data))};
    }

    void SetIfd0(std::uint32_t offset) { bytes_.replace(4, 4, U32(offset)); }
    const QByteArray& Bytes() const { return bytes_; }

private:
    bool intel_;
    QByteArray bytes_;
};

inline QByteArray Segment(std::uint8_t marker, const QByteArray& payload) {
    const int len = int(payload.size()) + 2;
    QByteArray b;
    b += char(0xFF);
    b += char(marker);
    b += char((len >> 8) & 0xFF);
    b += char(len & 0xFF);
    return b + payload;
}
inline QByteArray App0Jfif() {
    return Segment(0xE0, QByteArray("JFIF\0\x01\x01\x01\0H\0H\0\0", 14));
}
inline QByteArray App1Exif(const QByteArray& tiff) { return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff); }
inline QByteArray App1Xmp() {
    return Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
}
// Start of image, the segments, a token scan and the end of image.
inline QByteArray Jpeg(std::initializer_list<QByteArray> segments) {
    QByteArray b("\xFF\xD8", 2);
    for (const QByteArray& s : segments) b += s;
    b += Segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    b += QByteArray("\x12\x34\x56", 3);
    b += QByteArray("\xFF\xD9", 2);
    return b;
}
inline QByteArray ExifJpeg(const Tiff& t) { return Jpeg({App0Jfif(), App1Exif(t.Bytes())}); }

} // namespace exiffix
