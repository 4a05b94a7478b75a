#pragma once

namespace midi
{

/** Held by whoever lists the ports again and again, as the watch for a pedal plugged in later does. While
    one lives, a listing reuses what the platform opened for it instead of opening and closing the MIDI
    system each time: ALSA announces every sequencer client that starts or ends to each program that
    listens (a sound server's bridge, a DAW), so a listing that makes its own client troubles them all.
    A session holds nothing a program can connect to. Destroyed before the link or port system that made it.
*/
class ListingSession
{
public:
    virtual ~ListingSession() = default;
};

} // namespace midi
