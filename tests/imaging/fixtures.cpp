/*
 * Builds picture files in memory from field-by-field specs, so that decoder tests can choose
 * layouts and odd cases freely. PNG, JPEG and TIFF go through libpng, libjpeg and libtiff, while
 * BMP and PSD are put together byte by byte with little-endian and big-endian helpers. The rest
 * supplies what decodings are compared with: generated bitmaps, fixture files and ImageMagick's
 * output read through a PPM parser, plus two difference measures. No state is kept between calls.
 * Library write errors and missing fixtures surface as std::runtime_error, while the comparison
 * and process helpers report trouble through their return values.
 */
#include "fixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace imgtest {

orv::Bitmap24 MakeBitmap(int w, int h, const PixelFn& fn) {
    orv::Bitmap24 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fn(x, y, b.Row(y) + 3 * x);
    return b;
}

orv::Bitmap24 Pattern(int w, int h) {
    // The byte casts wrap modulo 256. Pixel (0, 0) is 0, 3, 200 and its right neighbour 37, 8,
    // 229, so swapped channels or a shifted row show up in a comparison.
    return MakeBitmap(w, h, [](int x, int y, std::uint8_t* p) {
        p[0] = std::uint8_t(x * 37 + y * 11);
        p[1] = std::uint8_t(x * 5 + y * 71 + 3);
        p[2] = std::uint8_t((x ^ y) * 29 + 200);
    });
}

int MaxDiff(const orv::Bitmap24& a, const orv::Bitmap24& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Data.size() != b.Data.size()) return -1;
    int m = 0;
    for (std::size_t i = 0; i < a.Data.size(); ++i) m = std::max(m, std::abs(int(a.Data[i]) - int(b.Data[i])));
    return m;
}

int MaxDiffInsideTiles(const orv::Bitmap24& a, const orv::Bitmap24& b, int tile, int margin) {
    if (a.Width != b.Width || a.Height != b.Height) return -1;
    int m = 0;
    for (int y = 0; y < a.Height; ++y) {
        // With tile 16 and margin 3, offsets 3 to 12 of each tile are compared, a 10 x 10 core. A
        // margin of half the tile or more leaves nothing to compare, and the result is 0.
        if (y % tile < margin || y % tile >= tile - margin) continue;
        for (int x = 0; x < a.Width; ++x) {
            if (x % tile < margin || x % tile >= tile - margin) continue;
            for (int k = 0; k < 3; ++k)
                m = std::max(m, std::abs(int(a.Row(y)[3 * x + k]) - int(b.Row(y)[3 * x + k])));
        }
    }
    return m;
}

namespace {
void Sink(png_structp png, png_bytep d, png_size_t n) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(d), qsizetype(n));
}
// libpng falls back to its own flush when given none, and that one treats the io pointer as a
// FILE; here it is a QByteArray.
void NoFlush(png_structp) {}
} // namespace

