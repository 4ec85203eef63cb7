// libFuzzer harness for the Windows metafile and enhanced metafile readers:
// every input goes to both. Any input is played back or refused with
// EPictureError, and a picture played back has the size its header gives.
// The harness is a GUI application without a screen, so that text records
// are drawn with fonts as in the program.
#include "fuzzdecode.h"

#include <QGuiApplication>

// Fontconfig keeps what it allocates for each font it matches beyond the
// reach of the leak checker: not this reader's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_metafile";
    static char* argv[] = {name, nullptr};
    static const bool app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv) != nullptr; // lives as long as the process
    }();
    (void)app;
    const std::span<const std::uint8_t> bytes(data, size);
    fuzz::CheckHeaderAndDecode(orv::ReadWmfHeader, orv::DecodeWmf, bytes);
    fuzz::CheckHeaderAndDecode(orv::ReadEmfHeader, orv::DecodeEmf, bytes);
    return 0;
}
