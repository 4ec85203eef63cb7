// JPEG through libjpeg-turbo. libjpeg reports fatal errors through a callback
// that must not return; ours long-jumps back to the frame that called setjmp.
// That frame and the library's own frames in between hold no C++ objects whose
// destructors a long jump could skip: the only non-trivial objects live in the
// callers, outside the jump.
#include "imaging/codecs/codecbytes.h"
#include "imaging/colourprofile.h"
#include "imaging/picturecodecs.h"
#include "imaging/jpegsegments.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace orv {

namespace {

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void OrvJpegErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    if (c->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(e->message, sizeof e->message, "%s", TooMuchDecodeWork().c_str());
    else
        (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings do not stop the decoder, except running out of data: a truncated
// file would otherwise decode "successfully" with its lower part grey.
extern "C" void OrvJpegEmitMessage(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) {
        auto* e = reinterpret_cast<JpegError*>(c->err);
        (*c->err->format_message)(c, e->message);
        std::longjmp(e->jump, 1);
    }
    if (level < 0) ++c->err->num_warnings;
}

extern "C" void OrvJpegOutputMessage(j_common_ptr) {} // nothing goes to stderr

// The library's messages that reading a file can give, in German: they reach
// the user (orvctl prints them, the error log keeps them). Same format
// specifiers in the same order as the library's own text; every other code
// keeps the library's text.
const char* const* GermanMessages(const char* const* library, int last) {
    static const std::vector<const char*> table = [&] {
        std::vector<const char*> t(library, library + last + 1);
        const std::pair<int, const char*> german[] = {
            {JERR_BAD_COMPONENT_ID, "Ungültige Komponentennummer %d im SOS-Abschnitt"},
            {JERR_BAD_DCT_COEF, "DCT-Koeffizient außerhalb des gültigen Bereichs"},
            {JERR_BAD_DCTSIZE, "IDCT-Blockgröße %d wird nicht unterstützt"},
            {JERR_BAD_HUFF_TABLE, "Ungültige Huffman-Tabelle"},
            {JERR_BAD_J_COLORSPACE, "Ungültiger JPEG-Farbraum"},
            {JERR_BAD_LENGTH, "Ungültige Markerlänge"},
            {JERR_BAD_MCU_SIZE, "Abtastfaktoren zu groß für einen verschachtelten Scan"},
            {JERR_BAD_PRECISION, "Nicht unterstützte JPEG-Datengenauigkeit %d"},
            {JERR_BAD_PROGRESSION, "Ungültige progressive Parameter Ss=%d Se=%d Ah=%d Al=%d"},
            {JERR_BAD_SAMPLING, "Ungültige Abtastfaktoren"},
            {JERR_COMPONENT_COUNT, "Zu viele Farbkomponenten: %d, höchstens %d"},
            {JERR_CONVERSION_NOTIMPL, "Nicht unterstützte Farbumwandlung"},
            {JERR_DAC_INDEX, "Ungültiger DAC-Index %d"},
            {JERR_DAC_VALUE, "Ungültiger DAC-Wert 0x%x"},
            {JERR_DHT_INDEX, "Ungültiger DHT-Index %d"},
            {JERR_DQT_INDEX, "Ungültiger DQT-Index %d"},
            {JERR_EMPTY_IMAGE, "Leeres JPEG-Bild (DNL wird nicht unterstützt)"},
            {JERR_EOI_EXPECTED, "Mehr als ein Scan war nicht erwartet"},
            {JERR_FRACT_SAMPLE_NOTIMPL, "Gebrochene Abtastfaktoren werden nicht unterstützt"},
            {JERR_HUFF_CLEN_OVERFLOW, "Überlauf der Huffman-Codelängen"},
            {JERR_HUFF_MISSING_CODE, "Fehlender Eintrag in der Huffman-Tabelle"},
            {JERR_IMAGE_TOO_BIG, "Die größte unterstützte Bildseite ist %u Pixel"},
            {JERR_INPUT_EMPTY, "Leere Eingabedatei"},
            {JERR_INPUT_EOF, "Vorzeitiges Ende der Eingabedatei"},
            {JERR_NOTIMPL, "Die verlangten Funktionen passen nicht zusammen"},
            {JERR_NOT_COMPILED, "Die verlangte Funktion ist nicht eingebaut"},
            {JERR_NO_HUFF_TABLE, "Die Huffman-Tabelle 0x%02x ist nicht definiert"},
            {JERR_NO_IMAGE, "Der JPEG-Datenstrom enthält kein Bild"},
            {JERR_NO_QUANT_TABLE, "Die Quantisierungstabelle 0x%02x ist nicht definiert"},
            {JERR_NO_SOI, "Keine JPEG-Datei: beginnt mit 0x%02x 0x%02x"},
            {JERR_OUT_OF_MEMORY, "Nicht genug Arbeitsspeicher (Fall %d)"},
            {JERR_SOF_DUPLICATE, "Ungültiger Aufbau der JPEG-Datei: zwei SOF-Marker"},
            {JERR_SOF_NO_SOS, "Ungültiger Aufbau der JPEG-Datei: der SOS-Marker fehlt"},
            {JERR_SOF_UNSUPPORTED, "Nicht unterstütztes JPEG-Verfahren: SOF-Typ 0x%02x"},
            {JERR_SOI_DUPLICATE, "Ungültiger Aufbau der JPEG-Datei: zwei SOI-Marker"},
            {JERR_SOS_NO_SOF, "Ungültiger Aufbau der JPEG-Datei: SOS vor SOF"},
            {JERR_UNKNOWN_MARKER, "Nicht unterstützter Marker 0x%02x"},
            {JERR_WIDTH_OVERFLOW, "Das Bild ist zu breit"},
            {JWRN_BOGUS_PROGRESSION, "Widersprüchliche progressive Folge für Komponente %d, Koeffizient %d"},
            {JWRN_EXTRANEOUS_DATA, "Beschädigte JPEG-Daten: %u überzählige Bytes vor Marker 0x%02x"},
            {JWRN_HIT_MARKER, "Beschädigte JPEG-Daten: vorzeitiges Ende eines Datenabschnitts"},
            {JWRN_HUFF_BAD_CODE, "Beschädigte JPEG-Daten: ungültiger Huffman-Code"},
            {JWRN_JPEG_EOF, "Vorzeitiges Ende der JPEG-Datei"},
            {JWRN_MUST_RESYNC, "Beschädigte JPEG-Daten: Marker 0x%02x statt RST%d gefunden"},
            {JWRN_NOT_SEQUENTIAL, "Ungültige SOS-Parameter für sequenzielles JPEG"},
        };
        for (const auto& [code, text] : german)
            if (code <= last) t[std::size_t(code)] = text;
        return t;
    }();
    return table.data();
}

void InitError(JpegError& err) {
    jpeg_std_error(&err.pub);
    err.pub.jpeg_message_table = GermanMessages(err.pub.jpeg_message_table, err.pub.last_jpeg_message);
    err.pub.error_exit = OrvJpegErrorExit;
    err.pub.emit_message = OrvJpegEmitMessage;
    err.pub.output_message = OrvJpegOutputMessage;
    err.message[0] = '\0';
}

// Work the long-jumping part needs; everything non-trivial is owned outside.
struct DecodeJob {
    const std::uint8_t* data;
    std::size_t size;
    Bitmap24* out;         // sized here, after the header is read
    std::uint8_t* cmykRow; // scratch for 4-component files (size width * 4)
    std::size_t cmykSize;
    int width, height, components;
    bool adobeInverted;
    bool wantProfile;      // keep the APP2 segments and gather the ICC profile from them
    const TDecodedRows* rows; // told of each band as it is decoded; null: nobody asks
    JOCTET* icc;           // malloc'ed by libjpeg; the caller frees it
    unsigned iccSize;
    char error[JMSG_LENGTH_MAX + 64];
};

// Step 1: header only. Returns false with job.error filled on failure.
bool ParseJpegHeader(jpeg_decompress_struct& cinfo, JpegError& err, DecodeJob& job) {
    if (setjmp(err.jump)) {
        std::snprintf(job.error, sizeof job.error, "%s", err.message);
        return false;
    }
    jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
    if (job.wantProfile) jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    job.width = int(cinfo.image_width);
    job.height = int(cinfo.image_height);
    job.components = cinfo.num_components;
    job.adobeInverted = cinfo.saw_Adobe_marker;
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        cinfo.out_color_space = JCS_CMYK;
        job.components = 4;
    } else {
        // Grey, YCbCr and RGB files go straight into blue, green, red rows.
        cinfo.out_color_space = JCS_EXT_BGR;
        job.components = 3;
    }
    // The profile may be split over several segments; a malformed sequence
    // gives none. Last, so that a jump above never leaves it unowned.
    if (job.wantProfile) jpeg_read_icc_profile(&cinfo, &job.icc, &job.iccSize);
    return true;
}

// Step 2: pixels into the already sized raster.
bool ReadJpegPixels(jpeg_decompress_struct& cinfo, JpegError& err, DecodeJob& job) {
    if (setjmp(err.jump)) {
        std::snprintf(job.error, sizeof job.error, "%s", err.message);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_width) != job.width || int(cinfo.output_height) != job.height ||
        int(cinfo.output_components) != job.components) {
        std::snprintf(job.error, sizeof job.error, "unexpected output layout");
        return false;
    }
    Bitmap24& out = *job.out;
    if (job.components == 3) {
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y0 = int(cinfo.output_scanline);
            const int n = std::min(16, job.height - y0);
            for (int i = 0; i < n; ++i) rows[i] = out.Row(y0 + i);
            jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
            if (job.rows) (*job.rows)(out, y0, int(cinfo.output_scanline) - y0);
        }
    } else {
        JSAMPROW row = job.cmykRow;
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, &row, 1);
            const std::uint8_t* s = job.cmykRow;
            std::uint8_t* d = out.Row(y);
            // Adobe writes CMYK inverted (0 = full ink); others store ink directly.
            if (job.adobeInverted) {
                for (int x = 0; x < job.width; ++x, s += 4, d += 3) {
                    const unsigned k = s[3];
                    d[2] = std::uint8_t((s[0] * k + 127) / 255);
                    d[1] = std::uint8_t((s[1] * k + 127) / 255);
                    d[0] = std::uint8_t((s[2] * k + 127) / 255);
                }
            } else {
                for (int x = 0; x < job.width; ++x, s += 4, d += 3) {
                    const unsigned k = 255 - s[3];
                    d[2] = std::uint8_t(((255 - s[0]) * k + 127) / 255);
                    d[1] = std::uint8_t(((255 - s[1]) * k + 127) / 255);
                    d[0] = std::uint8_t(((255 - s[2]) * k + 127) / 255);
                }
            }
            if (job.rows) (*job.rows)(out, y, 1);
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Step 1b: a reduced size, decoded by the library at 1/2, 1/4 or 1/8 (the
// smallest whose longer side still reaches minLongSide).
bool ChooseReducedSize(jpeg_decompress_struct& cinfo, JpegError& err, DecodeJob& job, int minLongSide) {
    if (setjmp(err.jump)) {
        std::snprintf(job.error, sizeof job.error, "%s", err.message);
        return false;
    }
    const int longSide = std::max(job.width, job.height);
    unsigned denom = 1;
    while (denom < 8 && longSide / int(denom * 2) >= minLongSide) denom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    jpeg_calc_output_dimensions(&cinfo);
    job.width = int(cinfo.output_width);
    job.height = int(cinfo.output_height);
    return true;
}

// Creation can fail too (no memory); it gets its own jump target.
bool CreateDecompress(jpeg_decompress_struct& cinfo, JpegError& err) {
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    // Buffers beyond this (the whole-picture coefficients of a progressive
    // file) end the decode with an error instead of being allocated.
    cinfo.mem->max_memory_to_use = long(kMaxDecodeWorkBytes);
    return true;
}

struct DecompressGuard {
    jpeg_decompress_struct* c;
    ~DecompressGuard() { jpeg_destroy_decompress(c); }
};

} // namespace

