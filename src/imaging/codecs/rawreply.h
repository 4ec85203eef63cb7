#pragma once
// The answer of orv-rawdecode, the program that runs LibRaw on a camera RAW
// file and libheif on a HEIF (HEIC, AVIF) file outside this process (a
// damaged file may crash either library; it must never crash the archive).
// The file is its standard input (the file itself, opened read-only, or a
// memory file holding bytes that exist only in memory). A picture goes into
// the memory file the caller sized for it, given as descriptor 3; its
// standard output is one reply:
//
//   8 bytes   kRawReplyMagic
//   11 x u32  kind, raw width, raw height, width, height, flip,
//             preview width, preview height, preview is JPEG (0/1),
//             picture width, picture height  (little-endian)
//   u64       length of the payload           (little-endian)
//   payload   kind Preview: the embedded JPEG (empty when the file has none
//             large enough); kind Picture: the same when the preview was asked
//             for with it, else nothing; kinds Info, HeifInfo: nothing; kind
//             HeifPicture: the image's ICC profile (empty when it has none).
//
// The picture of the kinds Picture and HeifPicture: picture width x height x
// 3 bytes at the start of descriptor 3, blue, green, red, rows top to bottom
// without padding (the raster's own layout, taken over as it is).
//
// For the HEIF kinds only width and height of the sizes are set: the primary
// image's as shown (its rotation applied); the picture is composed over white
// where it has an alpha channel and still in the colours of its profile.
//
// A file the library refuses ends the program with status 1 and one line (the
// reason) on standard error; status kExitTooLarge with its line when the
// reason is the library's own limit of size. This header is shared by the program and the
// reader in this process; it holds no code of either.
#include <cstddef>
#include <cstdint>

namespace orv::rawreply {

inline constexpr char kMagic[8] = {'O', 'R', 'V', 'R', 'A', 'W', '2', '\n'};
inline constexpr std::size_t kFields = 11;
inline constexpr std::size_t kHeaderBytes = sizeof(kMagic) + kFields * 4 + 8;

enum class Kind : std::uint32_t { Info = 1, Picture = 2, Preview = 3, HeifInfo = 4, HeifPicture = 5 };

inline constexpr int kExitTooLarge = 5;

// The longest ICC profile a HEIF reply may carry.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t(16) << 20;

// What LibRaw found in the file, before anything is unpacked. Width and
// height are the developed picture's before the camera's turn (flip 5 or 6
// swaps them; 3 turns it half round).
struct Sizes {
    std::uint32_t RawWidth = 0, RawHeight = 0;
    std::uint32_t Width = 0, Height = 0;
    std::uint32_t Flip = 0;
    std::uint32_t PreviewWidth = 0, PreviewHeight = 0;
    std::uint32_t PreviewIsJpeg = 0;
};

// The program's modes (its first argument). "preview" takes the least longer
// side of the preview as a second one; "develop" may take one, to give the
// preview in the same run.
inline constexpr const char* kModeInfo = "info";
inline constexpr const char* kModePicture = "develop";
inline constexpr const char* kModePreview = "preview";
inline constexpr const char* kModeHeifInfo = "heif-info";
inline constexpr const char* kModeHeifPicture = "heif-decode";

} // namespace orv::rawreply
