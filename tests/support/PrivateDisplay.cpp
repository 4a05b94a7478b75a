#include "PrivateDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support
{

PrivateDisplay::PrivateDisplay()
{
    int fds[2];
    if (pipe (fds) != 0)
        return;

    pid = fork();
    if (pid == 0)
    {
        // -displayfd lets the server pick a free number itself and write it once it accepts connections,
        // so two tests starting servers at once cannot race for the same number.
        close (fds[0]);
        const int null = open ("/dev/null", O_RDWR);
        dup2 (null, 0);
        dup2 (null, 1);
        dup2 (null, 2);
        const auto fd = std::to_string (fds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                static_cast<char*> (nullptr));
        _exit (127);
    }
    close (fds[1]);

    if (pid > 0)
    {
        std::string digits;
        pollfd readable { fds[0], POLLIN, 0 };
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            const auto left = juce::roundToInt (deadline - juce::Time::getMillisecondCounterHiRes());
            if (poll (&readable, 1, juce::jmax (1, left)) <= 0)
                continue;

            char c = 0;
            if (read (fds[0], &c, 1) != 1)
                break; // the server ended without naming a display
            if (c == '\n')
            {
                if (! digits.empty())
                    name = ":" + juce::String (digits);
                break;
            }
            digits += c;
        }
    }
    close (fds[0]);
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}

} // namespace testing_support
