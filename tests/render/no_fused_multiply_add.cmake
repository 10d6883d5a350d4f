# Fails when the disassembly of any object in OBJECTS (a ;-list) holds a fused multiply-add: the
# renderer's bits assume every product is rounded before it is added.
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${OBJDUMP} -d ${object} OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${object}")
  endif()
  string(REGEX MATCH "[^\n]*vfn?m(add|sub)[^\n]*" found "${code}")
  if(found)
    message(FATAL_ERROR "fused multiply-add in ${object}:\n${found}")
  endif()
endforeach()
message(STATUS "no fused multiply-add in ${OBJECTS}")
