// HEIF pictures: HEIC (HEVC-coded) and AVIF (AV1-coded), which share the
// container. libheif runs in orv-rawdecode, a process of its own within time
// and memory limits (rawreader.h): a file that trips the library's own
// assertions or makes it run away costs that process, never this one. The
// primary image is decoded there with its rotation and mirroring applied, 8
// bits a channel, alpha composed over white; its embedded ICC profile comes
// back with it and is converted to sRGB here (a colour description by code
// points, nclx, is left to the library's conversion to RGB). Further images of
// the file (bursts, depth maps, thumbnails) are not read.
#include "imaging/codecs/heifreader.h"
#include "imaging/codecs/rawreader.h"
#include "imaging/colourprofile.h"

namespace orv {

namespace {

using rawreply::Kind;

// The primary image's size, checked against the limits; nothing of its
// pixel data is decoded for it.
TPictureHeader Header(const TDecoderInput& file, const char* format) {
    QByteArray output;
    const TRawReply info = RunDecoder(file, {QLatin1String(rawreply::kModeHeifInfo)}, Kind::HeifInfo,
                                      rawreply::kHeaderBytes, 0, output, format);
    return CheckHeifSizes(info.Sizes, file.Size(), format);
}

void Decode(std::span<const std::uint8_t> bytes, const TDecodeSource& source, Bitmap24& out, const char* format) {
    if (source.Preview) *source.Preview = Bitmap24();
    const TDecoderInput file(bytes, source.Fd);
    const TPictureHeader header = Header(file, format);
    const TPictureMemory memory(std::uint64_t(header.Width) * header.Height * 3);
    // The other process holds the coded picture, its decoded planes (4:4:4
    // at most) and the interleaved colours with alpha.
    QByteArray output;
    const TRawReply reply =
        RunDecoder(file, {QLatin1String(rawreply::kModeHeifPicture)}, Kind::HeifPicture,
                   rawreply::kHeaderBytes + rawreply::kMaxProfileBytes, memory.Size() * 4, output, format, &memory);
    TakeHeifPicture(reply, memory, out);
}

// Every HEIF file begins with its file-type box.
bool StartsLikeHeif(std::span<const std::uint8_t> start) {
    return start.size() >= 8 && start[4] == 'f' && start[5] == 't' && start[6] == 'y' && start[7] == 'p';
}

} // namespace

TPictureHeader CheckHeifSizes(const rawreply::Sizes& sizes, std::uint64_t fileBytes, const char* format) {
    CheckPictureSize(sizes.Width, sizes.Height, format);
    const std::int64_t pixels = std::int64_t(sizes.Width) * sizes.Height;
    // The raster and the picture's memory file, the file's copy handed over.
    return {int(sizes.Width), int(sizes.Height), pixels * 3 * 2 + std::int64_t(fileBytes)};
}

void TakeHeifPicture(const TRawReply& reply, const TPictureMemory& picture, Bitmap24& out) {
    TakeRawPicture(reply, picture, out, "HEIF");
    if (!reply.Payload.empty()) ConvertToSrgb(out, reply.Payload);
}

TPictureHeader ReadHeifHeader(std::span<const std::uint8_t> bytes) { return Header(TDecoderInput(bytes), "HEIF"); }
void DecodeHeif(std::span<const std::uint8_t> bytes, Bitmap24& out) { Decode(bytes, {}, out, "HEIF"); }
TPictureHeader ReadAvifHeader(std::span<const std::uint8_t> bytes) { return Header(TDecoderInput(bytes), "AVIF"); }
void DecodeAvif(std::span<const std::uint8_t> bytes, Bitmap24& out) { Decode(bytes, {}, out, "AVIF"); }

namespace {

TPictureHeader ReadHeifHeaderFrom(std::span<const std::uint8_t> bytes, const TDecodeSource& source) {
    return Header(TDecoderInput(bytes, source.Fd), "HEIF");
}
void DecodeHeifFrom(std::span<const std::uint8_t> bytes, const TDecodeSource& source, Bitmap24& out) {
    Decode(bytes, source, out, "HEIF");
}
TPictureHeader ReadAvifHeaderFrom(std::span<const std::uint8_t> bytes, const TDecodeSource& source) {
    return Header(TDecoderInput(bytes, source.Fd), "AVIF");
}
void DecodeAvifFrom(std::span<const std::uint8_t> bytes, const TDecodeSource& source, Bitmap24& out) {
    Decode(bytes, source, out, "AVIF");
}

} // namespace

extern const TPictureCodec kHeifCodec{PictureFormat::Heif, "HEIF", {"heic", "heif"}, {"hei"}, StartsLikeHeif,
                                      ReadHeifHeader, DecodeHeif, nullptr, 0, false, nullptr,
                                      ReadHeifHeaderFrom, DecodeHeifFrom};
extern const TPictureCodec kAvifCodec{PictureFormat::Avif, "AVIF", {"avif"}, {"avi"}, StartsLikeHeif,
                                      ReadAvifHeader, DecodeAvif, nullptr, 0, false, nullptr,
                                      ReadAvifHeaderFrom, DecodeAvifFrom};

} // namespace orv
