// libFuzzer harness for the two readers of visual programs. Any input must
// be read without crashing or hanging, and whatever was read must survive a
// second write and read unchanged (the writers' output is a fixed point).
#include "app/textcodec.h"
#include "vispro/visprogram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void ProgramText(const QString& input) {
    orv::TORVInvisibleVisPro first;
    first.LoadFromText(input);
    QString once;
    if (!first.SaveToText(first.Name(), once)) return; // a name with a line break is not written
    orv::TORVInvisibleVisPro second;
    Check(second.LoadFromText(once));
    QString twice;
    Check(second.SaveToText(second.Name(), twice));
    Check(once == twice);
}

void VisFile(const QString& input) {
    orv::TORVInvisibleVisPro first;
    first.LoadFromIniText(input);
    QString once;
    if (!first.SaveToIniText(once)) return;
    orv::TORVInvisibleVisPro second;
    Check(second.LoadFromIniText(once));
    QString twice;
    Check(second.SaveToIniText(twice));
    Check(once == twice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = orv::DecodeText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    ProgramText(text);
    VisFile(text);
    return 0;
}
