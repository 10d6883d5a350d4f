// Calls a function with 32-bit arguments pushed right to left and reports how many bytes of
// them the callee removed from the stack: 4 * n for stdcall, 0 for cdecl.
#pragma once

#include <cstdint>

namespace kvtest {

struct ProbeCall {
    void* function;
    const int32_t* args;
    int32_t count;
    int32_t popped;
    int32_t result;
};

inline void probe_call(ProbeCall* call) {
    __asm__ volatile(
        "movl %%esp, %%edi\n\t"
        // Keep the stack 16-byte aligned at the call, as the callee may assume.
        "andl $-16, %%esp\n\t"
        "movl 8(%%ebx), %%ecx\n\t"
        "movl %%ecx, %%eax\n\t"
        "negl %%eax\n\t"
        "andl $3, %%eax\n\t"
        "shll $2, %%eax\n\t"
        "subl %%eax, %%esp\n\t"
        "movl 4(%%ebx), %%esi\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%esi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %%esp, %%esi\n\t"
        "call *(%%ebx)\n\t"
        "movl %%eax, 16(%%ebx)\n\t"
        "movl %%esp, %%eax\n\t"
        "subl %%esi, %%eax\n\t"
        "movl %%eax, 12(%%ebx)\n\t"
        "movl %%edi, %%esp\n\t"
        :
        : "b"(call)
        : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
}

}  // namespace kvtest
