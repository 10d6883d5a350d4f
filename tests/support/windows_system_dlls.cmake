# DLLs every Windows installation has: a shipped file may import these and nothing else.
set(KV_WINDOWS_SYSTEM_DLLS "^(kernel32|msvcrt|user32|ntdll|advapi32|shell32)\\.dll$")
