/*
 * Exercises the update panel alone, with a spy recording what it would send to the controller.
 * Messages reach the panel either through handle, which takes effect before it returns, or through
 * post, which needs the message loop to run; clicks made with triggerClick need the loop too. Many
 * tests compare a snapshot of the panel's visible values with an expected one, so an unintended
 * change to another value also fails. The remaining tests cover layout, the default look-and-feel,
 * messages that outlive their panel, the progress bar's pixels and the cause behind a failure. A
 * panel keeps a pointer to its spy, so the spy must be created first and destroyed last.
 */
#include "view/Updater.h"
#include "message/Messages.h"
#include "support/GuiControllerSpy.h"
#include "support/MessageLoop.h"
#include "view/Layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The panel never goes on the desktop here, so these tests need no display.

namespace
{

using testing_support::GuiControllerSpy;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

// The panel as the main window holds it.
constexpr int contentWidth = view::layout::panelInWindow.width;
constexpr int contentHeight = view::layout::panelInWindow.height;

const juce::String initialDescription ("This software updater will update your Firmware");
const juce::String
    productSentence ("This software updater will update your Orlix firmware to version 1.1.00 - R675");

/** What the user can read off the panel. */
struct PanelState
{
    juce::String description, device, status;
    bool updateEnabled;
    double progress;

    // Comparing the progress exactly works because the expected value is the same literal that was
    // sent, with no arithmetic in between. A new field must be added here, in PrintTo and in
    // stateOf, or a difference in it goes unnoticed or unexplained.
    bool operator== (const PanelState& other) const
    {
        return description == other.description && device == other.device && status == other.status &&
               updateEnabled == other.updateEnabled && progress == other.progress;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PanelState. Without it a failed comparison prints raw bytes.
void PrintTo (const PanelState& s, std::ostream* os)
{
    *os << "{description \"" << s.description << "\", device \"" << s.device << "\", status \"" << s.status
        << "\", update " << (s.updateEnabled ? "enabled" : "disabled") << ", progress " << s.progress << "}";
}

// Reads the widgets themselves, so a test sees what is displayed and not what was sent. The bar's
// caption and the help button are not part of the snapshot.
PanelState stateOf (const view::Updater& panel)
{
    return { panel.getDescriptionLabel().getText(), panel.getDeviceLabel().getText(),
             panel.getStatusLabel().getText(), panel.getUpdateButton().isEnabled(),
             panel.getProgressValue() };
}

// Must stay below initialDescription: objects at namespace scope in one source file are
// initialised in the order of their definitions, and this one copies that string. The device line
// starts with its prefix, while the status line is wholly empty and gains "Status: " only with the
// first TextMessage.
const PanelState initialState { initialDescription, "Device: ", "", true, 0.0 };

// Walks over the size of the first image only, so both must have the same size. One differing
// pixel is enough for false.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The spy is declared before the panel because the panel's initialiser takes its address;
// destruction in reverse order then removes the panel first.
struct Fixture : public ::testing::Test
{
    // The member initialisers have run by the time this body does, so the panel exists. Setting
    // the size makes it lay out its children without a window.
    Fixture() { panel->setSize (contentWidth, contentHeight); }

    GuiControllerSpy controller;
    std::unique_ptr<view::Updater> panel = std::make_unique<view::Updater> (&controller);
};

using UpdaterPanel = Fixture;

//==============================================================================
TEST (UpdaterLayout, ChildrenFollowTheLayoutRulesForTheWindowAndOtherWidths)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> description, help, device, status, update, bar;
    };

