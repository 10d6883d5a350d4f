# Linux x86-64 with the host's native compilers. The host's binary interface is 32-bit, so the
# plug-in itself stays i386; with this file the renderer's library (kv_render) builds for
# x86-64, with the same floating-point flags (cmake/flags.cmake) and so the same bits.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
