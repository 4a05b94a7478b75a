// Starts the program with exact Windows command lines, through CreateProcessW and never a shell that
// re-quotes, and tells from its behaviour which mode the command line selected. Without MIDI ports the
// product in automatic mode finds no pedal and exits with -1 at once; in manual mode it keeps its window
// open until it is closed. Before that it checks the test support's argument quoting: each row's arguments
// are quoted, handed to a copy of this program and to CommandLineToArgvW, and must come back unchanged.
//
//   CommandLineLauncher.exe <program path, which must contain a blank>
//
// Prints one line per row and exits with 0 when every row behaved as expected.
//
//   CommandLineLauncher.exe --start-child-and-wait <file>
//
// For the test support's process runner: starts a copy of itself that waits a minute, writes that copy's
// process id to the file, and waits a minute too.
//
//   CommandLineLauncher.exe --run <program path> <command tail>
//
// Starts the program with the command line "<program path>" <command tail>, the tail exactly as given (a
// Linux parent cannot hand Wine an argument with a blank unquoted), waits for it and exits with its exit
// code.
//
//   CommandLineLauncher.exe --window-texts <program path>
//
// Starts the program (an installer), waits until the texts of its first window stop changing, prints the
// text of each visible control in it ("--- <class>", then the text), closes the window as its close button
// does and exits with 0 (3 when no window showed within a minute).

#include "CommandLineQuoting.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

enum class Mode
{
    automatic,
    manual,
    anotherCopyRuns,
    failed
};

/** Long enough for a search that finds no port and a shutdown; a manual window is still open after it. */
constexpr DWORD automaticExitMs = 12000;

/** -1 as a process exit code. */
constexpr DWORD failureStatus = 0xffffffffu;

/** The guard a running copy of the program holds (platform/PlatformWindows.cpp). */
constexpr const wchar_t* runningCopyMutex = L"Global\\orlix-firmware-updater";

bool anotherCopyRuns()
{
    auto* mutex = OpenMutexW (SYNCHRONIZE, FALSE, runningCopyMutex);
    if (mutex == nullptr)
        return false;
    CloseHandle (mutex);
    return true;
}

Mode runWithCommandLine (const std::wstring& program, std::wstring commandLine)
{
    // A copy refused beside a running one ends under --autoupdate as an automatic run without a pedal does:
    // the row would pass without telling anything.
    if (anotherCopyRuns())
        return Mode::anotherCopyRuns;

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
        case Mode::anotherCopyRuns:
            return "not run: another copy of the program runs";
        default:
            return "did not start or failed otherwise";
    }
}

/** The child's side of the quoting table: writes each argument it was given, as its C runtime parsed the
    command line, to the file, one per line (UTF-16).
*/
constexpr const wchar_t* writeArgumentsOption = L"--write-arguments";

int writeArguments (int argc, wchar_t** argv)
{
    std::wstring text;
    for (int i = 3; i < argc; ++i)
        text += std::wstring (argv[i]) + L"\n";
    std::ofstream file (argv[2], std::ios::binary);
    file.write (reinterpret_cast<const char*> (text.data()), static_cast<std::streamsize> (text.size() * 2));
    return file ? 0 : 3;
}

constexpr const wchar_t* startChildOption = L"--start-child-and-wait";
constexpr const wchar_t* waitOption = L"--wait";

int startChildAndWait (const std::wstring& file)
{
    wchar_t self[MAX_PATH] {};
    GetModuleFileNameW (nullptr, self, MAX_PATH);
    auto line = testing_support::commandLine ({ self, waitOption });
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return 3;
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);

    std::ofstream (file.c_str()) << process.dwProcessId << "\n";
    Sleep (60000);
    return 0;
}

constexpr const wchar_t* runOption = L"--run";