namespace {

// The limits on a header just read: size, and with Huffman coding at least one
// bit for every 8 x 8 block of the full-resolution component (each block's DC
// difference needs a code of its own). Arithmetic coding has no such bound.
// The estimate counts the raster of the output size and the coefficient
// buffer of files decoded in several scans.
TPictureHeader CheckJpegHeader(const jpeg_decompress_struct& cinfo, std::size_t fileBytes, int outWidth,
                               int outHeight) {
    const std::int64_t w = cinfo.image_width, h = cinfo.image_height;
    CheckPictureSize(w, h, "JPEG");
    if (!cinfo.arith_code) {
        const std::uint64_t blocks = std::uint64_t((w + 7) / 8) * std::uint64_t((h + 7) / 8);
        CheckCompressedSize("JPEG", fileBytes, blocks, 8, w, h);
    }
    std::int64_t coefficients = 0;
    if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components)
        for (int c = 0; c < cinfo.num_components; ++c)
            coefficients += std::int64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks *
                            DCTSIZE2 * std::int64_t(sizeof(JCOEF));
    // Refused here, before the raster is taken; libjpeg's own cap (set at
    // creation) would only stop it once the raster exists.
    CheckDecodeWork("JPEG", coefficients);
    return {int(w), int(h), std::int64_t(outWidth) * outHeight * 3 + coefficients};
}

