// The programs the tests start must not reach a real MIDI port: with a pedal in update mode attached, an
// automatic run of the product would flash it. A probe that opens the sequencer as JUCE's ports do, started
// the way every test starts a program, must be refused by ALSA's configuration before any device is tried;
// the same probe in this process gets as far as the device, so the probe does tell the two apart.
// Test labels for this file: linux-only

#if defined(__linux__)

#include "probe/SequencerProbe.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

using testing_support::ChildProgram;

TEST (ChildIsolation, AProgramTheTestsStartCannotReachTheMidiSequencer)
{
    const auto here = sequencer_probe::openDefaultSequencer();
    EXPECT_EQ (here.rfind ("device: ", 0), 0u) << here;

    const auto child = ChildProgram::run ({ { testing_support::builtProgram ("sequencer_probe") } }, 10000);
    ASSERT_EQ (child.status, std::optional<int> (0)) << child.output;
    EXPECT_TRUE (child.output.startsWith ("configuration: ")) << child.output;
}

TEST (ChildIsolation, TheCallersEnvironmentCannotUndoIt)
{
    const auto child = ChildProgram::run ({ { testing_support::builtProgram ("sequencer_probe") },
                                            { "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf" } },
                                          10000);
    EXPECT_TRUE (child.output.startsWith ("configuration: ")) << child.output;
}

#endif
