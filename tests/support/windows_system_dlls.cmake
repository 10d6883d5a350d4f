# DLLs every Windows installation has: a shipped file may import these and nothing else.
set(KV_WINDOWS_SYSTEM_DLLS "^(kernel32|msvcrt|user32|ntdll|advapi32|shell32|ws2_32)\\.dll$")

# Fails unless every "DLL Name:" line of an objdump -p listing names one of them.
function(kv_check_system_imports dump what)
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
  foreach(dll IN LISTS dlls)
    string(SUBSTRING "${dll}" 10 -1 dll)
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "${KV_WINDOWS_SYSTEM_DLLS}")
      message(FATAL_ERROR "${what} imports ${dll}, which is not a Windows system DLL")
    endif()
  endforeach()
endfunction()
