// Starts a program as a Windows parent does (CreateProcessW), waits for it and writes the exit code that
// GetExitCodeProcess gives, as a signed number (0, -1, -1073741819 for an access violation), to a file.
// scripts/test-real-stack runs the Windows rows through it: under Wine every program that has touched the
// MIDI driver ends as a Linux process with SIGSEGV after its own work is done, so the status a Linux parent
// sees is Wine's; the one a Windows parent reads is the program's. The program inherits this one's standard
// handles, so that its stdout and stderr go where this program's go.
//
//   windows_parent.exe STATUS-FILE SECONDS PROGRAM [ARGUMENT...]
//
// After SECONDS the program is ended (TerminateProcess) and STATUS-FILE says "timeout". Exits with 0 once
// STATUS-FILE is written, 1 when the program could not be started or the file not written, 2 on wrong
// arguments.

#include "CommandLineQuoting.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

namespace
{

/** A copy of a standard handle that a child inherits; the original may not be inheritable. */
HANDLE inheritable (DWORD which)
{
    const auto handle = GetStdHandle (which);
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        ! DuplicateHandle (GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool writeStatus (const wchar_t* path, const std::string& text)
{
    auto* file = _wfopen (path, L"w");
    if (file == nullptr)
        return false;
    const bool written = std::fputs ((text + "\n").c_str(), file) >= 0;
    return std::fclose (file) == 0 && written;
}

} // namespace

int wmain (int argc, wchar_t** argv)
{
    wchar_t* end = nullptr;
    const auto seconds = argc >= 4 ? std::wcstoul (argv[2], &end, 10) : 0;
    if (argc < 4 || end == argv[2] || *end != L'\0' || seconds == 0)
    {
        std::fputs ("usage: windows_parent.exe STATUS-FILE SECONDS PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const std::vector<std::wstring> arguments (argv + 3, argv + argc);
    auto commandLine = testing_support::commandLine (arguments);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable (STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable (STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable (STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (arguments.front().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process))
    {
        std::fprintf (stderr, "windows_parent: cannot start the program (error %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle (process.hThread);

    std::string status;
    if (WaitForSingleObject (process.hProcess, seconds * 1000) == WAIT_OBJECT_0)
    {
        DWORD code = 0;
        GetExitCodeProcess (process.hProcess, &code);
        status = std::to_string (static_cast<long> (static_cast<LONG> (code)));
    }
    else
    {
        TerminateProcess (process.hProcess, 1);
        WaitForSingleObject (process.hProcess, 10000);
        status = "timeout";
    }
    CloseHandle (process.hProcess);

    if (! writeStatus (argv[1], status))
    {
        std::fputs ("windows_parent: cannot write the status file\n", stderr);
        return 1;
    }
    return 0;
}
