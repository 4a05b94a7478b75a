#include "app/Application.h"

// START_JUCE_APPLICATION with one step first. JUCE reads the arguments only once it has started, and the
// application needs a display and claims the single-instance guard before it looks at them; --version and
// --help must answer without either, so they are answered here, before anything of JUCE runs. The macros
// give main (argc, argv) on Linux and WinMain, with no arguments, on Windows.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wmissing-prototypes")
JUCE_CREATE_APPLICATION_DEFINE (Application)

extern "C" JUCE_MAIN_FUNCTION
{
    const auto arguments = Application::commandLineArguments (JUCE_MAIN_FUNCTION_ARGS);
    if (const auto status = Application::answerBeforeStarting (arguments))
        return *status;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
