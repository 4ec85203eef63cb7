// Paint Shop Pro reader. A file is a signature, a version and a sequence of
// blocks ("~BK\0", an identifier, lengths); the layer bank block holds one
// block per layer, each holding one block per channel. Layers are stored
// from the bottom one up and are composed in that order over white.
// Version 3 files (PSP 5) give each block the length of its fixed part in the
// block header; later versions start each part with its own length instead.
#include "imaging/codecs/codecbytes.h"
#include "imaging/picturecodecs.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace orv {

namespace {

[[noreturn]] void Fail(const std::string& why) { throw EPictureError("PSP: " + why); }

constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";
constexpr std::size_t kSignatureLength = 32;

enum : std::uint16_t { kImageBlock = 0, kColorBlock = 2, kLayerBank = 3, kLayerBlock = 4, kChannelBlock = 5 };
enum : std::uint16_t { kUncompressed = 0, kRle = 1, kLz77 = 2 };


// A part of the file, read with bounds checks: every read past its end fails.
struct Part {
    std::span<const std::uint8_t> b;
    void Need(std::size_t at, std::size_t n, const char* what) const {
        if (at > b.size() || n > b.size() - at) Fail(std::string("the file is truncated inside ") + what);
    }
    std::uint8_t U8(std::size_t at, const char* what) const { return Need(at, 1, what), b[at]; }
    std::uint16_t W(std::size_t at, const char* what) const { return Need(at, 2, what), codec::Le16(b.data() + at); }
    std::uint32_t L(std::size_t at, const char* what) const { return Need(at, 4, what), codec::Le32(b.data() + at); }
    std::int32_t I(std::size_t at, const char* what) const { return std::int32_t(L(at, what)); }
};

struct Block {
    std::uint16_t id = 0;
    std::uint32_t fixed = 0; // version 3: length of the block's fixed part
    Part body;
};

// The blocks one after the other in part.
class Blocks {
public:
    Blocks(Part part, int major) : part_(part), major_(major) {}
    bool Next(Block& block) {
        const std::size_t header = major_ <= 3 ? 14 : 10;
        if (at_ + header > part_.b.size()) return false;
        const std::uint8_t* p = part_.b.data() + at_;
        if (std::memcmp(p, "~BK\0", 4) != 0) Fail("the file is damaged: no block at byte " + std::to_string(at_));
        block.id = codec::Le16(p + 4);
        block.fixed = major_ <= 3 ? codec::Le32(p + 6) : 0;
        const std::uint32_t length = codec::Le32(p + header - 4);
        if (length > part_.b.size() - at_ - header) Fail("the file is truncated inside a block");
        block.body = Part{part_.b.subspan(at_ + header, length)};
        at_ += header + length;
        return true;
    }

private:
    Part part_;
    int major_;
    std::size_t at_ = 0;
};

struct Attributes {
    int major = 0;
    int width = 0, height = 0;
    std::uint16_t compression = 0;
    std::uint16_t depth = 0;
    bool grey = false;
    std::size_t blocksAt = 0; // the blocks after the attributes block
};

Attributes ReadAttributes(std::span<const std::uint8_t> f) {
    if (f.size() < kSignatureLength + 4 || std::memcmp(f.data(), kSignature, sizeof kSignature - 1) != 0)
        Fail("not a Paint Shop Pro picture (no signature)");
    Attributes a;
    a.major = codec::Le16(f.data() + kSignatureLength);
    if (a.major < 3) Fail("files of version " + std::to_string(a.major) + " (before PSP 5) are not supported");
    Blocks blocks(Part{f.subspan(kSignatureLength + 4)}, a.major);
    Block block;
    if (!blocks.Next(block) || block.id != kImageBlock) Fail("the file does not begin with its picture attributes");
    // From version 4 on the attributes begin with their own length.
    const std::size_t o = a.major <= 3 ? 0 : 4;
    const Part& b = block.body;
    const std::int32_t w = b.I(o, "the picture attributes"), h = b.I(o + 4, "the picture attributes");
    a.compression = b.W(o + 17, "the picture attributes");
    a.depth = b.W(o + 19, "the picture attributes");
    a.grey = b.U8(o + 27, "the picture attributes") != 0;
    CheckPictureSize(w, h, "PSP");
    a.width = w;
    a.height = h;
    if (a.compression > kLz77)
        Fail(a.compression == 3 ? "JPEG-compressed files are not supported"
                                : "unknown compression " + std::to_string(a.compression));
    if (a.depth != 24 && a.depth != 8)
        Fail("pictures of " + std::to_string(a.depth) + " bits per pixel are not supported (only 8 bits per channel)");
    a.blocksAt = kSignatureLength + 4 + (a.major <= 3 ? 14 : 10) + b.b.size();
    return a;
}

// One channel's samples: rows of stride bytes (the rows of uncompressed data
// may be padded to whole 32-bit words).
struct Channel {
    std::vector<std::uint8_t> samples;
    std::size_t stride = 0;
};

void Unpack(const Attributes& a, std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    switch (a.compression) {
    case kUncompressed:
        if (in.size() < out.size()) Fail("the file is truncated inside a channel");
        std::memcpy(out.data(), in.data(), out.size());
        return;
    case kRle: { // a count above 128 repeats the next byte count - 128 times; else count bytes follow
        std::size_t i = 0, o = 0;
        while (o < out.size()) {
            if (i >= in.size()) Fail("the run-length data of a channel ends early");
            const std::uint8_t count = in[i++];
            if (count > 128) {
                if (i >= in.size()) Fail("the run-length data of a channel ends early");
                const std::size_t n = std::min<std::size_t>(count - 128, out.size() - o);
                std::memset(out.data() + o, in[i++], n);
                o += n;
            } else {
                if (count > in.size() - i) Fail("the run-length data of a channel ends early");
                const std::size_t n = std::min<std::size_t>(count, out.size() - o);
                std::memcpy(out.data() + o, in.data() + i, n);
                i += count;
                o += n;
            }
        }
        return;
    }
    case kLz77: {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) Fail("the decompressor cannot be started");
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(std::min<std::size_t>(in.size(), 0xFFFFFFFFu));
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        int rc = inflate(&z, Z_FINISH);
        const std::size_t got = out.size() - z.avail_out;
        if (rc != Z_STREAM_END && got == out.size()) {
            // Full: one more step reads the stream's end and checks its checksum.
            std::uint8_t spare = 0;
            z.next_out = &spare;
            z.avail_out = 1;
            rc = inflate(&z, Z_FINISH);
        }
        inflateEnd(&z);
        // Data beyond the channel's size is left unread; a damaged stream
        // (its checksum too) is refused.
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) Fail("the compressed data of a channel is damaged");
        if (got < out.size()) Fail("the compressed data of a channel ends early");
        return;
    }
    }
}

