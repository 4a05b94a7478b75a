#pragma once

// The updater panel's own texts, in one place: the window shows them, and the browser edition shows the
// same words. Plain C++ on purpose, as Layout.h, so that a program which does not link JUCE can read them.

namespace view::text
{

inline constexpr const char* updateCaption = "update";
inline constexpr const char* updateTooltip = "click here to update the product";
inline constexpr const char* helpCaption = "Help";
inline constexpr const char* helpTooltip = "click here to get help";
inline constexpr const char* initialDescription = "This software updater will update your Firmware";
inline constexpr const char* progressCaption = "Update progress:";
/** The caption without its colon is the bar's name for a screen reader. */
inline constexpr const char* progressTitle = "Update progress";
inline constexpr const char* devicePrefix = "Device: ";
inline constexpr const char* deviceNotFound = "Device: Not found";
inline constexpr const char* statusPrefix = "Status: ";

} // namespace view::text
