#pragma once
// Plain rasters the pixel routines work on. Rows run top to bottom and are
// packed without padding; a 24-bit pixel is blue, green, red.
#include <cstdint>
#include <cstring>
#include <vector>

namespace orv {

// The largest picture the system reads or makes: each side within the 16-bit
// sizes of the picture records and the scaler, and at most 150 megapixels (a
// 24-bit raster of 450 MB, more than the largest camera sensors give). The
// decoders refuse larger files and the operations refuse larger results, so
// every picture written can be read again.
inline constexpr int kMaxPictureSide = 65535;
inline constexpr std::int64_t kMaxPicturePixels = 150'000'000;

template <int Channels>
struct Raster {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Data;

    static constexpr int kChannels = Channels;
    int RowBytes() const { return Width * Channels; }
    bool Empty() const { return Width <= 0 || Height <= 0; }
    std::uint8_t* Row(int y) { return Data.data() + static_cast<std::size_t>(y) * RowBytes(); }
    const std::uint8_t* Row(int y) const { return Data.data() + static_cast<std::size_t>(y) * RowBytes(); }

    // Resizes and fills every byte with fill (a fresh 24-bit raster is white).
    void SetSize(int w, int h, std::uint8_t fill = 255) {
        Width = w > 0 ? w : 0;
        Height = h > 0 ? h : 0;
        Data.assign(static_cast<std::size_t>(Width) * Height * Channels, fill);
    }
    void Clear() {
        Width = Height = 0;
        Data.clear();
        Data.shrink_to_fit();
    }
    friend bool operator==(const Raster& a, const Raster& b) {
        return a.Width == b.Width && a.Height == b.Height && a.Data == b.Data;
    }
};

using Bitmap24 = Raster<3>; // picture
using Bitmap8 = Raster<1>;  // alpha or selection mask

} // namespace orv
