#pragma once
// Small pictures made in the tests with the reference libraries (and a plain
// BMP builder), each together with the 24-bit picture it must decode to.
#include "imaging/picturecodecs.h"
#include "processing/raster.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imgtest {

// The bytes of b as the decoders take them.
inline std::span<const std::uint8_t> Bytes(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())};
}

// b decoded as format f (throws as DecodePicture does).
inline orv::Bitmap24 Decode(orv::PictureFormat f, const QByteArray& b) {
    orv::Bitmap24 out;
    orv::DecodePicture(f, Bytes(b), out);
    return out;
}

// Blue, green, red of the expected picture at (x, y).
using PixelFn = std::function<void(int x, int y, std::uint8_t* bgr)>;
orv::Bitmap24 MakeBitmap(int w, int h, const PixelFn& fn);
// A busy test picture: every pixel differs from its neighbours.
orv::Bitmap24 Pattern(int w, int h);

// Largest difference of any byte; -1 when the sizes differ.
int MaxDiff(const orv::Bitmap24& a, const orv::Bitmap24& b);
// The same, over the inner pixels of each tile x tile block only: chroma
// upsampling of JPEG blends colours across block edges.
int MaxDiffInsideTiles(const orv::Bitmap24& a, const orv::Bitmap24& b, int tile, int margin);

// PNG through libpng: rows already packed in the file's layout.
struct PngSpec {
    int width = 0, height = 0, colorType = 0, bitDepth = 8;
    bool interlace = false;
    std::vector<std::uint8_t> rows;              // height rows of packed samples
    std::vector<std::uint8_t> palette;           // r, g, b triples
    std::vector<std::uint8_t> trnsAlpha;         // palette alpha values
    int trnsGrey = -1;                           // grey value that is transparent
    std::vector<std::uint8_t> iccProfile;        // written as an iCCP chunk when not empty
};
QByteArray WritePngBytes(const PngSpec& spec);

// JPEG through libjpeg: samples in the given input colour space.
struct JpegSpec {
    int width = 0, height = 0, components = 3;
    int inSpace = 0;   // J_COLOR_SPACE of the samples
    int fileSpace = 0; // J_COLOR_SPACE written (0: the library's default)
    bool adobeMarker = true;
    int quality = 100;
    bool progressive = false;
    std::vector<std::uint8_t> samples;
};
QByteArray WriteJpegBytes(const JpegSpec& spec);

// TIFF through libtiff, written to a temporary file and read back. setup sets
// the tags; write writes the pixel data (strips or tiles).
struct TiffWriter {
    std::function<void(void* tif)> setup;
    std::function<void(void* tif)> write;
};
QByteArray WriteTiffBytes(const TiffWriter& w);

// A Windows bitmap built field by field.
struct BmpSpec {
    int width = 0, height = 0; // height < 0: rows top down
    int bpp = 24;
    int headerSize = 40;       // 12 (core), 40, 108, 124
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;   // red, green, blue (bit fields)
    std::vector<std::uint8_t> palette;  // b, g, r per entry
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint8_t> pixels;   // the pixel data exactly as stored
};
QByteArray WriteBmpBytes(const BmpSpec& spec);
// Packs per-pixel values (palette indices or packed pixels) into padded rows
// in file order (bottom up unless topDown).
std::vector<std::uint8_t> PackBmpRows(int w, int h, int bpp, bool topDown,
                                      const std::function<std::uint32_t(int x, int y)>& value);

// A Photoshop document built section by section: samples per channel, each
// channel height rows of width samples (bits packed for depth 1, big-endian
// for 16), written raw or PackBits-compressed.
struct PsdSpec {
    int width = 0, height = 0, depth = 8, mode = 3;
    std::vector<std::vector<std::uint8_t>> channels{}; // each exactly as stored before compression
    bool packBits = false;
    std::vector<std::uint8_t> colourTable{};         // 768 bytes for indexed
    int transparentIndex = -1;                        // resource 1047
    int layerCount = 0;                               // written in a layer section when non-zero
};
QByteArray WritePsdBytes(const PsdSpec& spec);

// A test fixture file of tests/data/pictures.
QByteArray FixtureFile(const char* name);
QString FixturePath(const char* name);
// A binary PPM (P6, maxval 255) as a 24-bit picture; empty when it is none.
orv::Bitmap24 FromPpm(const QByteArray& ppm);
// ImageMagick's decoding of a file (path may name a frame: "a.ico[1]"),
// flattened on white; empty when convert is not installed or fails.
orv::Bitmap24 ImageMagickDecoding(const QString& path);

// Runs a program, returns its exit code (-1 when it cannot be started).
int Run(const QString& program, const QStringList& args, QByteArray* stdOut = nullptr);

} // namespace imgtest
