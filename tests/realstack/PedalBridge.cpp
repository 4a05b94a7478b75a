// The simulated pedal on a real USB-MIDI device: run inside the test machine on the device side of a USB
// MIDI gadget, it hands every byte the gadget's raw MIDI port receives to a SimulatedPedal and the pedal's
// answers back, so the computer side sees a pedal through the kernel's USB-MIDI driver and sequencer.
// When the pedal restarts or is unplugged, the gadget leaves the USB bus (its UDC is unbound) and, after a
// restart, comes back as a new device. At the end it writes what it received and what the pedal runs.
//
//   pedal_bridge SCENARIO RAWMIDI[@SEQUENCER-CLIENT] UDC-FILE UDC-NAME OUT-DIR SECONDS [--leave-by-port]
//                [--through-sequencer]
//
// With --through-sequencer the device side is read and written through its card's sequencer port, never
// opened raw, so that another program on the machine (a browser's Web MIDI, which subscribes to every port
// it lists) can subscribe to it beside the bridge. A raw port open here makes that program's subscription
// fail, and Chromium then numbers every port it lists after the failed one wrongly.
//
// With --leave-by-port the device leaves the bus as the computer sees it, its port on the dummy host
// controller disabled and enabled again, while the gadget stays bound: the device's own side (its f_midi
// sound card) stays where it is, as a real pedal has no such card. Chromium's Web MIDI (Debian's 156) ends
// the browser on a failed check when that card vanishes with the computer's side, so the browser rows
// take this way; the others keep the unbinding, which their figures were measured with.
//
// It runs until SIGTERM or SIGINT, or for SECONDS at most.
// OUT-DIR receives: packages.syx (every StartPackage, DataPackage and EndPackage, back to back, as
// received), arrivals.txt (one line per package: milliseconds since the first package), report.txt
// (revision, restarts, lost packages, messages of other kinds).

#include "midi/SysExProtocol.h"
#include "sim/Scenario.h"
#include "sim/SimulatedPedal.h"
#include "sim/VirtualPortSystem.h"

#include <alsa/asoundlib.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path);
    out << text;
    return static_cast<bool> (out);
}

/** The gadget's raw MIDI port, opened non-blocking. Closed while the gadget is off the bus, since its card
    goes away with it.
*/
class RawMidi
{
public:
    ~RawMidi() { close(); }

    /** With a sequencer client named, the input is read from that client's port instead of the raw port,
        so that an outside recorder (aseqdump) can subscribe to the same port beside it; a raw port has one
        reader at a time.
    */
    RawMidi (std::string nameToOpen, std::string sequencerClientToRead, bool throughSequencerOnly)
        : name (std::move (nameToOpen))
        , sequencerClient (std::move (sequencerClientToRead))
        , throughSequencer (throughSequencerOnly)
    {
    }

    bool open()
    {
        // The card comes back a moment after the rebind: keep trying for a while.
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            if (openOnce())
                return true;
            close();
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        }
        std::cerr << "pedal_bridge: cannot open " << name << "\n";
        return false;
    }

    void close()
    {
        std::lock_guard<std::mutex> lock (writeMutex);
        if (input != nullptr)
            snd_rawmidi_close (input);
        if (output != nullptr)
            snd_rawmidi_close (output);
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
        if (writer != nullptr)
            snd_seq_close (writer);
        input = output = nullptr;
        sequencer = writer = nullptr;
    }

    /** What arrived since the last call; empty when nothing did. */
    Bytes read()
    {
        Bytes bytes;
        if (sequencer != nullptr)
        {
            snd_seq_event_t* event = nullptr;
            while (snd_seq_event_input (sequencer, &event) >= 0 && event != nullptr)
            {
                if (event->type == SND_SEQ_EVENT_SYSEX)
                {
                    const auto* data = static_cast<const uint8_t*> (event->data.ext.ptr);
                    bytes.insert (bytes.end(), data, data + event->data.ext.len);
                }
                event = nullptr;
            }
            return bytes;
        }
        if (input == nullptr)
            return bytes;
        uint8_t buffer[4096];
        for (;;)
        {
            const auto count = snd_rawmidi_read (input, buffer, sizeof (buffer));
            if (count <= 0)
                break;
            bytes.insert (bytes.end(), buffer, buffer + count);
        }
        return bytes;
    }

    void write (const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> lock (writeMutex);
        if (writer != nullptr)
        {
            // The pedal answers with SysEx only.
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            snd_seq_ev_set_sysex (&event, static_cast<unsigned> (size), const_cast<uint8_t*> (data));
            snd_seq_ev_set_source (&event, static_cast<unsigned char> (writerPort));
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);
            snd_seq_event_output_direct (writer, &event);
            return;
        }
        if (output == nullptr)
            return;
        size_t done = 0;
        for (int spins = 0; done < size && spins < 1000; ++spins)
        {
            const auto count = snd_rawmidi_write (output, data + done, size - done);
            if (count > 0)
                done += static_cast<size_t> (count);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        snd_rawmidi_drain (output);
    }