int runAndWait (const std::wstring& program, const std::wstring& tail)
{
    auto line = L"\"" + program + L"\" " + tail;
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return 3;
    WaitForSingleObject (process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess (process.hProcess, &status);
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return static_cast<int> (status);
}

constexpr const wchar_t* windowTextsOption = L"--window-texts";

struct WindowSearch
{
    DWORD processId = 0;
    HWND found = nullptr;
};

BOOL CALLBACK findProcessWindow (HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<WindowSearch*> (context);
    DWORD owner = 0;
    GetWindowThreadProcessId (window, &owner);
    if (owner != search.processId || ! IsWindowVisible (window))
        return TRUE;
    search.found = window;
    return FALSE;
}

std::string utf8 (const std::wstring& text)
{
    const auto size = WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr,
                                           0, nullptr, nullptr);
    std::string bytes (static_cast<size_t> (size), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), bytes.data(), size, nullptr,
                         nullptr);
    return bytes;
}

/** A control's text in UTF-8, each line ending in "\n" (a rich edit control ends its lines with "\r").
    WM_GETTEXT, since GetWindowTextW does not ask a control of another process for its text.
*/
std::string textOf (HWND control)
{
    const auto length = SendMessageW (control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text (static_cast<size_t> (length) + 1, L'\0');
    const auto copied =
        SendMessageW (control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM> (text.data()));
    text.resize (static_cast<size_t> (copied));
    // An icon's control holds its resource's number, not a text.
    if (! text.empty() && text[0] == 0xffff)
        return {};

    std::wstring lines;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        lines += text[i] == L'\r' ? L'\n' : text[i];
    }
    return utf8 (lines);
}

BOOL CALLBACK addControlText (HWND control, LPARAM context)
{
    auto& texts = *reinterpret_cast<std::string*> (context);
    if (! IsWindowVisible (control))
        return TRUE;
    const auto text = textOf (control);
    if (text.empty())
        return TRUE;
    wchar_t name[64] {};
    GetClassNameW (control, name, 64);
    texts += "--- " + utf8 (name) + "\n" + text + "\n";
    return TRUE;
}