    // Each rectangle is x, y, width, height. At width 800 a margin of 10 on both sides leaves 780
    // for the full rows. The buttons, 94 wide, end at 790 and so start at 696, and the bar fills
    // the space from 10 to 696, which is 686. In the window the right edge is 632, giving 538 and
    // 528 in the same way.
    const Case cases[] = {
        // The main window's content area.
        { contentWidth,
          { 10, 15, 622, 50 },
          { 538, 2, 94, 30 },
          { 10, 65, 622, 30 },
          { 10, 95, 622, 30 },
          { 538, 165, 94, 30 },
          { 10, 165, 528, 30 } },
        // Widths are derived from the panel's width, heights and rows are not.
        { 800,
          { 10, 15, 780, 50 },
          { 696, 2, 94, 30 },
          { 10, 65, 780, 30 },
          { 10, 95, 780, 30 },
          { 696, 165, 94, 30 },
          { 10, 165, 686, 30 } },
    };

    GuiControllerSpy controller;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        view::Updater panel (&controller);
        // The height is the same for both widths, so differences between the two cases come from
        // the width alone.
        panel.setSize (c.width, 400);

        EXPECT_EQ (panel.getDescriptionLabel().getBounds(), c.description);
        EXPECT_EQ (panel.getHelpButton().getBounds(), c.help);
        EXPECT_EQ (panel.getDeviceLabel().getBounds(), c.device);
        EXPECT_EQ (panel.getStatusLabel().getBounds(), c.status);
        EXPECT_EQ (panel.getUpdateButton().getBounds(), c.update);
        EXPECT_EQ (panel.getProgressBar().getBounds(), c.bar);

        // The caption sits directly on top of the bar, as wide as the bar.
        const auto caption = panel.getProgressLabel().getBounds();
        EXPECT_EQ (caption.getX(), c.bar.getX());
        EXPECT_EQ (caption.getWidth(), c.bar.getWidth());
        // A rectangle's bottom is its y plus its height, the first row below it, so equality means
        // that caption and bar touch without gap or overlap.
        EXPECT_EQ (caption.getBottom(), c.bar.getY());
        // An attached label takes its height from its font, which can differ between machines, so
        // only a positive height is required.
        EXPECT_GT (caption.getHeight(), 0);
        EXPECT_TRUE (panel.getProgressLabel().isVisible());
    }
}

TEST_F (UpdaterPanel, StartsWithTheInitialTextsAndAnEnabledButton)
{
    EXPECT_EQ (stateOf (*panel), initialState);

    auto& update = panel->getUpdateButton();
    EXPECT_EQ (update.getName(), "update");
    EXPECT_EQ (update.getButtonText(), "update");
    EXPECT_EQ (update.getTooltip(), "click here to update the product");
    // The button's left side is drawn as joined because the bar ends exactly where the button
    // begins.
    EXPECT_EQ (update.getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);

    auto& help = panel->getHelpButton();
    EXPECT_EQ (help.getName(), "Help");
    EXPECT_EQ (help.getButtonText(), "Help");
    EXPECT_EQ (help.getTooltip(), "click here to get help");
    EXPECT_TRUE (help.isEnabled());

    for (auto* unnamed : { static_cast<juce::Component*> (&panel->getDescriptionLabel()),
                           static_cast<juce::Component*> (&panel->getDeviceLabel()),
                           static_cast<juce::Component*> (&panel->getStatusLabel()),
                           static_cast<juce::Component*> (&panel->getProgressLabel()),
                           static_cast<juce::Component*> (&panel->getProgressBar()) })
        EXPECT_TRUE (unnamed->getName().isEmpty());

    EXPECT_EQ (panel->getProgressLabel().getText(), "Update progress:");
    // The caption is attached to the bar, so it follows when the bar moves. Not being attached on
    // the left means that it sits above.
    EXPECT_EQ (panel->getProgressLabel().getAttachedComponent(), &panel->getProgressBar());
    EXPECT_FALSE (panel->getProgressLabel().isAttachedOnLeft());
    EXPECT_EQ (panel->getProgressBar().findColour (juce::ProgressBar::backgroundColourId),
               juce::Colours::white);

    // The children, in the order they were added (which is also their z-order).
    const std::vector<juce::Component*> expected { &panel->getUpdateButton(), &panel->getDescriptionLabel(),
                                                   &panel->getProgressBar(),  &panel->getProgressLabel(),
                                                   &panel->getHelpButton(),   &panel->getDeviceLabel(),
                                                   &panel->getStatusLabel() };
    // Has to be an ASSERT: the loop below uses the child index on the expected list, and a surplus
    // child would read past its end.
    ASSERT_EQ (panel->getNumChildComponents(), static_cast<int> (expected.size()));
    for (int i = 0; i < panel->getNumChildComponents(); ++i)
    {
        EXPECT_EQ (panel->getChildComponent (i), expected[static_cast<size_t> (i)]) << "child " << i;
        EXPECT_TRUE (panel->getChildComponent (i)->isVisible()) << "child " << i;
    }
}

