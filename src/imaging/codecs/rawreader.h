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
// stated length (for a HEIF picture a profile of at most kMaxProfileBytes),
// a picture's size within the pixel limits. Throws EPictureError, its message
// beginning with format.
TRawReply ParseRawReply(std::span<const std::uint8_t> reply, rawreply::Kind expected, const char* format = "RAW");

// The file for the program's standard input. Given the descriptor of the
// file the bytes were read from (whole), the program reads that file itself
// through a read-only descriptor of its own, nothing copied; else, or when the
// file is no longer of the bytes' size, it maps a memory file holding a copy
// of the bytes instead of receiving them through a pipe. Several runs on one
// file share it.
class TDecoderInput {
public:
    explicit TDecoderInput(std::span<const std::uint8_t> bytes, int fileFd = -1);
    ~TDecoderInput();
    TDecoderInput(const TDecoderInput&) = delete;
    TDecoderInput& operator=(const TDecoderInput&) = delete;
    int Fd() const { return fd_; }
    std::size_t Size() const { return size_; }
    bool IsTheFile() const { return isFile_; }

private:
    int fd_ = -1;
    std::size_t size_ = 0;
    bool isFile_ = false;
};

// The memory file a picture comes back in (rawreply.h): made by the caller
// after the sizes passed the limits, at most bytes long (its pages are taken
// only as the program writes them), then mapped and written by the program.
class TPictureMemory {
public:
    explicit TPictureMemory(std::uint64_t bytes);
    ~TPictureMemory();
    TPictureMemory(const TPictureMemory&) = delete;
    TPictureMemory& operator=(const TPictureMemory&) = delete;
    int Fd() const { return fd_; }
    std::uint64_t Size() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Runs orv-rawdecode with args on the file (within time, memory and an output
// of maxOutput bytes; workBytes is what it may need beyond its base, the file
// and the picture memory) and parses its reply. Every way it can fail becomes
// an EPictureError: German (kind ProgramFailed) for what the user cannot mend
// in the file, TooLarge for the library's own limit of size. output is the
// reply's storage, which the returned payload points into. picture (may be
// null) is the memory the program writes a picture into.
TRawReply RunDecoder(const TDecoderInput& file, const QStringList& args, rawreply::Kind kind, std::uint64_t maxOutput,
                     std::uint64_t workBytes, QByteArray& output, const char* format,
                     const TPictureMemory* picture = nullptr);

// The limits applied to what LibRaw found in a file of fileBytes bytes: the
// picture and the sensor within the pixel limits, raw data able to fill the
// sensor, the working memory of a development. Throws EPictureError; gives
// the header the codec row reports.
TPictureHeader CheckRawSizes(const rawreply::Sizes& sizes, std::uint64_t fileBytes);

// The picture of a Picture or HeifPicture reply from the memory the program
// wrote it into, as it lies there (already the raster's layout); refused when
// its size does not fit that memory.
void TakeRawPicture(const TRawReply& reply, const TPictureMemory& picture, Bitmap24& out, const char* format = "RAW");

// Runs the program for the embedded JPEG preview whose longer side reaches
// minLongSide (an empty payload when there is none) and checks the sizes
// that come with it. output as for RunDecoder.
TRawReply ExtractRawPreview(const TDecoderInput& file, int minLongSide, QByteArray& output);

// A preview reply's JPEG (or one that came with a picture) decoded as
// DecodeJpegReduced does and turned as the camera was held; false (out left
// alone) for an empty one.
bool TakeRawPreview(const TRawReply& reply, int minLongSide, Bitmap24& out);

} // namespace orv
