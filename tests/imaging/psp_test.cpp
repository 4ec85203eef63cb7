// Paint Shop Pro pictures: one file written out byte by byte, then files of
// a small writer in every compression, depth and layout version, layers
// composed over white, and the refusal of what the reader does not support.
#include "fixtures.h"
#include "imaging/picturecodecs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <vector>

using namespace orv;
using namespace imgtest;

namespace {

void Put8(QByteArray& b, int v) { b.append(char(v & 0xFF)); }
void Put16(QByteArray& b, int v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
void Put32(QByteArray& b, std::int64_t v) {
    Put16(b, int(v & 0xFFFF));
    Put16(b, int((v >> 16) & 0xFFFF));
}

std::uint32_t At(const Bitmap24& pic, int x, int y) {
    const std::uint8_t* p = pic.Row(y) + 3 * x;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

struct Layer {
    int left = 0, top = 0, right = 0, bottom = 0;
    int type = 1;        // raster
    int opacity = 255;
    bool visible = true;
    std::vector<std::vector<std::uint8_t>> colours; // red, green, blue; or the one of grey or indices
    std::vector<std::uint8_t> mask;                 // transparency, empty for none
};

struct Psp {
    int major = 5;
    int width = 0, height = 0;
    int depth = 24;
    bool grey = false;
    int compression = 0;
    bool padRows = false; // uncompressed rows padded to 32 bits
    int claimedRows = 0;  // rows a channel claims to unpack to; 0: those it has
    std::vector<Layer> layers;
    std::vector<std::array<std::uint8_t, 3>> palette; // red, green, blue

    QByteArray Block(int id, const QByteArray& body, std::int64_t fixed = 0) const {
        QByteArray b("~BK\0", 4);
        Put16(b, id);
        if (major <= 3) Put32(b, fixed);
        Put32(b, body.size());
        return b + body;
    }

    QByteArray Pack(const std::vector<std::uint8_t>& samples, int w) const {
        QByteArray raw;
        const int h = int(samples.size()) / w;
        const int stride = padRows ? (w + 3) & ~3 : w;
        for (int y = 0; y < h; ++y) {
            raw.append(reinterpret_cast<const char*>(samples.data() + std::size_t(y) * w), w);
            raw.append(QByteArray(stride - w, '\0'));
        }
        if (compression == 0) return raw;
        if (compression == 2) {
            uLongf n = compressBound(uLong(raw.size()));
            QByteArray z(qsizetype(n), '\0');
            compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
            return z.left(qsizetype(n));
        }
        QByteArray rle; // runs of three or more as repeats, the rest literally
        for (qsizetype i = 0; i < raw.size();) {
            qsizetype run = 1;
            while (i + run < raw.size() && raw[i + run] == raw[i] && run < 127) ++run;
            if (run >= 3) {
                Put8(rle, 128 + int(run));
                rle.append(raw[i]);
                i += run;
                continue;
            }
            qsizetype lit = 0;
            while (i + lit < raw.size() && lit < 128 &&
                   !(i + lit + 2 < raw.size() && raw[i + lit] == raw[i + lit + 1] && raw[i + lit] == raw[i + lit + 2]))
                ++lit;
            Put8(rle, int(lit));
            rle.append(raw.mid(i, lit));
            i += lit;
        }
        return rle;
    }

    QByteArray Channel(const std::vector<std::uint8_t>& samples, int w, int bitmapType, int channelType) const {
        const QByteArray data = Pack(samples, w);
        const int h = claimedRows ? claimedRows : int(samples.size()) / w;
        QByteArray body;
        if (major > 3) Put32(body, 16);
        Put32(body, data.size());
        Put32(body, std::int64_t(padRows ? (w + 3) & ~3 : w) * h);
        Put16(body, bitmapType);
        Put16(body, channelType);
        return Block(5, body + data, 12);
    }

    QByteArray LayerBlock(const Layer& l) const {
        QByteArray info;
        if (major <= 3) info.append(QByteArray(256, '\0')); // the name
        else Put16(info, 0);
        Put8(info, l.type);
        for (int v : {l.left, l.top, l.right, l.bottom, l.left, l.top, l.right, l.bottom}) Put32(info, v);
        Put8(info, l.opacity);
        Put8(info, 0);
        Put8(info, l.visible ? 1 : 0);
        Put8(info, 0);
        Put8(info, 0);
        info.append(QByteArray(32 + 3, '\0')); // mask rectangles and flags
        Put16(info, 0);                         // no blend ranges
        const int channels = int(l.colours.size()) + (l.mask.empty() ? 0 : 1);
        QByteArray body;
        if (major <= 3) {
            body = info;
            Put16(body, l.mask.empty() ? 1 : 2);
            Put16(body, channels);
        } else {
            Put32(body, info.size() + 4);
            body += info;
            Put32(body, 8);
            Put16(body, l.mask.empty() ? 1 : 2);
            Put16(body, channels);
        }
        const std::int64_t fixed = body.size();
        const int w = l.right - l.left;
        for (std::size_t i = 0; i < l.colours.size(); ++i)
            body += Channel(l.colours[i], w, 0, l.colours.size() == 1 ? 0 : int(i) + 1);
        if (!l.mask.empty()) body += Channel(l.mask, w, 1, 0);
        return Block(4, body, fixed);
    }

    QByteArray File() const {
        QByteArray f("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32);
        Put16(f, major);
        Put16(f, 0);
        QByteArray attrs;
        if (major > 3) Put32(attrs, 46);
        Put32(attrs, width);
        Put32(attrs, height);
        attrs.append(QByteArray(8, '\0')); // resolution
        Put8(attrs, 0);
        Put16(attrs, compression);
        Put16(attrs, depth);
        Put16(attrs, 1);
        Put32(attrs, depth == 24 ? 1 << 24 : 256);
        Put8(attrs, grey ? 1 : 0);
        Put32(attrs, std::int64_t(width) * height * depth / 8);
        Put32(attrs, 0);
        Put16(attrs, int(layers.size()));
        if (major > 3) Put32(attrs, 1);
        f += Block(0, attrs, attrs.size());
        if (!palette.empty()) {
            QByteArray pal;
            if (major > 3) Put32(pal, 8);
            Put32(pal, int(palette.size()));
            for (const auto& c : palette) {
                Put8(pal, c[2]);
                Put8(pal, c[1]);
                Put8(pal, c[0]);
                Put8(pal, 0);
            }
            f += Block(2, pal, major > 3 ? 8 : 4);
        }
        QByteArray bank;
        for (const Layer& l : layers) bank += LayerBlock(l);
        return f + Block(3, bank, 0);
    }
};

std::vector<std::uint8_t> Fill(int n, int v) { return std::vector<std::uint8_t>(std::size_t(n), std::uint8_t(v)); }

} // namespace

// A 2 x 1 picture, red then blue, uncompressed, one layer; every length
// counted by hand.
TEST(PspDecoder, AFileWrittenOutByHand) {
    static const unsigned char kFile[] = {
        'P', 'a', 'i', 'n', 't', ' ', 'S', 'h', 'o', 'p', ' ', 'P', 'r', 'o', ' ', 'I', 'm', 'a', 'g', 'e', ' ',
        'F', 'i', 'l', 'e', '\n', 0x1A, 0, 0, 0, 0, 0,          // signature, 32 bytes
        5, 0, 0, 0,                                             // version 5.0
        '~', 'B', 'K', 0, 0, 0, 46, 0, 0, 0,                    // picture attributes, 46 bytes
        46, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,                    //   own length, width 2, height 1
        0, 0, 0, 0, 0, 0, 0, 0, 0,                              //   resolution, its unit
        0, 0, 24, 0, 1, 0,                                      //   uncompressed, 24 bits, one plane
        0, 0, 0, 1, 0, 6, 0, 0, 0,                              //   2^24 colours, not grey, 6 bytes
        0, 0, 0, 0, 1, 0, 1, 0, 0, 0,                           //   active layer 0, one layer, raster content
        '~', 'B', 'K', 0, 3, 0, 183, 0, 0, 0,                   // layer bank, 183 bytes
        '~', 'B', 'K', 0, 4, 0, 173, 0, 0, 0,                   // layer, 173 bytes
        81, 0, 0, 0, 0, 0, 1,                                   //   information of 81 bytes, no name, raster
        0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,         //   rectangle 0 0 2 1
        0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,         //   saved rectangle
        255, 0, 1, 0, 0,                                        //   opaque, normal, visible
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         //   mask rectangle
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         //   saved mask rectangle
        0, 0, 0, 0, 0,                                          //   mask flags, no blend ranges
        8, 0, 0, 0, 1, 0, 3, 0,                                 //   one bitmap of three channels
        '~', 'B', 'K', 0, 5, 0, 18, 0, 0, 0,                    //   channel, 18 bytes
        16, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 255, 0, //     red
        '~', 'B', 'K', 0, 5, 0, 18, 0, 0, 0,
        16, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0,   //     green
        '~', 'B', 'K', 0, 5, 0, 18, 0, 0, 0,
        16, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0, 255, //     blue
    };
    static_assert(sizeof kFile == 285);
    const std::span<const std::uint8_t> file(kFile, sizeof kFile);
    const TPictureHeader h = ReadPspHeader(file);
    EXPECT_EQ(h.Width, 2);
    EXPECT_EQ(h.Height, 1);
    Bitmap24 pic;
    DecodePicture(PictureFormat::Psp, file, pic);
    ASSERT_EQ(pic.Width, 2);
    EXPECT_EQ(At(pic, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(pic, 1, 0), 0x0000FFu);
}

// A 5 x 3 picture (an odd width, so padded rows differ from plain ones) in
// every compression, depth and layout version.
TEST(PspDecoder, EveryCompressionDepthAndVersion) {
    const Bitmap24 want = Pattern(5, 3);
    std::vector<std::uint8_t> r, g, b, grey, index;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = want.Row(y) + 3 * x;
            b.push_back(p[0]), g.push_back(p[1]), r.push_back(p[2]);
            grey.push_back(std::uint8_t(x * 50 + y));
            index.push_back(std::uint8_t(x + 5 * y));
        }
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (int i = 0; i < 15; ++i) palette.push_back({std::uint8_t(i * 17), std::uint8_t(255 - i), std::uint8_t(i * 3)});
    for (int major : {3, 5, 7})
        for (int compression : {0, 1, 2})
            for (const char* kind : {"rgb", "grey", "indexed"})
                for (bool pad : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "version " << major << ", compression " << compression << ", "
                                                    << kind << (pad ? ", padded rows" : ""));
                    Psp psp;
                    psp.major = major;
                    psp.width = 5;
                    psp.height = 3;
                    psp.compression = compression;
                    psp.padRows = pad;
                    Layer l{0, 0, 5, 3};
                    Bitmap24 expect = want;
                    if (std::string(kind) == "rgb") {
                        l.colours = {r, g, b};
                    } else {
                        psp.depth = 8;
                        psp.grey = std::string(kind) == "grey";
                        l.colours = {psp.grey ? grey : index};
                        if (!psp.grey) psp.palette = palette;
                        expect = MakeBitmap(5, 3, [&](int x, int y, std::uint8_t* p) {
                            if (psp.grey) {
                                p[0] = p[1] = p[2] = std::uint8_t(x * 50 + y);
                                return;
                            }
                            const auto& c = palette[std::size_t(x + 5 * y)];
                            p[0] = c[2], p[1] = c[1], p[2] = c[0];
                        });
                    }
                    psp.layers = {l};
                    Bitmap24 pic;
                    DecodePsp(Bytes(psp.File()), pic);
                    EXPECT_EQ(MaxDiff(pic, expect), 0);
                }
}

// Four layers over white: red everywhere; blue at half opacity on the right
// half; an invisible green one; green through a mask at the bottom left; a
// vector layer in between is passed over.
TEST(PspDecoder, LayersComposeOverWhiteWithOpacityAndMasks) {
    Psp psp;
    psp.width = 4;
    psp.height = 2;
    psp.compression = 1;
    Layer red{0, 0, 4, 2};
    red.colours = {Fill(8, 255), Fill(8, 0), Fill(8, 0)};
    Layer blue{2, 0, 4, 2};
    blue.opacity = 128;
    blue.colours = {Fill(4, 0), Fill(4, 0), Fill(4, 255)};
    Layer hidden{0, 0, 4, 2};
    hidden.visible = false;
    hidden.colours = {Fill(8, 0), Fill(8, 255), Fill(8, 0)};
    Layer vector = hidden;
    vector.visible = true;
    vector.type = 3;
    Layer masked{0, 1, 2, 2};
    masked.colours = {Fill(2, 0), Fill(2, 255), Fill(2, 0)};
    masked.mask = {255, 0};
    Layer beyond{3, 1, 9, 5}; // reaches past the picture: only its pixel inside shows
    beyond.colours = {Fill(24, 0), Fill(24, 0), Fill(24, 0)};
    psp.layers = {red, blue, hidden, vector, masked, beyond};
    Bitmap24 pic;
    DecodePsp(Bytes(psp.File()), pic);
    EXPECT_EQ(At(pic, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(pic, 3, 0), 0x7F0080u); // (255 x 127 + 127) / 255 red, (255 x 128 + 127) / 255 blue
    EXPECT_EQ(At(pic, 0, 1), 0x00FF00u);
    EXPECT_EQ(At(pic, 1, 1), 0xFF0000u);
    EXPECT_EQ(At(pic, 2, 1), 0x7F0080u);
    EXPECT_EQ(At(pic, 3, 1), 0x000000u);
}

TEST(PspDecoder, UnsupportedAndDamagedFilesAreRefused) {
    const auto file = [](auto change) {
        Psp psp;
        psp.width = 4;
        psp.height = 2;
        Layer l{0, 0, 4, 2};
        l.colours = {Fill(8, 1), Fill(8, 2), Fill(8, 3)};
        psp.layers = {l};
        change(psp);
        return psp.File();
    };
    const QByteArray good = file([](Psp&) {});
    QByteArray damagedZlib = file([](Psp& p) { p.compression = 2; });
    damagedZlib[damagedZlib.size() - 1] = char(damagedZlib[damagedZlib.size() - 1] ^ 0x55); // its checksum
    QByteArray wrongChannel = good;
    wrongChannel[good.size() - 8 - 8 + 0] = 9; // the last channel's unpacked length: 9 bytes for 4 x 2 pixels
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"JPEG compression", file([](Psp& p) { p.compression = 3; }), "JPEG-compressed"},
        {"one bit per pixel", file([](Psp& p) { p.depth = 1; }), "only 8 bits per channel"},
        {"48 bits per pixel", file([](Psp& p) { p.depth = 48; }), "only 8 bits per channel"},
        {"no signature", QByteArray("Paint Shop Pro Picture") + good.mid(22), "no signature"},
        {"truncated", good.left(good.size() - 5), "truncated"},
        {"no layers", file([](Psp& p) { p.layers.clear(); }).left(36 + 56), "no layers"},
        {"a channel missing", file([](Psp& p) { p.layers[0].colours.pop_back(); }), "lacks one of its colour channels"},
        {"damaged compressed data", damagedZlib, "compressed data"},
        {"channel not fitting its layer", wrongChannel, "does not fit"},
        {"beyond the limit", file([](Psp& p) { p.width = 70000; }), "exceeds the limit"},
        {"version 2", file([](Psp& p) { p.major = 2; }), "not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap24 pic;
        try {
            DecodePicture(PictureFormat::Psp, Bytes(c.bytes), pic);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// A layer of 4000 x 4000 pixels whose channels claim to unpack from a few
// bytes each is refused before their memory is taken.
TEST(PspDecoder, ChannelsThatCannotHoldTheirLayerAreRefusedUnread) {
    for (int compression : {0, 1, 2}) {
        SCOPED_TRACE(compression);
        Psp psp;
        psp.width = psp.height = 4000;
        psp.compression = compression;
        psp.claimedRows = 4000;
        Layer l{0, 0, 4000, 4000};
        l.colours = {Fill(4000, 7), Fill(4000, 7), Fill(4000, 7)};
        psp.layers = {l};
        Bitmap24 pic;
        try {
            DecodePsp(Bytes(psp.File()), pic);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot hold"), std::string::npos)
                << e.what();
        }
    }
}

// The committed picture: a 6 x 4 layer under a 3 x 2 one at (2, 1) of half
// opacity whose mask is opaque, clear and half clear in turn.
TEST(PspDecoder, TheCommittedLayeredPicture) {
    Bitmap24 pic;
    DecodePsp(Bytes(FixtureFile("layers.psp")), pic);
    ASSERT_EQ(pic.Width, 6);
    ASSERT_EQ(pic.Height, 4);
    // The lower layer alone: red 40 x (index) modulo 256, green the index, blue 200.
    EXPECT_EQ(At(pic, 0, 0), 0x0000C8u);
    EXPECT_EQ(At(pic, 5, 3), (((23 * 40) & 255u) << 16) | (23u << 8) | 200u);
    EXPECT_EQ(At(pic, 3, 1), (104u << 16) | (9u << 8) | 200u); // mask clear
    // Mask opaque at half opacity over index 8 (64, 8, 200):
    // (16 x 128 + 64 x 127 + 127) / 255, (128 x 128 + 8 x 127 + 127) / 255, (240 x 128 + 200 x 127 + 127) / 255.
    EXPECT_EQ(At(pic, 2, 1), (40u << 16) | (68u << 8) | 220u);
}
