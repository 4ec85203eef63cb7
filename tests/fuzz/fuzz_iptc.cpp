// libFuzzer harness for the header segments of a JPEG file with their IPTC
// and XMP records, and for the Photoshop resources and IPTC datasets read
// straight from the input: nothing is read beyond the bytes, and the lists
// stay within their bounds.
#include "fuzzinput.h"
#include "imaging/metadata/filemeta.h"

namespace {
void CheckBounds(const orv::TFileMetadata& m) {
    fuzz::Check(m.Keywords.size() <= orv::kMetaMaxKeywords);
    for (const QString& k : m.Keywords) fuzz::Check(!k.isEmpty() && k.size() <= orv::kMetaMaxTextLength);
    fuzz::Check(m.Title.size() <= orv::kMetaMaxLongText && m.Description.size() <= orv::kMetaMaxLongText);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    CheckBounds(orv::ReadJpegMetadata(bytes));
    orv::TFileMetadata resources, iim;
    orv::ParsePhotoshopResources(bytes, resources);
    CheckBounds(resources);
    orv::ParseIptc(bytes, iim);
    CheckBounds(iim);
    return 0;
}
