// The panel's progress bar is told of each new value rather than polling it, so the message thread is not
// woken 33 times a second for a bar that stands still. What the user sees must not lag for it: a value is
// on the bar the moment the panel has it, with no poll in between. The panel never goes on the desktop.

#include "message/Messages.h"
#include "support/GuiControllerSpy.h"
#include "view/Updater.h"

#include <gtest/gtest.h>

namespace
{
/** Whether the bar, rendered now, is filled at the given fraction of its width (halfway down). */
bool filledAt (juce::Component& bar, double fraction)
{
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    const auto y = image.getHeight() / 2;
    const auto empty = image.getPixelAt (image.getWidth() - 3, y);
    return image.getPixelAt (juce::roundToInt (fraction * image.getWidth()), y) != empty;
}
} // namespace

TEST (PushedProgressBar, ShowsEachValueAtOnceWithoutAPoll)
{
    testing_support::GuiControllerSpy controller;
    view::Updater panel (&controller);
    panel.setSize (642, 236);
    auto& bar = panel.getProgressBar();
    ASSERT_FALSE (filledAt (bar, 0.25));

    // No message loop runs between the value and the rendering: nothing could poll.
    panel.handle (message::ProgressUpdate (0.5));
    EXPECT_TRUE (filledAt (bar, 0.25));
    EXPECT_FALSE (filledAt (bar, 0.75));

    // The update click resets the bar for the next run.
    panel.buttonClicked (&panel.getUpdateButton());
    EXPECT_FALSE (filledAt (bar, 0.25));
}
