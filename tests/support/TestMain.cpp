#include "ChildProgram.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testing_support::prepareDisplayForTests();

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    // After JUCE has started, so that no handler of its own replaces these.
    testing_support::ChildProgram::endChildrenOnFatalSignals();
    return RUN_ALL_TESTS();
}
