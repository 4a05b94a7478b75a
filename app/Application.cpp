#include "app/Application.h"

#include "app/CommandLine.h"
#include "message/CloseRequest.h"
#include "midi/Midi.h"

#include <iostream>

Application::Application() = default;

Application::~Application()
{
    destroyComponents();
}

const juce::String Application::getApplicationName()
{
    return "Quillamar by Brovanta";
}

const juce::String Application::getApplicationVersion()
{
    return version();
}

juce::String Application::version()
{
    // CMake's PROJECT_VERSION, which the packages and the installer carry too: one number to change.
    return UPDATER_VERSION;
}

juce::String Application::programName()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension();
}

bool Application::moreThanOneInstanceAllowed()
{
    // JUCE's own lock is a file in /var/tmp that the first account to run the program owns; other accounts
    // then cannot take it and run unchecked. initialise claims the program's own guard instead.
    return true;
}

bool Application::isAutomaticMode (const juce::StringArray& arguments)
{
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    return app::readCommandLine (texts) == app::Request::automaticUpdate;
}

std::vector<std::string> Application::commandLineArguments (int argc, const char** argv)
{
    // Kept as bytes: the switches are ASCII, and the rule compares bytes, so nothing needs decoding.
    return argc > 1 ? std::vector<std::string> (argv + 1, argv + argc) : std::vector<std::string>();
}

std::vector<std::string> Application::commandLineArguments()
{
    std::vector<std::string> texts;
    for (const auto& argument : getCommandLineParameterArray())
        texts.push_back (argument.toStdString());
    return texts;
}

std::optional<int> Application::answerBeforeStarting (const std::vector<std::string>& arguments)
{
    const auto request = app::readCommandLine (arguments);
    if (request != app::Request::version && request != app::Request::help)
        return {};

    // The figures of this build, never typed: the image's descriptor as the model reads it.
    const FirmwareClass firmware;
    const app::ProgramFacts facts { programName().toStdString(), version().toStdString(),
                                    firmware.getProductName().toStdString(),
                                    firmware.getVersion().toStdString(), firmware.getRevision() };

    std::cout << (request == app::Request::version ? app::versionText (facts) : app::usageText (facts))
              << std::flush;
    if (std::cout)
        return 0;

    // A script that reads the answer must not take a lost one (stdout closed, a full disk) for it.
    std::cerr << facts.program << ": cannot write to standard output" << std::endl;
    return -1;
}

juce::String Application::findDisplayProblem()
{
    if (const auto problem = platform::displayProblem(); ! problem.empty())
        return problem;

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return "no display: the display has no screen to show a window on; run it from a desktop session";

    return {};
}

std::unique_ptr<midi::MidiIf> Application::createMidiLink()
{
    return std::make_unique<midi::Midi>();
}

std::unique_ptr<downloader::Downloader>
Application::createDownloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link,
                               bool autoUpdate)
{
    return std::make_unique<downloader::Downloader> (controllerToPostTo, link, autoUpdate);
}

void Application::assemble (bool autoUpdate)
{
    automaticMode = autoUpdate;
    midiLink = createMidiLink();
    firmware = std::make_unique<FirmwareClass>();
    controller = std::make_unique<controller::Controller>();
    windowSupport = platform::startWindowSupport();
    mainWindow = std::make_unique<view::MainUI> (controller.get());
    downloader = createDownloader (controller.get(), midiLink.get(), autoUpdate);
    model = std::make_unique<model::Model> (controller.get(), firmware.get());

    controller->setModel (model.get());
    controller->setView (mainWindow.get());
    controller->setDownloader (downloader.get());
}

void Application::watchStopRequests()
{
    stopRequests = platform::watchStopRequests ([this] { stopRequested(); });
}

void Application::stopRequested()
{
    // Whoever sends a signal has decided already: there is nobody to ask, in either mode.
    if (controller != nullptr)
        controller->post (new message::CloseRequest (true));
    else
        quit();
}