// Decodes into out, or with out null only reads and checks the header into header.
// rows (may be null) is told of the decoded rows; toSrgb false leaves the
// pixels in the colour space of the file's profile.
void DecodeJpegScaled(std::span<const std::uint8_t> bytes, Bitmap24* out, int minLongSide, TPictureHeader* header,
                      const TDecodedRows* rows = nullptr, bool toSrgb = true) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    InitError(err);
    cinfo.err = &err.pub;
    if (!CreateDecompress(cinfo, err)) throw EPictureError(std::string("JPEG: ") + err.message);
    DecompressGuard guard{&cinfo};

    DecodeJob job{};
    job.data = bytes.data();
    job.size = bytes.size();
    job.wantProfile = out != nullptr && toSrgb;
    if (!ParseJpegHeader(cinfo, err, job)) throw EPictureError(std::string("JPEG: ") + job.error);
    const std::unique_ptr<JOCTET, decltype(&std::free)> icc(job.icc, &std::free);
    if (minLongSide > 0 && !ChooseReducedSize(cinfo, err, job, minLongSide))
        throw EPictureError(std::string("JPEG: ") + job.error);
    const TPictureHeader checked = CheckJpegHeader(cinfo, bytes.size(), job.width, job.height);
    if (header) *header = checked;
    if (!out) return;

    // Every byte is overwritten by the decoder: no white fill.
    PrepareRaster(*out, job.width, job.height, false);
    std::vector<std::uint8_t> cmyk;
    if (job.components == 4) cmyk.resize(std::size_t(job.width) * 4);
    job.out = out;
    job.cmykRow = cmyk.data();
    job.cmykSize = cmyk.size();
    // With a profile the rows are final only once the whole picture is
    // converted.
    const bool converted = job.iccSize > 0;
    job.rows = rows && *rows && !converted ? rows : nullptr;
    if (!ReadJpegPixels(cinfo, err, job)) throw EPictureError(std::string("JPEG: ") + job.error);
    // CMYK files are turned into RGB without their (CMYK) profile; ConvertToSrgb
    // takes only RGB profiles.
    ConvertToSrgb(*out, {icc.get(), job.iccSize});
    if (rows && *rows && converted) (*rows)(*out, 0, out->Height);
}
} // namespace

