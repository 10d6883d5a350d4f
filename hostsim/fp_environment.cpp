#include "hostsim/fp_environment.h"

#include <cstdio>

namespace hostsim {

namespace {

struct X87Environment {
    uint32_t words[7];  // control, status, tags (0xFFFF: all empty), then pointers
};

}  // namespace

FpEnvironment read_fp_environment() {
    FpEnvironment env;
    __asm__ volatile("fnstcw %0" : "=m"(env.x87) : : "memory");
    __asm__ volatile("stmxcsr %0" : "=m"(env.mxcsr) : : "memory");
    return env;
}

void load_fp_environment(const FpEnvironment& env) {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(env.x87) : "memory");
    __asm__ volatile("ldmxcsr %0" : : "m"(env.mxcsr) : "memory");
}

bool x87_stack_empty() {
    // fnstenv masks every x87 exception as it stores; fldenv puts the environment back as it was.
    X87Environment x87;
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(x87) : : "memory");
    return (x87.words[2] & 0xFFFF) == 0xFFFF;
}

std::string describe(const FpEnvironment& env) {
    char text[48];
    std::snprintf(text, sizeof text, "x87 0x%04X, MXCSR 0x%04X", env.x87, static_cast<unsigned>(env.mxcsr));
    return text;
}

std::string fp_mismatch(const FpEnvironment& env) {
    const FpEnvironment now = read_fp_environment();
    std::string problem;
    if (now != env) problem = "floating-point words " + describe(now) + " instead of the host's " + describe(env);
    uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    // The host sets its words with no x87 exception flag raised; any left over are the module's.
    if ((status & 0x3F) != 0) problem += std::string(problem.empty() ? "" : "; ") + "x87 exception flags left set";
    if (!x87_stack_empty()) problem += std::string(problem.empty() ? "" : "; ") + "x87 register stack not empty";
    return problem;
}

}  // namespace hostsim
