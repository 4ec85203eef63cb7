#pragma once
// The header segments of a JPEG file, walked for the readers that take
// records out of them (EXIF, XMP, IPTC) and for the writer that carries them
// into a new file. Header only, so that the metadata readers need not link
// the codecs.
#include <cstddef>
#include <cstdint>
#include <span>

namespace orv {

// Calls segment(marker, bytes) with the marker and the bytes of each header
// segment (marker, length and payload), in file order, up to the start of the
// picture data; a damaged length ends the walk.
template <class F> void ForEachJpegSegment(std::span<const std::uint8_t> file, F&& segment) {
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return;
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break; // end of image, start of scan: no header segments follow
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = (std::size_t(file[at + 2]) << 8) | file[at + 3];
        if (length < 2 || at + 2 + length > file.size()) break;
        segment(marker, file.subspan(at, length + 2));
        at += 2 + length;
    }
}

} // namespace orv
