// Every entry point pops its own arguments (stdcall); a cdecl export would leave them behind
// and unbalance the host's stack.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/plugin/stdcall_probe.h"
#include "tests/support/plugin_fixture.h"

namespace {

template <typename F>
void* address_of(F f) {
    void* p;
    std::memcpy(&p, &f, sizeof p);
    return p;
}

TEST(CallingConvention, EveryEntryPointPopsItsArguments) {
    kv::hostsim::Instance inst(kvtest::plugin());
    const kv::hostsim::EntryPoints& e = kvtest::plugin().entry();
    const int32_t rec = host_word(inst.record());
    const char* text = "0 0 0 0";  // zoom 0: the render pass only fills
    kv::hostsim::Buffer source(4, 4), destination(4, 4);
    inst.set_source(&source);
    inst.set_destination(&destination);

    struct Case {
        const char* name;
        void* function;
        std::vector<int32_t> args;
    } cases[] = {
        {"PI_Open", address_of(e.open), {rec}},
        {"PI_About", address_of(e.about), {rec}},
        {"PI_Parameters", address_of(e.parameters), {rec, host_word(text)}},
        {"PI_Msg", address_of(e.msg), {rec, 999, 0, 0}},
        {"PI_Start", address_of(e.start), {0, 0, 0, 0, 0}},
        {"PI_Work", address_of(e.work), {rec}},
        {"PI_Finish", address_of(e.finish), {0}},
        {"PI_Close", address_of(e.close), {rec}},
    };
    for (const Case& c : cases) {
        kvtest::ProbeCall call{c.function, c.args.data(), static_cast<int32_t>(c.args.size()), -1, 0};
        kvtest::probe_call(&call);
        EXPECT_EQ(call.popped, 4 * call.count) << c.name;
    }
}

TEST(CallingConvention, TheProbeSeesACdeclFunctionLeaveItsArguments) {
    struct Local {
        static int32_t KV_CDECL add(int32_t a, int32_t b) { return a + b; }
        static int32_t KV_STDCALL add_stdcall(int32_t a, int32_t b) { return a + b; }
    };
    const int32_t args[2] = {40, 2};
    kvtest::ProbeCall cdecl_call{address_of(&Local::add), args, 2, -1, 0};
    kvtest::probe_call(&cdecl_call);
    EXPECT_EQ(cdecl_call.result, 42);
    EXPECT_EQ(cdecl_call.popped, 0);
    kvtest::ProbeCall std_call{address_of(&Local::add_stdcall), args, 2, -1, 0};
    kvtest::probe_call(&std_call);
    EXPECT_EQ(std_call.result, 42);
    EXPECT_EQ(std_call.popped, 8);
}

}  // namespace
