# Linux x86-64 with the host's native compilers (preset linux64). The host's binary interface is
# 32-bit, so the plug-in itself stays i386; with this file the renderer, the picture and what is
# built over them for 64-bit hosts build for x86-64, with the same floating-point flags
# (cmake/flags.cmake) and so the same bits.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
