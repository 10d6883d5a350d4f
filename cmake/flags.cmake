# Floating point is part of the output: SSE2 doubles everywhere, no contraction, no fast-math.
add_compile_options(-msse2 -mfpmath=sse -ffp-contract=off -fno-math-errno)

if(WIN32)
  # The shipped files are the same bytes whatever the folder and the time: paths in debug
  # information relative, no link timestamp. The build folder comes last because the last
  # matching map wins, and it may lie inside the sources.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

option(KV_WARNINGS_AS_ERRORS "Treat warnings as errors" ON)
option(KV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Warning level for the project's own targets (not for third-party code built alongside).
add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
if(KV_WARNINGS_AS_ERRORS)
  target_compile_options(kv_warnings INTERFACE -Werror)
endif()
