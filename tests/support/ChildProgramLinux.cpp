// The POSIX side of ChildProgram: posix_spawn, with the output file as the child's stdout and stderr.

#ifndef _WIN32

#include "ChildProgram.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support
{

struct ChildProgram::Platform
{
    pid_t pid = -1;
};

namespace
{
/** The test's environment with the entries laid over it, each NAME once. */
std::vector<std::string> environmentFor (const juce::StringArray& entries)
{
    std::map<std::string, std::string> byName;
    const auto add = [&byName] (const std::string& entry)
    { byName[entry.substr (0, entry.find ('='))] = entry; };

    for (auto** e = environ; *e != nullptr; ++e)
        add (*e);
    for (auto& e : entries)
        add (e.toStdString());

    std::vector<std::string> all;
    for (auto& [name, entry] : byName)
        all.push_back (entry);
    return all;
}

std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
    return pointers;
}
} // namespace

ChildProgram::ChildProgram (const Command& command)
    : platform (std::make_unique<Platform>())
{
    if (command.arguments.isEmpty())
        return;

    std::vector<std::string> arguments;
    for (auto& a : command.arguments)
        arguments.push_back (a.toStdString());

    auto extra = command.environment;
    extra.add (alsaIsolation);
    auto environment = environmentFor (extra);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto output = outputFile.getFile().getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    const auto directory = command.workingDirectory.getFullPathName().toStdString();
    if (command.workingDirectory != juce::File())
        posix_spawn_file_actions_addchdir_np (&actions, directory.c_str());

    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);
    if (posix_spawnp (&platform->pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        platform->pid = -1;
    posix_spawn_file_actions_destroy (&actions);
}

ChildProgram::~ChildProgram()
{
    kill();
}

bool ChildProgram::started() const
{
    return platform->pid > 0;
}

bool ChildProgram::isRunning()
{
    if (status || ! started())
        return false;

    int raw = 0;
    if (waitpid (platform->pid, &raw, WNOHANG) != platform->pid)
        return true;

    status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
    return false;
}

std::optional<int> ChildProgram::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);
    return status;
}

void ChildProgram::interrupt()
{
    if (isRunning())
        ::kill (platform->pid, SIGINT);
}

void ChildProgram::kill()
{
    if (isRunning())
    {
        ::kill (platform->pid, SIGKILL);
        waitForExit (10000);
    }
}

int ChildProgram::processId() const
{
    return static_cast<int> (platform->pid);
}

} // namespace testing_support

#endif
