#pragma once

#include "view/HelpWindow.h"
#include "view/SpaceKeyClicks.h"
#include "view/Updater.h"
#include "view/ViewInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace view
{

/** The application's fixed-size main window and the view that the controller posts to. It opens a help
    window for each help text, asks the user whether to stop an update when the controller wants to know,
    and passes every other message, the same object, on to the panel that fills it. Its close button asks
    the controller to end the program instead of closing anything.

    Thread contract: constructed, handled and destroyed on the message thread; other threads may only post.
*/
class MainUI : public ViewInterface, public juce::DocumentWindow
{
public:
    explicit MainUI (controller::ControllerIF* controllerToPostTo);
    ~MainUI() override;

    void handle (const message::BaseMessage& message) override;
    void closeButtonPressed() override;

    /** For tests and snapshots; the window stays the owner of all four. The tooltip window exists only
        while the pointer is over this window (see below), the stop question only until it is answered.
    */
    Updater& getUpdaterPanel() const noexcept { return *updaterPanel; }
    HelpWindow* getHelpWindow() const noexcept { return helpWindow.get(); }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    juce::AlertWindow* getStopQuestion() const noexcept { return stopQuestion.get(); }

    /** The stop question's answers, as its buttons return them. Escape and closing the question's own
        window give keepUpdating too.
    */
    enum StopAnswer
    {
        keepUpdating = 0,
        stopUpdate = 1
    };

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** The window takes the keyboard focus itself when it is activated with no control to return to (as
        when it first opens); it hands it on to the panel's controls (see Updater::placeFocus).
    */
    void focusGained (FocusChangeType cause) override;

    /** A control that gets the focus while it is disabled hands it to the window. On reactivation JUCE
        gives the focus back to the control that had it when the window was deactivated; it skips a
        control disabled itself (the update button, disabled in just that gap after a press of "update"),
        but not one disabled through a parent, and nothing in the framework promises either.
    */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** Tab and Shift+Tab while the focus is on no control move it to the first or last one: JUCE moves it
        only from one control to another.
    */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** Shows the stop question, or brings it to the front when it is already up (a second close). */
    void askWhetherToStop();
    void stopQuestionAnswered (int answer);

    std::unique_ptr<Updater> updaterPanel;
    std::unique_ptr<HelpWindow> helpWindow;
    // JUCE shows a component's tooltip only while a tooltip window exists. But a tooltip window polls the
    // pointer eight times a second, and makes the desktop poll it ten times more, for as long as it exists:
    // so it is made when the pointer comes over this window (a tip needs the pointer to rest there for
    // most of a second anyway) and goes when the pointer leaves.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // The question's buttons answer the space bar too; declared first, so that it outlives them.
    SpaceKeyClicks spaceKeyClicks;
    // Modal while it is up: the update goes on behind it (messages still arrive), but the panel takes no
    // clicks, so nothing can be started or asked twice.
    std::unique_ptr<juce::AlertWindow> stopQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainUI)
};

} // namespace view
