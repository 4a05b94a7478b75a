// Test labels for this file: realtime

#include "midi/Midi.h"
#include "midi/SysExProtocol.h"
#include "sim/VirtualPortSystem.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
namespace proto = midi::protocol;
using Bytes = std::vector<uint8_t>;
using Ports = sim::VirtualDevice::Ports;
using Clock = std::chrono::steady_clock;

constexpr int kModelId = 0x1B;

juce::Array<juce::uint8> toArray (const Bytes& bytes)
{
    return juce::Array<juce::uint8> (bytes.data(), static_cast<int> (bytes.size()));
}

Bytes toBytes (const juce::Array<juce::uint8>& array)
{
    return Bytes (array.begin(), array.end());
}

Bytes dataOf (const Bytes& message)
{
    const auto data = proto::sysExData (message.data(), message.size());
    return Bytes (data.data, data.data + data.size);
}

using testing_support::waitFor;

/** A device on the virtual ports that records what it gets and answers through a function of the test. */
class ScriptedDevice
{
public:
    using Answer = std::function<void (const Bytes& received, sim::VirtualDevice& device)>;

    ScriptedDevice (sim::VirtualPortSystem& ports, const juce::String& name, Ports kind = Ports::both,
                    Answer answerToUse = {})
        : device (ports.addDevice (name, kind))
        , answer (std::move (answerToUse))
    {
        device->setReceiver (
            [this] (const juce::MidiMessage& message)
            {
                const Bytes bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    received.push_back (bytes);
                }
                if (answer)
                    answer (bytes, *device);
            });
    }

    ~ScriptedDevice() { device->setReceiver (nullptr); }

    std::vector<Bytes> getReceived() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    int countReceived (const Bytes& message) const
    {
        const auto all = getReceived();
        return static_cast<int> (std::count (all.begin(), all.end(), message));
    }

    const std::shared_ptr<sim::VirtualDevice> device;

private:
    const Answer answer;
    mutable std::mutex mutex;
    std::vector<Bytes> received;
};

void send (sim::VirtualDevice& device, const Bytes& bytes, int delayMs = 0)
{
    device.sendToHost (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size())), delayMs);
}

/** Acknowledges identify requests for the pedal's model id, as a pedal does. */
void acknowledge (const Bytes& received, sim::VirtualDevice& device)
{
    if (received == proto::buildIdentifyRequest (kModelId))
        send (device, proto::buildIdentifyAck (kModelId));
}

//==============================================================================
enum class Behaviour
{
    acknowledges,
    silent,
    refusesInput,
    refusesOutput
};

struct DeviceSpec
{
    juce::String name;
    Ports ports;
    Behaviour behaviour;
};

struct PairingCase
{
    const char* what;
    std::vector<DeviceSpec> devices;
    bool connects;
    juce::String deviceName;
    std::vector<int> identifyRequests; // per device
    std::vector<int> openPorts;        // per device, after connect
};

