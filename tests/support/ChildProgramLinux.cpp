// The POSIX side of ChildProgram: posix_spawn, with the output file as the child's stdout and stderr. The
// child leads a process group of its own, so that a kill also ends what it started (a shell's commands, a
// build's compilers). Its exit is observed without reaping it: while it is an unreaped zombie its id cannot
// be reused, so the group can still be killed safely; it is reaped only by kill. The groups of the children
// not yet reaped are also kept where a signal handler can reach them (endChildrenOnFatalSignals).

#ifndef _WIN32

#include "ChildProgram.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support
{

struct ChildProgram::Platform
{
    pid_t pid = -1;
    /** Once reaped (or found not to be our child), the id may belong to someone else: never signalled. */
    bool reaped = false;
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

/** The process groups of the children not yet reaped, 0 in a free slot: a fixed array of lock-free atomics,
    which a signal handler may read. More children at once than slots only go unrecorded.
*/
std::atomic<pid_t> liveGroups[256];
static_assert (std::atomic<pid_t>::is_always_lock_free);

void rememberGroup (pid_t group)
{
    for (auto& slot : liveGroups)
    {
        pid_t free = 0;
        if (slot.compare_exchange_strong (free, group))
            return;
    }
}

void forgetGroup (pid_t group)
{
    for (auto& slot : liveGroups)
    {
        auto expected = group;
        if (slot.compare_exchange_strong (expected, 0))
            return;
    }
}

// Async-signal-safe: atomic loads, kill and raise. The handler was reset to the default on entry
// (SA_RESETHAND), and the signal stays blocked until it returns: then the process dies of it, as it would
// have without the handler, and a shell or ctest sees that.
extern "C" void endChildrenAndDie (int signalNumber)
{
    for (auto& slot : liveGroups)
        if (const auto group = slot.load(); group > 0)
            ::kill (-group, SIGKILL);
    raise (signalNumber);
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

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);
    if (posix_spawnp (&platform->pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        platform->pid = -1;
    else
        rememberGroup (platform->pid);
    posix_spawnattr_destroy (&attributes);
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
    if (status || ! started() || platform->reaped)
        return false;

    siginfo_t info {};
    int result = 0;
    do
        result = waitid (P_PID, static_cast<id_t> (platform->pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result == -1 && errno == EINTR);

    if (result == -1)
    {
        // Not (or no longer) our child: nothing to wait for, and its id is not ours to signal.
        forgetGroup (platform->pid);
        platform->reaped = true;
        status = -1;
        return false;
    }

    if (info.si_pid == 0)
        return true;

    status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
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
    if (! started() || platform->reaped)
        return;

    // The whole group, also when the child itself has ended: what it started may live on. The child is
    // unreaped until below, so the group's id is still ours.
    ::kill (-platform->pid, SIGKILL);
    // Before the reaping, after which the id may be given to another process.
    forgetGroup (platform->pid);

    int raw = 0;
    pid_t reaped = 0;
    do
        reaped = waitpid (platform->pid, &raw, 0);
    while (reaped == -1 && errno == EINTR);
    platform->reaped = true;

    if (! status)
        status = reaped != platform->pid ? -1 : WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
}

int ChildProgram::processId() const
{
    return static_cast<int> (platform->pid);
}

void ChildProgram::endChildrenOnFatalSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = endChildrenAndDie;
    action.sa_flags = SA_RESETHAND;
    // One of the others arriving meanwhile waits: the process dies of the first.
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);
    sigaddset (&action.sa_mask, SIGHUP);
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        // A signal ignored from the start (nohup, a shell's background job) stays ignored.
        struct sigaction current
        {
        };
        if (sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction (signalNumber, &action, nullptr);
    }
}

} // namespace testing_support

#endif
