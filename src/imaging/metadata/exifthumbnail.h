#pragma once
// The small JPEG picture cameras embed in the EXIF record of their JPEG files
// (the second directory, IFD1: JPEGInterchangeFormat and its length), found
// in the file's bytes without decoding anything.
#include <cstdint>
#include <span>

namespace orv {

// The embedded thumbnail's JPEG bytes, a view into jpeg; empty when the file
// has no EXIF record, the record no thumbnail, or any offset, length or
// count of the record points outside its segment.
std::span<const std::uint8_t> ExifThumbnail(std::span<const std::uint8_t> jpeg);

} // namespace orv