TEST (MidiLink, PairsOnlyEqualNamesAndKeepsTheFirstPairThatAcknowledges)
{
    const auto both = Ports::both;
    const PairingCase cases[] = {
        { "names that differ in letter case",
          { { "Orlix", Ports::inputOnly, Behaviour::acknowledges },
            { "orlix", Ports::outputOnly, Behaviour::acknowledges } },
          false,
          "",
          { 0, 0 },
          { 0, 0 } },
        { "an output whose name adds a digit",
          { { "Orlix", Ports::inputOnly, Behaviour::acknowledges },
            { "Orlix2", Ports::outputOnly, Behaviour::acknowledges } },
          false,
          "",
          { 0, 0 },
          { 0, 0 } },
        { "a silent pair is closed again",
          { { "Orlix", both, Behaviour::silent } },
          false,
          "",
          { 1 },
          { 0 } },
        // Twins pair crosswise too: (A,A) (A,B) (B,A) (B,B); only (B,B) hears B's acknowledgement.
        { "twins probed in index order",
          { { "Orlix", both, Behaviour::silent }, { "Orlix", both, Behaviour::acknowledges } },
          true,
          "Orlix",
          { 2, 2 },
          { 0, 2 } },
        { "the first of two acknowledging twins stays",
          { { "Orlix", both, Behaviour::acknowledges }, { "Orlix", both, Behaviour::acknowledges } },
          true,
          "Orlix",
          { 1, 0 },
          { 2, 0 } },
        { "a port that refuses to open is skipped",
          { { "Broken", both, Behaviour::refusesInput },
            { " Pedal  MIDI 1 ", both, Behaviour::acknowledges } },
          true,
          " Pedal  MIDI 1 ",
          { 0, 1 },
          { 0, 2 } },
        { "an output that refuses to open closes its input",
          { { "Broken", both, Behaviour::refusesOutput }, { "Pedal", both, Behaviour::acknowledges } },
          true,
          "Pedal",
          { 0, 1 },
          { 0, 2 } },
        { "no ports at all", {}, false, "", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto ports = std::make_shared<sim::VirtualPortSystem>();
        std::vector<std::unique_ptr<ScriptedDevice>> devices;

        for (const auto& device : c.devices)
        {
            devices.push_back (std::make_unique<ScriptedDevice> (*ports, device.name, device.ports,
                                                                 device.behaviour == Behaviour::acknowledges
                                                                     ? ScriptedDevice::Answer (acknowledge)
                                                                     : nullptr));
            devices.back()->device->setRefusesToOpen (device.behaviour == Behaviour::refusesInput,
                                                      device.behaviour == Behaviour::refusesOutput);
        }

        midi::Midi link (ports);
        EXPECT_EQ (link.connect (kModelId), c.connects);

        juce::String name ("stale");
        EXPECT_EQ (link.getDeviceName (name), c.deviceName);
        EXPECT_EQ (name.toStdString(), c.deviceName.toStdString());

        // Requests are delivered on the devices' threads: give the last one time to land.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        for (size_t i = 0; i < devices.size(); ++i)
        {
            EXPECT_EQ (devices[i]->countReceived (proto::buildIdentifyRequest (kModelId)),
                       c.identifyRequests[i])
                << "device " << i;
            EXPECT_EQ (static_cast<int> (devices[i]->getReceived().size()), c.identifyRequests[i])
                << "device " << i << " got something else";
            EXPECT_EQ (devices[i]->device->getOpenPortCount(), c.openPorts[i]) << "device " << i;
        }

        link.disconnect();
        EXPECT_EQ (link.getDeviceName (name), "");
        for (auto& device : devices)
            EXPECT_EQ (device->device->getOpenPortCount(), 0);
    }
}

TEST (MidiLink, IgnoresAcknowledgementsForAnotherModel)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    ScriptedDevice other (*ports, "Orlix", Ports::both,
                          [] (const Bytes&, sim::VirtualDevice& device)
                          { send (device, proto::buildIdentifyAck (0x1C)); });

    midi::Midi link (ports);
    EXPECT_FALSE (link.connect (kModelId));
}

TEST (MidiLink, RealPortsOnAMachineWithoutMidiFindNothing)
{
    midi::Midi link;
    EXPECT_FALSE (link.connect (kModelId));
    juce::String name ("stale");
    EXPECT_EQ (link.getDeviceName (name), "");
    EXPECT_FALSE (link.sendSysEx (toArray (proto::buildSvnRequest (kModelId))));
}

TEST (MidiLink, SendsPackagesAsTheyStandAndFramesEverythingElse)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    ScriptedDevice pedal (*ports, "Orlix", Ports::both, acknowledge);
    midi::Midi link (ports);
    ASSERT_TRUE (link.connect (kModelId));

    struct Case
    {
        Bytes given, sent;
    };
    const Case cases[] = {
        { { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x51, 0x01, 0xF7 },
          { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x51, 0x01, 0xF7 } },
        { { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03 }, { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03, 0xF7 } },
        { {}, { 0xF0, 0xF7 } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (link.sendSysEx (toArray (c.given)));

    ASSERT_TRUE (waitFor ([&] { return pedal.getReceived().size() == 1 + std::size (cases); }));
    const auto received = pedal.getReceived();
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (received[1 + i], cases[i].sent) << "case " << i;
}

TEST (MidiLink, RefusesToSendOrWaitWhileNotConnected)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    ScriptedDevice silent (*ports, "Orlix", Ports::both);
    midi::Midi link (ports);

    juce::Array<juce::uint8> reply { 1, 2, 3 };
    const auto started = Clock::now();
    EXPECT_FALSE (link.sendSysEx (toArray (proto::buildStartPackage (kModelId))));
    EXPECT_FALSE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 20));
    // A wait would take 200 ms.
    EXPECT_LT (Clock::now() - started, std::chrono::milliseconds (150));
    EXPECT_EQ (reply, (juce::Array<juce::uint8> { 1, 2, 3 }));

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_TRUE (silent.getReceived().empty());
}

