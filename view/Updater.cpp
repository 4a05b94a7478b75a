#include "view/Updater.h"

#include "message/Messages.h"
#include "view/AccessibilityEvents.h"
#include "view/Layout.h"
#include "view/Texts.h"

namespace view
{

namespace
{
const juce::String updateCaption (text::updateCaption);
const juce::String updateTooltip (text::updateTooltip);
const juce::String helpCaption (text::helpCaption);
const juce::String helpTooltip (text::helpTooltip);
const juce::String initialDescription (text::initialDescription);
const juce::String progressCaption (text::progressCaption);
const juce::String progressTitle (text::progressTitle);
const juce::String devicePrefix (text::devicePrefix);
const juce::String deviceNotFoundText (text::deviceNotFound);
const juce::String statusPrefix (text::statusPrefix);
} // namespace

Updater::Updater (controller::ControllerIF* controllerToPostTo)
    : ViewInterface (controllerToPostTo)
{
    // Components already on the desktop (the main window) are told to redraw with it; everything created
    // later, the help window included, draws with it too.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    updateButton = std::make_unique<juce::TextButton> (updateCaption, updateTooltip);
    addAndMakeVisible (*updateButton);
    updateButton->addListener (this);
    updateButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    updateButton->addKeyListener (&spaceKeyClicks);

    descriptionLabel = std::make_unique<juce::Label> (juce::String(), initialDescription);
    addAndMakeVisible (*descriptionLabel);

    progressValue = 0.0;
    progressBar = std::make_unique<PushedProgressBar> (progressValue);
    addAndMakeVisible (*progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    progressBar->setTitle (progressTitle);

    // Attached labels follow their owner's bounds and visibility, so the caption needs no layout rule.
    progressLabel = std::make_unique<juce::Label> (juce::String(), progressCaption);
    progressLabel->attachToComponent (progressBar.get(), false);

    helpButton = std::make_unique<juce::TextButton> (helpCaption, helpTooltip);
    addAndMakeVisible (*helpButton);
    helpButton->addListener (this);
    helpButton->addKeyListener (&spaceKeyClicks);

    deviceLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*deviceLabel);
    deviceLabel->setText (devicePrefix, juce::dontSendNotification);

    statusLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*statusLabel);
}

Updater::~Updater()
{
    // JUCE's default is only a weak reference and would go empty by itself, but without telling anyone:
    // windows that outlive the panel would keep the title-bar buttons this object made for them. Handing
    // the default back makes them rebuild now. Another panel may have installed its own since; that one
    // is left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // A child that goes with the focus hands it to its parent, and the window would hand it back to a
    // control about to go: the focus leaves first.
    giveAwayKeyboardFocus();

    // The children go before the look-and-feel object they were drawn with.
    deviceLabel.reset();
    statusLabel.reset();
    descriptionLabel.reset();
    helpButton.reset();
    progressLabel.reset();
    progressBar.reset();
    updateButton.reset();
}

void Updater::resized()
{
    const auto width = getWidth();
    const auto place = [] (juce::Component& component, layout::Box box)
    { component.setBounds (box.x, box.y, box.width, box.height); };

    place (*descriptionLabel, layout::descriptionLabel (width));
    place (*helpButton, layout::helpButton (width));
    place (*deviceLabel, layout::deviceLabel (width));
    place (*statusLabel, layout::statusLabel (width));
    place (*updateButton, layout::updateButton (width));
    place (*progressBar, layout::progressBar (width));
}

void Updater::buttonClicked (juce::Button* button)
{
    if (button == updateButton.get())
    {
        // The controller answers with the texts and states; the reset is the panel's own.
        progressValue = 0.0;
        progressBar->refresh();
        updateRequested = true;
        controller->post (new message::UpdateRequest());
    }
    else if (button == helpButton.get())
    {
        controller->post (new message::HelpRequest());
    }
}

namespace
{
/** Sets a line's text and tells assistive technology when it changed: Label::setText tells it nothing. */
void setLineText (juce::Label& line, const juce::String& text)
{
    if (line.getText() == text)
        return;

    line.setText (text, juce::dontSendNotification);
    notifyAccessibility (line, juce::AccessibilityEvent::valueChanged);
}
} // namespace

void Updater::placeFocus()
{
    if (updateRequested || ! isShowing() || updateButton == nullptr || helpButton == nullptr)
        return;

    auto& target = updateButton->isEnabled() ? *updateButton : *helpButton;
    target.grabKeyboardFocus();
}

void Updater::handle (const message::BaseMessage& message)
{
    using message::MessageType;

    switch (message.getType())
    {
        case MessageType::ProductInfoResponse:
            descriptionLabel->setText (static_cast<const message::ProductInfoResponse&> (message).productInfo,
                                       juce::dontSendNotification);
            break;

        case MessageType::UpdateButtonEnable:
        {
            updateRequested = false;
            updateButton->setEnabled (true);

            // Ready for the next press, unless the user is working in another window (the help window).
            if (getTopLevelComponent()->hasKeyboardFocus (true))
                placeFocus();
            break;
        }

        case MessageType::UpdateButtonDisable:
            // JUCE would leave the focus nowhere, and Tab with it. Before an update (at start-up) it goes to
            // Help; during one it stays with the window, on no control, until the user moves it.
            if (updateButton->hasKeyboardFocus (false))
            {
                if (updateRequested)
                    getTopLevelComponent()->grabKeyboardFocus();
                else
                    helpButton->grabKeyboardFocus();
            }
            updateButton->setEnabled (false);
            break;

        case MessageType::TextMessage:
        {
            const auto& textMessage = static_cast<const message::TextMessage&> (message);
            const auto& text = textMessage.text;
            setLineText (*statusLabel, statusPrefix + text);

            // The verdict stays short; why it failed is there for whoever asks: the pointer resting on the
            // line, or a screen reader reading its description.
            statusLabel->setTooltip (textMessage.cause);
            statusLabel->setDescription (textMessage.cause);

            // The only texts are the verdicts, and the empty one that starts an update.
            if (text.isNotEmpty())
                announce (text, juce::AccessibilityHandler::AnnouncementPriority::high);
            break;
        }

        case MessageType::ProgressUpdate:
            progressValue = static_cast<const message::ProgressUpdate&> (message).progress;
            progressBar->refresh();
            break;

        case MessageType::DeviceNotFound:
            setLineText (*deviceLabel, deviceNotFoundText);
            break;

        case MessageType::DeviceFound:
            setLineText (*deviceLabel,
                         devicePrefix + static_cast<const message::DeviceFound&> (message).deviceName);
            break;

        default:
            break;
    }
}

} // namespace view