//==============================================================================
TEST_F (UpdaterPanel, EachViewMessageChangesOnlyItsOwnPartOfTheScreen)
{
    using M = juce::ReferenceCountedObjectPtr<message::BaseMessage>;
    // Copies the initial state and applies one change, so a row names only what should differ and
    // everything else is required to stay as it was.
    auto with = [] (std::function<void (PanelState&)> change)
    {
        auto s = initialState;
        change (s);
        return s;
    };

    struct Case
    {
        const char* name;
        // The reference-counted pointers take over the objects made with new and keep them alive
        // for as long as the table exists; handle only borrows them.
        std::vector<M> messages;
        PanelState expected;
    };

    const Case cases[] = {
        { "product sentence",
          { new message::ProductInfoResponse (productSentence) },
          with ([] (auto& s) { s.description = productSentence; }) },
        { "disable",
          { new message::UpdateButtonDisable() },
          with ([] (auto& s) { s.updateEnabled = false; }) },
        { "disable then enable",
          { new message::UpdateButtonDisable(), new message::UpdateButtonEnable() },
          initialState },
        { "empty status text keeps the prefix",
          { new message::TextMessage ("") },
          with ([] (auto& s) { s.status = "Status: "; }) },
        { "success text",
          { new message::TextMessage ("Firmware upgrade successfull") },
          with ([] (auto& s) { s.status = "Status: Firmware upgrade successfull"; }) },
        { "failure text after progress leaves the bar",
          { new message::ProgressUpdate (0.6),
            new message::TextMessage ("Firmware upgrade failed. Please try again") },
          with (
              [] (auto& s)
              {
                  // Both values are set because the failure text must not reset the bar: 0.6 came
                  // from the message before it and has to survive.
                  s.progress = 0.6;
                  s.status = "Status: Firmware upgrade failed. Please try again";
              }) },
        { "progress", { new message::ProgressUpdate (0.25) }, with ([] (auto& s) { s.progress = 0.25; }) },
        { "progress to the end",
          { new message::ProgressUpdate (0.5), new message::ProgressUpdate (1.0) },
          with ([] (auto& s) { s.progress = 1.0; }) },
        { "not found",
          { new message::DeviceNotFound() },
          with ([] (auto& s) { s.device = "Device: Not found"; }) },
        { "found after not found",
          { new message::DeviceNotFound(), new message::DeviceFound ("Orlix Pedal") },
          with ([] (auto& s) { s.device = "Device: Orlix Pedal"; }) },
        { "not found after found",
          { new message::DeviceFound ("Orlix Pedal"), new message::DeviceNotFound() },
          with ([] (auto& s) { s.device = "Device: Not found"; }) },
        { "found with an empty name", { new message::DeviceFound ("") }, initialState },
        { "unlisted types change nothing",
          { new message::HelpRequest(), new message::HelpResponse ("help"), new message::CloseRequest(),
            new message::UpdateRequest(), new message::ProductInfoRequest(),
            new message::NextPackageRequest(), new message::NextPackageResponse (0, 367, { 0xF0, 0xF7 }),
            new message::ModelIdRequest(), new message::ModelIdResponse (0x1B),
            new message::SVNUpdate (675, message::svnSourceImage), new message::SVNNumberRequest(),
            new message::UpdateStatus (0), new message::UpdateStatus (1) },
          initialState },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new panel for each case, so no case inherits texts or progress from the one before.
        // The fixture's own panel takes no part.
        view::Updater fresh (&controller);
        for (auto& m : c.messages)
            fresh.handle (*m);

        EXPECT_EQ (stateOf (fresh), c.expected);
    }

    // Checked once after all the cases, since they share one spy. It covers the request types too:
    // a panel handed an UpdateRequest must not pass it on.
    EXPECT_TRUE (controller.received.empty()) << "handling a view message posts nothing";
}