//==============================================================================
/** A pedal that answers the SVN request after a delay, optionally preceded by an acknowledgement. */
struct TimedReplyCase
{
    const char* what;
    int replyDelayMs;
    bool acknowledgementFirst;
    bool accepted;
};

TEST (MidiLink, AcceptsAReplyWellInsideTheWaitAndRejectsOneWellAfterIt)
{
    const TimedReplyCase cases[] = {
        { "at once", 0, false, true },
        { "after 50 ms", 50, false, true },
        { "after 80 ms, an acknowledgement first", 80, true, true },
        { "after 400 ms", 400, false, false },
        { "only an acknowledgement", -1, true, false },
    };

    const auto reply675 = proto::buildSvnReply (kModelId, 675);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto ports = std::make_shared<sim::VirtualPortSystem>();
        ScriptedDevice pedal (*ports, "Orlix", Ports::both,
                              [&] (const Bytes& received, sim::VirtualDevice& device)
                              {
                                  acknowledge (received, device);
                                  if (received != proto::buildSvnRequest (kModelId))
                                      return;
                                  if (c.acknowledgementFirst)
                                      send (device, proto::buildIdentifyAck (kModelId));
                                  if (c.replyDelayMs >= 0)
                                      send (device, reply675, c.replyDelayMs);
                              });

        midi::Midi link (ports);
        ASSERT_TRUE (link.connect (kModelId));

        juce::Array<juce::uint8> reply { 9 };
        const auto started = Clock::now();
        const bool answered =
            link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 20);
        const auto waited = Clock::now() - started;

        EXPECT_EQ (answered, c.accepted);
        EXPECT_EQ (toBytes (reply), c.accepted ? dataOf (reply675) : Bytes { 9 });

        // Twenty polls: never a verdict before the reply could have come, and a time-out no earlier than 200
        // ms.
        if (c.accepted)
            EXPECT_GE (waited, std::chrono::milliseconds (c.replyDelayMs));
        else
            EXPECT_GE (waited, std::chrono::milliseconds (200));
    }
}

//==============================================================================
/** Ports whose output answers synchronously, inside send: whatever the answer emits is in the link's
    buffer before sendSysEx returns, so the tests below do not depend on thread timing.
*/
class LoopbackPorts : public midi::PortSystem
{
public:
    using Answer = std::function<std::vector<Bytes> (const Bytes& request)>;

    explicit LoopbackPorts (Answer answerToUse)
        : answer (std::move (answerToUse))
    {
    }

    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        return { juce::MidiDeviceInfo ("Loop", "loop-in") };
    }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        return { juce::MidiDeviceInfo ("Loop", "loop-out") };
    }

    std::unique_ptr<midi::InputPort> openInput (const juce::String&,
                                                juce::MidiInputCallback& callbackToUse) override
    {
        callback = &callbackToUse;
        return std::make_unique<midi::InputPort>();
    }

    std::unique_ptr<midi::OutputPort> openOutput (const juce::String&) override
    {
        return std::make_unique<Output> (*this);
    }

private:
    struct Output : public midi::OutputPort
    {
        explicit Output (LoopbackPorts& ownerToUse)
            : owner (ownerToUse)
        {
        }

        void send (const juce::MidiMessage& message) override
        {
            const Bytes request (message.getRawData(), message.getRawData() + message.getRawDataSize());
            const auto answers = request == proto::buildIdentifyRequest (kModelId)
                                     ? std::vector<Bytes> { proto::buildIdentifyAck (kModelId) }
                                     : owner.answer (request);
            for (const auto& a : answers)
                owner.callback->handleIncomingMidiMessage (
                    nullptr, juce::MidiMessage (a.data(), static_cast<int> (a.size())));
        }

        LoopbackPorts& owner;
    };

    Answer answer;
    juce::MidiInputCallback* callback = nullptr;
};

