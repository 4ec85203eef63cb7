#include "exifthumbnail.h"

#include <cstring>
#include <optional>

namespace orv {

namespace {

// Reads numbers of the TIFF structure inside the EXIF segment; every read is
// checked against the segment's end.
class TTiffView {
public:
    TTiffView(std::span<const std::uint8_t> tiff, bool intel) : t_(tiff), intel_(intel) {}
    std::optional<std::uint32_t> U16(std::size_t at) const {
        if (at > t_.size() || t_.size() - at < 2) return std::nullopt;
        return intel_ ? std::uint32_t(t_[at] | t_[at + 1] << 8) : std::uint32_t(t_[at] << 8 | t_[at + 1]);
    }
    std::optional<std::uint32_t> U32(std::size_t at) const {
        const auto a = U16(at), b = U16(at + 2);
        if (!a || !b) return std::nullopt;
        return intel_ ? (*b << 16 | *a) : (*a << 16 | *b);
    }
    std::size_t Size() const { return t_.size(); }

private:
    std::span<const std::uint8_t> t_;
    bool intel_;
};

// The TIFF structure of the first APP1 segment that holds "Exif\0\0";
// empty when there is none before the picture data.
std::span<const std::uint8_t> ExifTiff(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
    std::size_t p = 2;
    while (p + 4 <= jpeg.size()) {
        if (jpeg[p] != 0xFF) return {};
        const std::uint8_t marker = jpeg[p + 1];
        if (marker == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return {}; // picture data or end: no record
        const std::size_t length = std::size_t(jpeg[p + 2] << 8 | jpeg[p + 3]);
        if (length < 2 || p + 2 + length > jpeg.size()) return {};
        if (marker == 0xE1 && length >= 8 && std::memcmp(jpeg.data() + p + 4, "Exif\0\0", 6) == 0)
            return jpeg.subspan(p + 10, length - 8);
        p += 2 + length;
    }
    return {};
}

} // namespace

std::span<const std::uint8_t> ExifThumbnail(std::span<const std::uint8_t> jpeg) {
    const std::span<const std::uint8_t> tiff = ExifTiff(jpeg);
    if (tiff.size() < 8) return {};
    bool intel = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') intel = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M')) return {};
    const TTiffView v(tiff, intel);
    if (v.U16(2) != 42u) return {};
    const auto ifd0 = v.U32(4);
    if (!ifd0) return {};
    const auto n0 = v.U16(*ifd0);
    if (!n0) return {};
    // IFD1 follows IFD0 in the chain.
    const auto ifd1 = v.U32(std::size_t(*ifd0) + 2 + 12 * std::size_t(*n0));
    if (!ifd1 || *ifd1 == 0) return {};
    const auto n1 = v.U16(*ifd1);
    if (!n1) return {};
    std::optional<std::uint32_t> offset, length;
    for (std::uint32_t i = 0; i < *n1; ++i) {
        const std::size_t e = std::size_t(*ifd1) + 2 + 12 * std::size_t(i);
        const auto tag = v.U16(e), type = v.U16(e + 2);
        if (!tag || !type) return {};
        // LONG as the standard asks; some writers use SHORT.
        const auto value = *type == 3 ? v.U16(e + 8) : v.U32(e + 8);
        if (*tag == 0x0201) offset = value;
        else if (*tag == 0x0202) length = value;
    }
    if (!offset || !length || *length < 4 || *offset > tiff.size() || tiff.size() - *offset < *length) return {};
    const std::span<const std::uint8_t> thumb = tiff.subspan(*offset, *length);
    if (thumb[0] != 0xFF || thumb[1] != 0xD8) return {};
    return thumb;
}

} // namespace orv
