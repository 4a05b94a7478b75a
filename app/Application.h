#pragma once

#include "controller/Controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The program's entry object: reads the command line once, assembles and wires the components, starts
    the controller and stays in the message loop until a quit is requested.
*/
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLineParameters) override;
    void shutdown() override;

    /** Automatic mode is on exactly when the whole parameter string is the switch, ignoring letter case. */
    static bool isAutomaticMode (const juce::String& commandLineParameters);

private:
    std::unique_ptr<controller::Controller> controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
