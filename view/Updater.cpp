#include "view/Updater.h"

#include "message/Messages.h"
#include "view/Layout.h"

namespace view
{

namespace
{
const juce::String updateCaption ("update");
const juce::String updateTooltip ("click here to update the product");
const juce::String helpCaption ("Help");
const juce::String helpTooltip ("click here to get help");
const juce::String initialDescription ("This software updater will update your Firmware");
const juce::String progressCaption ("Update progress:");
const juce::String devicePrefix ("Device: ");
const juce::String deviceNotFoundText ("Device: Not found");
const juce::String statusPrefix ("Status: ");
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

    descriptionLabel = std::make_unique<juce::Label> (juce::String(), initialDescription);
    addAndMakeVisible (*descriptionLabel);

    progressValue = 0.0;
    progressBar = std::make_unique<PushedProgressBar> (progressValue);
    addAndMakeVisible (*progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);

    // Attached labels follow their owner's bounds and visibility, so the caption needs no layout rule.
    progressLabel = std::make_unique<juce::Label> (juce::String(), progressCaption);
    progressLabel->attachToComponent (progressBar.get(), false);

    helpButton = std::make_unique<juce::TextButton> (helpCaption, helpTooltip);
    addAndMakeVisible (*helpButton);
    helpButton->addListener (this);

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
        controller->post (new message::UpdateRequest());
    }
    else if (button == helpButton.get())
    {
        controller->post (new message::HelpRequest());
    }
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
            updateButton->setEnabled (true);
            break;

        case MessageType::UpdateButtonDisable:
            updateButton->setEnabled (false);
            break;

        case MessageType::TextMessage:
            statusLabel->setText (statusPrefix + static_cast<const message::TextMessage&> (message).text,
                                  juce::dontSendNotification);
            break;

        case MessageType::ProgressUpdate:
            progressValue = static_cast<const message::ProgressUpdate&> (message).progress;
            progressBar->refresh();
            break;

        case MessageType::DeviceNotFound:
            deviceLabel->setText (deviceNotFoundText, juce::dontSendNotification);
            break;

        case MessageType::DeviceFound:
            deviceLabel->setText (devicePrefix +
                                      static_cast<const message::DeviceFound&> (message).deviceName,
                                  juce::dontSendNotification);
            break;

        default:
            break;
    }
}

} // namespace view
