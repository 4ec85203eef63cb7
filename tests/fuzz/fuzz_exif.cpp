// libFuzzer harness for the EXIF walk and the picture information taken
// from it: any file is walked within the walk's bounds without crashing.
#include "fuzzinput.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/imageinfos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::WriteInput(QStringLiteral("bild.jpg"), fuzz::Bytes(data, size));
    QStringList lines;
    orv::ReadExif(path, lines);
    fuzz::Check(lines.size() <= orv::kExifMaxEntries);
    orv::ImageInfosFromExif(lines);
    orv::ReadImageInfos(path);
    return 0;
}
