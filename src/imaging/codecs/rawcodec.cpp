// Camera RAW files (DNG and the makers' own formats), developed by LibRaw as
// its own dcraw_emu does with the camera's white balance: sRGB, 8 bits, the
// camera's orientation applied. LibRaw runs in orv-rawdecode, a process of
// its own within time and memory limits: a file that crashes it or makes it
// run away costs that process, never this one. What LibRaw finds in the file
// is checked against the limits before any pixel is unpacked.
#include "imaging/codecs/rawreader.h"
#include "app/childprocess.h"
#include "app/failure.h"
#include "processing/orientation.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace orv {

namespace {

using rawreply::Kind;

[[noreturn]] void Fail(const std::string& why, const char* format = "RAW") {
    throw EPictureError(std::string(format) + ": " + why);
}
// What went wrong with the program rather than the file, for the user.
[[noreturn]] void ProgramFailed(const std::string& why) {
    throw EPictureError(why, EPictureError::TKind::ProgramFailed);
}

// A losslessly compressed sample of 16 bits takes at least one bit (the
// shortest Huffman code); twice that ratio leaves room for the makers' tricks.
constexpr std::uint64_t kRawBestRatio = 32;

// A 100-megapixel back develops in well under this on one core.
constexpr int kTimeoutMs = 120000;
// LibRaw's own tables, its threads' stacks and memory pools.
constexpr std::uint64_t kHelperBaseMemory = std::uint64_t(1) << 30;

const char* const kHelperName = "orv-rawdecode";

// ORV_RAWDECODE when set; else the program beside the running executable (as
// installed and as built), else the one on PATH.
QString RawDecoder() {
    const QString chosen = qEnvironmentVariable("ORV_RAWDECODE");
    if (!chosen.isEmpty()) return FindProgram(chosen);
    const QString beside = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
                           QLatin1Char('/') + QLatin1String(kHelperName);
    if (QFileInfo(beside).isExecutable()) return beside;
    return FindProgram(QLatin1String(kHelperName));
}

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t DevelopedPixels(const rawreply::Sizes& s) { return std::uint64_t(s.Width) * s.Height; }

} // namespace

namespace {

// A descriptor of its own (own offset, read-only) of the regular file of
// size bytes that fd is open on; -1 when it is none.
int OwnDescriptorOfFile(int fd, std::size_t size) {
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != size) return -1;
    return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
}

[[noreturn]] void NoMemoryFile(int error) {
    throw EPictureError(std::string("no memory file for the decoder: ") + std::strerror(error));
}

} // namespace

TDecoderInput::TDecoderInput(std::span<const std::uint8_t> bytes, int fileFd) : size_(bytes.size()) {
    fd_ = OwnDescriptorOfFile(fileFd, bytes.size());
    isFile_ = fd_ >= 0;
    if (isFile_) return;
    fd_ = ::memfd_create("orv-decode", MFD_CLOEXEC);
    if (fd_ < 0) NoMemoryFile(errno);
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd_);
            NoMemoryFile(error);
        }
        at += std::size_t(n);
    }
}

TDecoderInput::~TDecoderInput() { ::close(fd_); }

TPictureMemory::TPictureMemory(std::uint64_t bytes) : size_(bytes) {
    fd_ = ::memfd_create("orv-picture", MFD_CLOEXEC);
    if (fd_ < 0) NoMemoryFile(errno);
    if (::ftruncate(fd_, off_t(bytes)) != 0) {
        const int error = errno;
        ::close(fd_);
        NoMemoryFile(error);
    }
}

TPictureMemory::~TPictureMemory() { ::close(fd_); }

