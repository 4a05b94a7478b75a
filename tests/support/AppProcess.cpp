#include "AppProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{

AppProcess::AppProcess (const juce::String& program, const juce::StringArray& arguments,
                        const juce::StringArray& environment)
    : stderrFile (juce::File::createTempFile ("stderr.txt"))
    , startedAt (juce::Time::getMillisecondCounterHiRes())
{
    const auto path = juce::File (UPDATER_BIN_DIR).getChildFile (program).getFullPathName();

    std::vector<std::string> args { path.toStdString() };
    for (auto& a : arguments)
        args.push_back (a.toStdString());

    pid = fork();
    if (pid == 0)
    {
        const int err = open (stderrFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open ("/dev/null", O_RDWR);
        dup2 (null, 0);
        dup2 (null, 1);
        dup2 (err, 2);

        for (auto& e : environment)
            setenv (e.upToFirstOccurrenceOf ("=", false, false).toRawUTF8(),
                    e.fromFirstOccurrenceOf ("=", false, false).toRawUTF8(), 1);

        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        execv (argv[0], argv.data());
        _exit (127);
    }
}

AppProcess::~AppProcess()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
    stderrFile.deleteFile();
}

bool AppProcess::isRunning()
{
    if (status || pid <= 0)
        return false;

    int raw = 0;
    if (waitpid (pid, &raw, WNOHANG) == pid)
    {
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        return false;
    }
    return true;
}

std::optional<int> AppProcess::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (10);
    return status;
}

void AppProcess::interrupt()
{
    if (isRunning())
        kill (pid, SIGINT);
}

juce::String AppProcess::readStderr() const
{
    return stderrFile.loadFileAsString();
}

double AppProcess::millisecondsSinceStart() const
{
    return juce::Time::getMillisecondCounterHiRes() - startedAt;
}

} // namespace testing_support
