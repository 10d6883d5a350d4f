// Thousands of instance lifetimes and requester rounds: the heap holds the same bytes at the end
// as after the first few rounds, and every round behaves like the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "tests/reliability/heap_meter.h"
#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::Instance;

constexpr int kWarmUp = 50;
constexpr int kRounds = 4000;

// Runs round() kWarmUp times, then `rounds` times more, and returns the heap growth over the
// latter (0 when the heap cannot be measured here).
long long growth_over_rounds(const char* what, const std::function<void()>& round, int rounds = kRounds) {
    for (int i = 0; i < kWarmUp; ++i) round();
    const long long before = kvtest::heap_in_use();
    for (int i = 0; i < rounds; ++i) round();
    const long long after = kvtest::heap_in_use();
    if (before < 0) {
        std::printf("[soak] %s: %d rounds; heap not measurable in this build\n", what, rounds);
        return 0;
    }
    std::printf("[soak] %s: %d rounds, heap %lld bytes before, %lld after\n", what, rounds, before, after);
    return after - before;
}

void script_round(const char* text, int32_t major, int32_t minor, int threads) {
    Buffer source(6, 5), destination(5, 4);
    source.fill_bytes(0x80);
    Instance inst(kvtest::plugin());
    inst.set_host_version(major, minor);
    inst.rows().threads = threads;
    inst.rows().rows_per_part = 1;
    inst.set_source(&source);
    inst.set_destination(&destination);
    ASSERT_EQ(inst.open(), 1);
    ASSERT_EQ(inst.parameters(text), 1);
    ASSERT_EQ(inst.effect_params.size(), 1u);
    inst.close();
    ASSERT_EQ(inst.record()->data, nullptr);
    ASSERT_TRUE(inst.contract_violations.empty());
}

TEST(Soak, TheMeterSeesABlockLeftBehind) {
    std::vector<void*> kept;
    kept.reserve(kWarmUp + kRounds);
    const long long grown = growth_over_rounds("meter check, 32 bytes kept per round",
                                               [&] { kept.push_back(std::malloc(32)); });
    for (void* p : kept) std::free(p);
    if (kvtest::heap_in_use() >= 0) {
        EXPECT_GE(grown, 32LL * kRounds);
    }
}

TEST(Soak, OpenParametersRenderCloseKeepsTheHeapFlat) {
    EXPECT_EQ(0, growth_over_rounds("open/parameters/close, host 5.0",
                                    [] { script_round("1.5 -2 30 150", 5, 0, 1); }));
    EXPECT_EQ(0, growth_over_rounds("open/parameters/close, host 5.1 (request 968), 1 thread",
                                    [] { script_round("-3 4 123456.789 50", 5, 1, 1); }));
}

TEST(Soak, PassesOnWorkerThreadsKeepTheHeapWithinGlibcsThreadCache) {
    // Each pass starts and joins three threads. Under load a thread's stack is not always free for
    // reuse when the next pass starts, so glibc keeps another cached stack with its few hundred
    // bytes of thread data; that stops at the cache's size. A block lost per pass would pass
    // 16 KiB within the first thousand passes.
    const long long grown = growth_over_rounds("open/parameters/close, host 5.1, 3 threads",
                                               [] { script_round("-3 4 123456.789 50", 5, 1, 3); }, 1000);
    EXPECT_LE(grown, 16384);
}

TEST(Soak, StoredParametersRenderAndAboutKeepTheHeapFlat) {
    EXPECT_EQ(0, growth_over_rounds("open/about/effect/close", [] {
        Buffer source(4, 4), destination(4, 4);
        Instance inst(kvtest::plugin());
        inst.set_host_version(6, 0);
        inst.rows().threads = 1;
        inst.set_source(&source);
        inst.set_destination(&destination);
        ASSERT_EQ(inst.open(), 1);
        const double params[4] = {0, 0, 45, 100};
        std::memcpy(inst.record()->data, params, sizeof params);
        inst.about();
        ASSERT_EQ(inst.run_effect(), 1);
        inst.close();
    }));
}

TEST(Soak, RequesterRoundsKeepTheHeapFlat) {
    // Opened from the user interface, filled, closed by its button, then the instance closed.
    EXPECT_EQ(0, growth_over_rounds("requester open/fill/button/close", [] {
        Instance inst(kvtest::plugin());
        ASSERT_EQ(inst.open(), 1);
        ASSERT_EQ(inst.parameters(nullptr), 1);
        inst.press_gadget(1);
        ASSERT_TRUE(inst.requester.closed);
        inst.close();
        ASSERT_TRUE(inst.contract_violations.empty());
    }));
    // Left open and closed with the instance.
    EXPECT_EQ(0, growth_over_rounds("requester open/fill/instance close", [] {
        Instance inst(kvtest::plugin());
        ASSERT_EQ(inst.open(), 1);
        ASSERT_EQ(inst.parameters(nullptr), 1);
        ASSERT_FALSE(inst.requester.gadgets.empty());
        inst.close();
        ASSERT_TRUE(inst.requester.closed);
        ASSERT_TRUE(inst.contract_violations.empty());
    }));
}

TEST(Soak, ManyInstancesOpenAtOnceAreAllFreed) {
    EXPECT_EQ(0, growth_over_rounds("64 instances open together", [] {
        std::vector<std::unique_ptr<Instance>> all;
        for (int i = 0; i < 64; ++i) {
            all.push_back(std::make_unique<Instance>(kvtest::plugin()));
            ASSERT_EQ(all.back()->open(), 1);
        }
        for (auto& inst : all) inst->close();
    }, 250));
}

}  // namespace
