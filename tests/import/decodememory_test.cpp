// The import's memory gate: decodes admitted in file order, never more held
// than the budget except one picture alone, and a stopped run ends every
// waiting decode without memory.
#include "import/decodememory.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace orv;

TEST(DecodeMemoryGate, AdmitsWithinItsBudgetWithoutDeadlock) {
    // 120 exceeds the budget on its own and must wait until nothing is held.
    const std::vector<std::int64_t> sizes = {60, 30, 50, 120, 10, 40, 0, 100, 70};
    const int n = int(sizes.size());
    constexpr std::int64_t kBudget = 100;
    TDecodeMemoryGate gate(kBudget);
    std::mutex m;
    int released = 0;      // files given back, counted together with Release
    std::int64_t most = 0; // most held beside another file
    std::vector<std::promise<void>> admitted(sizes.size());
    std::vector<std::thread> workers;
    // Later files ask first, as fast workers on later files would.
    for (int i = n - 1; i >= 0; --i)
        workers.emplace_back([&, i] {
            EXPECT_TRUE(gate.Admit(i, sizes[std::size_t(i)]));
            {
                // Admitted files are those before i (all of them, in order)
                // and i itself; the ones before `released` are given back.
                std::lock_guard lock(m);
                std::int64_t held = 0;
                for (int k = released; k <= i; ++k) held += sizes[std::size_t(k)];
                if (i > released) most = std::max(most, held);
            }
            admitted[std::size_t(i)].set_value();
        });
    // The storing thread: file after file, each given back once stored.
    for (int i = 0; i < n; ++i) {
        admitted[std::size_t(i)].get_future().wait();
        std::lock_guard lock(m);
        gate.Release(i);
        released = i + 1;
    }
    for (std::thread& t : workers) t.join();
    EXPECT_LE(most, kBudget) << "several decodes together held more than the budget";
}

TEST(DecodeMemoryGate, CancellingEndsWaitingDecodesWithoutMemory) {
    TDecodeMemoryGate gate(10);
    ASSERT_TRUE(gate.Admit(0, 10));
    auto second = std::async(std::launch::async, [&] { return gate.Admit(1, 10); });
    auto third = std::async(std::launch::async, [&] { return gate.Admit(2, 10); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    gate.Cancel(); // file 0 is never stored: the run stopped
    EXPECT_FALSE(second.get());
    EXPECT_FALSE(third.get());
}
