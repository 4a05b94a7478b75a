#include "view/MainUI.h"

#include "message/Messages.h"
#include "view/Colours.h"
#include "view/Layout.h"
#include "view/WindowIcon.h"

namespace view
{

namespace
{
const juce::String stopQuestionText ("The pedal may be left without working firmware.");
const juce::String keepUpdatingText ("Keep updating");
const juce::String stopText ("Stop");
// What a screen reader says about each answer beside its caption.
const juce::String keepUpdatingDescription ("The update goes on; the window stays open.");
const juce::String stopDescription ("Ends the update and the program now. Put the pedal in update mode and "
                                    "update it again afterwards.");
} // namespace

MainUI::MainUI (controller::ControllerIF* controllerToPostTo)
    : ViewInterface (controllerToPostTo)
    , juce::DocumentWindow (layout::windowTitle, windowBackground, juce::DocumentWindow::closeButton, true)
{
    // The name that assistive technology gives the window; the title bar's text is only drawn.
    setTitle (layout::windowTitle);
    updaterPanel = std::make_unique<Updater> (controllerToPostTo);
    setTitleBarHeight (layout::titleBarHeight);
    // The border is drawn 4 pixels wide, as the layout reckons with; the size never changes (see below).
    setResizable (true, false);
    // The content slot is a safe pointer: when updaterPanel deletes the panel the base sees it gone and
    // does not delete it again.
    setContentOwned (updaterPanel.get(), false);
    setVisible (true);
    showWindowIcon (*this);
    centreWithSize (layout::windowWidth, layout::windowHeight);
    // Equal minimum and maximum: the border is there to be drawn, not to change the size.
    setResizeLimits (layout::windowWidth, layout::windowHeight, layout::windowWidth, layout::windowHeight);

    // Told of the pointer over any of the window's components, not only over the frame.
    addMouseListener (this, true);
}

MainUI::~MainUI()
{
    removeMouseListener (this);
    giveAwayKeyboardFocus();
    // Still up when the program ends for another reason (a signal): its answer no longer matters.
    stopQuestion.reset();
    tooltipWindow.reset();
    helpWindow.reset();
    updaterPanel.reset();
}

void MainUI::handle (const message::BaseMessage& message)
{
    if (message.getType() == message::MessageType::HelpResponse)
    {
        // The new window is built before the old one goes, whether the old one is shown or hidden.
        helpWindow =
            std::make_unique<HelpWindow> (static_cast<const message::HelpResponse&> (message).helpText);
        return;
    }

    if (message.getType() == message::MessageType::StopConfirmationRequest)
    {
        askWhetherToStop();
        return;
    }

    forward (message, *updaterPanel);
}

void MainUI::askWhetherToStop()
{
    if (stopQuestion != nullptr)
    {
        stopQuestion->toFront (true);
        return;
    }

    stopQuestion = std::make_unique<juce::AlertWindow> (layout::stopQuestionTitle, stopQuestionText,
                                                        juce::MessageBoxIconType::WarningIcon, this);
    // The safe answer comes first, and so has the keyboard focus: Return or Space on it, Escape, or closing
    // the question keep the update going. Stopping takes a deliberate move to the second button.
    stopQuestion->addButton (keepUpdatingText, keepUpdating, juce::KeyPress (juce::KeyPress::escapeKey));
    stopQuestion->addButton (stopText, stopUpdate);

    for (auto* child : stopQuestion->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setDescription (button->getButtonText() == stopText ? stopDescription
                                                                        : keepUpdatingDescription);
            button->addKeyListener (&spaceKeyClicks);
        }
    }

    juce::Component::SafePointer<MainUI> window (this);
    stopQuestion->enterModalState (true,
                                   juce::ModalCallbackFunction::create (
                                       [window] (int answer)
                                       {
                                           if (window != nullptr)
                                               window->stopQuestionAnswered (answer);
                                       }),
                                   false);
}

void MainUI::stopQuestionAnswered (int answer)
{
    stopQuestion.reset();

    // The controller decides again: if the update has ended meanwhile, this is an ordinary close.
    if (answer == stopUpdate)
        controller->post (new message::CloseRequest (true));
}

void MainUI::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow>();
}

void MainUI::mouseExit (const juce::MouseEvent& event)
{
    // Moving from one component to the next is an exit too; only leaving the window ends the tips.
    if (! getScreenBounds().contains (event.getScreenPosition()))
        tooltipWindow.reset();
}

void MainUI::focusGained (FocusChangeType)
{
    // Also called while the window is taken apart, when the panel is already gone.
    if (updaterPanel != nullptr && hasKeyboardFocus (false))
        updaterPanel->placeFocus();
}

void MainUI::focusOfChildComponentChanged (FocusChangeType cause)
{
    // The base keeps the window's activation (and with it the title bar's buttons) up to date.
    juce::DocumentWindow::focusOfChildComponentChanged (cause);

    auto* const focused = getCurrentlyFocusedComponent();

    if (focused != nullptr && focused != this && isParentOf (focused) && ! focused->isEnabled())
        grabKeyboardFocus();
}

bool MainUI::keyPressed (const juce::KeyPress& key)
{
    auto* const focused = getCurrentlyFocusedComponent();
    const auto onNoControl = focused == nullptr || focused == this || ! isParentOf (focused);

    if (onNoControl && key.isKeyCode (juce::KeyPress::tabKey))
    {
        const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);
        if (! controls.empty())
        {
            auto* const target = key.getModifiers().isShiftDown() ? controls.back() : controls.front();
            target->grabKeyboardFocus();
            return true;
        }
    }

    return juce::DocumentWindow::keyPressed (key);
}

void MainUI::closeButtonPressed()
{
    controller->post (new message::CloseRequest());
}

} // namespace view
