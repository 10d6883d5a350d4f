# libjpeg-turbo, static, as scripts/fetch-libjpeg-turbo built it from Debian's source package:
# the same source for the Linux and the Windows build, so both decode to the same bytes.
set(kv_home "$ENV{HOME}")
if(kv_home STREQUAL "")
  # As the fetch script finds it when HOME is not set.
  execute_process(COMMAND sh -c "getent passwd \"$(id -u)\" | cut -d: -f6" OUTPUT_VARIABLE kv_home
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(KV_DEPS_DIR "${kv_home}/.cache/kelvorin-deps" CACHE PATH "Where scripts/fetch-libjpeg-turbo puts its builds")
if(WIN32)
  set(kv_jpeg_dir ${KV_DEPS_DIR}/libjpeg-turbo-2.1.5-2/i686-w64-mingw32)
else()
  set(kv_jpeg_dir ${KV_DEPS_DIR}/libjpeg-turbo-2.1.5-2/i386-linux)
endif()
if(NOT EXISTS ${kv_jpeg_dir}/lib/libjpeg.a)
  message(FATAL_ERROR "libjpeg-turbo not found in ${kv_jpeg_dir}: run scripts/bootstrap")
endif()
add_library(kv_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(kv_jpeg PROPERTIES IMPORTED_LOCATION ${kv_jpeg_dir}/lib/libjpeg.a)
target_include_directories(kv_jpeg SYSTEM INTERFACE ${kv_jpeg_dir}/include)
