# A module (the plug-in, and the test modules that stand in for one) lives in the host's process
# and starts no threads, so it links with the win32 thread model's run-time: the posix one drags
# in winpthreads, whose TLS callback runs in every thread the host starts or ends and whose
# imports (thread suspension, vectored handlers, debug output, GetTickCount64) the module has no
# use for. Programs keep the posix compilers for std::thread, which GCC's win32 model lacks.
# Both drivers are the same GCC: objects compile to the same code under either, as long as they
# stay away from the thread headers, and a module that does not fails to link.
find_program(KV_GUEST_LINKER i686-w64-mingw32-g++-win32 REQUIRED)
string(REPLACE "<CMAKE_CXX_COMPILER>" "${KV_GUEST_LINKER}" CMAKE_CXX_CREATE_SHARED_MODULE
       "${CMAKE_CXX_CREATE_SHARED_MODULE}")