QByteArray WritePngBytes(const PngSpec& s) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler installed, libpng reports errors by jumping back here. The structs are
    // released first, then the error becomes an exception that a test can catch, as when a profile
    // is refused.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("test PNG could not be written");
    }
    png_set_write_fn(png, &out, Sink, NoFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // An incomplete triple at the end of the palette is dropped.
    for (std::size_t i = 0; i + 2 < s.palette.size(); i += 3)
        pal.push_back(png_color{s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!s.trnsAlpha.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(s.trnsAlpha.data()), int(s.trnsAlpha.size()), nullptr);
    png_color_16 grey{};
    // Zero is a valid transparent grey (black), so only negative values mean none.
    if (s.trnsGrey >= 0) {
        grey.gray = png_uint_16(s.trnsGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    if (!s.iccProfile.empty())
        png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE, s.iccProfile.data(), png_uint_32(s.iccProfile.size()));
    // Palette, transparency and profile must be set before this call, which writes the chunks that
    // precede the pixel data.
    png_write_info(png, info);
    // The row length is derived, not given: 9216 bytes over 48 rows make 192 per row, or 64 RGB
    // pixels. The height must not be zero, and rows must hold whole rows of equal length.
    const std::size_t rowBytes = s.rows.size() / s.height;
    std::vector<png_bytep> rows(s.height);
    for (int y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(s.rows.data() + rowBytes * y);
    // Takes the whole picture at once, so libpng runs the Adam7 passes itself when interlacing is
    // on.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {
// pub must stay the first member: libjpeg hands back a pointer to it, which TestJpegExit casts to
// the whole struct to reach the jump buffer.
struct TestJpegErr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
void TestJpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<TestJpegErr*>(c->err)->jump, 1); }
} // namespace

QByteArray WriteJpegBytes(const JpegSpec& s) {
    jpeg_compress_struct c;
    TestJpegErr err;
    c.err = jpeg_std_error(&err.pub);
    // libjpeg's default error_exit ends the process; this one jumps back so that a bad spec fails
    // just its own test.
    err.pub.error_exit = TestJpegExit;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buf);
        throw std::runtime_error("test JPEG could not be written");
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = s.width;
    c.image_height = s.height;
    c.input_components = s.components;
    c.in_color_space = J_COLOR_SPACE(s.inSpace);
    // The defaults depend on in_color_space, so that is set before. They also overwrite the
    // settings made below, so those have to come after.
    jpeg_set_defaults(&c);
    if (s.fileSpace != 0) jpeg_set_colorspace(&c, J_COLOR_SPACE(s.fileSpace));
    // Choosing a file colour space also sets this flag, so the spec's choice is applied last.
    c.write_Adobe_marker = s.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const std::size_t rowBytes = std::size_t(s.width) * s.components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(s.samples.data() + rowBytes * c.next_scanline);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated the buffer with malloc; it is copied here and then released with
    // free.
    QByteArray out(reinterpret_cast<const char*>(buf), qsizetype(size));
    std::free(buf);
    return out;
}

QByteArray WriteTiffBytes(const TiffWriter& w) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.tif");
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) throw std::runtime_error("test TIFF could not be created");
    // The tags come first because libtiff needs the picture's layout before it can accept strips
    // or tiles.
    w.setup(tif);
    w.write(tif);
    // Closing writes out the directory and pending data, so the file is complete only after this.
    // It is read back before dir goes out of scope and deletes it.
    TIFFClose(tif);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("test TIFF could not be read back");
    return f.readAll();
}

namespace {
// Put16 and Put32 overwrite bytes in place, low byte first, so the array must already reach past
// the field.
void Put16(QByteArray& b, int at, std::uint32_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}
} // namespace

QByteArray WriteBmpBytes(const BmpSpec& s) {
    const bool core = s.headerSize == 12;
    // A 40-byte header has no room for the bit-field masks, so they follow it: three for
    // compression 3, four for compression 6. Larger headers hold them inside.
    const bool trailingMasks = s.headerSize == 40 && (s.compression == 3 || s.compression == 6);
    const int masksBytes = trailingMasks ? (s.compression == 6 ? 16 : 12) : 0;
    // The pixel data starts after headers, masks and palette. A 40-byte header with two palette
    // entries gives 14 + 40 + 0 + 8 = 62.
    const int offBits = 14 + s.headerSize + masksBytes + int(s.palette.size() / 4) * (core ? 3 : 4);
    QByteArray b(offBits, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, std::uint32_t(offBits + s.pixels.size()));
    Put32(b, 10, std::uint32_t(offBits));
    Put32(b, 14, std::uint32_t(s.headerSize));
    if (core) {
        Put16(b, 18, std::uint32_t(s.width));
        Put16(b, 20, std::uint32_t(s.height));
        Put16(b, 22, 1);
        Put16(b, 24, std::uint32_t(s.bpp));
    } else {
        Put32(b, 18, std::uint32_t(s.width));
        // A negative height keeps its two's complement form, which marks rows stored top down.
        Put32(b, 22, std::uint32_t(s.height));
        Put16(b, 26, 1);
        Put16(b, 28, std::uint32_t(s.bpp));
        Put32(b, 30, s.compression);
        Put32(b, 34, std::uint32_t(s.pixels.size()));
        Put32(b, 46, s.colorsUsed);
        // Offset 54 is both the first byte after a 40-byte header and the mask field inside the
        // larger ones, so one loop serves both.
        for (std::size_t i = 0; i < s.masks.size() && i < 4; ++i) Put32(b, 54 + int(i) * 4, s.masks[i]);
    }
    int at = 14 + s.headerSize + masksBytes;
    // The spec's palette takes four bytes per entry whatever the header. The fourth is not copied:
    // it stays zero in four-byte entries and does not exist in the core header's three-byte ones.
    for (std::size_t i = 0; i + 4 <= s.palette.size(); i += 4) {
        b[at] = char(s.palette[i]);
        b[at + 1] = char(s.palette[i + 1]);
        b[at + 2] = char(s.palette[i + 2]);
        at += core ? 3 : 4;
    }
    b.append(reinterpret_cast<const char*>(s.pixels.data()), qsizetype(s.pixels.size()));
    return b;
}

