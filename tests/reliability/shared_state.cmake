# Fails on writable static data in the command-line libraries: their code runs on many threads
# at once (pictures decoded ahead, frames encoded in parallel, preview requests), so a static
# buffer or counter there is shared between them. Data that is guarded is listed by name.
# ELF objects are read with objdump, whose section names tell constants relocated at load time
# (.data.rel.ro) and thread-local data (.tbss) apart; PE objects with nm, where those are .rdata
# and emulated TLS.
#   cmake -DTOOL=objdump|nm -DLIBRARIES="a.a;b.a" -P shared_state.cmake
set(allowed
  "guard variable for "          # the guards of function-local statics (each checked by name too)
  "^std::"
  "stb_easy_font_"               # its spacing, set under draw/text.cpp's lock; its tables
  "next_random\\(\\)::state"     # an atomic
  "folder_identity\\(.*::(known|mutex)$"  # a cache read and written under its mutex
  "::spacing_mutex$"
  "::g_temp_(names|folders|used)$"  # slots for the signal handler, each claimed by an atomic exchange
  "::g_unmarked$"                # a lock the interruption handler waits on
  "::g_note$"                    # what an interruption prints, an atomic the signal handler reads
  "::g_(naming|ending)$"          # atomics: the threads naming a temporary, and an interruption begun
)
set(found "")
foreach(library IN LISTS LIBRARIES)
  if(TOOL MATCHES "objdump")
    execute_process(COMMAND ${TOOL} -t -C ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  else()
    execute_process(COMMAND ${TOOL} -C ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${library}")
  endif()
  # Semicolons in demangled names would split the lines.
  string(REPLACE ";" "," symbols "${symbols}")
  string(REPLACE "\n" ";" symbols "${symbols}")
  foreach(line IN LISTS symbols)
    if(TOOL MATCHES "objdump")
      if(NOT line MATCHES "^[0-9a-f]+ .......[ \t]+(\\.(bss|data)[^ \t]*)[ \t]+[0-9a-f]+[ \t]+(.*)$")
        continue()
      endif()
      set(section "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_3}")
      if(section MATCHES "^\\.data\\.rel\\.ro")
        continue()
      endif()
    elseif(line MATCHES "^[0-9a-f]+ [bBdD] (.*)$")
      set(name "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    # Section symbols and what the compiler itself writes (vtables, emulated TLS keys, init lists).
    if(name MATCHES "^\\.|^__emutls_v\\.|^vtable|^typeinfo|^std::__ioinit|^__dso_handle|^_ZTV")
      continue()
    endif()
    set(ok FALSE)
    foreach(pattern IN LISTS allowed)
      if(name MATCHES "${pattern}")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      get_filename_component(lib_name ${library} NAME)
      string(APPEND found "\n  ${lib_name}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "writable static data that threads may share:${found}")
endif()
message(STATUS "no unguarded writable static data in ${LIBRARIES}")
