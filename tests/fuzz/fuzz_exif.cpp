// libFuzzer harness for the EXIF walk and the picture information taken
// from it: any file is walked within the walk's bounds without crashing; the
// embedded thumbnail found in it lies within the file.
#include "fuzzinput.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/exifthumbnail.h"
#include "imaging/metadata/imageinfos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::WriteInput(QStringLiteral("bild.jpg"), fuzz::Bytes(data, size));
    QStringList lines;
    orv::ReadExif(path, lines);
    fuzz::Check(lines.size() <= orv::kExifMaxEntries);
    orv::ImageInfosFromExif(lines);
    orv::ReadImageInfos(path);
    const std::span<const std::uint8_t> file(data, size);
    const std::span<const std::uint8_t> thumb = orv::ExifThumbnail(file);
    fuzz::Check(thumb.empty() || (thumb.data() >= data && thumb.data() + thumb.size() <= data + size));
    return 0;
}
