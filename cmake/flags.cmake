# Floating point is part of the output: SSE2 doubles everywhere, no contraction, no fast-math.
add_compile_options(-msse2 -mfpmath=sse -ffp-contract=off -fno-math-errno)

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
