# Linux i386 with clang, for the fuzz targets: every object carries libFuzzer's coverage hooks
# and ASan + UBSan, the plug-in module included, so faults inside it are found and reported.
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(kv_fuzz_flags "-m32 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_INIT "${kv_fuzz_flags}")
set(CMAKE_CXX_FLAGS_INIT "${kv_fuzz_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# clang links no sanitizer run-time into a shared object: the module's __asan_* and __ubsan_*
# references are resolved at load time against the fuzzer executable, which carries the static
# run-time and exports it. The module is linked with --no-undefined, so let these stay open;
# standard libraries come last on the link line, after the module's own options.
set(CMAKE_C_STANDARD_LIBRARIES "-Wl,-z,undefs")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,-z,undefs")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_LIBRARY_PATH /usr/lib/i386-linux-gnu /lib/i386-linux-gnu)