private:
    bool openOnce()
    {
        if (throughSequencer)
        {
            const auto client = cardClient();
            return openSequencerReader (client) && openSequencerWriter (client);
        }
        if (sequencerClient.empty())
            return snd_rawmidi_open (&input, &output, name.c_str(), SND_RAWMIDI_NONBLOCK) == 0 &&
                   enlargeInputBuffer();

        return snd_rawmidi_open (nullptr, &output, name.c_str(), SND_RAWMIDI_NONBLOCK) == 0 &&
               openSequencerReader (sequencerClient);
    }

    /** The sequencer client of the raw port's card, as "CLIENT:0"; empty while the card is not there. */
    std::string cardClient() const
    {
        // The card's number, from its name ("hw:CARD=fmidi,DEV=0"), without opening the port.
        snd_ctl_t* control = nullptr;
        const auto comma = name.find (',');
        const auto cardName = name.substr (0, comma);
        if (snd_ctl_open (&control, cardName.c_str(), SND_CTL_NONBLOCK) != 0)
            return {};
        snd_ctl_card_info_t* card = nullptr;
        snd_ctl_card_info_alloca (&card);
        const bool known = snd_ctl_card_info (control, card) == 0;
        const int number = known ? snd_ctl_card_info_get_card (card) : -1;
        snd_ctl_close (control);
        if (number < 0)
            return {};

        snd_seq_t* query = nullptr;
        if (snd_seq_open (&query, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) != 0)
            return {};
        snd_seq_client_info_t* client = nullptr;
        snd_seq_client_info_alloca (&client);
        snd_seq_client_info_set_client (client, -1);
        std::string found;
        while (found.empty() && snd_seq_query_next_client (query, client) == 0)
            if (snd_seq_client_info_get_card (client) == number)
                found = std::to_string (snd_seq_client_info_get_client (client)) + ":0";
        snd_seq_close (query);
        return found;
    }

    bool openSequencerReader (const std::string& client)
    {
        if (client.empty() || snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) != 0)
            return false;
        snd_seq_set_client_name (sequencer, "pedal_bridge");
        // As for the raw port: room for a whole image, so that a stall of the emulated machine loses
        // nothing here. The kernel drops what does not fit in a client's input pool without a word.
        snd_seq_set_client_pool_input (sequencer, 2000);
        snd_seq_set_input_buffer_size (sequencer, inputBufferBytes);
        snd_seq_addr_t source {};
        const auto port =
            snd_seq_create_simple_port (sequencer, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                        SND_SEQ_PORT_TYPE_APPLICATION);
        return port >= 0 && snd_seq_parse_address (sequencer, &source, client.c_str()) == 0 &&
               snd_seq_connect_from (sequencer, port, source.client, source.port) == 0;
    }

    bool openSequencerWriter (const std::string& client)
    {
        if (client.empty() || snd_seq_open (&writer, "default", SND_SEQ_OPEN_OUTPUT, 0) != 0)
            return false;
        snd_seq_set_client_name (writer, "pedal_bridge answers");
        snd_seq_addr_t destination {};
        writerPort = snd_seq_create_simple_port (
            writer, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, SND_SEQ_PORT_TYPE_APPLICATION);
        return writerPort >= 0 && snd_seq_parse_address (writer, &destination, client.c_str()) == 0 &&
               snd_seq_connect_to (writer, writerPort, destination.client, destination.port) == 0;
    }

    /** A pedal's firmware takes every byte as it comes. This program runs in an emulated machine that can
        stall for a tenth of a second, and the raw port's default 4 KB drops what does not fit: the input
        buffer holds a whole image instead, so that what is lost is lost on the way, not here.
    */
    bool enlargeInputBuffer()
    {
        snd_rawmidi_params_t* params = nullptr;
        snd_rawmidi_params_alloca (&params);
        return snd_rawmidi_params_current (input, params) == 0 &&
               snd_rawmidi_params_set_buffer_size (input, params, inputBufferBytes) == 0 &&
               snd_rawmidi_params (input, params) == 0;
    }

    static constexpr size_t inputBufferBytes = 512 * 1024;

    const std::string name;
    const std::string sequencerClient;
    const bool throughSequencer;
    snd_seq_t* sequencer = nullptr;
    snd_seq_t* writer = nullptr;
    int writerPort = -1;
    snd_rawmidi_t* input = nullptr;
    snd_rawmidi_t* output = nullptr;
    std::mutex writeMutex;
};