TRawReply RunDecoder(const TDecoderInput& file, const QStringList& args, Kind kind, std::uint64_t maxOutput,
                     std::uint64_t workBytes, QByteArray& output, const char* format,
                     const TPictureMemory* picture) {
    const QString program = RawDecoder();
    if (program.isEmpty())
        ProgramFailed("Das Hilfsprogramm orv-rawdecode fehlt; es gehört in den Ordner von orv-system. "
                      "Ohne es können keine Kamera-RAW-, HEIF- und AVIF-Bilder gelesen werden.");
    TChildOptions options;
    options.TimeoutMs = kTimeoutMs;
    options.MemoryBytes = kHelperBaseMemory + file.Size() + workBytes + (picture ? picture->Size() : 0);
    options.MaxOutputBytes = std::size_t(maxOutput);
    options.InputFile = file.Fd();
    options.ResultFile = picture ? picture->Fd() : -1;
    TChildResult r = RunChild(program, args, {}, options);
    if (!r.Started) ProgramFailed("Das Hilfsprogramm " + program.toStdString() + " kann nicht gestartet werden.");
    if (r.TimedOut)
        ProgramFailed("Das Hilfsprogramm orv-rawdecode wurde nach " + std::to_string(kTimeoutMs / 1000) +
                      " Sekunden abgebrochen; die Datei ist beschädigt oder zu aufwendig.");
    if (r.OutputTooLarge) ProgramFailed("Das Hilfsprogramm orv-rawdecode lieferte mehr Daten als das Bild haben kann.");
    if (r.Signal)
        ProgramFailed("Das Hilfsprogramm orv-rawdecode ist beim Lesen der Datei abgestürzt (Signal " +
                      std::to_string(r.Signal) + "); die Datei ist beschädigt oder wird nicht unterstützt.");
    if (r.ExitCode != 0) {
        const QByteArray reason = r.Errors.trimmed().split('\n').first().trimmed().left(300);
        if (reason.isEmpty()) Fail("orv-rawdecode ended with status " + std::to_string(r.ExitCode), format);
        if (r.ExitCode == rawreply::kExitTooLarge)
            throw EPictureError(std::string(format) + ": " + reason.toStdString(), EPictureError::TKind::TooLarge);
        Fail(reason.toStdString(), format);
    }
    output = std::move(r.Output);
    return ParseRawReply({reinterpret_cast<const std::uint8_t*>(output.constData()), std::size_t(output.size())},
                         kind, format);
}