std::optional<Channel> ReadChannel(const Attributes& a, const Block& block, int w, int h, int& bitmapType,
                                   int& channelType) {
    const Part& b = block.body;
    const std::size_t o = a.major <= 3 ? 0 : 4;
    const std::uint32_t packed = b.L(o, "a channel"), unpacked = b.L(o + 4, "a channel");
    bitmapType = b.W(o + 8, "a channel");
    channelType = b.W(o + 10, "a channel");
    const std::size_t dataAt = a.major <= 3 ? block.fixed : b.L(0, "a channel");
    b.Need(dataAt, packed, "a channel");
    if (bitmapType > 1) return std::nullopt; // masks and selections are not part of the picture
    // The stride follows from the sizes: the row, or the row padded to 32 bits.
    const std::size_t row = std::size_t(w), padded = (row + 3) & ~std::size_t(3);
    Channel c;
    if (unpacked == row * h) c.stride = row;
    else if (unpacked == padded * h) c.stride = padded;
    else
        Fail("a channel of " + std::to_string(unpacked) + " bytes does not fit its layer of " + std::to_string(w) +
             " x " + std::to_string(h) + " pixels");
    const std::uint64_t ratio = a.compression == kUncompressed ? 1 : a.compression == kRle ? 64 : 1032;
    CheckCompressedSize("PSP", packed, unpacked, ratio, w, h);
    c.samples.resize(unpacked);
    Unpack(a, b.b.subspan(dataAt, packed), c.samples);
    return c;
}

using Palette = std::array<std::array<std::uint8_t, 3>, 256>; // blue, green, red

Palette ReadPalette(const Attributes& a, const Block& block) {
    Palette pal{};
    const Part& b = block.body;
    const std::size_t o = a.major <= 3 ? 0 : 4;
    const std::size_t count = std::min<std::size_t>(b.L(o, "the colour table"), 256);
    b.Need(o + 4, count * 4, "the colour table");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = b.b.data() + o + 4 + 4 * i;
        pal[i] = {e[0], e[1], e[2]};
    }
    return pal;
}

