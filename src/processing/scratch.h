#pragma once
// Scratch memory for routines that build their result beside the picture and
// copy it back once (scaling, quarter turns).
//
// Large buffers are aligned to 2 MiB and advised for transparent huge pages:
// a 12-megapixel picture then costs a handful of page faults instead of some
// nine thousand, which dominates the cost of a turn on machines with slow
// page faults. The memory is not initialised.
#include "processing/raster.h"

#include <cstddef>
#include <cstdint>

namespace orv {

class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t bytes); // throws std::bad_alloc
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    std::uint8_t* Data() { return data_; }
    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Advises the kernel to back [data, data + bytes) with transparent huge pages.
// Call it on memory that is allocated but not yet written (after a reserve);
// only whole 2 MiB pieces inside the range can profit. Advice only: nothing
// changes where huge pages are not available.
void AdviseHugePages(void* data, std::size_t bytes);

// Gives the raster the size width x height and the first width * height * C
// bytes of the scratch buffer. The raster's own memory is reused when it fits
// without wasting more than half of it; otherwise new memory is taken first,
// so that a failure leaves the raster as it was.
template <int C>
void CopyBackScratch(Raster<C>& raster, int width, int height, const ScratchBuffer& scratch);

} // namespace orv
