// The host side's floating-point environment: what a host thread has set when it calls the
// plug-in, and the check that the plug-in handed it back.
#pragma once

#include <cstdint>
#include <string>

namespace kv::hostsim {

struct FpEnvironment {
    uint16_t x87 = 0x037F;    // control word
    uint32_t mxcsr = 0x1F80;  // control and status
    uint16_t x87_flags = 0;   // exception flags of the x87 status word (bits 0-5)
    bool operator==(const FpEnvironment& o) const {
        return x87 == o.x87 && mxcsr == o.mxcsr && x87_flags == o.x87_flags;
    }
    bool operator!=(const FpEnvironment& o) const { return !(*this == o); }
};

// The calling thread's words. Reading them changes nothing.
FpEnvironment read_fp_environment();
// Sets the calling thread's words. Only x87 flags whose exception is masked are raised: an
// unmasked one would fault the next x87 instruction, which no host survives.
void load_fp_environment(const FpEnvironment& env);
// Whether the x87 register stack is empty, as it must be between calls.
bool x87_stack_empty();

// Empty when the calling thread has env, no other x87 exception flag and an empty x87 stack;
// otherwise says what differs.
std::string fp_mismatch(const FpEnvironment& env);

std::string describe(const FpEnvironment& env);

}  // namespace kv::hostsim
