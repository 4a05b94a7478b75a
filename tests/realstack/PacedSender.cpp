// The control for pacing on the real stack: sends the messages of an image file to a sequencer port with an
// exact pause after each, counted from absolute deadlines on the monotonic clock, at real-time priority when
// it may. What the device sees of these pauses is what the stack and the machine make of perfect pacing;
// the updater's pauses, seen the same way, are judged against it.
//
//   paced_sender IMAGE PORT-NAME PAUSE-MS
//
// PORT-NAME is a sequencer port's name ("Orlix Pedal MIDI 1"). Exits 1 when the port is not there or a
// send fails.

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sched.h>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

std::vector<Bytes> readMessages (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    const Bytes all ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> messages;
    Bytes current;
    for (const auto byte : all)
    {
        if (byte == 0xF0)
            current.assign (1, byte);
        else if (! current.empty())
            current.push_back (byte);
        if (byte == 0xF7 && ! current.empty())
        {
            messages.push_back (current);
            current.clear();
        }
    }
    return messages;
}

bool findPort (snd_seq_t* seq, const std::string& name, snd_seq_addr_t& address)
{
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca (&client);
    snd_seq_port_info_alloca (&port);
    snd_seq_client_info_set_client (client, -1);
    while (snd_seq_query_next_client (seq, client) >= 0)
    {
        snd_seq_port_info_set_client (port, snd_seq_client_info_get_client (client));
        snd_seq_port_info_set_port (port, -1);
        while (snd_seq_query_next_port (seq, port) >= 0)
        {
            if (name == snd_seq_port_info_get_name (port))
            {
                address = *snd_seq_port_info_get_addr (port);
                return true;
            }
        }
    }
    return false;
}

void addMilliseconds (timespec& at, long milliseconds)
{
    at.tv_nsec += milliseconds * 1000000L;
    at.tv_sec += at.tv_nsec / 1000000000L;
    at.tv_nsec %= 1000000000L;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: paced_sender IMAGE PORT-NAME PAUSE-MS\n";
        return 2;
    }
    const auto messages = readMessages (argv[1]);
    const long pauseMs = std::atol (argv[3]);

    snd_seq_t* seq = nullptr;
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) != 0)
    {
        std::cerr << "paced_sender: no sequencer\n";
        return 1;
    }
    snd_seq_set_client_name (seq, "paced_sender");
    snd_seq_set_output_buffer_size (seq, 1 << 16);
    const int ownPort =
        snd_seq_create_simple_port (seq, "out", SND_SEQ_PORT_CAP_READ, SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t destination {};
    if (ownPort < 0 || ! findPort (seq, argv[2], destination))
    {
        std::cerr << "paced_sender: no port named " << argv[2] << "\n";
        return 1;
    }

    sched_param priority {};
    priority.sched_priority = sched_get_priority_max (SCHED_FIFO);
    if (sched_setscheduler (0, SCHED_FIFO, &priority) != 0)
        std::cerr << "paced_sender: no real-time priority (" << std::strerror (errno) << "), going on\n";

    // The way JUCE's ALSA output sends: a subscription to the port, and each message encoded into events.
    snd_midi_event_t* encoder = nullptr;
    if (snd_seq_connect_to (seq, ownPort, destination.client, destination.port) != 0 ||
        snd_midi_event_new (1 << 16, &encoder) != 0)
    {
        std::cerr << "paced_sender: cannot connect to " << argv[2] << "\n";
        return 1;
    }

    timespec deadline {};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    for (const auto& message : messages)
    {
        const unsigned char* data = message.data();
        long left = static_cast<long> (message.size());
        while (left > 0)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            const auto used = snd_midi_event_encode (encoder, data, left, &event);
            if (used <= 0)
                break;
            left -= used;
            data += used;
            if (event.type == SND_SEQ_EVENT_NONE)
                continue;
            snd_seq_ev_set_source (&event, static_cast<unsigned char> (ownPort));
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);
            if (const auto error = snd_seq_event_output_direct (seq, &event); error < 0)
            {
                std::cerr << "paced_sender: a send failed: " << snd_strerror (error) << "\n";
                return 1;
            }
        }
        snd_midi_event_reset_encode (encoder);
        // Each pause counts from the end of the previous one, never from a late wake-up.
        addMilliseconds (deadline, pauseMs);
        while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
        {
        }
    }
    snd_midi_event_free (encoder);
    snd_seq_close (seq);
    return 0;
}
