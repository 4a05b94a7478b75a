#pragma once

#include "controller/Controller.h"
#include "downloader/Downloader.h"
#include "firmware/FirmwareClass.h"
#include "midi/MidiIf.h"
#include "model/Model.h"
#include "platform/Platform.h"
#include "view/MainUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    /** Automatic mode is on exactly when there is one argument and it is the switch, ignoring letter case,
        blanks around it and a pair of double quotes around it. A launcher that quotes every argument, or
        Windows' raw command tail with a blank at its end, must select the same mode as a plain shell. The
        rule is app::readCommandLine's.
    */
    static bool isAutomaticMode (const juce::StringArray& arguments);

    /** The arguments after the program's name, from an entry point that gets them: main's argv. */
    static std::vector<std::string> commandLineArguments (int argc, const char** argv);

    /** The same where the entry point gets none (WinMain): JUCE's own parse of the command line, the one
        initialise reads the mode from.
    */
    static std::vector<std::string> commandLineArguments();

    /** Answers --version and --help on standard output, before JUCE starts: with no display, no
        single-instance guard, no window and no MIDI port. Returns the exit status when it answered (0, or
        -1 when the text could not be written), nothing when the program is to run.
    */
    static std::optional<int> answerBeforeStarting (const std::vector<std::string>& arguments);

    /** CMake's PROJECT_VERSION. */
    static juce::String version();

    /** The program's file name without its extension, which its lines on stderr start with. */
    static juce::String programName();

    /** The name that one running copy of either program holds for the whole machine. */
    static constexpr const char* singleInstanceName = "orlix-firmware-updater";

    /** The box that a second copy started by hand shows before it ends, as the refused copy's only window. */
    static constexpr const char* refusalTitle = "Firmware Updater is already running";
    static constexpr const char* refusalText =
        "Another copy of the Firmware Updater is running on this computer, possibly under another user "
        "account. Only one copy may talk to the pedal at a time.\n\nClose the other copy first, then start "
        "the updater again.";

    /** Why no window can be shown (no display, or one JUCE finds no screen on), as one line that says what
        to do; empty when there is a display. Message thread.
    */
    static juce::String findDisplayProblem();

    /** Creates and wires the components; the main window shows itself. Posts nothing. */
    void assemble (bool autoUpdate);

    /** Whether the parameter string selected automatic mode (set by initialise or assemble). */
    bool isRunningAutomatically() const noexcept { return automaticMode; }

    /** From now on Ctrl+C and SIGTERM (on Windows the console's Ctrl+C, Ctrl+Break and close) end the
        program as a close the user confirmed does: an update they cut short is reported as interrupted and
        the run ends with -1; otherwise the program ends as its window's close would end it. initialise
        calls it; message thread.
    */
    void watchStopRequests();

    /** Deletes the components, the downloader first: its transfer thread uses the MIDI link and posts to
        the controller, so both must outlive it. Safe to call more than once.
    */
    void destroyComponents();

    /** The process exit status the run ends with: the controller's exit code, except that under
        --autoupdate a run that ends before its verdict is a failure.
    */
    int getExitStatus() const;

    controller::Controller* getController() const noexcept { return controller.get(); }
    view::MainUI* getMainWindow() const noexcept { return mainWindow.get(); }
    downloader::Downloader* getDownloader() const noexcept { return downloader.get(); }
    model::Model* getModel() const noexcept { return model.get(); }

protected:
    /** The link the downloader talks to the pedal through: the computer's own MIDI ports. */
    virtual std::unique_ptr<midi::MidiIf> createMidiLink();

    /** The downloader, with the pauses the pedal needs. */
    virtual std::unique_ptr<downloader::Downloader>
    createDownloader (controller::ControllerIF* controllerToPostTo, midi::MidiIf* link, bool autoUpdate);

    /** Lets a variant refuse to start (it has then set the return value and asked to quit). */
    virtual bool prepare() { return true; }

private:
    void stopRequested();

    /** Says that another copy holds the guard (stderr; by hand, with a display, the box too) and ends the
        run: 0 by hand, once the box is closed; -1 under --autoupdate, at once. Message thread.
    */
    void refuseAsSecondCopy();

    // Until the very end: a second Ctrl+C during shutdown must not cut the ports' closing short.
    std::unique_ptr<platform::StopRequestWatch> stopRequests;
    // First in, last out: held until everything that talks to the pedal is gone.
    std::unique_ptr<platform::SingleInstanceGuard> singleInstance;
    std::unique_ptr<platform::WindowSupport> windowSupport;
    std::unique_ptr<view::MainUI> mainWindow;
    std::unique_ptr<downloader::Downloader> downloader;
    std::unique_ptr<model::Model> model;
    std::unique_ptr<controller::Controller> controller;
    std::unique_ptr<FirmwareClass> firmware;
    std::unique_ptr<midi::MidiIf> midiLink;

    bool automaticMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
