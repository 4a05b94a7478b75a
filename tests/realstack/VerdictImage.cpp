// Draws the status line of the main window as it reads after a successful update, and prints where that line
// lies in the window ("WIDTHxHEIGHT+X+Y"). tests/realstack/guest-run takes a screenshot of the real window
// after its verdict; the judge compares the same part of it with this picture, so the row checks what a pedal
// owner reads, not only what the pedal runs.
//   verdict_image OUT.png

#include "message/TextMessage.h"
#include "view/Colours.h"
#include "view/Layout.h"
#include "view/Updater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: verdict_image OUT.png\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    namespace layout = view::layout;

    // The panel as the window holds it, drawn on the window's background, which the panel leaves to it.
    view::Updater panel (nullptr);
    panel.setSize (layout::panelInWindow.width, layout::panelInWindow.height);
    panel.handle (message::TextMessage ("Firmware upgrade successfull"));
    const auto line = layout::statusLabel (layout::panelInWindow.width);
    juce::Image image (juce::Image::RGB, line.width, line.height, true);
    {
        juce::Graphics g (image);
        g.fillAll (view::windowBackground);
        g.setOrigin (-line.x, -line.y);
        panel.paintEntireComponent (g, false);
    }
    juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "verdict_image: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf ("%dx%d+%d+%d\n", line.width, line.height, layout::panelInWindow.x + line.x,
                 layout::panelInWindow.y + line.y);
    return 0;
}
