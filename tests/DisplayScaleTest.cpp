#include "platform/XResources.h"

#include <gtest/gtest.h>

TEST (DisplayScale, XftDpiFromTheResourceDatabase)
{
    struct Case
    {
        const char* database;
        double scale;
    };
    const Case cases[] = {
        // As xrdb -query prints it, among other resources.
        { "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0 },
        { "Xft.dpi: 144", 1.5 },
        { "  Xft.dpi :  120.0  \r\n", 1.25 },
        // 96 and below: no scale beyond JUCE's own.
        { "Xft.dpi:\t96\n", 1.0 },
        { "Xft.dpi:\t72\n", 1.0 },
        { "", 1.0 },
        { "Xft.antialias:\t1\n", 1.0 },
        // Other resources that merely look alike.
        { "Xft.dpiX:\t192\n*dpi:\t192\nXft.dpi.extra:\t192\n", 1.0 },
        // Values no display has: drawn at the designed size rather than unusably large or not at all.
        { "Xft.dpi:\t\n", 1.0 },
        { "Xft.dpi:\tlarge\n", 1.0 },
        { "Xft.dpi:\t192dpi\n", 1.0 },
        { "Xft.dpi:\t-192\n", 1.0 },
        { "Xft.dpi:\tnan\n", 1.0 },
        { "Xft.dpi:\tinf\n", 1.0 },
        { "Xft.dpi:\t100000\n", 1.0 },
        { "Xft.dpi:\t768\n", 8.0 },
    };

    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (platform::scaleFromXResources (c.database), c.scale) << '"' << c.database << '"';
}
