// A module that exports seven of the eight entry points, for the loaders' refusals. It is built
// once for each entry point a test leaves out (kv_add_partial_module defines WITHOUT_<name>).
#if defined(_WIN32)
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifndef WITHOUT_PI_Open
EXPORT int PI_Open() { return 1; }
#endif
#ifndef WITHOUT_PI_About
EXPORT int PI_About() { return 1; }
#endif
#ifndef WITHOUT_PI_Parameters
EXPORT int PI_Parameters() { return 1; }
#endif
#ifndef WITHOUT_PI_Msg
EXPORT int PI_Msg() { return 1; }
#endif
#ifndef WITHOUT_PI_Start
EXPORT int PI_Start() { return 1; }
#endif
#ifndef WITHOUT_PI_Work
EXPORT int PI_Work() { return 1; }
#endif
#ifndef WITHOUT_PI_Finish
EXPORT void PI_Finish() {}
#endif
#ifndef WITHOUT_PI_Close
EXPORT void PI_Close() {}
#endif
