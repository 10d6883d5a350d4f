// A program for interruption_test.py: it writes FOLDER/out.png and, in the step named, starts
// an interruption from inside the step, through the wrapped system calls:
//   early    the program's first own code waits, FOLDER/started made, for a Ctrl-C from outside
//   made     the temporary file is made and about to get its deletion mark
//   renamed  the temporary file has lost its mark and is about to be renamed
// Each ends the process as interrupted; exit 3 means the interruption did not end it within a
// minute.
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system/file_replace.h"
#include "system/native.h"

namespace {

std::string g_step;
HANDLE g_interrupter = nullptr;  // the interruption's thread, once started
HANDLE g_on_its_way = CreateEventW(nullptr, TRUE, FALSE, nullptr);
DWORD g_main_thread = GetCurrentThreadId();

DWORD WINAPI interrupt(void*) {
    SetEvent(g_on_its_way);
    kv::system::end_as_interrupted();
}

// The interruption comes on a thread of its own, as the console's does. Once that thread is on
// its way the step is given a grace in which an interruption that did not wait for it would end
// the process with the step half done; a slow machine can only make that grace too short to
// catch the fault, never fail a sound build.
void interrupt_here(const char* step) {
    if (g_step != step) return;
    g_step.clear();
    g_interrupter = CreateThread(nullptr, 0, interrupt, nullptr, 0, nullptr);
    WaitForSingleObject(g_on_its_way, 60000);
    Sleep(500);
}

// After the step the program goes no further until the interruption has ended it, so when it
// does is not a race with the rest of the program.
void await_interruption() {
    if (g_interrupter != nullptr && GetCurrentThreadId() == g_main_thread) WaitForSingleObject(g_interrupter, 60000);
}

// Before main and before the C++ run-time's own objects: as early as a program's code can be.
struct EarlyWait {
    EarlyWait() {
        const std::wstring line = GetCommandLineW();
        const size_t at = line.rfind(L" early");
        if (at == std::wstring::npos || at + 6 != line.size()) return;
        CloseHandle(CreateFileW(L"started", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        for (;;) Sleep(10);
    }
} g_early __attribute__((init_priority(101)));

}  // namespace

extern "C" {
extern BOOL(WINAPI* real_write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) __asm__("___real__imp__WriteFile@20");
BOOL WINAPI write_file_seen(HANDLE h, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    await_interruption();
    return real_write_file(h, bytes, size, written, overlapped);
}
BOOL(WINAPI* wrap_write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) __asm__("___wrap__imp__WriteFile@20") =
    write_file_seen;

extern BOOL(WINAPI* real_set_file_information)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) __asm__(
    "___real__imp__SetFileInformationByHandle@16");
BOOL WINAPI set_file_information_seen(HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID info, DWORD size) {
    if (c == FileDispositionInfo && static_cast<FILE_DISPOSITION_INFO*>(info)->DeleteFile) interrupt_here("made");
    return real_set_file_information(h, c, info, size);
}
BOOL(WINAPI* wrap_set_file_information)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) __asm__(
    "___wrap__imp__SetFileInformationByHandle@16") = set_file_information_seen;

NTSTATUS NTAPI real_set_information(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS) __asm__(
    "___real_NtSetInformationFile@20");
NTSTATUS NTAPI set_information_seen(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size, FILE_INFORMATION_CLASS c) __asm__(
    "___wrap_NtSetInformationFile@20");
NTSTATUS NTAPI set_information_seen(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size, FILE_INFORMATION_CLASS c) {
    if (c == FileRenameInformation) interrupt_here("renamed");
    return real_set_information(h, io, info, size, c);
}
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    g_step = argv[2];
    std::string error;
    kv::system::write_file_replacing(std::string(argv[1]) + "/out.png", std::vector<uint8_t>(100000, 7), &error);
    await_interruption();
    return 3;
}
