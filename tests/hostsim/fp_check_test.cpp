// The stand-in's check that row functions give each thread its floating-point environment back:
// row functions that leave their own words, a raised flag or a loaded x87 register behind are
// reported, on one thread and on several; a well-behaved one is not.
#include <gtest/gtest.h>

#include <cstdio>

#include "hostsim/fp_environment.h"
#include "hostsim/row_runner.h"

namespace {

using kv::hostsim::FpEnvironment;

int32_t KV_CDECL keeps_the_words(int32_t, int32_t, int32_t, void*) { return 1; }

int32_t KV_CDECL leaves_its_own_words(int32_t, int32_t, int32_t, void*) {
    kv::hostsim::load_fp_environment(FpEnvironment{0x027F, 0x1F80});
    return 1;
}

int32_t KV_CDECL leaves_a_flag(int32_t, int32_t, int32_t, void*) {
    const FpEnvironment now = kv::hostsim::read_fp_environment();
    kv::hostsim::load_fp_environment(FpEnvironment{now.x87, now.mxcsr | 0x1});  // invalid raised
    return 1;
}

int32_t KV_CDECL leaves_a_register(int32_t, int32_t, int32_t, void*) {
    __asm__ volatile("fld1" : : : "memory");
    return 1;
}

struct Case {
    const char* name;
    RowFunction function;
    bool reported;
    bool needs_words;  // seen only where the control words hold what is loaded
};

// Valgrind, for one, keeps neither the x87 control word nor the MXCSR flags that a program sets.
bool words_hold() {
    const FpEnvironment own = kv::hostsim::read_fp_environment();
    const FpEnvironment probe{0x027F, 0x1F81};
    kv::hostsim::load_fp_environment(probe);
    const bool held = kv::hostsim::read_fp_environment() == probe;
    kv::hostsim::load_fp_environment(own);
    return held;
}

TEST(FpCheck, ReportsRowFunctionsThatLeaveTheirEnvironment) {
    const Case cases[] = {{"keeps the words", keeps_the_words, false, false},
                          {"leaves its own words", leaves_its_own_words, true, true},
                          {"leaves a flag", leaves_a_flag, true, true},
                          {"leaves a register", leaves_a_register, true, false}};
    const FpEnvironment own = kv::hostsim::read_fp_environment();
    const bool words = words_hold();
    if (!words) std::printf("control words are not kept here; only the x87 register case runs\n");
    for (const Case& c : cases)
        for (int threads : {1, 3}) {
            if (c.needs_words && !words) continue;
            kv::hostsim::RowRunner runner;
            runner.threads = threads;
            runner.rows_per_part = 2;
            runner.environment_set = true;
            runner.environment = FpEnvironment{0x1332, 0x1900};
            runner.run(c.function, 0, 5, nullptr);
            // One thread ran the parts on this one: empty its x87 and take its words back.
            __asm__ volatile("fninit" : : : "memory");
            kv::hostsim::load_fp_environment(own);
            EXPECT_EQ(runner.fp_violations.size(), c.reported ? 3u : 0u) << c.name << " on " << threads << " threads";
        }
}

}  // namespace