/** The computer's side of the simulated pedal's virtual ports, seen from inside this program. */
class PedalEnd : public juce::MidiInputCallback
{
public:
    PedalEnd (sim::VirtualPortSystem& portsToUse, RawMidi& rawMidiToUse)
        : ports (portsToUse)
        , rawMidi (rawMidiToUse)
    {
    }

    /** Opens the last pair named like the pedal (a silent twin is listed first). */
    bool open (const juce::String& name)
    {
        close();
        juce::String inputId, outputId;
        for (const auto& info : ports.getInputs())
            if (info.name == name)
                inputId = info.identifier;
        for (const auto& info : ports.getOutputs())
            if (info.name == name)
                outputId = info.identifier;
        if (inputId.isEmpty() || outputId.isEmpty())
            return false;
        input = ports.openInput (inputId, *this);
        output = ports.openOutput (outputId);
        return input != nullptr && output != nullptr;
    }

    void close()
    {
        input.reset();
        output.reset();
    }

    void send (const Bytes& message)
    {
        if (output != nullptr)
            output->send (juce::MidiMessage (message.data(), static_cast<int> (message.size())));
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        rawMidi.write (message.getRawData(), static_cast<size_t> (message.getRawDataSize()));
    }

private:
    sim::VirtualPortSystem& ports;
    RawMidi& rawMidi;
    std::unique_ptr<midi::InputPort> input;
    std::unique_ptr<midi::OutputPort> output;
};

/** Cuts complete SysEx messages out of a raw byte stream; bytes outside a message are dropped. */
class SysExCutter
{
public:
    std::vector<Bytes> take (const Bytes& bytes)
    {
        std::vector<Bytes> messages;
        for (const auto byte : bytes)
        {
            if (byte == midi::protocol::kSysExStart)
            {
                current.assign (1, byte);
            }
            else if (! current.empty())
            {
                current.push_back (byte);
                if (byte == midi::protocol::kSysExEnd)
                {
                    messages.push_back (std::move (current));
                    current.clear();
                }
            }
        }
        return messages;
    }

private:
    Bytes current;
};

volatile std::sig_atomic_t stopRequested = 0;

void requestStop (int)
{
    stopRequested = 1;
}

bool isPackage (const Bytes& message)
{
    using namespace midi::protocol;
    return message.size() > kCommandOffset &&
           (message[kCommandOffset] == kStartPackage || message[kCommandOffset] == kPackage);
}

} // namespace

