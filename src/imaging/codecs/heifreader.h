#pragma once
// This process's side of HEIF files (HEIC, AVIF): the answer of
// orv-rawdecode's HEIF modes (rawreply.h), its size checked and its picture
// taken. Every size in it is checked before anything is allocated for it.
#include "imaging/codecs/rawreader.h"

namespace orv {

// The primary image's size within the pixel limits; gives the header the
// codec row reports for a file of fileBytes bytes. Throws EPictureError.
TPictureHeader CheckHeifSizes(const rawreply::Sizes& sizes, std::uint64_t fileBytes, const char* format);

// A parsed HeifPicture reply's picture from the memory it was written into,
// its profile's colours converted to sRGB.
void TakeHeifPicture(const TRawReply& reply, const TPictureMemory& picture, Bitmap24& out);

} // namespace orv