TEST (MidiLink, RepliesThatArriveBeforeTheFirstLookReachTheCallerConcatenated)
{
    const auto first = proto::buildSvnReply (kModelId, 675);
    const auto second = proto::buildSvnReply (kModelId, 999);
    midi::Midi link (std::make_shared<LoopbackPorts> (
        [&] (const Bytes&)
        {
            return std::vector<Bytes> {
                proto::buildIdentifyAck (kModelId), first, { 0xF0, 0x00, 0x6A, 0x3E, 0xF7 }, second
            };
        }));
    ASSERT_TRUE (link.connect (kModelId));

    juce::Array<juce::uint8> reply;
    ASSERT_TRUE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 20));

    auto expected = dataOf (first);
    const auto secondData = dataOf (second);
    expected.insert (expected.end(), secondData.begin(), secondData.end());
    EXPECT_EQ (toBytes (reply), expected);
    EXPECT_EQ (proto::readSvnNumber (reply.getRawDataPointer(), static_cast<size_t> (reply.size())), 675);
}

TEST (MidiLink, AReplySeenOnlyAfterTheLastPauseIsATimeOut)
{
    // The reply is there before the first look: with no poll left it still counts as missing.
    midi::Midi link (std::make_shared<LoopbackPorts> (
        [] (const Bytes&) { return std::vector<Bytes> { proto::buildSvnReply (kModelId, 675) }; }));
    ASSERT_TRUE (link.connect (kModelId));

    juce::Array<juce::uint8> reply;
    EXPECT_FALSE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 0));
    EXPECT_TRUE (reply.isEmpty());
    EXPECT_TRUE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 1));
    EXPECT_EQ (toBytes (reply), dataOf (proto::buildSvnReply (kModelId, 675)));
}

TEST (MidiLink, AFloodingDeviceCannotGrowTheReplyBufferBeyondItsBound)
{
    // 200 replies of 1 KiB each, all before the first look.
    Bytes big (1024 + 2, 0x55);
    big.front() = proto::kSysExStart;
    big.back() = proto::kSysExEnd;
    const Bytes header { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03 };
    std::copy (header.begin(), header.end(), big.begin() + 1);

    midi::Midi link (
        std::make_shared<LoopbackPorts> ([&] (const Bytes&) { return std::vector<Bytes> (200, big); }));
    ASSERT_TRUE (link.connect (kModelId));

    juce::Array<juce::uint8> reply;
    ASSERT_TRUE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 20));
    ASSERT_EQ (reply.size(), midi::Midi::maxReplyBytes);
    // What is kept is the start of the flood, whole replies first.
    EXPECT_EQ (toBytes (reply).front(), 0x00);
    EXPECT_EQ (Bytes (reply.begin() + 1024, reply.begin() + 1024 + 6), header);

    // The next request starts from an empty buffer again.
    ASSERT_TRUE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 20));
    EXPECT_EQ (reply.size(), midi::Midi::maxReplyBytes);
}

TEST (MidiLink, ABurstOfRepliesRacingTheHandOverArrivesInWholeMessages)
{
    // Every reply is header, command 03, then a sequence number and its complement; a torn hand-over would
    // show as a reply cut in the middle or as bytes that do not belong together.
    constexpr int burst = 200;
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    ScriptedDevice pedal (*ports, "Orlix", Ports::both,
                          [] (const Bytes& received, sim::VirtualDevice& device)
                          {
                              acknowledge (received, device);
                              if (received != proto::buildSvnRequest (kModelId))
                                  return;
                              for (int i = 0; i < burst; ++i)
                                  send (device, { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03,
                                                  static_cast<uint8_t> (i & 0x7F),
                                                  static_cast<uint8_t> (0x7F - (i & 0x7F)), 0xF7 });
                          });

    midi::Midi link (ports);
    ASSERT_TRUE (link.connect (kModelId));

    for (int round = 0; round < 20; ++round)
    {
        juce::Array<juce::uint8> reply;
        ASSERT_TRUE (link.sendAndWaitForReply (toArray (proto::buildSvnRequest (kModelId)), reply, 20));
        ASSERT_GT (reply.size(), 0);
        ASSERT_EQ (reply.size() % 8, 0) << "round " << round;

        for (int at = 0; at < reply.size(); at += 8)
        {
            ASSERT_EQ (Bytes (reply.begin() + at, reply.begin() + at + 6),
                       (Bytes { 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x03 }));
            ASSERT_EQ (reply[at + 6] + reply[at + 7], 0x7F);
        }
    }
}
} // namespace
