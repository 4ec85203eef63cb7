#pragma once
// This process's side of camera RAW files: the answer of orv-rawdecode
// (rawreply.h) checked and turned into pictures. Every length and size in
// it is checked before anything is allocated or read for it, since the
// program may have been given a hostile file (or be a different program).
#include "imaging/codecs/rawreply.h"
#include "imaging/picturecodecs.h"

#include <span>

namespace orv {

struct TRawReply {
    rawreply::Kind Kind = rawreply::Kind::Info;
    rawreply::Sizes Sizes;
    std::uint32_t Width = 0, Height = 0; // of a developed picture or a preview
    std::span<const std::uint8_t> Payload;
};

// The reply's layout: magic, the expected kind, a payload of exactly the
// stated length (for a picture, width x height x 3). Throws EPictureError.
TRawReply ParseRawReply(std::span<const std::uint8_t> reply, rawreply::Kind expected);

// The limits applied to what LibRaw found in a file of fileBytes bytes: the
// picture and the sensor within the pixel limits, raw data able to fill the
// sensor, the working memory of a development. Throws EPictureError; gives
// the header the codec row reports.
TPictureHeader CheckRawSizes(const rawreply::Sizes& sizes, std::uint64_t fileBytes);

// A developed picture into out (blue, green, red rows).
void TakeRawPicture(const TRawReply& reply, Bitmap24& out);

// A preview reply's JPEG decoded as DecodeJpegReduced does and turned as the
// camera was held; false (out left alone) for an empty one.
bool TakeRawPreview(const TRawReply& reply, int minLongSide, Bitmap24& out);

} // namespace orv
