// A module that exports seven of the eight entry points; PI_Work is missing.
#if defined(_WIN32)
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

EXPORT int PI_Open() { return 1; }
EXPORT int PI_About() { return 1; }
EXPORT int PI_Parameters() { return 1; }
EXPORT int PI_Msg() { return 1; }
EXPORT int PI_Start() { return 1; }
EXPORT void PI_Finish() {}
EXPORT void PI_Close() {}
