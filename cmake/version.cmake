# The name and version that the built files carry, from project() and the values below.
set(KV_PRODUCT_NAME "Morvalenquist")
set(KV_COMPANY "The Kelvorin project")
set(KV_COPYRIGHT "Copyright (C) 2026 The Kelvorin project")

foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    set(KV_VERSION_${part} 0)
  else()
    set(KV_VERSION_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
# Four parts, as Windows shows a file's version.
set(KV_VERSION_TEXT "${KV_VERSION_MAJOR}.${KV_VERSION_MINOR}.${KV_VERSION_PATCH}.${KV_VERSION_TWEAK}")

configure_file(${PROJECT_SOURCE_DIR}/plugin/version.h.in ${PROJECT_BINARY_DIR}/generated/plugin/version.h @ONLY)
add_library(kv_version INTERFACE)
target_include_directories(kv_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
