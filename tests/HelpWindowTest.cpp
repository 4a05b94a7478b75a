// Test labels for this file: needs-focus

#include "view/HelpWindow.h"
#include "firmware/FirmwareClass.h"
#include "model/Model.h"
#include "support/GuiControllerSpy.h"
#include "support/GuiTestSupport.h"
#include "support/MessageLoop.h"
#include "view/Updater.h"

#include <gtest/gtest.h>

namespace
{

using testing_support::pumpMessages;

/** The help text as the model serves it; ModelTest pins it line by line. */
juce::String modelHelpText()
{
    // Both locals are declared before the temporary model that receives their addresses, so they
    // outlive it. The function returns a string by value, so the text stays usable after all three
    // are gone.
    FirmwareClass firmware;
    testing_support::GuiControllerSpy controller;
    return model::Model (&controller, &firmware).getHelpText();
}

using testing_support::findChild;

// Searches the editor's child components, because juce::TextEditor offers no accessor for its
// inner viewport. The returned reference belongs to the editor and is valid only as long as the
// editor lives. With no viewport there is nothing to refer to, so it throws, which googletest
// reports as a failure of the running test.
juce::ScrollBar& verticalScrollBarOf (juce::TextEditor& editor)
{
    auto* viewport = findChild<juce::Viewport> (editor);
    if (viewport == nullptr)
        throw std::runtime_error ("the text editor has no viewport");
    return viewport->getVerticalScrollBar();
}

struct HelpWindowFixture : public ::testing::Test
{
    // The check belongs in SetUp because googletest does not run a test body after a skip or fatal
    // failure there, so no window is built.
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }
};

using HelpWindow = HelpWindowFixture;

TEST_F (HelpWindow, IsATitledCentredResizableWindowShowingTheTextReadOnly)
{
    const auto text = modelHelpText();

    view::HelpWindow window (text);

    EXPECT_EQ (window.getName(), "Firmware Update Help");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xFFEFF2F3));
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getTitleBarHeight(), 26);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());

    EXPECT_NE (findChild<juce::ResizableBorderComponent> (window), nullptr);
    EXPECT_EQ (findChild<juce::ResizableCornerComponent> (window), nullptr);

    EXPECT_EQ (window.getWidth(), 550);
    EXPECT_EQ (window.getHeight(), 400);
    // Halving an odd width or height in whole pixels can move a centre by one, hence the tolerance
    // of 1.
    EXPECT_LE (window.getBounds().getCentre().getDistanceFrom (testing_support::primaryDisplayCentre()), 1);

    auto& content = window.getHelpContent();
    EXPECT_EQ (window.getContentComponent(), &content);
    // The resizable border takes 4 pixels on each side and the title bar 26 at the top: 550 - 2 *
    // 4 = 542 and 400 - 2 * 4 - 26 = 366.
    EXPECT_EQ (content.getWidth(), 542);
    EXPECT_EQ (content.getHeight(), 366);

    auto& editor = content.getTextEditor();
    EXPECT_EQ (editor.getBounds(), content.getLocalBounds());
    EXPECT_TRUE (editor.getName().isEmpty());
    // A password character of 0 means that the text is drawn as it is, not masked.
    EXPECT_EQ (editor.getPasswordCharacter(), 0);
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_EQ (editor.getText(), text);

    // The text is taller than the box, so it scrolls.
    EXPECT_GT (editor.getTextHeight(), editor.getHeight());
    EXPECT_TRUE (verticalScrollBarOf (editor).isVisible());
}

TEST_F (HelpWindow, AnEmptyTextGivesAnEmptyReadOnlyBoxWithoutScrollBar)
{
    view::HelpWindow window ("");

    auto& editor = window.getHelpContent().getTextEditor();
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (editor.isEmpty());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_FALSE (verticalScrollBarOf (editor).isVisible());
}

