#include "imaging/metadata/exif.h"

#include "app/textcodec.h"
#include "imaging/metadata/mdfilestream.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace orv {

namespace {

struct TTagName {
    std::uint16_t Tag;
    const char* Name;
};

// IFD0 (with IFD1 and the rest of its chain) and the Exif IFD share one table,
// sorted by tag. A few names are this program's own ("Exif IFD", "GPS Info
// Pointer", "Interoperability IFD Pointer", "FicalPlaneResolutionUnit"); the
// information panel and the archive know the values under these names.
constexpr TTagName kMainNames[] = {
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression"},
    {0x0106, "PhotometricInterpretation"},
    {0x010E, "ImageDescription"},
    {0x010F, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x011A, "XResolution"},
    {0x011B, "YResolution"},
    {0x011C, "PlanarConfiguration"},
    {0x0128, "ResolutionUnit"},
    {0x012D, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013B, "Artist"},
    {0x013E, "WhitePoint"},
    {0x013F, "PrimaryChromaticities"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x8298, "Copyright"},
    {0x829A, "ExposureTime"},
    {0x829D, "FNumber"},
    {0x8769, "Exif IFD"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPS Info Pointer"},
    {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920A, "FocalLength"},
    {0x927C, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubSecTime"},
    {0x9291, "SubSecTimeOriginal"},
    {0x9292, "SubSecTimeDigitized"},
    {0xA000, "FlashPixVersion"},
    {0xA001, "ColorSpace"},
    {0xA002, "PixelXDimension"},
    {0xA003, "PixelYDimension"},
    {0xA005, "Interoperability IFD Pointer"},
    {0xA20B, "FlashEnergy"},
    {0xA20C, "SpatialFrequencyResponse"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FicalPlaneResolutionUnit"},
    {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"},
    {0xA217, "SensingMethod"},
    {0xA300, "FileSource"},
    {0xA301, "SceneType"},
    {0xA302, "CFAPattern"},
};
static_assert(std::size(kMainNames) == 74);

// GPS tags 0 to 26 in their standard order.
constexpr const char* kGpsNames[] = {
    "GPSVersionID",     "GPSLatitudeRef",      "GPSLatitude",        "GPSLongitudeRef",
    "GPSLongitude",     "GPSAltitudeRef",      "GPSAltitude",        "GPSTimeStamp",
    "GPSSatellites",    "GPSStatus",           "GPSMeasureMode",     "GPSDOP",
    "GPSSpeedRef",      "GPSSpeed",            "GPSTrackRef",        "GPSTrack",
    "GPSImgDirectionRef", "GPSImgDirection",   "GPSMapDatum",        "GPSDestLatitudeRef",
    "GPSDestLatitude",  "GPSDestLongitudeRef", "GPSDestLongitude",   "GPSDestBearingRef",
    "GPSDestBearing",   "GPSDestDistanceRef",  "GPSDestDistance",
};
static_assert(std::size(kGpsNames) == 27);

constexpr TTagName kInteropNames[] = {
    {0x0001, "InteroperabilityIndex"},
    {0x0002, "InteroperabilityVersion"},
    {0x1000, "RelatedImageFileFormat"},
    {0x1001, "RelatedImageWidth"},
    {0x1002, "RelatedImageLength"},
};

template <std::size_t N>
const char* FindName(const TTagName (&table)[N], std::uint16_t tag) {
    const auto it = std::lower_bound(std::begin(table), std::end(table), tag,
                                     [](const TTagName& e, std::uint16_t t) { return e.Tag < t; });
    return it != std::end(table) && it->Tag == tag ? it->Name : nullptr;
}

// Tags whose entry points at a sub-directory, and the kind walked there.
int SubDirectoryKind(std::uint16_t tag) {
    switch (tag) {
    case 0x8769: return kIfdExif;
    case 0x8825: return kIfdGps;
    case 0xA005: return kIfdInterop;
    default: return -1;
    }
}

// Value types of directory entries.
enum : std::uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSLong = 9,
    kSRational = 10
};

int ItemSize(std::uint16_t type) {
    switch (type) {
    case kByte: case kAscii: case kUndefined: return 1;
    case kShort: return 2;
    case kLong: case kSLong: return 4;
    case kRational: case kSRational: return 8;
    default: return 0;
    }
}

// Largest count whose values still lie inside the entry's value field.
std::int32_t InlineLimit(std::uint16_t type) {
    switch (type) {
    case kByte: case kAscii: case kUndefined: return 4;
    case kShort: return 2;
    default: return 0; // LONG and SLONG show the field itself; rationals are never inline
    }
}

class TExifWalk {
public:
    TExifWalk(TmdFileStream& s, qint64 base, QStringList& list) : s_(s), base_(base), list_(list) {}

    // Walks the directory at offset and the chain of directories that follows it.
    void Walk(int kind, std::uint32_t offset) {
        while (!stopped_) {
            const qint64 start = base_ + offset;
            // Every directory is walked once: offsets that form a cycle (a
            // directory pointing at itself or at one walked before) end there.
            if (!visited_.insert(start).second) return;
            if (++directories_ > kExifMaxDirectories) {
                stopped_ = true;
                return;
            }
            s_.SetPosition(start);
            if (s_.Eof()) return;
            const std::uint16_t n = s_.ReadWord();
            qint64 p = start + 2;
            for (std::uint32_t i = 0; i < n; ++i, p += 12) {
                // An entry cut off by the end of the file holds no defined
                // values; the directory ends there.
                if (p + 12 > s_.Size()) return;
                if (entries_ >= kExifMaxEntries) {
                    stopped_ = true;
                    return;
                }
                ++entries_;
                s_.SetPosition(p);
                const std::uint16_t tag = s_.ReadWord();
                const std::uint16_t type = s_.ReadWord();
                const auto count = static_cast<std::int32_t>(s_.ReadLong());
                const std::uint32_t value = s_.ReadLong();
                const int subKind = SubDirectoryKind(tag);
                if (subKind >= 0) {
                    Walk(subKind, value);
                } else {
                    QString text = ValueText(p, type, count, value);
                    if (stopped_) return;
                    list_.append(ExifTagName(kind, tag) + QLatin1Char('=') + text);
                }
                if (stopped_) return;
            }
            if (p + 4 > s_.Size()) return;
            s_.SetPosition(p);
            offset = s_.ReadLong();
            if (offset == 0) return;
        }
    }

private:
    QString ValueText(qint64 entry, std::uint16_t type, std::int32_t count, std::uint32_t v) {
        const int size = ItemSize(type);
        // Other types (SBYTE, SSHORT, FLOAT, DOUBLE, unknown) and negative
        // counts show no values.
        if (size == 0 || count < 0) return {};
        if (type == kLong && count <= 1) return QString::number(v);
        if (type == kSLong && count <= 1) return QString::number(static_cast<std::int32_t>(v));

        qint64 start = entry + 8;
        qint64 items = count;
        if (count > InlineLimit(type)) {
            start = base_ + v;
            // Only values that lie in the file, and no more than one APP1
            // segment can hold.
            const qint64 available = std::max<qint64>(0, s_.Size() - start);
            items = std::min({items, available / size, kExifMaxValueBytes / size});
        }
        valueBytes_ += items * size;
        if (valueBytes_ > kExifMaxRecordValueBytes) {
            stopped_ = true;
            return {};
        }
        s_.SetPosition(start);

        QString text;
        if (type == kAscii) {
            QByteArray bytes;
            for (qint64 i = 0; i < items; ++i) {
                const std::uint8_t b = s_.ReadByte();
                if (b >= 32) bytes.append(static_cast<char>(b));
            }
            // Cameras write plain ASCII; other software writes UTF-8 or the
            // Windows code page.
            return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
        }
        static const char kHex[] = "0123456789ABCDEF";
        for (qint64 i = 0; i < items; ++i) {
            switch (type) {
            case kByte:
                if (i) text += QLatin1Char(',');
                text += QString::number(s_.ReadByte());
                break;
            case kUndefined: {
                if (i) text += QLatin1Char(' ');
                const std::uint8_t b = s_.ReadByte();
                text += QLatin1Char(kHex[b >> 4]);
                text += QLatin1Char(kHex[b & 15]);
                break;
            }
            case kShort:
                if (i) text += QLatin1Char(',');
                text += QString::number(s_.ReadWord());
                break;
            case kLong:
                if (i) text += QLatin1Char(',');
                text += QString::number(s_.ReadLong());
                break;
            case kSLong:
                if (i) text += QLatin1Char(',');
                text += QString::number(static_cast<std::int32_t>(s_.ReadLong()));
                break;
            case kRational: {
                if (i) text += QLatin1Char(',');
                const std::uint32_t n = s_.ReadLong();
                const std::uint32_t d = s_.ReadLong();
                text += QString::number(n) + QLatin1Char('/') + QString::number(d);
                break;
            }
            case kSRational: {
                if (i) text += QLatin1Char(',');
                const auto n = static_cast<std::int32_t>(s_.ReadLong());
                const auto d = static_cast<std::int32_t>(s_.ReadLong());
                text += QString::number(n) + QLatin1Char('/') + QString::number(d);
                break;
            }
            default: break;
            }
        }
        return text;
    }

    TmdFileStream& s_;
    const qint64 base_;
    QStringList& list_;
    std::unordered_set<qint64> visited_;
    int directories_ = 0;
    qint64 entries_ = 0;
    qint64 valueBytes_ = 0;
    bool stopped_ = false;
};

} // namespace

QString ExifTagName(int kind, std::uint16_t tag) {
    const char* name = nullptr;
    switch (kind) {
    case kIfdMain:
    case kIfdExif: name = FindName(kMainNames, tag); break;
    case kIfdGps: name = tag < std::size(kGpsNames) ? kGpsNames[tag] : nullptr; break;
    case kIfdInterop: name = FindName(kInteropNames, tag); break;
    default: break;
    }
    if (name) return QString::fromLatin1(name);
    return QStringLiteral("Tag ") + QString::number(tag, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

bool ReadExif(const QString& path, QStringList& list, TExifContainer* container) {
    TmdFileStream s(path);
    return ReadExif(s, list, container);
}

namespace {

// Moves s to the TIFF header of a JPEG file's first APP1 segment; false when
// that segment holds no EXIF record.
bool SeekJpegExif(TmdFileStream& s) {
    // Up to the byte-order mark every number is read in Motorola order.
    s.ReadWord(); // the start marker, checked by the caller
    // Marker loop: the first APP1 segment ends the search, whatever it holds.
    for (;;) {
        if (s.ReadByte() != 0xFF) return false;
        const std::uint8_t marker = s.ReadByte();
        if (marker == 0xD9) return false;
        if (marker == 0xE1) break;
        const std::uint16_t length = s.ReadWord();
        s.SetPosition(s.Position() + static_cast<std::uint16_t>(length - 2));
        if (s.Eof()) return false;
    }
    s.ReadWord(); // segment length
    return s.ReadBytes(4) == QByteArrayLiteral("Exif") && s.ReadWord() == 0;
}

// Moves s to the TIFF header in a WebP file's EXIF chunk (some writers put
// JPEG's "Exif\0\0" before it); false when the file has none among its
// first chunks.
bool SeekWebpExif(TmdFileStream& s) {
    s.SetPosition(12); // past "RIFF", the file size and "WEBP"
    s.SetByteOrder(TmdFileStream::TByteOrder::Intel);
    for (int chunk = 0; chunk < 64 && !s.Eof(); ++chunk) {
        const QByteArray id = s.ReadBytes(4);
        const std::uint32_t size = s.ReadLong();
        if (s.Eof()) return false;
        if (id == QByteArrayLiteral("EXIF")) {
            const qint64 at = s.Position();
            if (s.ReadBytes(6) != QByteArrayLiteral("Exif\0\0")) s.SetPosition(at);
            return true;
        }
        s.SetPosition(s.Position() + qint64(size) + (size & 1));
    }
    return false;
}

// Moves s to the TIFF header of a HEIF file's (HEIC, AVIF) EXIF item: the
// item of type "Exif" among the meta box's item infos, at the file offset its
// location entry gives, behind the offset to the header that the item starts
// with. False when there is none. Every count and size read is bounded by the
// file, so a damaged file ends the search.
bool SeekHeifExif(TmdFileStream& s) {
    s.SetByteOrder(TmdFileStream::TByteOrder::Motorola);
    const qint64 size = s.Size();
    // Boxes: a 32-bit size (1: a 64-bit one follows the type) and the type.
    struct Box {
        qint64 Start = 0, Body = 0, End = 0;
        QByteArray Type;
    };
    const auto box = [&](qint64 at, qint64 end, Box& b) {
        if (end - at < 8) return false;
        s.SetPosition(at);
        qint64 length = s.ReadLong();
        b.Type = s.ReadBytes(4);
        b.Start = at;
        b.Body = at + 8;
        if (length == 1) {
            length = qint64(s.ReadLong()) << 32;
            length |= s.ReadLong();
            b.Body += 8;
        } else if (length == 0) {
            length = end - at;
        }
        b.End = at + length;
        return length >= b.Body - at && b.End <= end;
    };
    const auto readSized = [&](int bytes) -> qint64 {
        qint64 v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | s.ReadByte();
        return v;
    };
    Box meta;
    bool found = false;
    for (qint64 at = 0; !found && box(at, size, meta); at = meta.End) found = meta.Type == "meta";
    if (!found) return false;
    // The meta box is a full box: version and flags before its children.
    qint64 exifId = -1;
    Box iloc;
    bool haveIloc = false;
    Box child;
    for (qint64 at = meta.Body + 4; box(at, meta.End, child); at = child.End) {
        if (child.Type == "iinf") {
            s.SetPosition(child.Body);
            const int version = s.ReadByte();
            s.SetPosition(child.Body + 4);
            const qint64 count = version == 0 ? s.ReadWord() : s.ReadLong();
            Box infe;
            qint64 in = child.Body + 4 + (version == 0 ? 2 : 4);
            for (qint64 n = 0; n < count && exifId < 0 && box(in, child.End, infe); ++n, in = infe.End) {
                if (infe.Type != "infe") continue;
                s.SetPosition(infe.Body);
                const int v = s.ReadByte();
                if (v < 2) continue; // older entries carry no item type
                s.SetPosition(infe.Body + 4);
                const qint64 id = v == 2 ? s.ReadWord() : s.ReadLong();
                s.ReadWord(); // protection index
                if (s.ReadBytes(4) == "Exif") exifId = id;
            }
        } else if (child.Type == "iloc") {
            iloc = child;
            haveIloc = true;
        }
    }
    if (exifId < 0 || !haveIloc) return false;
    s.SetPosition(iloc.Body);
    const int version = s.ReadByte();
    if (version > 2) return false;
    s.SetPosition(iloc.Body + 4);
    const int sizes = s.ReadByte(), more = s.ReadByte();
    const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const int indexSize = version == 0 ? 0 : more & 15;
    // Each size is 0, 4 or 8 bytes; an extent must take some bytes, so that
    // a forged count of extents ends at the box's end.
    for (int size : {offsetSize, lengthSize, baseSize, indexSize})
        if (size != 0 && size != 4 && size != 8) return false;
    if (offsetSize + lengthSize + indexSize == 0) return false;
    const qint64 count = version < 2 ? s.ReadWord() : s.ReadLong();
    for (qint64 n = 0; n < count && s.Position() < iloc.End; ++n) {
        const qint64 id = version < 2 ? s.ReadWord() : s.ReadLong();
        const int method = version == 0 ? 0 : s.ReadWord() & 15;
        s.ReadWord(); // data reference
        const qint64 base = readSized(baseSize);
        const qint64 extents = s.ReadWord();
        qint64 first = -1;
        for (qint64 e = 0; e < extents && s.Position() < iloc.End; ++e) {
            readSized(indexSize);
            const qint64 offset = readSized(offsetSize);
            readSized(lengthSize);
            if (e == 0) first = base + offset;
        }
        if (id != exifId) continue;
        // Only an item stored in the file itself (method 0) can be read here.
        if (method != 0 || first < 0 || first + 4 > size) return false;
        s.SetPosition(first);
        const qint64 header = first + 4 + s.ReadLong();
        if (header < first + 4 || header >= size) return false;
        s.SetPosition(header);
        return true;
    }
    return false;
}

bool NamedTiff(const QString& path) {
    return path.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive);
}

// The TIFF header's magic numbers of camera RAW files built as TIFF:
// 42 (TIFF, DNG, NEF, CR2, ARW, PEF ...), Olympus' two, Panasonic's.
bool TiffMagic(std::uint16_t magic, bool rawMagicToo) {
    return magic == 42 || (rawMagicToo && (magic == 0x4F52 || magic == 0x5352 || magic == 0x55));
}

} // namespace

bool ReadExif(TmdFileStream& s, QStringList& list, TExifContainer* container) {
    if (container) *container = TExifContainer::None;
    if (s.Eof()) return false;
    const QByteArray start = s.ReadBytes(12);
    s.SetPosition(0);
    TExifContainer where = TExifContainer::None;
    bool found = false;
    if (start.startsWith(QByteArrayLiteral("\xFF\xD8"))) {
        where = TExifContainer::Jpeg;
        found = SeekJpegExif(s);
    } else if (start.startsWith("RIFF") && start.mid(8) == QByteArrayLiteral("WEBP")) {
        where = TExifContainer::Webp;
        found = SeekWebpExif(s);
    } else if ((start.startsWith("II") || start.startsWith("MM")) && !NamedTiff(s.FileName())) {
        // A camera RAW file built as TIFF: its first directory is the
        // record's. Files named as TIFF pictures are no EXIF source.
        where = TExifContainer::Tiff;
        found = true;
    } else if (start.mid(4, 4) == "ftyp") {
        where = TExifContainer::Heif;
        found = SeekHeifExif(s);
    }
    if (!found) return false;
    if (container) *container = where;

    // Every offset of the record counts from the byte-order mark.
    const qint64 base = s.Position();
    switch (s.ReadWord()) {
    case 0x4949: s.SetByteOrder(TmdFileStream::TByteOrder::Intel); break;
    case 0x4D4D: s.SetByteOrder(TmdFileStream::TByteOrder::Motorola); break;
    default: return false;
    }
    if (!TiffMagic(s.ReadWord(), where == TExifContainer::Tiff)) return false;
    const std::uint32_t ifd0 = s.ReadLong();
    TExifWalk(s, base, list).Walk(kIfdMain, ifd0);
    return true;
}

} // namespace orv
