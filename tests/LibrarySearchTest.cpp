// A portable copy of the program runs from wherever it was unpacked, a Downloads folder as often as not,
// where a stray or planted DLL can lie beside it. Libraries the program (JUCE included) loads by name at
// run time must come from System32 only.

#ifdef _WIN32

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST (LibrarySearch, ALibraryBesideTheProgramIsNotLoadedByName)
{
    (void) platform::compatibilityLayer(); // the search is limited where the platform file is linked

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Any real program image serves as the planted library; its name is one that no system has.
    const auto planted = self.getSiblingFile ("orlix-planted-probe.dll");
    ASSERT_TRUE (self.getSiblingFile ("CommandLineLauncher.exe").copyFileTo (planted));
    const auto* name = L"orlix-planted-probe.dll";

    auto* byName = LoadLibraryW (name);
    // Looked for in the program's folder on purpose, the same name loads: so the planted file is loadable,
    // and only the limited search kept it out above.
    auto* fromProgramFolder = LoadLibraryExW (name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);

    EXPECT_EQ (byName, nullptr);
    EXPECT_NE (fromProgramFolder, nullptr);

    for (auto* module : { byName, fromProgramFolder })
        if (module != nullptr)
            FreeLibrary (module);
    planted.deleteFile();
}

#endif