int printWindowTexts (const std::wstring& program)
{
    auto line = L"\"" + program + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return 3;

    // A page fills its controls after the window shows: the texts are taken once two looks, a quarter of a
    // second apart, agree.
    WindowSearch search { process.dwProcessId };
    std::string texts, before;
    for (int look = 0; look < 240 && (texts.empty() || texts != before); ++look)
    {
        Sleep (250);
        before = texts;
        texts.clear();
        search.found = nullptr;
        EnumWindows (findProcessWindow, reinterpret_cast<LPARAM> (&search));
        if (search.found != nullptr)
            EnumChildWindows (search.found, addControlText, reinterpret_cast<LPARAM> (&texts));
    }
    std::fwrite (texts.data(), 1, texts.size(), stdout);
    std::fflush (stdout);

    if (search.found != nullptr)
        PostMessageW (search.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject (process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess (process.hProcess, 1);
    WaitForSingleObject (process.hProcess, INFINITE);
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return search.found != nullptr ? 0 : 3;
}

std::vector<std::wstring> readArguments (const std::wstring& path)
{
    std::ifstream file (path.c_str(), std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const std::wstring text (reinterpret_cast<const wchar_t*> (bytes.data()), bytes.size() / 2);
    std::vector<std::wstring> arguments;
    for (std::wstring::size_type start = 0, end; (end = text.find (L'\n', start)) != std::wstring::npos;
         start = end + 1)
        arguments.push_back (text.substr (start, end - start));
    return arguments;
}

/** What the C runtime of a child started with the command line made of it (nothing when it did not run). */
std::vector<std::wstring> parsedByChild (const std::wstring& self, const std::wstring& output,
                                         const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> command { self, writeArgumentsOption, output };
    command.insert (command.end(), arguments.begin(), arguments.end());
    auto line = testing_support::commandLine (command);
    DeleteFileW (output.c_str());

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return { L"<did not start>" };
    WaitForSingleObject (process.hProcess, INFINITE);
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return readArguments (output);
}

/** What CommandLineToArgvW makes of the command line, without the program. */
std::vector<std::wstring> parsedByShell (const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> command { L"C:\\prog.exe" };
    command.insert (command.end(), arguments.begin(), arguments.end());
    const auto line = testing_support::commandLine (command);
    int count = 0;
    auto** parsed = CommandLineToArgvW (line.c_str(), &count);
    std::vector<std::wstring> result;
    for (int i = 1; i < count; ++i)
        result.emplace_back (parsed[i]);
    LocalFree (parsed);
    return result;
}

std::string shown (const std::vector<std::wstring>& arguments)
{
    std::string text = "[";
    for (auto& a : arguments)
    {
        text += text.size() > 1 ? ", '" : "'";
        for (auto c : a)
            text += c < 128 ? static_cast<char> (c) : '?';
        text += "'";
    }
    return text + "]";
}

/** Quotes each row's arguments and checks that both parsers give them back; returns the rows that did not. */
int checkQuoting (const std::wstring& self)
{
    const std::vector<std::vector<std::wstring>> rows = {
        { L"a\"", L"b" },
        { L"C:\\dir with blank\\", L"b" },
        { L"C:\\no-blank\\", L"b" },
        { L"", L"b", L"" },
        { L"two words", L"tab\there" },
        { L"\"quoted\"", L"\"", L"\"\"" },
        { L"back\\\"slash", L"two\\\\\"quote", L"odd\\\\\\" },
        { L"\\\\server\\share\\a b\\\\", L"--autoupdate" },
    };

    wchar_t folder[MAX_PATH] {};
    GetTempPathW (MAX_PATH, folder);
    const std::wstring output = std::wstring (folder) + L"command line launcher arguments.txt";

    int wrong = 0;
    for (const auto& row : rows)
    {
        const auto child = parsedByChild (self, output, row);
        const auto shell = parsedByShell (row);
        const bool right = child == row && shell == row;
        wrong += right ? 0 : 1;
        std::printf ("%-4s quoting %s", right ? "ok" : "FAIL", shown (row).c_str());
        if (! right)
            std::printf (": child read %s, CommandLineToArgvW %s", shown (child).c_str(),
                         shown (shell).c_str());
        std::printf ("\n");
        std::fflush (stdout);
    }
    DeleteFileW (output.c_str());
    return wrong;
}

} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc >= 3 && std::wstring (argv[1]) == writeArgumentsOption)
        return writeArguments (argc, argv);
    if (argc == 3 && std::wstring (argv[1]) == startChildOption)
        return startChildAndWait (argv[2]);
    if (argc == 4 && std::wstring (argv[1]) == runOption)
        return runAndWait (argv[2], argv[3]);
    if (argc == 3 && std::wstring (argv[1]) == windowTextsOption)
        return printWindowTexts (argv[2]);
    if (argc == 2 && std::wstring (argv[1]) == waitOption)
    {
        Sleep (60000);
        return 0;
    }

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
        { L" --autoupdate ", "\"<path with blanks>\" --autoupdate, then a blank", Mode::automatic },
        { L" \"--autoupdate\"", "\"<path with blanks>\" \"--autoupdate\"", Mode::automatic },
        { L" \"--autoupdate \"", "\"<path with blanks>\" \"--autoupdate \"", Mode::automatic },
        { L" --autoupdate extra", "\"<path with blanks>\" --autoupdate extra", Mode::manual },
        { L" -autoupdate", "\"<path with blanks>\" -autoupdate", Mode::manual },
        { L"", "\"<path with blanks>\" (no parameter)", Mode::manual },
    };

    wchar_t self[MAX_PATH] {};
    GetModuleFileNameW (nullptr, self, MAX_PATH);
    int wrong = checkQuoting (self);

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