TPictureHeader ReadJpegHeader(std::span<const std::uint8_t> bytes) {
    TPictureHeader header;
    DecodeJpegScaled(bytes, nullptr, 0, &header);
    return header;
}

void DecodeJpeg(std::span<const std::uint8_t> bytes, Bitmap24& out) { DecodeJpegScaled(bytes, &out, 0, nullptr); }

namespace {
void DecodeJpegTellingRows(std::span<const std::uint8_t> bytes, Bitmap24& out, const TDecodedRows& rows) {
    DecodeJpegScaled(bytes, &out, 0, nullptr, &rows);
}
} // namespace

void DecodeJpegReduced(std::span<const std::uint8_t> bytes, int minLongSide, Bitmap24& out, TPictureHeader* full,
                       const TDecodedRows* rows) {
    DecodeJpegScaled(bytes, &out, std::max(minLongSide, 1), full, rows);
}

namespace {

struct EncodeJob {
    const Bitmap24* pic;
    int quality;
    bool jfif; // the JFIF header after the start of the file
    unsigned char* buffer; // malloc'ed by jpeg_mem_dest
    unsigned long size;
    char error[JMSG_LENGTH_MAX];
};

bool WriteJpeg(jpeg_compress_struct& cinfo, JpegError& err, EncodeJob& job) {
    if (setjmp(err.jump)) {
        std::snprintf(job.error, sizeof job.error, "%s", err.message);
        return false;
    }
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = JDIMENSION(job.pic->Width);
    cinfo.image_height = JDIMENSION(job.pic->Height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE); // baseline tables
    cinfo.write_JFIF_header = job.jfif ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job.pic->Row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

bool CreateCompress(jpeg_compress_struct& cinfo, JpegError& err) {
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&cinfo);
    return true;
}

struct CompressGuard {
    jpeg_compress_struct* c;
    unsigned char** buffer;
    ~CompressGuard() {
        jpeg_destroy_compress(c);
        std::free(*buffer);
    }
};

// The bytes of a JPEG file with segments (whole, marker and length included)
// right after its start; without the JFIF header when carrying an EXIF
// record, which belongs right after the start.
QByteArray EncodeJpegWith(const Bitmap24& pic, int quality, const QByteArray& segments, bool jfif) {
    if (pic.Empty()) throw EPictureError("cannot write an empty picture");
    if (quality < 0 || quality > 100) throw EPictureError("JPEG: quality " + std::to_string(quality) + " outside 0..100");
    if (pic.Width > JPEG_MAX_DIMENSION || pic.Height > JPEG_MAX_DIMENSION)
        throw EPictureError("JPEG: picture too large for the format");
    jpeg_compress_struct cinfo;
    JpegError err;
    InitError(err);
    cinfo.err = &err.pub;
    if (!CreateCompress(cinfo, err)) throw EPictureError(std::string("JPEG: ") + err.message);
    EncodeJob job{};
    job.pic = &pic;
    job.quality = quality;
    job.jfif = jfif;
    CompressGuard guard{&cinfo, &job.buffer};
    if (!WriteJpeg(cinfo, err, job)) throw EPictureError(std::string("JPEG: ") + job.error);
    const auto* out = reinterpret_cast<const char*>(job.buffer);
    if (segments.isEmpty()) return QByteArray(out, qsizetype(job.size));
    QByteArray file;
    file.reserve(qsizetype(job.size) + segments.size());
    file.append(out, 2).append(segments).append(out + 2, qsizetype(job.size) - 2);
    return file;
}

bool HasSignature(std::span<const std::uint8_t> payload, std::string_view signature) {
    return payload.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), payload.begin(),
                      [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

struct TCarried {
    QByteArray Exif;    // the first APP1 "Exif" segment
    QByteArray Profile; // every APP2 "ICC_PROFILE" segment, in file order
    bool RgbProfile = false; // its first chunk describes an RGB colour space
};

// The segments of the header a new file of the picture carries over.
TCarried CarriedSegments(std::span<const std::uint8_t> file) {
    constexpr std::string_view kExif("Exif\0\0", 6), kIcc("ICC_PROFILE\0", 12);
    TCarried c;
    ForEachJpegSegment(file, [&](std::uint8_t marker, std::span<const std::uint8_t> bytes) {
        const std::span<const std::uint8_t> payload = bytes.subspan(4);
        const auto whole = [&] { return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())); };
        if (marker == 0xE1 && c.Exif.isEmpty() && HasSignature(payload, kExif)) {
            c.Exif = whole();
        } else if (marker == 0xE2 && HasSignature(payload, kIcc)) {
            c.Profile += whole();
            // The chunk numbered 1 starts the profile; its colour space is at
            // byte 16 of the profile's header.
            const std::size_t space = kIcc.size() + 2 + 16;
            if (payload.size() >= space + 4 && payload[kIcc.size()] == 1)
                c.RgbProfile = HasSignature(payload.subspan(space), "RGB ");
        }
    });
    return c;
}

} // namespace

