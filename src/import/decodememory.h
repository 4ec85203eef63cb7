#pragma once
// The memory the batch import's decodes may hold at once. Worker threads
// decode the next files while the current one is stored; each decode asks
// for the memory its picture needs (from the file's header) before taking
// it, and gives it back once the picture is stored. Requests are granted in
// file order, so the file the storing thread waits for never waits for a
// later one; a request is always granted when nothing is held, so that one
// picture larger than the whole budget is still decoded, alone.
//
//     TDecodeMemoryGate gate(ImportDecodeBudget());
//     worker i:        if (gate.Admit(i, bytes)) ... decode ...
//     storing thread:  ... store file i ...   gate.Release(i);
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace orv {

class TDecodeMemoryGate {
public:
    explicit TDecodeMemoryGate(std::int64_t budget);

    // Waits until every file before `order` has been admitted and `bytes` fit
    // beside what is held (or nothing is held), then holds them for `order`.
    // Every order from 0 up is admitted exactly once (with 0 bytes for a file
    // that is not decoded). False, at once, after Cancel: the file is not to
    // be decoded.
    bool Admit(int order, std::int64_t bytes);
    // Gives back what file `order` held.
    void Release(int order);
    // Ends every waiting and later Admit at once with false: for a run that
    // stops early and waits for its workers, which then decode nothing more.
    void Cancel();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::int64_t budget_;
    std::int64_t held_ = 0;
    int next_ = 0; // the next order to admit
    bool cancelled_ = false;
    std::map<int, std::int64_t> holding_;
};

// The import's budget: $ORV_IMPORT_MEMORY_MB megabytes when set, else a
// quarter of the physical memory, at least 512 MB and at most 4 GB.
std::int64_t ImportDecodeBudget();

} // namespace orv