TRawReply ParseRawReply(std::span<const std::uint8_t> reply, Kind expected, const char* format) {
    if (reply.size() < rawreply::kHeaderBytes || std::memcmp(reply.data(), rawreply::kMagic, sizeof rawreply::kMagic))
        Fail("orv-rawdecode gave no answer this program understands", format);
    std::uint32_t f[rawreply::kFields];
    for (std::size_t i = 0; i < rawreply::kFields; ++i) f[i] = U32(reply.data() + sizeof rawreply::kMagic + 4 * i);
    const std::uint8_t* lengthAt = reply.data() + sizeof rawreply::kMagic + 4 * rawreply::kFields;
    const std::uint64_t length = U32(lengthAt) | std::uint64_t(U32(lengthAt + 4)) << 32;
    if (f[0] != std::uint32_t(expected)) Fail("orv-rawdecode answered with another kind of reply", format);
    if (length != reply.size() - rawreply::kHeaderBytes)
        Fail("the answer of orv-rawdecode is cut off or too long", format);
    TRawReply r;
    r.Kind = expected;
    r.Sizes = {f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
    r.Width = f[9];
    r.Height = f[10];
    r.Payload = reply.subspan(rawreply::kHeaderBytes);
    if (expected == Kind::Picture || expected == Kind::HeifPicture) CheckPictureSize(r.Width, r.Height, format);
    if (expected == Kind::HeifPicture && length > rawreply::kMaxProfileBytes)
        Fail("the colour profile of the decoded picture is too long", format);
    return r;
}

TPictureHeader CheckRawSizes(const rawreply::Sizes& s, std::uint64_t fileBytes) {
    if (s.RawWidth == 0 || s.RawHeight == 0) Fail("the file holds no raw picture");
    std::int64_t width = s.Width, height = s.Height;
    if (s.Flip & 4) std::swap(width, height);
    CheckPictureSize(width, height, "RAW");
    CheckPictureSize(s.RawWidth, s.RawHeight, "RAW");
    const std::int64_t rawPixels = std::int64_t(s.RawWidth) * s.RawHeight;
    CheckCompressedSize("RAW", fileBytes, std::uint64_t(rawPixels) * 2, kRawBestRatio, s.RawWidth, s.RawHeight);
    // The unpacked raw samples (2 bytes) and the developed picture (four
    // 16-bit channels) in the other process, its 8-bit copy in the memory file
    // made for it; here the file's copy handed over (for bytes that are no
    // file's) and that memory file.
    const std::int64_t pixels = width * height;
    const std::int64_t work = rawPixels * 2 + pixels * 8 + pixels * 3;
    CheckDecodeWork("RAW", work);
    return {int(width), int(height), pixels * 3 + std::int64_t(fileBytes) + pixels * 3};
}

void TakeRawPicture(const TRawReply& reply, const TPictureMemory& picture, Bitmap24& out, const char* format) {
    const int width = int(reply.Width), height = int(reply.Height);
    const std::uint64_t bytes = std::uint64_t(reply.Width) * reply.Height * 3;
    if (width <= 0 || height <= 0 || bytes > picture.Size()) Fail("the decoded picture is larger than its memory", format);
    PrepareRaster(out, width, height, false);
    // One copy out of the memory file into the raster, by the system.
    for (std::uint64_t at = 0; at < bytes;) {
        const ssize_t n = ::pread(picture.Fd(), out.Data.data() + at, std::size_t(bytes - at), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(std::string("the decoded picture cannot be read: ") + std::strerror(errno), format);
        // Beyond what the program wrote (it ended early) the file reads as zeros,
        // not as its end; the end only comes with a file shorter than its size.
        if (n == 0) Fail("the decoded picture is incomplete", format);
        at += std::uint64_t(n);
    }
}

bool TakeRawPreview(const TRawReply& reply, int minLongSide, Bitmap24& out) {
    if (reply.Payload.empty()) return false;
    Bitmap24 preview;
    DecodeJpegReduced(reply.Payload, minLongSide, preview);
    // The preview is stored as the sensor lies; the camera's orientation
    // turns it as the full decode turns the picture.
    const std::uint32_t flip = reply.Sizes.Flip;
    const TTurn turn = flip == 3 ? TTurn::Half : flip == 5 ? TTurn::Left : flip == 6 ? TTurn::Right : TTurn::None;
    if (ApplyTurn(preview, turn) != 0) return false;
    out = std::move(preview);
    return true;
}

namespace {

TRawReply Info(const TDecoderInput& file, QByteArray& output) {
    return RunDecoder(file, {QLatin1String(rawreply::kModeInfo)}, Kind::Info, rawreply::kHeaderBytes, 0, output, "RAW");
}

TPictureHeader ReadRawHeaderFrom(std::span<const std::uint8_t> bytes, const TDecodeSource& source) {
    QByteArray output;
    return CheckRawSizes(Info(TDecoderInput(bytes, source.Fd), output).Sizes, bytes.size());
}

// The sizes first: nothing is unpacked for a file beyond the limits. The
// preview, when asked for, comes in the same run as the picture.
void DecodeRawFrom(std::span<const std::uint8_t> bytes, const TDecodeSource& source, Bitmap24& out) {
    if (source.Preview) *source.Preview = Bitmap24();
    const TDecoderInput file(bytes, source.Fd);
    QByteArray output;
    const TRawReply info = Info(file, output);
    const TPictureHeader header = CheckRawSizes(info.Sizes, bytes.size());
    // Cameras with non-square pixels are stretched when developed: twice the
    // sensor's picture at most, and never beyond the pixel limit.
    const TPictureMemory memory(
        std::min<std::uint64_t>(2 * DevelopedPixels(info.Sizes), std::uint64_t(kMaxPicturePixels)) * 3);
    const bool preview = source.Preview && source.PreviewSide > 0;
    QStringList args{QLatin1String(rawreply::kModePicture)};
    if (preview) args << QString::number(source.PreviewSide);
    // The preview is a part of the file.
    const TRawReply picture = RunDecoder(file, args, Kind::Picture, rawreply::kHeaderBytes + (preview ? bytes.size() : 0),
                                         std::uint64_t(header.DecodeBytes) * 2, output, "RAW", &memory);
    TakeRawPicture(picture, memory, out);
    // A preview that cannot be read counts as none: the picture is there.
    if (preview && !Silently(false, [&] { return TakeRawPreview(picture, source.PreviewSide, *source.Preview); }))
        *source.Preview = Bitmap24();
}

} // namespace

TRawReply ExtractRawPreview(const TDecoderInput& file, int minLongSide, QByteArray& output) {
    TRawReply preview = RunDecoder(file, {QLatin1String(rawreply::kModePreview), QString::number(minLongSide)},
                                   Kind::Preview, rawreply::kHeaderBytes + file.Size(), 0, output, "RAW");
    CheckRawSizes(preview.Sizes, file.Size());
    return preview;
}

TPictureHeader ReadRawHeader(std::span<const std::uint8_t> bytes) { return ReadRawHeaderFrom(bytes, {}); }

void DecodeRaw(std::span<const std::uint8_t> bytes, Bitmap24& out) { DecodeRawFrom(bytes, {}, out); }

bool DecodeRawPreview(std::span<const std::uint8_t> bytes, int minLongSide, Bitmap24& out, int fileFd) {
    QByteArray output;
    return TakeRawPreview(ExtractRawPreview(TDecoderInput(bytes, fileFd), minLongSide, output), minLongSide, out);
}

// Extensions (of the commonest makers' formats; LibRaw reads them all by
// content) and stored prefixes: the extension's first three letters.
extern const TPictureCodec kRawCodec{
    PictureFormat::Raw, "RAW",
    {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2", "srf", "orf", "rw2", "raf", "pef", "srw", "rwl", "3fr",
     "erf", "mrw", "x3f", "iiq"},
    {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "sr2", "srf", "orf", "rw2", "raf", "pef", "srw", "rwl", "3fr",
     "erf", "mrw", "x3f", "iiq"},
    nullptr, ReadRawHeader, DecodeRaw, nullptr, 0, true, nullptr, ReadRawHeaderFrom, DecodeRawFrom};

} // namespace orv
