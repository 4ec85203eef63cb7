#pragma once
// This process's side of camera RAW and HEIF files: orv-rawdecode run on
// them, its answer (rawreply.h) checked and turned into pictures. Every length and size in
// it is checked before anything is allocated or read for it, since the
// program may have been given a hostile file (or be a different program).
#include "imaging/codecs/rawreply.h"
#include "imaging/picturecodecs.h"

#include <QByteArray>
#include <QStringList>

#include <span>

namespace orv {

struct TRawReply {
    rawreply::Kind Kind = rawreply::Kind::Info;
    rawreply::Sizes Sizes;
    std::uint32_t Width = 0, Height = 0; // of a developed picture or a preview
    std::span<const std::uint8_t> Payload;
};

// The reply's layout: magic, the expected kind, a payload of exactly the
// stated length (for a picture, width x height x 3; for a HEIF picture that
// and a profile of at most kMaxProfileBytes). Throws EPictureError, its
// message beginning with format.
TRawReply ParseRawReply(std::span<const std::uint8_t> reply, rawreply::Kind expected, const char* format = "RAW");

// The file's bytes in a memory file for the program's standard input: it maps
// them instead of receiving a copy through a pipe, and several runs on one
// file share them.
class TDecoderInput {
public:
    explicit TDecoderInput(std::span<const std::uint8_t> bytes);
    ~TDecoderInput();
    TDecoderInput(const TDecoderInput&) = delete;
    TDecoderInput& operator=(const TDecoderInput&) = delete;
    int Fd() const { return fd_; }
    std::size_t Size() const { return size_; }

private:
    int fd_ = -1;
    std::size_t size_ = 0;
};

// Runs orv-rawdecode with args on the file (within time, memory and an output
// of maxOutput bytes; workBytes is what it may need beyond its base and the
// file) and parses its reply. Every way it can fail becomes an EPictureError:
// German (kind ProgramFailed) for what the user cannot mend in the file,
// TooLarge for the library's own limit of size. output is the reply's
// storage, which the returned payload points into.
TRawReply RunDecoder(const TDecoderInput& file, const QStringList& args, rawreply::Kind kind, std::uint64_t maxOutput,
                     std::uint64_t workBytes, QByteArray& output, const char* format);

// The limits applied to what LibRaw found in a file of fileBytes bytes: the
// picture and the sensor within the pixel limits, raw data able to fill the
// sensor, the working memory of a development. Throws EPictureError; gives
// the header the codec row reports.
TPictureHeader CheckRawSizes(const rawreply::Sizes& sizes, std::uint64_t fileBytes);

// A developed picture into out (blue, green, red rows); a HEIF picture's
// colours as they are (the profile after them is the caller's).
void TakeRawPicture(const TRawReply& reply, Bitmap24& out);

// A preview reply's JPEG decoded as DecodeJpegReduced does and turned as the
// camera was held; false (out left alone) for an empty one.
bool TakeRawPreview(const TRawReply& reply, int minLongSide, Bitmap24& out);

} // namespace orv