void Application::destroyComponents()
{
    downloader.reset();

    // Closing the ports first means no incoming message can reach the link's callback while the link
    // object is being torn down.
    if (midiLink != nullptr)
        midiLink->closeAll();

    midiLink.reset();
    firmware.reset();
    controller.reset();
    model.reset();
    mainWindow.reset();
    windowSupport.reset();
}

void Application::initialise (const juce::String&)
{
    // First of all: a Ctrl+C or SIGTERM from here on ends the run in order, however early it comes (it is
    // acted on once the message loop runs).
    watchStopRequests();

    // JUCE's parameter string on Windows is the raw command tail, quotes and blanks included.
    automaticMode = isAutomaticMode (getCommandLineParameterArray());
    const auto program = programName();

    // Two copies would stream into one pedal at once. Claimed before any port or window exists, so a
    // refused copy has touched nothing; a script under --autoupdate reads the status as the verdict, so a
    // refused copy must not say success.
    auto claim = platform::tryClaimSingleInstance (singleInstanceName);
    switch (claim.outcome)
    {
        case platform::SingleInstanceClaim::Outcome::claimed:
            singleInstance = std::move (claim.guard);
            break;

        case platform::SingleInstanceClaim::Outcome::heldByAnotherCopy:
            refuseAsSecondCopy();
            return;

        case platform::SingleInstanceClaim::Outcome::notClaimable:
            // No other copy is known to run, and refusing would leave the owner with no updater at all;
            // but whoever reads stderr must know that a second copy would not be stopped.
            std::cerr << program << ": the guard against a second copy could not be claimed ("
                      << claim.problem << "); running without it" << std::endl;
            break;
    }

    // Without a display the first window would crash the program. A script (cron, ssh) must get the
    // failure status and a reason instead, and nothing of the run starts: no pedal, no MIDI link.
    if (const auto problem = findDisplayProblem(); problem.isNotEmpty())
    {
        std::cerr << program << ": " << problem << std::endl;
        setApplicationReturnValue (-1);
        quit();
        return;
    }

    if (! prepare())
        return;

    const int manualMode = automaticMode ? 0 : 1;

    // Before the first window, so that it opens at its final size.
    if (const auto scale = platform::extraDisplayScale(); scale != 1.0)
        juce::Desktop::getInstance().setGlobalScaleFactor (static_cast<float> (scale));

    assemble (automaticMode);

    // One line per failure, where a script or a terminal looks first; the window shows the same cause as
    // the status line's tooltip.
    controller->setFailureReport ([program] (const juce::String& cause)
                                  { std::cerr << program << ": update failed: " << cause << std::endl; });

    controller->start (manualMode);

    // Every message of the run is delivered inside this loop. It returns once the quit that the controller
    // requests on a CloseRequest has been dispatched; JUCE then skips its own loop and calls shutdown.
    juce::MessageManager::getInstance()->runDispatchLoop();
}

void Application::refuseAsSecondCopy()
{
    std::cerr << programName()
              << ": another copy is already running (only one may talk to the pedal at a time)" << std::endl;
    setApplicationReturnValue (automaticMode ? -1 : 0);

    // Started from a menu, nobody reads stderr: the owner must see why no window opened. A script
    // (--autoupdate) has nobody to press OK, and without a display the line above is all there can be.
    if (automaticMode || findDisplayProblem().isNotEmpty())
    {
        quit();
        return;
    }

    platform::showNotice (refusalTitle, refusalText, [] { quit(); });
}

int Application::getExitStatus() const
{
    if (controller == nullptr)
        return 0;

    // Under --autoupdate the exit status is the verdict a script acts on: a run that ends before the update
    // has (window closed, program interrupted) must not read as a successful update.
    if (automaticMode && ! controller->hasVerdict())
        return -1;

    return controller->getExitCode();
}

void Application::shutdown()
{
    juce::Thread::sleep (200);

    if (controller != nullptr)
        setApplicationReturnValue (getExitStatus());
}