TEST_F (HelpWindow, LongLinesWrapAndRewrapWhenTheWindowIsResized)
{
    // Forty words make 270 characters without a line break, so every further row in the editor
    // comes from wrapping.
    juce::String longLine;
    for (int i = 0; i < 40; ++i)
        longLine << "word" << i << " ";

    view::HelpWindow window (longLine);
    auto& content = window.getHelpContent();
    auto& editor = content.getTextEditor();

    // Wrapped, not scrolled sideways: the text is no wider than the box but several lines tall.
    EXPECT_LE (editor.getTextWidth(), editor.getWidth());
    // Kept for the comparison after the resize: the same text in a narrower box needs more rows
    // and must become taller than this.
    const auto wideHeight = editor.getTextHeight();
    EXPECT_GT (wideHeight, 2 * editor.getFont().getHeight());

    // The user's resizing goes through the window's constrainer; it has no limits of its own beyond
    // JUCE's 128 x 128 minimum.
    window.setBoundsConstrained ({ 0, 0, 300, 300 });
    EXPECT_EQ (window.getWidth(), 300);
    // The content and its editor have to follow the window; an editor left at its old width would
    // not wrap the text again.
    EXPECT_EQ (editor.getBounds(), content.getLocalBounds());
    EXPECT_GT (editor.getTextHeight(), wideHeight);
    EXPECT_LE (editor.getTextWidth(), editor.getWidth());

    window.setBoundsConstrained ({ 0, 0, 40, 40 });
    EXPECT_EQ (window.getWidth(), 128);
    EXPECT_EQ (window.getHeight(), 128);
}

TEST_F (HelpWindow, TypingChangesNothingButTheTextCanBeSelectedAndCopied)
{
    const auto text = modelHelpText();
    view::HelpWindow window (text);
    auto& editor = window.getHelpContent().getTextEditor();

    // The keys are handed straight to the editor, so this part does not depend on which window has
    // the keyboard focus. The results of these five calls are not looked at; what counts is that
    // the text is the same afterwards.
    editor.keyPressed (juce::KeyPress ('x', 0, 'x'));
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (editor.getText(), text);

    // Selecting has to come before copying, since the copy takes the highlighted part only. The
    // copy replaces whatever the system clipboard held.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (editor.getHighlightedText(), text);

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), text);
    EXPECT_EQ (editor.getText(), text);
}

TEST_F (HelpWindow, CloseOnlyHidesTheWindow)
{
    auto window = std::make_unique<view::HelpWindow> ("text");
    // A SafePointer turns null when its component is deleted. It can therefore tell a hidden
    // window from a destroyed one without touching the window itself, which the unique_ptr must
    // still own after closing.
    juce::Component::SafePointer<juce::Component> watch (window.get());

    window->closeButtonPressed();
    // Running the message loop for a while lets work that the close may have posted take effect,
    // so a delayed deletion would show up in the next check.
    pumpMessages (50);
    EXPECT_NE (watch.getComponent(), nullptr);
    EXPECT_FALSE (window->isVisible());

    // The system's close request (Alt+F4, the task bar) takes the same way.
    window->setVisible (true);
    window->userTriedToCloseWindow();
    pumpMessages (50);
    EXPECT_NE (watch.getComponent(), nullptr);
    EXPECT_FALSE (window->isVisible());

    // The title bar's real close button.
    window->setVisible (true);
    // triggerClick only posts the click, so nothing has happened when it returns. The loop has to
    // run until the window is hidden; the wait is an ASSERT because the check after it means
    // little if the click never arrived.
    window->getCloseButton()->triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! window->isVisible(); }));
    EXPECT_NE (watch.getComponent(), nullptr);
}

// Test labels: writes-png
TEST_F (HelpWindow, SnapshotWithTheModelsText)
{
    // In the program the panel exists first and its look-and-feel is the default that the help window
    // draws with.
    testing_support::GuiControllerSpy controller;
    // Locals are destroyed in reverse order, so the window goes before the panel whose
    // look-and-feel it uses.
    view::Updater panel (&controller);
    view::HelpWindow window (modelHelpText());
    pumpMessages (100);

    auto file = testing_support::saveSnapshot (window, "help-window");
    ASSERT_TRUE (file.existsAsFile());

    // Reading the file back proves that it decodes as an image, and that the snapshot has one
    // pixel for each pixel of the window.
    auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), 550);
    EXPECT_EQ (image.getHeight(), 400);
}

} // namespace
