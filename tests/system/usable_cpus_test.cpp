// The default thread count: the CPUs the process may run on, not the machine's.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include "system/native.h"

namespace {

#ifdef _WIN32

TEST(UsableCpus, FollowTheProcessAffinity) {
    DWORD_PTR process = 0, everywhere = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &everywhere));
    int allowed = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1) ++allowed;
    EXPECT_GE(kv::system::usable_cpus(), allowed);
    const DWORD_PTR lowest = process & (~process + 1);
    const DWORD_PTR two = process & ~lowest ? lowest | ((process & ~lowest) & (~(process & ~lowest) + 1)) : 0;
    for (DWORD_PTR mask : {lowest, two}) {
        if (mask == 0) continue;
        if (!SetProcessAffinityMask(GetCurrentProcess(), mask)) GTEST_SKIP() << "the system keeps the affinity";
        int expected = 0;
        for (DWORD_PTR m = mask; m != 0; m &= m - 1) ++expected;
        EXPECT_EQ(kv::system::usable_cpus(), expected) << std::hex << mask;
    }
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
}

#else

// Held to one CPU and to two, as taskset does; the set it was started with, whatever it is
// (a ctest entry runs this under taskset -c 0).
TEST(UsableCpus, FollowTheProcessAffinity) {
    cpu_set_t started;
    ASSERT_EQ(sched_getaffinity(0, sizeof started, &started), 0);
    EXPECT_EQ(kv::system::usable_cpus(), CPU_COUNT(&started));
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE && allowed.size() < 2; ++c)
        if (CPU_ISSET(c, &started)) allowed.push_back(c);
    for (size_t n = 1; n <= allowed.size(); ++n) {
        cpu_set_t held;
        CPU_ZERO(&held);
        for (size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &held);
        ASSERT_EQ(sched_setaffinity(0, sizeof held, &held), 0);
        EXPECT_EQ(kv::system::usable_cpus(), static_cast<int>(n));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof started, &started), 0);
}

#endif

}  // namespace
