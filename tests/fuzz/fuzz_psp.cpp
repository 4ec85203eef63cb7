// libFuzzer harness for the Paint Shop Pro reader: any input is decoded or
// refused with EPictureError, and a decoded picture has the size its header
// gives.
#include "fuzzdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    fuzz::CheckHeaderAndDecode(orv::ReadPspHeader, orv::DecodePsp, bytes);
    return 0;
}
