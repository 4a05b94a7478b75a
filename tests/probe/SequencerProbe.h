#pragma once

// How far ALSA gets when a program opens the default MIDI sequencer, as JUCE's MIDI ports do: shared by the
// probe program and the test that compares a child's answer with the test process's own.

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace sequencer_probe
{

inline std::string& reports()
{
    static std::string text;
    return text;
}

inline void keepReport (const char*, int, const char* function, int, const char* format, ...)
{
    char message[256] = {};
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (message, sizeof (message), format, arguments);
    va_end (arguments);
    reports() += std::string (function) + ": " + message + "; ";
}

/** "device: ..." when ALSA got as far as the sequencer device (opened, or the device failed), else
    "configuration: ..." with ALSA's reports: it refused before touching any device.
*/
inline std::string openDefaultSequencer()
{
    reports().clear();
    // The caller's handler (the product's link silences ALSA) comes back afterwards.
    const auto previous = snd_lib_error;
    snd_lib_error_set_handler (keepReport);

    snd_seq_t* sequencer = nullptr;
    const int result = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0);
    snd_lib_error_set_handler (previous);

    if (result >= 0)
    {
        snd_seq_close (sequencer);
        return "device: opened";
    }
    if (reports().find ("snd_seq_hw_open") != std::string::npos)
        return "device: " + reports();
    return "configuration: " + reports();
}

} // namespace sequencer_probe
