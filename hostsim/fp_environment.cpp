#include "hostsim/fp_environment.h"

#include <cstdio>

namespace kv::hostsim {

namespace {

struct X87Environment {
    uint32_t words[7];  // control, status, tags (0xFFFF: all empty), then pointers
};

}  // namespace

FpEnvironment read_fp_environment() {
    FpEnvironment env;
    uint16_t status;
    __asm__ volatile("fnstcw %0" : "=m"(env.x87) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    __asm__ volatile("stmxcsr %0" : "=m"(env.mxcsr) : : "memory");
    env.x87_flags = static_cast<uint16_t>(status & 0x3F);
    return env;
}

void load_fp_environment(const FpEnvironment& env) {
    // fnstenv masks every x87 exception as it stores, so nothing faults until fldenv has put
    // the new words in place. The status word keeps its stack top and condition codes; the
    // flags, stack fault, summary and busy bits are replaced.
    X87Environment x87;
    __asm__ volatile("fnstenv %0" : "=m"(x87) : : "memory");
    x87.words[0] = (x87.words[0] & 0xFFFF0000u) | env.x87;
    x87.words[1] = (x87.words[1] & ~0x80FFu) | (env.x87_flags & env.x87 & 0x3Fu);
    __asm__ volatile("fldenv %0" : : "m"(x87) : "memory");
    __asm__ volatile("ldmxcsr %0" : : "m"(env.mxcsr) : "memory");
}

bool x87_stack_empty() {
    // fnstenv masks every x87 exception as it stores; fldenv puts the environment back as it was.
    X87Environment x87;
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(x87) : : "memory");
    return (x87.words[2] & 0xFFFF) == 0xFFFF;
}

std::string describe(const FpEnvironment& env) {
    char text[64];
    std::snprintf(text, sizeof text, "x87 0x%04X, MXCSR 0x%04X", env.x87, static_cast<unsigned>(env.mxcsr));
    std::string out = text;
    if (env.x87_flags != 0) {
        std::snprintf(text, sizeof text, ", x87 flags 0x%02X", env.x87_flags);
        out += text;
    }
    return out;
}

std::string fp_mismatch(const FpEnvironment& env) {
    const FpEnvironment now = read_fp_environment();
    std::string problem;
    // The words hold the x87 flags too: any the host did not raise are the module's.
    if (now != env) problem = "floating-point words " + describe(now) + " instead of the host's " + describe(env);
    if (!x87_stack_empty()) problem += std::string(problem.empty() ? "" : "; ") + "x87 register stack not empty";
    return problem;
}

}  // namespace kv::hostsim
