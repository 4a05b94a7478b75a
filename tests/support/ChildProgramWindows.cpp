// The Windows side of ChildProgram: CreateProcessW, with the output file as the child's stdout and stderr,
// in a job object of its own so that ending it ends whatever it started too.

#ifdef _WIN32

#include "ChildProgram.h"
#include "tests/windows/CommandLineQuoting.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support
{

struct ChildProgram::Platform
{
    PROCESS_INFORMATION process {};

    /** Holds the child and every process it starts; closing the last handle ends them all. */
    HANDLE job = nullptr;
};

namespace
{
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

    std::vector<std::wstring> arguments;
    for (auto& a : command.arguments)
        arguments.emplace_back (a.toWideCharPointer());
    auto line = commandLine (arguments);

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

    // A time-out must end the whole tree (a build with its compilers, a shell with its commands), not only
    // the direct child: the child starts suspended, joins a kill-on-close job, then runs.
    platform->job = CreateJobObjectW (nullptr, nullptr);
    if (platform->job != nullptr)
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject (platform->job, JobObjectExtendedLimitInformation, &limits, sizeof (limits));
    }

    const auto directory = command.workingDirectory.getFullPathName();
    if (! CreateProcessW (nullptr, line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED,
                          environment.data(),
                          command.workingDirectory != juce::File() ? directory.toWideCharPointer() : nullptr,
                          &startup, &platform->process))
        platform->process = {};

    CloseHandle (output);
    CloseHandle (input);
    if (platform->process.hThread != nullptr)
    {
        if (platform->job != nullptr &&
            ! AssignProcessToJobObject (platform->job, platform->process.hProcess))
        {
            CloseHandle (platform->job);
            platform->job = nullptr;
        }
        ResumeThread (platform->process.hThread);
        CloseHandle (platform->process.hThread);
    }
}

ChildProgram::~ChildProgram()
{
    kill();
    if (started())
        CloseHandle (platform->process.hProcess);
    if (platform->job != nullptr)
        CloseHandle (platform->job); // ends whatever the child left running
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
    if (platform->job != nullptr)
        TerminateJobObject (platform->job, 1); // the child's own children too, even after it has ended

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

void ChildProgram::endChildrenOnFatalSignals()
{
    // Nothing to do: each child's job object ends with its last handle, so with this process however it ends.
}

} // namespace testing_support

#endif
