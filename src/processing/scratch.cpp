/*
 * Provides uninitialised work memory and hands a finished result over to a raster. ScratchBuffer
 * owns one block from construction to destruction, and CopyBackScratch copies its leading bytes
 * into the raster's vector, setting the dimensions last. Both ask for huge pages before the memory
 * is first written.
 */
#include "processing/scratch.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace orv {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
} // namespace

ScratchBuffer::ScratchBuffer(std::size_t bytes) : size_(bytes) {
    if (bytes >= kHugePage) {
        // Rounds up to whole 2 MiB pieces, so 3 MiB takes 4 MiB; aligned_alloc expects a multiple
        // of the alignment. Size() still reports the requested bytes.
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        data_ = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
        // Only advice: without huge pages the buffer works the same.
        if (data_) madvise(data_, rounded, MADV_HUGEPAGE);
    } else {
        // malloc(0) may return null, which would look like a failed allocation below.
        data_ = static_cast<std::uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
    }
    if (!data_) throw std::bad_alloc();
}

ScratchBuffer::~ScratchBuffer() { std::free(data_); }

void AdviseHugePages(void* data, std::size_t bytes) {
    if (bytes < kHugePage || !data) return;
    constexpr std::uintptr_t kPage = 4096;
    // madvise needs a page-aligned start, so 0x1010 moves up to 0x2000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <int C>
void CopyBackScratch(Raster<C>& raster, int width, int height, const ScratchBuffer& scratch) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * C;
    if (bytes > scratch.Size()) throw std::bad_alloc();
    std::vector<std::uint8_t>& data = raster.Data;
    // With a capacity of 1000, results of 500 to 1000 bytes reuse the memory.
    if (bytes <= data.capacity() && bytes >= data.capacity() / 2) {
        data.resize(bytes);
        if (bytes) std::memcpy(data.data(), scratch.Data(), bytes);
    } else {
        std::vector<std::uint8_t> fresh;
        fresh.reserve(bytes);
        AdviseHugePages(fresh.data(), bytes);
        fresh.assign(scratch.Data(), scratch.Data() + bytes);
        data.swap(fresh);
    }
    raster.Width = width;
    raster.Height = height;
}

template void CopyBackScratch<1>(Raster<1>&, int, int, const ScratchBuffer&);
template void CopyBackScratch<3>(Raster<3>&, int, int, const ScratchBuffer&);

} // namespace orv
