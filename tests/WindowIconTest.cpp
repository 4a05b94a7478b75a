// The program's icon: drawn from the desktop entry's SVG, handed to the system by both windows, and the
// desktop entry naming the window class the program's windows carry.

#include "view/WindowIcon.h"
#include "app/Application.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (WindowIcon, IsThePedalOfTheDesktopEntryAtEverySize)
{
    for (const auto size : { 16, 48, 128 })
    {
        const auto icon = view::renderWindowIcon (size);
        ASSERT_EQ (icon.getWidth(), size);
        // The pedal's housing (#3b4a54) beside its footswitch; the corners stay transparent.
        const auto housing = icon.getPixelAt (size * 30 / 128, size * 100 / 128);
        EXPECT_EQ (housing.getAlpha(), 255) << size;
        EXPECT_NEAR (housing.getRed(), 0x3b, 2) << size;
        EXPECT_NEAR (housing.getBlue(), 0x54, 2) << size;
        EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0) << size;
    }
}

#if JUCE_LINUX
#include "support/GuiControllerSpy.h"
#include "view/MainUI.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The desktop entry is the Linux package's.
TEST (WindowIcon, TheDesktopEntryNamesTheWindowClass)
{
    // JUCE names every window's class after the application; a dock matches the window to its launcher
    // by this entry.
    const juce::File entry (UPDATER_SOURCE_DIR "/packaging/orlix-firmware-updater.desktop");
    const auto lines = juce::StringArray::fromLines (entry.loadFileAsString());
    Application application;
    EXPECT_TRUE (lines.contains ("StartupWMClass=" + application.getApplicationName()));
}

// What a dock reads: the icon on the main window's X window, as _NET_WM_ICON (width, height, pixels).
TEST (WindowIcon, TheMainWindowCarriesItForTheSystem)
{
    SKIP_WITHOUT_DISPLAY();
    testing_support::GuiControllerSpy controller;
    view::MainUI window (&controller);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_NE (window.getPeer(), nullptr);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto handle = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto status = XGetWindowProperty (display, handle, XInternAtom (display, "_NET_WM_ICON", False), 0,
                                            2, False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
    ASSERT_EQ (status, Success);
    ASSERT_EQ (count, 2ul) << "no icon on the window";
    const auto* values = reinterpret_cast<const unsigned long*> (data);
    EXPECT_EQ (values[0], 128ul);
    EXPECT_EQ (values[1], 128ul);
    XFree (data);
    XCloseDisplay (display);
}
#endif
