// The floating-point environment the plug-in computes in. A host thread may arrive with traps
// unmasked, another rounding mode, flush-to-zero or a short x87 precision; the results are
// defined for none of these, so every entry point that computes sets its own and gives the
// host's words back, status flags included, on the way out.
#pragma once

#include <cstdint>

class FpGuard {
public:
    FpGuard() {
        save_host();
        set_own();
    }
    ~FpGuard() { restore_host(); }
    FpGuard(const FpGuard&) = delete;
    FpGuard& operator=(const FpGuard&) = delete;

    // Host code (a request, a buffer's fill operation) runs in the host's environment. Whatever
    // the host leaves in it meanwhile is what goes back at the end.
    template <class Call>
    auto in_host(Call&& call) -> decltype(call()) {
        struct Again {
            FpGuard& guard;
            ~Again() {
                guard.save_host();
                guard.set_own();
            }
        } again{*this};
        restore_host();
        return call();
    }

private:
    // Round to nearest, every exception masked; x87 at 53 bits, SSE without flush-to-zero or
    // denormals-are-zero and with no status flags.
    static constexpr uint16_t kOwnX87 = 0x027F;
    static constexpr uint32_t kOwnMxcsr = 0x1F80;

    // fnstenv keeps the host's status flags and register tags too; fldenv puts them back.
    void save_host() {
        __asm__ volatile("fnstenv %0" : "=m"(x87_) : : "memory");
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
    }
    void set_own() {
        __asm__ volatile("fldcw %0" : : "m"(kOwnX87) : "memory");
        __asm__ volatile("ldmxcsr %0" : : "m"(kOwnMxcsr) : "memory");
    }
    void restore_host() {
        __asm__ volatile("fldenv %0" : : "m"(x87_) : "memory");
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
    }

    struct X87Environment {
        uint32_t words[7];  // protected-mode layout: control, status, tags, then pointers
    } x87_;
    uint32_t mxcsr_;
};