void ComposeLayer(const Attributes& a, const Block& layer, const Palette& pal, Bitmap24& out) {
    const Part& b = layer.body;
    std::size_t o; // where the layer's fields after its name start
    std::size_t channelsAt;
    if (a.major <= 3) {
        o = 256; // a name of fixed length
        channelsAt = layer.fixed;
    } else {
        const std::size_t info = b.L(0, "a layer");
        o = 6 + b.W(4, "a layer");
        const std::size_t bitmapInfo = info + std::size_t(b.L(info, "a layer"));
        channelsAt = bitmapInfo;
    }
    const std::uint8_t type = b.U8(o, "a layer");
    const std::int32_t left = b.I(o + 1, "a layer"), top = b.I(o + 5, "a layer");
    const std::int32_t right = b.I(o + 9, "a layer"), bottom = b.I(o + 13, "a layer");
    const std::uint8_t opacity = b.U8(o + 33, "a layer");
    const bool visible = b.U8(o + 35, "a layer") & 1;
    b.Need(channelsAt, 0, "a layer");
    const bool raster = a.major <= 3 ? type <= 1 : (type == 1 || type == 2);
    if (!raster || !visible || opacity == 0) return;
    const std::int64_t w = std::int64_t(right) - left, h = std::int64_t(bottom) - top;
    if (w <= 0 || h <= 0) return; // an empty layer
    CheckPictureSize(w, h, "PSP");

    // The channels: red, green and blue, or the one of grey or colour
    // indices; and the transparency mask.
    const int colours = a.depth == 24 ? 3 : 1;
    CheckDecodeWork("PSP", (colours + 1) * w * h);
    std::array<std::optional<Channel>, 4> ch; // colours, then the mask at 3
    Blocks blocks(Part{b.b.subspan(channelsAt)}, a.major);
    Block block;
    while (blocks.Next(block)) {
        if (block.id != kChannelBlock) continue;
        int bitmapType = 0, channelType = 0;
        std::optional<Channel> c = ReadChannel(a, block, int(w), int(h), bitmapType, channelType);
        if (!c) continue;
        if (bitmapType == 1) ch[3] = std::move(c);
        else if (colours == 3 && channelType >= 1 && channelType <= 3) ch[std::size_t(channelType) - 1] = std::move(c);
        else if (colours == 1 && channelType == 0) ch[0] = std::move(c);
    }
    for (int i = 0; i < colours; ++i)
        if (!ch[std::size_t(i)]) Fail("a layer lacks one of its colour channels");

    const int x0 = std::max(0, left), y0 = std::max(0, top);
    const int x1 = int(std::min<std::int64_t>(out.Width, right)), y1 = int(std::min<std::int64_t>(out.Height, bottom));
    for (int y = y0; y < y1; ++y) {
        const std::size_t sy = std::size_t(y - top);
        std::uint8_t* d = out.Row(y) + 3 * x0;
        for (int x = x0; x < x1; ++x, d += 3) {
            const std::size_t sx = std::size_t(x - left);
            std::array<std::uint8_t, 3> bgr;
            if (colours == 3) {
                for (int i = 0; i < 3; ++i) bgr[std::size_t(2 - i)] = ch[std::size_t(i)]->samples[sy * ch[std::size_t(i)]->stride + sx];
            } else {
                const std::uint8_t v = ch[0]->samples[sy * ch[0]->stride + sx];
                bgr = a.grey ? std::array<std::uint8_t, 3>{v, v, v} : pal[v];
            }
            unsigned alpha = opacity;
            if (ch[3]) alpha = alpha * ch[3]->samples[sy * ch[3]->stride + sx] / 255;
            for (int i = 0; i < 3; ++i) d[i] = std::uint8_t((bgr[std::size_t(i)] * alpha + d[i] * (255 - alpha) + 127) / 255);
        }
    }
}

} // namespace

TPictureHeader ReadPspHeader(std::span<const std::uint8_t> bytes) {
    const Attributes a = ReadAttributes(bytes);
    // The raster and, for the largest layers, their channels.
    return {a.width, a.height, std::int64_t(a.width) * a.height * (3 + (a.depth == 24 ? 4 : 2))};
}

void DecodePsp(std::span<const std::uint8_t> bytes, Bitmap24& out) {
    const Attributes a = ReadAttributes(bytes);
    Blocks blocks(Part{bytes.subspan(a.blocksAt)}, a.major);
    Palette pal{};
    bool layers = false;
    Block block;
    while (blocks.Next(block)) {
        if (block.id == kColorBlock) pal = ReadPalette(a, block);
        if (block.id != kLayerBank) continue;
        if (!layers) PrepareRaster(out, a.width, a.height, true);
        layers = true;
        Blocks inBank(block.body, a.major);
        Block layer;
        while (inBank.Next(layer))
            if (layer.id == kLayerBlock) ComposeLayer(a, layer, pal, out);
    }
    if (!layers) Fail("the file holds no layers");
}

extern const TPictureCodec kPspCodec{
    PictureFormat::Psp, "PSP", {"psp"}, {"psp"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {'P', 'a', 'i', 'n', 't', ' ', 'S', 'h'}); },
    ReadPspHeader, DecodePsp};

} // namespace orv
