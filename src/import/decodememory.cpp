/*
 * Rations decode memory through counters under one mutex; waiters wait for different orders, so
 * each change wakes all of them to recheck.
 */
#include "import/decodememory.h"

#include <QtGlobal>
#include <algorithm>
#include <unistd.h>

namespace orv {

TDecodeMemoryGate::TDecodeMemoryGate(std::int64_t budget) : budget_(budget) {}

bool TDecodeMemoryGate::Admit(int order, std::int64_t bytes) {
    std::unique_lock lock(mutex_);
    // With a budget of 100 and 60 held, a request for 50 waits, and so do later orders, even one
    // for 10.
    changed_.wait(lock, [&] { return cancelled_ || (next_ == order && (held_ == 0 || held_ + bytes <= budget_)); });
    if (cancelled_) return false;
    held_ += bytes;
    holding_[order] = bytes;
    ++next_;
    // The next order may already fit beside this one, without any Release.
    changed_.notify_all();
    return true;
}

void TDecodeMemoryGate::Release(int order) {
    std::lock_guard lock(mutex_);
    const auto it = holding_.find(order);
    // An order that Cancel turned away holds nothing.
    if (it == holding_.end()) return;
    held_ -= it->second;
    holding_.erase(it);
    changed_.notify_all();
}

void TDecodeMemoryGate::Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

std::int64_t ImportDecodeBudget() {
    constexpr std::int64_t kMiB = std::int64_t(1) << 20;
    bool given = false;
    const int mb = qEnvironmentVariableIntValue("ORV_IMPORT_MEMORY_MB", &given);
    if (given && mb > 0) return mb * kMiB;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // When the system reports no size, 2048 MiB is assumed, giving 512 MiB.
    const std::int64_t physical = pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : 2048 * kMiB;
    return std::clamp(physical / 4, 512 * kMiB, 4096 * kMiB);
}

} // namespace orv
