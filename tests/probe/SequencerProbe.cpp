// Prints how far ALSA gets opening the default MIDI sequencer (see SequencerProbe.h).

#include "SequencerProbe.h"

int main()
{
    std::puts (sequencer_probe::openDefaultSequencer().c_str());
    return 0;
}