std::vector<std::uint8_t> PackBmpRows(int w, int h, int bpp, bool topDown,
                                      const std::function<std::uint32_t(int x, int y)>& value) {
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes, and (120 +
    // 31) / 32 * 4 gives 16.
    const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
    std::vector<std::uint8_t> out(stride * h, 0);
    for (int r = 0; r < h; ++r) {
        // The callback sees picture coordinates: in a bottom-up file the first stored row asks for
        // y = h - 1.
        const int y = topDown ? r : h - 1 - r;
        std::uint8_t* row = out.data() + stride * r;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = value(x, y);
            switch (bpp) {
            // The leftmost pixel takes the highest bits of its byte, here and in the 4-bit case.
            case 1: row[x / 8] |= std::uint8_t((v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= std::uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = std::uint8_t(v); break;
            case 16: row[2 * x] = std::uint8_t(v), row[2 * x + 1] = std::uint8_t(v >> 8); break;
            case 24: for (int i = 0; i < 3; ++i) row[3 * x + i] = std::uint8_t(v >> (8 * i)); break;
            case 32: for (int i = 0; i < 4; ++i) row[4 * x + i] = std::uint8_t(v >> (8 * i)); break;
            }
        }
    }
    return out;
}

namespace {

void PutBe(QByteArray& b, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.append(char((v >> (8 * i)) & 0xFF));
}

// PackBits: runs of three or more equal bytes repeated, the rest literal.
QByteArray PackBits(const std::uint8_t* s, int n) {
    // The bytes A A A B C become FE A 01 B C: 1 - 3 = -2 announces three repeats, and 2 - 1 = 1
    // announces two literals. Both kinds stop at 128 bytes, the most a one-byte header can
    // express.
    QByteArray out;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 128 && s[i + run] == s[i]) ++run;
        if (run >= 3) {
            out.append(char(1 - run));
            out.append(char(s[i]));
            i += run;
            continue;
        }
        int lit = 0;
        // A literal stretch ends where three equal bytes begin. No such triple starts at i itself,
        // since the run above was shorter than three, so at least one byte is taken and the loop
        // advances.
        while (i + lit < n && lit < 128 && !(i + lit + 2 < n && s[i + lit] == s[i + lit + 1] && s[i + lit] == s[i + lit + 2]))
            ++lit;
        out.append(char(lit - 1));
        out.append(reinterpret_cast<const char*>(s + i), lit);
        i += lit;
    }
    return out;
}

} // namespace

