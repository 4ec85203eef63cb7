#pragma once
// Plain rasters the pixel routines work on. Rows run top to bottom and are
// packed without padding; a 24-bit pixel is blue, green, red.
#include <cstdint>
#include <cstring>
#include <vector>

namespace orv {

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