TEST_F (UpdaterPanel, MessagesPostedToThePanelAreAppliedInOrderByTheLoop)
{
    // The values go back and forth on purpose: 0.9 before 0.1, and a pedal found, lost and found
    // again. The final state is right only if the last message of each kind is applied last.
    panel->post (new message::DeviceFound ("First"));
    panel->post (new message::ProgressUpdate (0.9));
    panel->post (new message::DeviceNotFound());
    panel->post (new message::ProgressUpdate (0.1));
    panel->post (new message::DeviceFound ("Orlix Pedal"));
    // Serves as the end marker. The status line is empty until this message is handled and then
    // reads "Status: ", so waiting for any text there means that the messages queued earlier have
    // had their turn.
    panel->post (new message::TextMessage (""));

    ASSERT_TRUE (pumpUntil ([&] { return panel->getStatusLabel().getText().isNotEmpty(); }));
    EXPECT_EQ (panel->getDeviceLabel().getText(), "Device: Orlix Pedal");
    EXPECT_EQ (panel->getProgressValue(), 0.1);
    EXPECT_EQ (panel->getStatusLabel().getText(), "Status: ");
}

//==============================================================================
TEST_F (UpdaterPanel, UpdateClickResetsTheBarAndPostsOneRequestPerClick)
{
    // Starts from the end of a finished update, so that the click has a full bar to reset and a
    // verdict that it must leave alone.
    panel->handle (message::ProgressUpdate (1.0));
    panel->handle (message::TextMessage ("Firmware upgrade successfull"));
    const auto before = stateOf (*panel);

    panel->getUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 1; }));
    EXPECT_EQ (controller.log(), (std::vector<std::string> { "UpdateRequest" }));

    // Only the value is reset; the texts wait for the controller's answer.
    auto expected = before;
    expected.progress = 0.0;
    EXPECT_EQ (stateOf (*panel), expected);

    // A second click before the controller disables the button is a second request.
    panel->getUpdateButton().triggerClick();
    // The spy never answers with a disable message and the panel does not disable the button by
    // itself, so both clicks get through.
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 2; }));
    EXPECT_EQ (controller.log(), (std::vector<std::string> { "UpdateRequest", "UpdateRequest" }));
}

TEST_F (UpdaterPanel, HelpClickPostsAHelpRequestAndChangesNothing)
{
    panel->handle (message::ProgressUpdate (0.4));
    const auto before = stateOf (*panel);

    panel->getHelpButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! controller.received.empty(); }));
    // The wait above ends at the first message; these 50 ms would let an unwanted second one
    // arrive.
    pumpMessages (50);

    EXPECT_EQ (controller.log(), (std::vector<std::string> { "HelpRequest" }));
    EXPECT_EQ (stateOf (*panel), before);
}

TEST_F (UpdaterPanel, DisabledUpdateButtonSendsNoClick)
{
    // A progress other than zero makes a dropped click visible: had the click been handled, the
    // bar would have gone back to 0.
    panel->handle (message::ProgressUpdate (0.7));
    panel->handle (message::UpdateButtonDisable());

    panel->getUpdateButton().triggerClick();
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which the click would have arrived.
    pumpMessages (100);

    EXPECT_TRUE (controller.received.empty());
    EXPECT_EQ (panel->getProgressValue(), 0.7);

    // Enabled again, the same button works.
    panel->handle (message::UpdateButtonEnable());
    panel->getUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return controller.received.size() == 1; }));
    EXPECT_EQ (controller.log(), (std::vector<std::string> { "UpdateRequest" }));
}

