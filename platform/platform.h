// Every difference between the Windows DLL and the Linux i386 shared object lives here.
#pragma once

#if !defined(__i386__)
#error "the host's binary interface is 32-bit x86 only"
#endif

// The host's entry points and request function pop their own arguments.
#define KV_STDCALL __attribute__((stdcall))
// Fill operations and row functions leave argument clean-up to the caller.
#define KV_CDECL __attribute__((cdecl))

#if defined(_WIN32)
// Names are exported through the module definition file, which strips the @N decoration.
#define KV_EXPORT extern "C"
#else
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
