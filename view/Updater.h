#pragma once

#include "view/PushedProgressBar.h"
#include "view/SpaceKeyClicks.h"
#include "view/UpdaterLookAndFeel.h"
#include "view/ViewInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace view
{

/** The panel that fills the main window: product sentence, device and status lines, progress bar, and the
    update and help buttons. It turns clicks into requests to the controller and applies the view messages
    that the main window passes on. It also owns the look-and-feel the whole application draws with.

    Thread contract: constructed, laid out, clicked, handled and destroyed on the message thread only; other
    threads reach it only through post.
*/
class Updater : public juce::Component, public juce::Button::Listener, public ViewInterface
{
public:
    explicit Updater (controller::ControllerIF* controllerToPostTo);
    ~Updater() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void handle (const message::BaseMessage& message) override;

    /** Puts the keyboard focus where a keyboard user starts: on "update" when it is enabled, else on "Help".
        Does nothing while an update the user asked for is under way: the focus is never moved to a control
        by itself then, so that a key pressed again (impatience) cannot start anything.
    */
    void placeFocus();

    /** Read-only access for the main window's tooltip window and for tests; the panel stays their owner. */
    juce::TextButton& getUpdateButton() const noexcept { return *updateButton; }
    juce::TextButton& getHelpButton() const noexcept { return *helpButton; }
    juce::ProgressBar& getProgressBar() const noexcept { return *progressBar; }
    juce::Label& getProgressLabel() const noexcept { return *progressLabel; }
    juce::Label& getDescriptionLabel() const noexcept { return *descriptionLabel; }
    juce::Label& getStatusLabel() const noexcept { return *statusLabel; }
    juce::Label& getDeviceLabel() const noexcept { return *deviceLabel; }
    double getProgressValue() const noexcept { return progressValue; }

private:
    // The bar keeps a reference to this value and is told when it changes; it is declared first so that it
    // outlives the bar.
    double progressValue = 0.0;
    std::unique_ptr<juce::TextButton> updateButton;
    std::unique_ptr<PushedProgressBar> progressBar;
    std::unique_ptr<juce::Label> progressLabel;
    std::unique_ptr<juce::TextButton> helpButton;
    std::unique_ptr<juce::Label> descriptionLabel;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::Label> deviceLabel;
    UpdaterLookAndFeel lookAndFeel;
    SpaceKeyClicks spaceKeyClicks;
    // From a press of "update" until the controller enables it again: the transfer the user asked for.
    bool updateRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Updater)
};

} // namespace view
