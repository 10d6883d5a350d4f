/*
 * Answers the program's platform questions with Windows calls, turning a system error code into
 * one line of text.
 */
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "tools/native.h"

namespace plughost::native {

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
    // Plain rename on Windows refuses to replace an existing file.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // Fetched at once, before another call can change it.
    const DWORD code = GetLastError();
    // Starts zeroed, so if FormatMessageA finds no text the string is empty and the message falls
    // back to the number, as in "error 5".
    char text[256] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text - 1, nullptr);
    std::string t(text);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '.')) t.pop_back();
    *error = t.empty() ? "error " + std::to_string(code) : t;
    return false;
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

unsigned long process_id() { return GetCurrentProcessId(); }

}  // namespace plughost::native