int main (int argc, char** argv)
{
    bool leaveByPort = false, throughSequencer = false, usage = argc < 7;
    for (int i = 7; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--leave-by-port")
            leaveByPort = true;
        else if (option == "--through-sequencer")
            throughSequencer = true;
        else
            usage = true;
    }
    if (usage)
    {
        std::cerr
            << "usage: pedal_bridge SCENARIO RAWMIDI[@SEQUENCER-CLIENT] UDC-FILE UDC-NAME OUT-DIR SECONDS "
               "[--leave-by-port] [--through-sequencer]\n";
        return 2;
    }
    const auto parsed = sim::parseScenario (argv[1]);
    if (! parsed.scenario)
    {
        std::cerr << "pedal_bridge: " << parsed.error << "\n";
        return 2;
    }
    const std::string rawName = argv[2], udcFile = argv[3], udcName = argv[4], outDir = argv[5];
    // dummy_udc.N is wired to dummy_hcd.N, whose root hub is bus N + 1 with its one port.
    const auto dot = udcName.rfind ('.');
    const auto bus =
        std::to_string (dot == std::string::npos ? 1 : std::atoi (udcName.c_str() + dot + 1) + 1);
    const auto hostPort =
        "/sys/bus/usb/devices/usb" + bus + "/" + bus + "-0:1.0/usb" + bus + "-port1/disable";
    // leave (true) takes the device off the bus, leave (false) puts it back as a new device.
    const auto leave = [&] (bool away)
    {
        if (leaveByPort)
            writeFile (hostPort, away ? "1\n" : "0\n");
        else
            writeFile (udcFile, away ? "\n" : udcName + "\n");
    };
    const auto deadline = Clock::now() + std::chrono::seconds (std::atoi (argv[6]));

    juce::ScopedJuceInitialiser_GUI juce;
    sim::VirtualPortSystem ports;
    sim::SimulatedPedal::Options options;
    sim::SimulatedPedal pedal (ports, *parsed.scenario, options);

    // RAWMIDI may name a sequencer client to read from: hw:CARD=fmidi,DEV=0@f_midi.
    const auto at = rawName.find ('@');
    RawMidi rawMidi (rawName.substr (0, at),
                     at == std::string::npos ? std::string() : rawName.substr (at + 1), throughSequencer);
    if (! rawMidi.open())
        return 1;
    PedalEnd end (ports, rawMidi);
    end.open (options.portName);

    SysExCutter cutter;
    Bytes packages;
    std::vector<Clock::time_point> arrivals;
    int otherMessages = 0;
    auto state = pedal.getState();
    std::string events;
    const auto started = Clock::now();
    const auto sinceStart = [&]
    {
        return std::to_string (
            std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - started).count());
    };

    // Read as a pedal does, without falling behind: the machine is emulated and shared.
    sched_param priority {};
    priority.sched_priority = sched_get_priority_max (SCHED_FIFO);
    if (sched_setscheduler (0, SCHED_FIFO, &priority) != 0)
        std::cerr << "pedal_bridge: no real-time priority, going on\n";

    // The test ends the bridge with SIGTERM once the updater has ended; SECONDS is only a bound.
    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);
    while (Clock::now() < deadline && stopRequested == 0)
    {
        for (auto& message : cutter.take (rawMidi.read()))
        {
            if (isPackage (message))
            {
                packages.insert (packages.end(), message.begin(), message.end());
                arrivals.push_back (Clock::now());
                if (arrivals.size() == 1)
                    writeFile (outDir + "/got-package", sinceStart() + "\n");
            }
            else
            {
                ++otherMessages;
                // Markers for a test that drives the window: the updater has looked for the pedal, or has
                // asked for its revision (the verdict follows at once); got-package marks the first package.
                if (message.size() > midi::protocol::kCommandOffset)
                {
                    const auto command = message[midi::protocol::kCommandOffset];
                    if (command == midi::protocol::kIdentifyRequest)
                        writeFile (outDir + "/asked-identify", sinceStart() + "\n");
                    else if (command == midi::protocol::kSvnRequest)
                        writeFile (outDir + "/asked-revision", sinceStart() + "\n");
                }
            }
            end.send (message);
        }

        const auto now = pedal.getState();
        if (now != state)
        {
            if (now == sim::SimulatedPedal::State::running)
            {
                // Back from its restart: the device returns to the bus as a new device.
                leave (false);
                events += sinceStart() + " ms: rebound\n";
                rawMidi.open();
                end.open (options.portName);
            }
            else if (state == sim::SimulatedPedal::State::running)
            {
                // Restarting or unplugged: the device leaves the bus.
                end.close();
                rawMidi.close();
                leave (true);
                events += sinceStart() + " ms: unbound\n";
            }
            state = now;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::ofstream (outDir + "/packages.syx", std::ios::binary)
        .write (reinterpret_cast<const char*> (packages.data()),
                static_cast<std::streamsize> (packages.size()));
    std::string times;
    for (const auto& at : arrivals)
        times +=
            std::to_string (std::chrono::duration<double, std::milli> (at - arrivals.front()).count()) + "\n";
    writeFile (outDir + "/arrivals.txt", times);
    writeFile (outDir + "/report.txt", "revision " + std::to_string (pedal.getRunningRevision()) +
                                           "\nrestarts " + std::to_string (pedal.getRestartCount()) +
                                           "\nlost " + std::to_string (pedal.getLostPackageCount()) +
                                           "\npackages " + std::to_string (arrivals.size()) + "\nother " +
                                           std::to_string (otherMessages) + "\n" + events);
    return 0;
}
