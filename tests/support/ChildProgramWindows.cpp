// The Windows side of ChildProgram: CreateProcessW, with the output file as the child's stdout and stderr.

#ifdef _WIN32

#include "ChildProgram.h"

#include <windows.h>

#include <map>

namespace testing_support
{

struct ChildProgram::Platform
{
    PROCESS_INFORMATION process {};
};

namespace
{
/** One argument as the C runtime's parser reads it back: quoted when it holds a blank or a quote. */
juce::String quoteArgument (const juce::String& argument)
{
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\""))
        return argument;
    return argument.replace ("\"", "\\\"").quoted();
}

/** The test's environment with the entries laid over it, as the block CreateProcessW takes. */
std::wstring environmentBlock (const juce::StringArray& entries)
{
    std::map<juce::String, juce::String> byName;
    const auto add = [&byName] (const juce::String& entry)
    { byName[entry.upToFirstOccurrenceOf ("=", false, false).toUpperCase()] = entry; };

    if (auto* strings = GetEnvironmentStringsW())
    {
        for (auto* e = strings; *e != 0; e += wcslen (e) + 1)
            if (*e != L'=') // the per-drive current folders
                add (juce::String (e));
        FreeEnvironmentStringsW (strings);
    }
    for (auto& e : entries)
        add (e);

    std::wstring block;
    for (auto& [name, entry] : byName)
        block += entry.toWideCharPointer() + std::wstring (1, L'\0');
    block += L'\0';
    return block;
}
} // namespace

ChildProgram::ChildProgram (const Command& command)
    : platform (std::make_unique<Platform>())
{
    if (command.arguments.isEmpty())
        return;

    juce::StringArray quoted;
    for (auto& a : command.arguments)
        quoted.add (quoteArgument (a));
    std::wstring commandLine = quoted.joinIntoString (" ").toWideCharPointer();

    auto extra = command.environment;
    extra.add (alsaIsolation);
    auto environment = environmentBlock (extra);

    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    const auto output = CreateFileW (outputFile.getFile().getFullPathName().toWideCharPointer(),
                                     GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const auto input = CreateFileW (L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;

    const auto directory = command.workingDirectory.getFullPathName();
    if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                          command.workingDirectory != juce::File() ? directory.toWideCharPointer() : nullptr,
                          &startup, &platform->process))
        platform->process = {};

    CloseHandle (output);
    CloseHandle (input);
    if (platform->process.hThread != nullptr)
        CloseHandle (platform->process.hThread);
}

ChildProgram::~ChildProgram()
{
    kill();
    if (started())
        CloseHandle (platform->process.hProcess);
}

bool ChildProgram::started() const
{
    return platform->process.hProcess != nullptr;
}

bool ChildProgram::isRunning()
{
    if (status || ! started())
        return false;

    if (WaitForSingleObject (platform->process.hProcess, 0) != WAIT_OBJECT_0)
        return true;

    DWORD code = 0;
    GetExitCodeProcess (platform->process.hProcess, &code);
    status = static_cast<int> (code);
    return false;
}

std::optional<int> ChildProgram::waitForExit (int timeoutMs)
{
    if (isRunning())
        WaitForSingleObject (platform->process.hProcess, static_cast<DWORD> (juce::jmax (0, timeoutMs)));
    isRunning();
    return status;
}

void ChildProgram::interrupt()
{
    // A GUI program has no console to send Ctrl+C to: ending it is the nearest a test can do.
    kill();
}

void ChildProgram::kill()
{
    if (isRunning())
    {
        TerminateProcess (platform->process.hProcess, 1);
        waitForExit (10000);
    }
}

int ChildProgram::processId() const
{
    return static_cast<int> (platform->process.dwProcessId);
}

} // namespace testing_support

#endif