QByteArray WritePsdBytes(const PsdSpec& s) {
    QByteArray b("8BPS");
    PutBe(b, 1, 2);
    b.append(6, '\0');
    PutBe(b, std::uint32_t(s.channels.size()), 2);
    PutBe(b, std::uint32_t(s.height), 4);
    PutBe(b, std::uint32_t(s.width), 4);
    PutBe(b, std::uint32_t(s.depth), 2);
    PutBe(b, std::uint32_t(s.mode), 2);
    PutBe(b, std::uint32_t(s.colourTable.size()), 4);
    b.append(reinterpret_cast<const char*>(s.colourTable.data()), qsizetype(s.colourTable.size()));
    if (s.transparentIndex >= 0) {
        // The resource section's length, summed by field: signature, id, name, data size and data,
        // 14 bytes in all.
        PutBe(b, 4 + 2 + 2 + 4 + 2, 4);
        b.append("8BIM");
        PutBe(b, 1047, 2);
        PutBe(b, 0, 2); // empty name, padded
        PutBe(b, 2, 4);
        PutBe(b, std::uint32_t(s.transparentIndex), 2);
    } else {
        PutBe(b, 0, 4);
    }
    if (s.layerCount != 0) {
        PutBe(b, 4 + 2 + 4, 4); // the section: layer info of only its count, and an empty mask
        PutBe(b, 2, 4);
        // The count passes through 16 signed bits, so -1 is stored as FFFF.
        PutBe(b, std::uint32_t(std::uint16_t(std::int16_t(s.layerCount))), 2);
        PutBe(b, 0, 4);
    } else {
        PutBe(b, 0, 4);
    }
    PutBe(b, s.packBits ? 1 : 0, 2);
    // Bits are packed to whole bytes: 10 pixels of depth 1 take 2 bytes, and 10 of depth 16 take
    // 20.
    const int rowBytes = s.depth == 1 ? (s.width + 7) / 8 : s.width * (s.depth / 8);
    if (!s.packBits) {
        for (const auto& c : s.channels) b.append(reinterpret_cast<const char*>(c.data()), qsizetype(c.size()));
        return b;
    }
    // The packed row lengths of all channels come before any row data, so the two are gathered
    // separately and joined at the end.
    QByteArray counts, rows;
    for (const auto& c : s.channels)
        for (int y = 0; y < s.height; ++y) {
            const QByteArray row = PackBits(c.data() + std::size_t(y) * rowBytes, rowBytes);
            PutBe(counts, std::uint32_t(row.size()), 2);
            rows += row;
        }
    return b + counts + rows;
}

QString FixturePath(const char* name) { return QStringLiteral(ORV_TEST_DATA "/pictures/") + QLatin1String(name); }

QByteArray FixtureFile(const char* name) {
    QFile f(FixturePath(name));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("missing fixture ") + name);
    return f.readAll();
}

orv::Bitmap24 FromPpm(const QByteArray& ppm) {
    orv::Bitmap24 pic;
    int w = 0, h = 0, max = 0, used = 0;
    // %n stores how many characters were read but does not count as a conversion, so success is 3.
    // For "P6 2 1 255" and a newline, used is 10 and the samples start at 11.
    if (std::sscanf(ppm.constData(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return pic;
    ++used; // the one white-space byte after maxval
    // Data that is too short gives an empty picture; surplus bytes at the end are ignored.
    if (ppm.size() < used + qsizetype(w) * h * 3) return pic;
    pic.SetSize(w, h);
    const auto* s = reinterpret_cast<const std::uint8_t*>(ppm.constData()) + used;
    for (std::size_t i = 0; i < pic.Data.size(); i += 3, s += 3) {
        // PPM stores red first, the bitmap blue first.
        pic.Data[i] = s[2];
        pic.Data[i + 1] = s[1];
        pic.Data[i + 2] = s[0];
    }
    return pic;
}

orv::Bitmap24 ImageMagickDecoding(const QString& path) {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) return {};
    QByteArray ppm;
    // Depth 8 gives the maxval of 255 that FromPpm insists on, and ppm:- sends the picture to
    // standard output, where Run collects it.
    if (Run(QStringLiteral("convert"), {path, QStringLiteral("-background"), QStringLiteral("white"),
                                        QStringLiteral("-flatten"), QStringLiteral("-depth"), QStringLiteral("8"),
                                        QStringLiteral("ppm:-")},
            &ppm) != 0)
        return {};
    return FromPpm(ppm);
}

int Run(const QString& program, const QStringList& args, QByteArray* stdOut) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    p.waitForFinished(60000);
    // The output is handed over whatever the exit code, so callers check the code before using it.
    // A crashed program returns -1, like one that did not start.
    if (stdOut) *stdOut = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace imgtest
