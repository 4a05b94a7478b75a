#include "app/Application.h"

Application::Application() = default;

Application::~Application() = default;

const juce::String Application::getApplicationName()
{
    return "Quillamar by Brovanta";
}

const juce::String Application::getApplicationVersion()
{
    return "2.0";
}

bool Application::moreThanOneInstanceAllowed()
{
    return false;
}

bool Application::isAutomaticMode (const juce::String& commandLineParameters)
{
    return commandLineParameters.compareIgnoreCase ("--autoupdate") == 0;
}

void Application::initialise (const juce::String& commandLineParameters)
{
    const bool autoUpdate = isAutomaticMode (commandLineParameters);
    const int manualMode = autoUpdate ? 0 : 1;

    controller = std::make_unique<controller::Controller>();
    controller->start (manualMode);

    // Every message of the run is delivered inside this loop. It returns once the quit that the controller
    // requests on a CloseRequest has been dispatched; JUCE then skips its own loop and calls shutdown.
    juce::MessageManager::getInstance()->runDispatchLoop();
}

void Application::shutdown()
{
    juce::Thread::sleep (200);

    if (controller != nullptr)
    {
        setApplicationReturnValue (controller->getExitCode());
    }
    else if (isAutomaticMode (getCommandLineParameters()))
    {
        // A second copy refused by the single-instance lock never ran an update. Under --autoupdate a
        // script reads the exit status as the verdict, so it must not say success.
        setApplicationReturnValue (-1);
    }
}
