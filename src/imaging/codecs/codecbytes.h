#pragma once
// Byte helpers shared by the codec files: integers read in either byte order,
// little-endian integers written into a buffer, and the check every writer
// makes of its picture.
#include "imaging/picturecodecs.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace orv::codec {

inline std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline void PutLe16(QByteArray& b, std::size_t at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void PutLe32(QByteArray& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// True when start begins with signature.
inline bool StartsWith(std::span<const std::uint8_t> start, std::initializer_list<std::uint8_t> signature) {
    return start.size() >= signature.size() && std::equal(signature.begin(), signature.end(), start.begin());
}

// One row of 8-bit colour with alpha (red first when rgbaOrder, else blue
// first) composed over white into a row of out's blue, green, red.
inline void ComposeRowOverWhite(const std::uint8_t* in, bool rgbaOrder, int width, std::uint8_t* bgr) {
    const int r = rgbaOrder ? 0 : 2, b = 2 - r;
    for (int x = 0; x < width; ++x, in += 4, bgr += 3) {
        const int a = in[3], white = 255 * (255 - a);
        bgr[0] = std::uint8_t((in[b] * a + white + 127) / 255);
        bgr[1] = std::uint8_t((in[1] * a + white + 127) / 255);
        bgr[2] = std::uint8_t((in[r] * a + white + 127) / 255);
    }
}

// Throws EPictureError for a picture a writer cannot write.
inline void CheckWritable(const Bitmap24& pic) {
    if (pic.Empty()) throw EPictureError("cannot write an empty picture");
    if (pic.Data.size() != static_cast<std::size_t>(pic.Width) * pic.Height * 3)
        throw EPictureError("picture raster does not match its size");
}

} // namespace orv::codec