TEST_F (UpdaterPanel, ClicksFromOtherButtonsAreIgnored)
{
    juce::TextButton stranger ("stranger");
    // The panel tells its buttons apart by the sender it is given. An unknown button and a null
    // pointer must both fall through without a request, and the null must not be dereferenced.
    panel->buttonClicked (&stranger);
    panel->buttonClicked (nullptr);

    EXPECT_TRUE (controller.received.empty());
}

//==============================================================================
TEST (UpdaterLookAndFeel, PanelInstallsItsLookAndFeelAndHandsTheDefaultBack)
{
    GuiControllerSpy controller;
    auto* const before = &juce::LookAndFeel::getDefaultLookAndFeel();

    auto first = std::make_unique<view::Updater> (&controller);
    auto* const firstLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (firstLook, before);
    // This cast alone would not settle it: JUCE's V4 look derives from V3, so it succeeds for
    // both. The next check rules V4 out.
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V3*> (firstLook), nullptr);
    EXPECT_EQ (dynamic_cast<juce::LookAndFeel_V4*> (firstLook), nullptr) << "the V3 look, not V4";
    // The button has no look of its own, so it resolves to the one the panel brings.
    EXPECT_EQ (&first->getUpdateButton().getLookAndFeel(), firstLook);

    // A later panel's look-and-feel is the default now; deleting the earlier panel must not take it away.
    auto second = std::make_unique<view::Updater> (&controller);
    auto* const secondLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Both panels are alive at this point, so different addresses prove two separate objects and
    // not a reused one.
    EXPECT_NE (secondLook, firstLook);
    first.reset();
    // A panel may give the default back only while its own look is still the default. Resetting it
    // unconditionally here would take the look away from the second panel, which is still in use.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), secondLook);

    // With the last panel gone nothing may point at its dead look-and-feel.
    second.reset();
    // Only addresses are compared; neither look may be used any more. The first is checked as
    // well, because a panel that simply restored the default it had found would bring back the
    // look deleted with the first panel.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), secondLook);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), firstLook);
}

TEST (UpdaterLifetime, MessagesQueuedForADeletedPanelAreDropped)
{
    GuiControllerSpy controller;
    auto panel = std::make_unique<view::Updater> (&controller);
    // The loop does not run between these posts and the reset, so all six messages are still
    // queued when the panel is deleted.
    for (int i = 0; i < 5; ++i)
        panel->post (new message::ProgressUpdate (0.2 * i));
    panel->post (new message::DeviceFound ("Orlix Pedal"));
    panel.reset();

    pumpMessages (100); // would crash if a handler ran on the deleted panel
    EXPECT_TRUE (controller.received.empty());
}

} // namespace

TEST (UpdaterProgressBar, AFinishedBarIsDrawnFullAndStill)
{
    // The progress bar keeps a reference to this variable, not a copy, so it must be declared
    // first and outlive the bar.
    double value = 1.0;
    juce::ProgressBar bar (value);

    // Calls the look's drawing routine directly on a fresh transparent image, so the result
    // depends on the look and the clock alone and no window is needed.
    auto render = [&bar] (juce::LookAndFeel& look)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        look.drawProgressBar (g, bar, 200, 30, 1.0, "100%");
        return image;
    };

    // JUCE's own V3 look animates a bar at 1.0 as if the amount were unknown: the control for this test.
    juce::LookAndFeel_V3 plain;
    const auto plainBefore = render (plain);
    juce::Thread::sleep (120);
    // Proves that 120 ms is enough for movement to show. If the plain look stood still as well,
    // the same comparison for the panel's look would mean nothing, so the test stops here.
    ASSERT_FALSE (samePixels (plainBefore, render (plain)));

    view::UpdaterLookAndFeel ours;
    const auto before = render (ours);
    juce::Thread::sleep (120);
    EXPECT_TRUE (samePixels (before, render (ours))) << "a finished bar does not move";

    // Filled to its right end, like the bar at 0.999 but unlike an empty one.
    auto renderAt = [&bar, &ours] (double progress)
    {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        ours.drawProgressBar (g, bar, 200, 30, progress, "");
        return image;
    };
    // The sample lies 5 pixels from the right end at mid-height. At 0.999 the fill of a bar 200
    // wide reaches about 199.8 and covers it; at 0.0 it does not. The text is left empty so that
    // no letter can colour the pixel.
    const auto right = renderAt (1.0).getPixelAt (195, 15);
    EXPECT_EQ (right, renderAt (0.999).getPixelAt (195, 15));
    EXPECT_NE (right, renderAt (0.0).getPixelAt (195, 15));
}

