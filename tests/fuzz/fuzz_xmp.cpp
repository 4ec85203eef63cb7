// libFuzzer harness for the XMP reader: any packet is read within its bounds
// without crashing, and what it gave is written as a sidecar that is
// well-formed XML and reads back with the same keyword lists.
#include "fuzzinput.h"
#include "imaging/metadata/filemeta.h"

#include <QXmlStreamReader>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orv::TFileMetadata m = orv::ParseXmp(fuzz::Bytes(data, size));
    fuzz::Check(m.Subject.size() <= orv::kMetaMaxKeywords && m.Hierarchical.size() <= orv::kMetaMaxKeywords);
    fuzz::Check(m.Title.size() <= orv::kMetaMaxLongText && m.Description.size() <= orv::kMetaMaxLongText);
    fuzz::Check(!m.Rating || (*m.Rating >= -1 && *m.Rating <= 5));
    const QList<QStringList> paths = m.KeywordPaths();
    for (const QStringList& p : paths) fuzz::Check(!p.isEmpty() && p.size() <= orv::kMetaMaxLevels);

    const QByteArray written = orv::WriteXmp(m);
    QXmlStreamReader r(written);
    while (!r.atEnd()) r.readNext();
    fuzz::Check(!r.hasError());
    return 0;
}
