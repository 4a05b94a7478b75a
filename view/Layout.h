#pragma once

// The main window's geometry and the panel's layout table, in one place: the view lays itself out from it,
// and rigs that click into a running program from outside (the black-box tests, the whole-program
// benchmark) aim with it. Plain C++ on purpose, so that a program which does not link JUCE can read it.

namespace view::layout
{

/** A rectangle in pixels; constexpr so that the table below is computed at compile time. */
struct Box
{
    int x = 0, y = 0, width = 0, height = 0;

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr int centreX() const { return x + width / 2; }
    constexpr int centreY() const { return y + height / 2; }
    constexpr Box movedBy (int dx, int dy) const { return { x + dx, y + dy, width, height }; }
};

//==============================================================================
// The main window: a fixed size, drawn by JUCE itself (no native title bar).
inline constexpr const char* windowTitle = "Firmware Updater";
/** The title of the question that closing the window during a manual update asks first. */
inline constexpr const char* stopQuestionTitle = "Stop the update?";
inline constexpr int windowWidth = 650;
inline constexpr int windowHeight = 270;
inline constexpr int titleBarHeight = 26;
/** JUCE draws a 4-pixel border round a window with a resizable border (1 pixel without one). */
inline constexpr int borderThickness = 4;

/** The panel fills the window inside the border and below the title bar: 642 x 236. */
inline constexpr Box panelInWindow { borderThickness, borderThickness + titleBarHeight,
                                     windowWidth - 2 * borderThickness,
                                     windowHeight - 2 * borderThickness - titleBarHeight };

/** Where JUCE's look-and-feel puts the title bar's close button: at the bar's right end, as wide as the bar
    is high less an eighth, a quarter of that width short of the border.
*/
inline constexpr int closeButtonWidth = titleBarHeight - titleBarHeight / 8;
inline constexpr Box closeButton { windowWidth - borderThickness - closeButtonWidth - closeButtonWidth / 4,
                                   borderThickness, closeButtonWidth, titleBarHeight };

//==============================================================================
// The panel: the buttons stand at the right edge, the text lines span the panel's width.
inline constexpr int margin = 10;
inline constexpr int descriptionTop = 15;
inline constexpr int descriptionHeight = 50;
inline constexpr int lineHeight = 30;
inline constexpr int buttonWidth = 94;
inline constexpr int buttonHeight = 30;
inline constexpr int helpButtonTop = 2;
inline constexpr int gapAboveProgressRow = 40;

/** Each control's bounds inside a panel of the given width. */
constexpr Box descriptionLabel (int panelWidth)
{
    return { margin, descriptionTop, panelWidth - 2 * margin, descriptionHeight };
}
constexpr Box helpButton (int panelWidth)
{
    return { panelWidth - buttonWidth - margin, helpButtonTop, buttonWidth, buttonHeight };
}
constexpr Box deviceLabel (int panelWidth)
{
    return { margin, descriptionLabel (panelWidth).bottom(), panelWidth - 2 * margin, lineHeight };
}
constexpr Box statusLabel (int panelWidth)
{
    return { margin, deviceLabel (panelWidth).bottom(), panelWidth - 2 * margin, lineHeight };
}
constexpr Box updateButton (int panelWidth)
{
    return { panelWidth - buttonWidth - margin, statusLabel (panelWidth).bottom() + gapAboveProgressRow,
             buttonWidth, buttonHeight };
}
constexpr Box progressBar (int panelWidth)
{
    return { margin, updateButton (panelWidth).y, panelWidth - buttonWidth - 2 * margin, buttonHeight };
}

/** The update button relative to the main window's top-left corner, where a rig clicks it. */
inline constexpr Box updateButtonInWindow =
    updateButton (panelInWindow.width).movedBy (panelInWindow.x, panelInWindow.y);

} // namespace view::layout