// The value used is the next double above 1.0. JUCE's bar writes its percentage only for values
// from 0 to 1, so even this tiny excess, passed on unchanged, would leave the bar without its
// text.
TEST_F (UpdaterPanel, ABarPastTheEndReadsOneHundredPercent)
{
    // The eighth failed search for the restarted pedal leaves the progress here, by repeated addition.
    const double failedSearches = 1.0000000000000002;

    auto barShowing = [this] (double progress)
    {
        panel->handle (message::ProgressUpdate (progress));
        auto& bar = panel->getProgressBar();
        // The snapshot runs the bar's own painting, which chooses the percentage text. Calling the
        // look directly, as the test above does, would skip the very step being checked.
        return bar.createComponentSnapshot (bar.getLocalBounds());
    };

    const auto full = barShowing (1.0);
    EXPECT_TRUE (samePixels (barShowing (failedSearches), full))
        << "a failed update's bar reads like a full one";

    // The control: text is drawn at all on this machine (fonts found), so the comparison above sees it.
    auto& bar = panel->getProgressBar();
    // Here the text is handed in and the progress stays at 0.5, so the two images compared below
    // can differ only by the lettering.
    auto drawn = [&bar] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        juce::Graphics g (image);
        bar.getLookAndFeel().drawProgressBar (g, bar, bar.getWidth(), bar.getHeight(), 0.5, text);
        return image;
    };
    ASSERT_FALSE (samePixels (drawn ("100%"), drawn ({})));
}

TEST_F (UpdaterPanel, TheStatusLineOffersAFailuresCauseAsItsTooltipAndDescription)
{
    struct Case
    {
        const char* what;
        std::vector<juce::ReferenceCountedObjectPtr<message::BaseMessage>> messages;
        const char* status;
        // Holds what the tooltip and the description must both be afterwards; empty means that no
        // cause may be left over from an earlier message.
        const char* cause;
    };

    const char* const failed = "Firmware upgrade failed. Please try again";
    const char* const cause = "the pedal did not answer after its restart (8 attempts over 20 s)";
    const Case cases[] = {
        { "a failure",
          { new message::TextMessage (failed, cause) },
          "Status: Firmware upgrade failed. Please try again",
          cause },
        { "the next update's empty text clears it",
          { new message::TextMessage (failed, cause), new message::TextMessage ("") },
          "Status: ",
          "" },
        { "a success after a failure clears it",
          { new message::TextMessage (failed, cause),
            new message::TextMessage ("Firmware upgrade successfull") },
          "Status: Firmware upgrade successfull",
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With a new panel the clearing rows have to set the cause themselves first, so an empty
        // tooltip at the end proves removal and not just absence.
        view::Updater fresh (&controller);
        for (auto& m : c.messages)
            fresh.handle (*m);

        auto& line = fresh.getStatusLabel();
        // The cause stays out of the visible line; text that looks for the plain verdict keeps
        // matching with or without one.
        EXPECT_EQ (line.getText(), c.status) << "the verdict's text stays as it is";
        EXPECT_EQ (line.getTooltip(), c.cause);
        // What the label's accessibility handler hands a screen reader as the line's description.
        EXPECT_EQ (line.getDescription(), c.cause);
    }
}
