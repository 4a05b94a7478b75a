// Lists the MIDI devices that Windows' multimedia API offers, opens and closes each, and returns 0: nothing
// of the updater's. scripts/test-real-stack runs it under Wine beside the updater, so that the exit status
// Wine gives a program that has only touched its MIDI driver can be told apart from the updater's own.

#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

namespace
{
void CALLBACK ignoreInput (HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
} // namespace

int main()
{
    for (UINT i = 0; i < midiInGetNumDevs(); ++i)
    {
        MIDIINCAPSA caps {};
        midiInGetDevCapsA (i, &caps, sizeof (caps));
        HMIDIIN input {};
        const auto opened =
            midiInOpen (&input, i, reinterpret_cast<DWORD_PTR> (&ignoreInput), 0, CALLBACK_FUNCTION);
        std::printf ("input %u \"%s\": opened %u", i, caps.szPname, opened);
        if (opened == MMSYSERR_NOERROR)
        {
            midiInStart (input);
            midiInStop (input);
            std::printf (", closed %u", midiInClose (input));
        }
        std::printf ("\n");
    }
    for (UINT i = 0; i < midiOutGetNumDevs(); ++i)
    {
        MIDIOUTCAPSA caps {};
        midiOutGetDevCapsA (i, &caps, sizeof (caps));
        HMIDIOUT output {};
        const auto opened = midiOutOpen (&output, i, 0, 0, CALLBACK_NULL);
        std::printf ("output %u \"%s\": opened %u", i, caps.szPname, opened);
        if (opened == MMSYSERR_NOERROR)
            std::printf (", closed %u", midiOutClose (output));
        std::printf ("\n");
    }
    std::printf ("done\n");
    std::fflush (stdout);
    return 0;
}
