# A guest in the host's process carries no thread library: none of the thread and debugging
# functions winpthreads imports, and no TLS callback but the C run-time's own, which runs in
# every thread the host starts or ends.
#   kv_check_guest_module(DLL SYMBOLS OBJDUMP NM): DLL stripped as shipped, SYMBOLS its debug file.

# What winpthreads brings along. GetTickCount64 alone would keep the module off anything older
# than Vista.
set(KV_THREAD_LIBRARY_IMPORTS
  AddVectoredExceptionHandler RemoveVectoredExceptionHandler SuspendThread ResumeThread
  GetThreadContext SetThreadContext GetThreadPriority SetThreadPriority GetProcessAffinityMask
  SetProcessAffinityMask DuplicateHandle OpenProcess IsDebuggerPresent OutputDebugStringA
  RaiseException GetTickCount64 _beginthreadex _endthreadex)
# The C run-time's TLS callbacks, which every MinGW-w64 DLL has.
set(KV_RUNTIME_TLS_CALLBACKS ___dyn_tls_dtor@12 ___dyn_tls_init@12)

# The little-endian 32-bit words objdump -s shows from address for bytes, as hexadecimal numbers.
function(kv_read_words dll objdump address bytes out)
  math(EXPR stop "${address} + ${bytes}" OUTPUT_FORMAT HEXADECIMAL)
  execute_process(COMMAND ${objdump} -s --start-address=${address} --stop-address=${stop} ${dll}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${bytes} bytes at ${address} of ${dll}")
  endif()
  # Rows are " ADDRESS WORD WORD WORD WORD  text"; the words are the byte groups after the address.
  string(REGEX MATCHALL "\n [0-9a-f]+( [0-9a-f]+)+" rows "${dump}")
  set(words "")
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[0-9a-f]+" groups "${row}")
    list(REMOVE_AT groups 0)
    foreach(group IN LISTS groups)
      if(group MATCHES "^(..)(..)(..)(..)$")
        list(APPEND words "0x${CMAKE_MATCH_4}${CMAKE_MATCH_3}${CMAKE_MATCH_2}${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

function(kv_check_guest_module dll symbols objdump nm)
  execute_process(COMMAND ${objdump} -p ${dll} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${dll}")
  endif()
  foreach(name IN LISTS KV_THREAD_LIBRARY_IMPORTS)
    # Import rows are "<TAB>RVA<TAB>HINT  NAME".
    if(dump MATCHES "\n\t[0-9a-f]+[ \t]+[0-9]+[ \t]+${name}\n")
      message(FATAL_ERROR "${dll} imports ${name}: a thread library is linked in")
    endif()
  endforeach()

  if(NOT dump MATCHES "\nImageBase\t+([0-9a-f]+)\n")
    message(FATAL_ERROR "no ImageBase in the headers of ${dll}")
  endif()
  set(base 0x${CMAKE_MATCH_1})
  if(NOT dump MATCHES "\nEntry 9 ([0-9a-f]+) ([0-9a-f]+) Thread Storage Directory")
    message(FATAL_ERROR "${dll} has no TLS directory; this check expects the C run-time's")
  endif()
  math(EXPR directory "${base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  # The directory's fourth word is the address of its null-ended list of callbacks.
  kv_read_words(${dll} ${objdump} ${directory} 24 fields)
  list(GET fields 3 list_address)
  kv_read_words(${dll} ${objdump} ${list_address} 64 entries)

  execute_process(COMMAND ${nm} ${symbols} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${symbols}")
  endif()
  set(callbacks "")
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "0x00000000")
      break()
    endif()
    string(SUBSTRING "${entry}" 2 -1 digits)
    # Section symbols share the address; the function's own name is wanted.
    if(table MATCHES "\n${digits} [Tt] ([^.\n][^\n]*)")
      list(APPEND callbacks "${CMAKE_MATCH_1}")
    else()
      list(APPEND callbacks "${entry}")
    endif()
  endforeach()
  list(SORT callbacks)
  if(NOT callbacks STREQUAL KV_RUNTIME_TLS_CALLBACKS)
    message(FATAL_ERROR "${dll} runs TLS callbacks [${callbacks}], expected the C run-time's only "
                        "[${KV_RUNTIME_TLS_CALLBACKS}]")
  endif()
endfunction()