QByteArray EncodeJpeg(const Bitmap24& pic, int quality) { return EncodeJpegWith(pic, quality, {}, true); }

QByteArray RecodeJpeg(std::span<const std::uint8_t> bytes, int quality) {
    const TCarried carried = CarriedSegments(bytes);
    // An RGB profile goes along, so the pixels stay in its colour space; any
    // other (CMYK, grey) would not fit the new file's colours and is dropped,
    // the pixels then converted as for showing.
    const bool keepProfile = carried.RgbProfile;
    Bitmap24 pic;
    DecodeJpegScaled(bytes, &pic, 0, nullptr, nullptr, !keepProfile);
    return EncodeJpegWith(pic, quality, carried.Exif + (keepProfile ? carried.Profile : QByteArray()),
                          carried.Exif.isEmpty());
}

extern const TPictureCodec kJpegCodec{
    PictureFormat::Jpeg, "JPEG", {"jpg", "jpeg"}, {"jpe", "jpg"},
    [](std::span<const std::uint8_t> start) { return codec::StartsWith(start, {0xFF, 0xD8}); },
    ReadJpegHeader, DecodeJpeg, [](const Bitmap24& pic, int quality) { return EncodeJpeg(pic, quality); }, 90,
    false, DecodeJpegTellingRows};

} // namespace orv
