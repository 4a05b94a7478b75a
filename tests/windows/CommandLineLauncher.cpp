// Starts the program with exact Windows command lines, through CreateProcessW and never a shell that
// re-quotes, and tells from its behaviour which mode the command line selected. Without MIDI ports the
// product in automatic mode finds no pedal and exits with -1 at once; in manual mode it keeps its window
// open until it is closed.
//
//   CommandLineLauncher.exe <program path, which must contain a blank>
//
// Prints one line per row and exits with 0 when every row behaved as expected.

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{

enum class Mode
{
    automatic,
    manual,
    failed
};

/** Long enough for a search that finds no port and a shutdown; a manual window is still open after it. */
constexpr DWORD automaticExitMs = 12000;

/** -1 as a process exit code. */
constexpr DWORD failureStatus = 0xffffffffu;

Mode runWithCommandLine (const std::wstring& program, std::wstring commandLine)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};

    if (! CreateProcessW (program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return Mode::failed;

    Mode mode = Mode::failed;
    if (WaitForSingleObject (process.hProcess, automaticExitMs) == WAIT_OBJECT_0)
    {
        DWORD status = 0;
        GetExitCodeProcess (process.hProcess, &status);
        if (status == failureStatus)
            mode = Mode::automatic;
    }
    else
    {
        // Still open: manual mode. It must be gone before the next row, which it would refuse to run
        // beside it (single instance).
        mode = Mode::manual;
        TerminateProcess (process.hProcess, 0);
        WaitForSingleObject (process.hProcess, INFINITE);
    }

    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return mode;
}

const char* nameOf (Mode mode)
{
    switch (mode)
    {
        case Mode::automatic:
            return "automatic";
        case Mode::manual:
            return "manual";
        default:
            return "did not start or failed otherwise";
    }
}

} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2 || std::wstring (argv[1]).find (L' ') == std::wstring::npos)
    {
        std::fprintf (stderr, "usage: CommandLineLauncher <program path with a blank in it>\n");
        return 2;
    }

    const std::wstring program = argv[1];
    const std::wstring quoted = L"\"" + program + L"\"";

    struct Row
    {
        const wchar_t* parameters; ///< what follows the quoted program path on the command line
        const char* shown;
        Mode expected;
    };

    const Row rows[] = {
        { L" --autoupdate", "\"<path with blanks>\" --autoupdate", Mode::automatic },
        { L" --AutoUpdate", "\"<path with blanks>\" --AutoUpdate", Mode::automatic },
        { L" --autoupdate ", "\"<path with blanks>\" --autoupdate, then a blank", Mode::manual },
        { L" --autoupdate extra", "\"<path with blanks>\" --autoupdate extra", Mode::manual },
        { L" -autoupdate", "\"<path with blanks>\" -autoupdate", Mode::manual },
        { L"", "\"<path with blanks>\" (no parameter)", Mode::manual },
    };

    int wrong = 0;
    for (const auto& row : rows)
    {
        const auto mode = runWithCommandLine (program, quoted + row.parameters);
        const bool right = mode == row.expected;
        wrong += right ? 0 : 1;
        std::printf ("%-4s %-52s %s (expected %s)\n", right ? "ok" : "FAIL", row.shown, nameOf (mode),
                     nameOf (row.expected));
        std::fflush (stdout);
    }

    return wrong == 0 ? 0 : 1;
}
