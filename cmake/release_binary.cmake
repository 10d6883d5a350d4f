# Windows files we ship: a version resource, and no debug information in the file itself. It goes
# to NAME.debug beside it, which a debug link names, so crash addresses stay resolvable; the tests
# then run the very bytes that are shipped.
function(kv_release_binary target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(kv_file_type 0x1)  # VFT_APP
    set(kv_original_filename ${name}${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(kv_file_type 0x2)  # VFT_DLL
    set(kv_original_filename ${name}${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  set(kv_internal_name ${name})
  set(kv_file_description "${description}")
  set_target_properties(${target} PROPERTIES KV_FILE_DESCRIPTION "${description}")

  # windres directly: the project's compile options are meant for the C and C++ compilers.
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.res.obj)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/versioninfo.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${res}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${res}
    DEPENDS ${rc} VERBATIM)
  set_source_files_properties(${res} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${res})

  # objcopy stamps the PE header with the time unless SOURCE_DATE_EPOCH says otherwise; 0 is what
  # the linker leaves with --no-insert-timestamp.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
