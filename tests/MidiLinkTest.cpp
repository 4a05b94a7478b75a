#include "midi/Midi.h"
#include "midi/SysExProtocol.h"
#include "sim/VirtualPortSystem.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
namespace proto = midi::protocol;
using Bytes = midi::MidiIf::Bytes;
using Ports = sim::VirtualDevice::Ports;
using midi::MidiIf;
using testing_support::waitFor;

/** Long enough for a device's thread to deliver what it was given, so that a message that should not
    arrive would have; a correct link passes however long it is.
*/
constexpr auto settleTime = std::chrono::milliseconds (50);

juce::MidiMessage toMessage (const Bytes& bytes)
{
    return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
}

Bytes toBytes (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

/** A SysEx message of the given length that says which it is: its number in two bytes, then the number's
    complement over and over, so that a torn or spliced message does not read as a whole one.
*/
Bytes numbered (int number, size_t length = 8)
{
    Bytes bytes (std::max<size_t> (length, 5), 0);
    bytes.front() = proto::kSysExStart;
    bytes[1] = static_cast<uint8_t> ((number >> 7) & 0x7F);
    bytes[2] = static_cast<uint8_t> (number & 0x7F);
    for (size_t i = 3; i + 1 < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t> (0x7F - ((number + static_cast<int> (i)) & 0x7F));
    bytes.back() = proto::kSysExEnd;
    return bytes;
}

/** The number of a message made by numbered, or -1 when it is not whole. */
int numberOf (const Bytes& bytes, size_t length = 8)
{
    if (bytes.size() != std::max<size_t> (length, 5))
        return -1;
    const int number = bytes[1] << 7 | bytes[2];
    return bytes == numbered (number, length) ? number : -1;
}

midi::PortPair pairOf (const sim::VirtualDevice& device)
{
    const auto name = device.getName().toStdString();
    return { { name, device.getInputIdentifier().toStdString() },
             { name, device.getOutputIdentifier().toStdString() } };
}

/** The input of one device and the output of another: a pair that only shares names. */
midi::PortPair crossed (const sim::VirtualDevice& inputOf, const sim::VirtualDevice& outputOf)
{
    return { pairOf (inputOf).input, pairOf (outputOf).output };
}

/** What a device received from the computer, in order. */
class DeviceRecord
{
public:
    explicit DeviceRecord (sim::VirtualDevice& deviceToWatch)
        : device (deviceToWatch)
    {
        device.setReceiver (
            [this] (const juce::MidiMessage& message)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                received.push_back (toBytes (message));
            });
    }

    ~DeviceRecord() { device.setReceiver (nullptr); }

    std::vector<Bytes> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

private:
    sim::VirtualDevice& device;
    mutable std::mutex mutex;
    std::vector<Bytes> received;
};

/** Takes from the link until count messages have come or the time is up; everything taken, in order. */
std::vector<MidiIf::Received> takeAtLeast (MidiIf& link, size_t count, int timeoutMs = 3000)
{
    std::vector<MidiIf::Received> taken;
    waitFor (
        [&]
        {
            for (auto& message : link.takeReceived())
                taken.push_back (std::move (message));
            return taken.size() >= count;
        },
        timeoutMs);
    return taken;
}

std::vector<Bytes> bytesOf (const std::vector<MidiIf::Received>& received)
{
    std::vector<Bytes> result;
    for (const auto& message : received)
        result.push_back (message.bytes);
    return result;
}

/** Ports that exist only as lists and a reason: the link must take both from the system as they are. */
class ListedPorts : public midi::PortSystem
{
public:
    ListedPorts (juce::Array<juce::MidiDeviceInfo> inputsToList,
                 juce::Array<juce::MidiDeviceInfo> outputsToList, std::string reason)
        : inputs (std::move (inputsToList))
        , outputs (std::move (outputsToList))
        , unavailable (std::move (reason))
    {
    }

    juce::Array<juce::MidiDeviceInfo> getInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return outputs; }
    std::unique_ptr<midi::InputPort> openInput (const juce::String&, juce::MidiInputCallback&) override
    {
        return nullptr;
    }
    std::unique_ptr<midi::OutputPort> openOutput (const juce::String&) override { return nullptr; }
    std::string whyUnavailable() override { return unavailable; }

private:
    const juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    const std::string unavailable;
};

/** One input whose messages the test hands in itself, on its own thread: arrivals without a device thread
    in between, so that a test knows exactly what has arrived when.
*/
class HandFedPorts : public midi::PortSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        return { juce::MidiDeviceInfo ("Hand", "hand-in") };
    }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        return { juce::MidiDeviceInfo ("Hand", "hand-out") };
    }

    std::unique_ptr<midi::InputPort> openInput (const juce::String&,
                                                juce::MidiInputCallback& callbackToUse) override
    {
        callback = &callbackToUse;
        return std::make_unique<Input> (*this);
    }

    std::unique_ptr<midi::OutputPort> openOutput (const juce::String&) override
    {
        return std::make_unique<Output>();
    }

    static midi::PortPair pair() { return { { "Hand", "hand-in" }, { "Hand", "hand-out" } }; }

    void arrive (const Bytes& bytes)
    {
        ASSERT_NE (callback, nullptr);
        callback->handleIncomingMidiMessage (nullptr, toMessage (bytes));
    }

private:
    struct Input : public midi::InputPort
    {
        explicit Input (HandFedPorts& ownerToUse)
            : owner (ownerToUse)
        {
        }
        ~Input() override { owner.callback = nullptr; }
        HandFedPorts& owner;
    };

    struct Output : public midi::OutputPort
    {
        void send (const juce::MidiMessage&) override {}
    };

    juce::MidiInputCallback* callback = nullptr;
};

//==============================================================================
TEST (MidiLink, ListsNamesAndIdentifiersInThePlatformsOrder)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto first = ports->addDevice ("Orlix", Ports::both);
    const auto onlyIn = ports->addDevice ("Keys", Ports::inputOnly);
    const auto onlyOut = ports->addDevice ("Lights", Ports::outputOnly);
    const auto twin = ports->addDevice ("Orlix", Ports::both);

    midi::Midi link (ports);
    const auto listing = link.listPorts();

    const auto described = [] (const std::vector<midi::Port>& listed)
    {
        std::vector<std::pair<std::string, std::string>> result;
        for (const auto& port : listed)
            result.emplace_back (port.name, port.identifier);
        return result;
    };
    using Described = std::vector<std::pair<std::string, std::string>>;

    EXPECT_EQ (described (listing.inputs),
               (Described { { "Orlix", first->getInputIdentifier().toStdString() },
                            { "Keys", onlyIn->getInputIdentifier().toStdString() },
                            { "Orlix", twin->getInputIdentifier().toStdString() } }));
    EXPECT_EQ (described (listing.outputs),
               (Described { { "Orlix", first->getOutputIdentifier().toStdString() },
                            { "Lights", onlyOut->getOutputIdentifier().toStdString() },
                            { "Orlix", twin->getOutputIdentifier().toStdString() } }));
    EXPECT_EQ (listing.unavailable, "");
}

TEST (MidiLink, CarriesTheSystemsReasonOnlyWhenItListsNothing)
{
    const std::string reason = "the ALSA sequencer could not be opened (No such file or directory)";
    const juce::Array<juce::MidiDeviceInfo> somePorts { juce::MidiDeviceInfo ("Orlix", "in-1") };

    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> inputs, outputs;
        std::string reason, unavailable;
    };
    const Case cases[] = {
        { "nothing listed, a reason given", {}, {}, reason, reason },
        { "nothing listed, no reason: a computer without devices", {}, {}, "", "" },
        // Ports that can be listed are a system that works, whatever else it says.
        { "an input listed", somePorts, {}, reason, "" },
        { "an output listed", {}, somePorts, reason, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        midi::Midi link (std::make_shared<ListedPorts> (c.inputs, c.outputs, c.reason));
        const auto listing = link.listPorts();
        EXPECT_EQ (listing.inputs.size(), static_cast<size_t> (c.inputs.size()));
        EXPECT_EQ (listing.outputs.size(), static_cast<size_t> (c.outputs.size()));
        EXPECT_EQ (listing.unavailable, c.unavailable);
    }
}

TEST (MidiLink, RealPortsOnAMachineWithoutMidiFindNothing)
{
    // The computer's own ports are only listed, never opened: with a pedal in update mode attached, a
    // message sent into it here would be taken for part of an update. A send to a pair that is not open
    // must not open one, whatever this machine lists.
    midi::Midi link;
    const auto listing = link.listPorts();

    if (listing.inputs.empty() && listing.outputs.empty())
        EXPECT_EQ (listing.unavailable.find ('\n'), std::string::npos) << listing.unavailable;
    else
        EXPECT_EQ (listing.unavailable, "");

    std::vector<midi::PortPair> pairs;
    pairs.push_back ({ { "Orlix Pedal", "no-such-input" }, { "Orlix Pedal", "no-such-output" } });
    for (const auto& input : listing.inputs)
        for (const auto& output : listing.outputs)
            if (input.name == output.name)
                pairs.push_back ({ input, output });

    for (const auto& pair : pairs)
    {
        EXPECT_FALSE (link.send (pair, proto::buildIdentifyRequest (proto::kOrlixModelId)))
            << pair.input.name;
        link.close (pair);
    }
    EXPECT_TRUE (link.takeReceived().empty());
}

//==============================================================================
TEST (MidiLink, OpensBothPortsOrNeither)
{
    enum class Fault
    {
        none,
        inputRefuses,
        outputRefuses,
        unplugged
    };
    struct Case
    {
        const char* what;
        Fault fault;
        bool opens;
    };
    const Case cases[] = {
        { "both open", Fault::none, true },
        { "the input refuses", Fault::inputRefuses, false },
        { "the output refuses: the input opened first closes again", Fault::outputRefuses, false },
        { "the device has gone since it was listed", Fault::unplugged, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto ports = std::make_shared<sim::VirtualPortSystem>();
        const auto device = ports->addDevice ("Orlix");
        const auto pair = pairOf (*device);
        device->setRefusesToOpen (c.fault == Fault::inputRefuses, c.fault == Fault::outputRefuses);
        if (c.fault == Fault::unplugged)
            device->setPresent (false, sim::VirtualDevice::Identifiers::kept);

        midi::Midi link (ports);
        ASSERT_EQ (link.open (pair), c.opens);
        EXPECT_EQ (device->getOpenPortCount(), c.opens ? 2 : 0);

        // Nothing the device says reaches a link whose open failed, and nothing is sent through it.
        device->sendToHost (toMessage (numbered (1)));
        EXPECT_EQ (link.send (pair, numbered (2)), c.opens);
        if (c.opens)
        {
            EXPECT_EQ (bytesOf (takeAtLeast (link, 1)), std::vector<Bytes> { numbered (1) });
            continue;
        }
        std::this_thread::sleep_for (settleTime);
        EXPECT_TRUE (link.takeReceived().empty());

        // A refused open holds no port back: once the device lets itself be opened, the pair opens.
        device->setRefusesToOpen (false, false);
        device->setPresent (true, sim::VirtualDevice::Identifiers::kept);
        EXPECT_TRUE (link.open (pair));
        EXPECT_EQ (device->getOpenPortCount(), 2);
    }
}

TEST (MidiLink, APortBelongsToOneOpenPairAtATime)
{
    // Twins of one name pair crosswise too; the link opens only pairs that share no port with an open one.
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto a = ports->addDevice ("Orlix");
    const auto b = ports->addDevice ("Orlix");
    const DeviceRecord atA (*a), atB (*b);
    midi::Midi link (ports);

    ASSERT_TRUE (link.open (pairOf (*a)));
    EXPECT_FALSE (link.open (pairOf (*a))) << "the same pair twice";
    EXPECT_FALSE (link.open (crossed (*a, *b))) << "the open input with another output";
    EXPECT_FALSE (link.open (crossed (*b, *a))) << "another input with the open output";
    EXPECT_EQ (a->getOpenPortCount(), 2);
    EXPECT_EQ (b->getOpenPortCount(), 0);

    // The refusals left the open pair as it was.
    EXPECT_TRUE (link.send (pairOf (*a), numbered (1)));
    ASSERT_TRUE (waitFor ([&] { return atA.get().size() == 1; }));
    EXPECT_EQ (atA.get(), std::vector<Bytes> { numbered (1) });

    // Once its pair is closed, a port can belong to another.
    link.close (pairOf (*a));
    EXPECT_EQ (a->getOpenPortCount(), 0);
    ASSERT_TRUE (link.open (crossed (*a, *b)));
    EXPECT_TRUE (link.send (crossed (*a, *b), numbered (2)));
    ASSERT_TRUE (waitFor ([&] { return atB.get().size() == 1; }));
    EXPECT_EQ (atB.get(), std::vector<Bytes> { numbered (2) });
    EXPECT_EQ (a->getOpenPortCount() + b->getOpenPortCount(), 2);

    link.closeAll();
    EXPECT_EQ (a->getOpenPortCount() + b->getOpenPortCount(), 0);
}

TEST (MidiLink, OpenPairsShareOneInboxThatNamesEachMessagesInput)
{
    constexpr int devices = 3, messagesEach = 20;
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    std::vector<std::shared_ptr<sim::VirtualDevice>> opened;
    midi::Midi link (ports);

    for (int d = 0; d < devices; ++d)
    {
        opened.push_back (ports->addDevice ("Orlix"));
        ASSERT_TRUE (link.open (pairOf (*opened.back())));
    }
    const auto notOpened = ports->addDevice ("Orlix");

    // The devices send side by side, each on its own thread; message d * 100 + i is device d's i-th.
    for (int i = 0; i < messagesEach; ++i)
    {
        notOpened->sendToHost (toMessage (numbered (999)));
        for (int d = 0; d < devices; ++d)
            opened[static_cast<size_t> (d)]->sendToHost (toMessage (numbered (d * 100 + i)));
    }

    const auto taken = takeAtLeast (link, devices * messagesEach);
    std::this_thread::sleep_for (settleTime);
    EXPECT_TRUE (link.takeReceived().empty());

    std::vector<std::vector<int>> perDevice (devices);
    for (const auto& message : taken)
    {
        const auto number = numberOf (message.bytes);
        ASSERT_GE (number, 0);
        ASSERT_LT (number, devices * 100) << "a message from the input that is not open";
        const auto d = static_cast<size_t> (number / 100);
        EXPECT_EQ (message.input, opened[d]->getInputIdentifier().toStdString()) << number;
        perDevice[d].push_back (number % 100);
    }

    std::vector<int> inOrder;
    for (int i = 0; i < messagesEach; ++i)
        inOrder.push_back (i);
    for (const auto& numbers : perDevice)
        EXPECT_EQ (numbers, inOrder);
}

//==============================================================================
TEST (MidiLink, SendsEveryMessageExactlyAsItStands)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto device = ports->addDevice ("Orlix");
    const DeviceRecord record (*device);
    midi::Midi link (ports);
    ASSERT_TRUE (link.open (pairOf (*device)));

    Bytes dataPackageSized (proto::kPayloadOffset + 600, 0x55);
    dataPackageSized.front() = proto::kSysExStart;
    dataPackageSized.back() = proto::kSysExEnd;

    const std::vector<Bytes> messages = {
        proto::buildIdentifyRequest (proto::kOrlixModelId),
        { 0xF0, 0x00, 0x6A, 0x3D, 0x00, 0x1B, 0x51, 0x01, 0xF7 },
        dataPackageSized,
        // Nothing is framed or checked on the way: the link passes on whatever it is given.
        { 0xF0, 0xF7 },
        { 0x90, 0x3C, 0x64 },
    };

    for (const auto& message : messages)
        EXPECT_TRUE (link.send (pairOf (*device), message));

    ASSERT_TRUE (waitFor ([&] { return record.get().size() >= messages.size(); }));
    EXPECT_EQ (record.get(), messages);
}

TEST (MidiLink, RefusesToSendThroughAPairThatIsNotOpen)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto a = ports->addDevice ("Orlix");
    const auto b = ports->addDevice ("Orlix");
    const auto closedLater = ports->addDevice ("Orlix");
    const DeviceRecord atA (*a), atB (*b), atClosed (*closedLater);
    midi::Midi link (ports);
    ASSERT_TRUE (link.open (pairOf (*a)));
    ASSERT_TRUE (link.open (pairOf (*closedLater)));
    link.close (pairOf (*closedLater));

    struct Case
    {
        const char* what;
        midi::PortPair pair;
        Bytes message;
    };
    const Case cases[] = {
        { "never opened", pairOf (*b), numbered (1) },
        { "closed", pairOf (*closedLater), numbered (2) },
        { "its input is open, in another pair", crossed (*a, *b), numbered (3) },
        { "its output is open, in another pair", crossed (*b, *a), numbered (4) },
        { "an empty message through an open pair", pairOf (*a), {} },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (link.send (c.pair, c.message)) << c.what;

    // A device hands on what it gets in the order sent: once a later message is in, nothing refused came
    // before it.
    ASSERT_TRUE (link.open (pairOf (*b)));
    ASSERT_TRUE (link.open (pairOf (*closedLater)));
    for (const auto& device : { a, b, closedLater })
        EXPECT_TRUE (link.send (pairOf (*device), numbered (100)));

    for (const auto* record : { &atA, &atB, &atClosed })
    {
        ASSERT_TRUE (waitFor ([&] { return ! record->get().empty(); }));
        EXPECT_EQ (record->get(), std::vector<Bytes> { numbered (100) });
    }
}

//==============================================================================
TEST (MidiLink, NothingArrivesFromAnInputOnceItsPairIsClosed)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto device = ports->addDevice ("Orlix");
    const auto other = ports->addDevice ("Orlix");
    midi::Midi link (ports);
    ASSERT_TRUE (link.open (pairOf (*device)));
    ASSERT_TRUE (link.open (pairOf (*other)));

    // The device talks without a pause from a thread of its own, so that the close lands in the middle of
    // its deliveries.
    std::atomic<bool> talking { true };
    std::atomic<int> said { 0 };
    std::thread talker (
        [&]
        {
            while (talking)
            {
                device->sendToHost (toMessage (numbered (said++ & 0x3FFF)));
                std::this_thread::yield();
            }
        });

    auto beforeClose = takeAtLeast (link, 100);
    ASSERT_GE (beforeClose.size(), 100u);
    link.close (pairOf (*device));
    const auto closedAt = MidiIf::now();
    EXPECT_EQ (device->getOpenPortCount(), 0);

    for (auto& message : link.takeReceived())
        beforeClose.push_back (std::move (message));
    for (const auto& message : beforeClose)
        ASSERT_LE (message.at, closedAt);

    // The device goes on talking; the pair still open still hears its own device.
    const auto saidAtClose = said.load();
    ASSERT_TRUE (waitFor ([&] { return said > saidAtClose + 200; }));
    other->sendToHost (toMessage (numbered (7)));
    const auto afterClose = takeAtLeast (link, 1);
    talking = false;
    talker.join();

    ASSERT_EQ (afterClose.size(), 1u);
    EXPECT_EQ (afterClose[0].input, other->getInputIdentifier().toStdString());

    // Closing a pair that is not open, or again, changes nothing.
    link.close (pairOf (*device));
    EXPECT_EQ (other->getOpenPortCount(), 2);
}

TEST (MidiLink, TakesSysExStampedOnArrivalAndNothingElse)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto device = ports->addDevice ("Orlix");
    midi::Midi link (ports);
    ASSERT_TRUE (link.open (pairOf (*device)));

    const std::vector<juce::MidiMessage> sent = {
        juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)),
        toMessage (numbered (1)),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage::programChange (1, 5),
        toMessage (numbered (2)),
        juce::MidiMessage::controllerEvent (1, 7, 127),
        toMessage (numbered (3, 300)),
    };

    // The callback follows each arrival: a stamp made on arrival is no later than its call.
    std::mutex mutex;
    std::vector<double> called;
    link.setArrivalCallback (
        [&]
        {
            const std::lock_guard<std::mutex> lock (mutex);
            called.push_back (MidiIf::now());
        });

    const auto before = MidiIf::now();
    for (const auto& message : sent)
        device->sendToHost (message, 5);
    const auto taken = takeAtLeast (link, 3);
    std::this_thread::sleep_for (settleTime);
    link.setArrivalCallback ({});

    EXPECT_EQ (bytesOf (taken), (std::vector<Bytes> { numbered (1), numbered (2), numbered (3, 300) }));
    ASSERT_EQ (called.size(), taken.size());
    for (size_t i = 0; i < taken.size(); ++i)
    {
        // Due 5 ms after before.
        EXPECT_GE (taken[i].at, before + 5.0);
        EXPECT_LE (taken[i].at, called[i]);
        if (i > 0)
        {
            EXPECT_GE (taken[i].at, taken[i - 1].at);
        }
    }

    // A take empties the inbox; what comes next is the next take's.
    EXPECT_TRUE (link.takeReceived().empty());
    device->sendToHost (toMessage (numbered (4)));
    EXPECT_EQ (bytesOf (takeAtLeast (link, 1)), std::vector<Bytes> { numbered (4) });
}

TEST (MidiLink, AFloodingDeviceCannotGrowTheInboxBeyondItsBound)
{
    auto ports = std::make_shared<HandFedPorts>();
    midi::Midi link (ports);
    ASSERT_TRUE (link.open (HandFedPorts::pair()));

    constexpr size_t size = 1000;
    const auto cost = [&] (size_t bytes) {
        return midi::Inbox::cost ({ 0.0, HandFedPorts::pair().input.identifier, Bytes (bytes) });
    };
    const size_t fits = midi::Inbox::maxBytes / cost (size);
    const int flood = static_cast<int> (fits) + 50;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "a fresh inbox" : "the inbox after a take");
        for (int i = 0; i < flood; ++i)
            ports->arrive (numbered (i, size));

        // What is kept is the start of the flood, in whole messages; the rest is dropped.
        const auto taken = link.takeReceived();
        ASSERT_EQ (taken.size(), fits);
        for (size_t i = 0; i < taken.size(); ++i)
            ASSERT_EQ (numberOf (taken[i].bytes, size), static_cast<int> (i));
        EXPECT_TRUE (link.takeReceived().empty());
    }

    // A message that does not fit whole is dropped whole, and what fits beside it is still kept: with one
    // message fewer, the room left holds a small message but not one three times the size.
    for (size_t i = 0; i + 1 < fits; ++i)
        ports->arrive (numbered (static_cast<int> (i), size));
    ASSERT_LT (midi::Inbox::maxBytes - (fits - 1) * cost (size), cost (3 * size));
    ports->arrive (numbered (9000, 3 * size));
    ports->arrive (numbered (9001, 8));
    const auto taken = link.takeReceived();
    ASSERT_EQ (taken.size(), fits);
    EXPECT_EQ (taken.back().bytes, numbered (9001, 8));
}

TEST (MidiLink, ABurstRacingTheTakesArrivesWholeOnceEachAndInOrder)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto device = ports->addDevice ("Orlix");
    midi::Midi link (ports);
    const auto pair = pairOf (*device);
    ASSERT_TRUE (link.open (pair));

    // Sizes vary so that a message cut short or joined to the next shows as one of the wrong length.
    const auto sizeOf = [] (int number) { return static_cast<size_t> (8 + number % 37); };
    // As many as the inbox holds at once, so that none is dropped for its bound however the threads are
    // scheduled: under Wine the sender can finish before the first take, and a burst of 3,000 then lost
    // the 479 beyond the bound every time. Any loss here is the link's.
    int burst = 0;
    for (size_t held = 0; burst < 3000; ++burst)
    {
        held += midi::Inbox::cost ({ 0.0, pair.input.identifier, Bytes (sizeOf (burst)) });
        if (held > midi::Inbox::maxBytes)
            break;
    }
    ASSERT_GT (burst, 2000);
    std::thread sender (
        [&]
        {
            for (int i = 0; i < burst; ++i)
                device->sendToHost (toMessage (numbered (i, sizeOf (i))));
        });

    std::vector<MidiIf::Received> taken;
    int takes = 0;
    waitFor (
        [&]
        {
            ++takes;
            for (auto& message : link.takeReceived())
                taken.push_back (std::move (message));
            return taken.size() >= static_cast<size_t> (burst);
        },
        10000);
    sender.join();
    std::this_thread::sleep_for (settleTime);
    EXPECT_TRUE (link.takeReceived().empty()) << "a message taken twice, or one more than sent";

    ASSERT_EQ (taken.size(), static_cast<size_t> (burst));
    for (int i = 0; i < burst; ++i)
        ASSERT_EQ (numberOf (taken[static_cast<size_t> (i)].bytes, sizeOf (i)), i)
            << "after " << takes << " takes";
}

//==============================================================================
TEST (MidiLink, TheArrivalCallbackComesAfterEachArrivalUntilItIsCleared)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto device = ports->addDevice ("Orlix");
    midi::Midi link (ports);

    std::mutex mutex;
    std::condition_variable woken;
    int calls = 0;
    link.setArrivalCallback (
        [&]
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                ++calls;
            }
            woken.notify_all();
        });
    const auto waitForCalls = [&] (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return woken.wait_for (lock, std::chrono::seconds (3), [&] { return calls >= count; });
    };
    ASSERT_TRUE (link.open (pairOf (*device)));

    // Woken by the call, a driver finds the message already in the inbox. A message that does not join the
    // inbox wakes nobody.
    for (int i = 1; i <= 20; ++i)
    {
        device->sendToHost (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)));
        device->sendToHost (toMessage (numbered (i)));
        ASSERT_TRUE (waitForCalls (i));
        EXPECT_EQ (bytesOf (link.takeReceived()), std::vector<Bytes> { numbered (i) });
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
        EXPECT_EQ (calls, 20);
    }

    // Cleared while the device talks on: not one call once the clearing has returned.
    std::atomic<bool> talking { true };
    std::thread talker (
        [&]
        {
            for (int i = 0; talking; ++i)
            {
                device->sendToHost (toMessage (numbered (i & 0x3FFF)));
                std::this_thread::yield();
            }
        });
    ASSERT_TRUE (waitForCalls (200));
    link.setArrivalCallback ({});
    int callsWhenCleared = 0;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        callsWhenCleared = calls;
    }
    const auto takenBefore = link.takeReceived().size();
    EXPECT_FALSE (takeAtLeast (link, 100).empty()) << "messages still arrive";
    talking = false;
    talker.join();

    const std::lock_guard<std::mutex> lock (mutex);
    EXPECT_EQ (calls, callsWhenCleared) << takenBefore << " taken before";
}

TEST (MidiLink, ReplacingTheArrivalCallbackWaitsForTheOneRunning)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto device = ports->addDevice ("Orlix");
    midi::Midi link (ports);
    ASSERT_TRUE (link.open (pairOf (*device)));

    std::atomic<bool> inside { false }, release { false };
    link.setArrivalCallback (
        [&]
        {
            inside = true;
            waitFor ([&] { return release.load(); }, 5000);
            inside = false;
        });

    device->sendToHost (toMessage (numbered (1)));
    ASSERT_TRUE (waitFor ([&] { return inside.load(); }));

    std::atomic<bool> replaced { false };
    std::thread replacer (
        [&]
        {
            link.setArrivalCallback ({});
            replaced = true;
        });

    std::this_thread::sleep_for (settleTime);
    EXPECT_FALSE (replaced) << "returned while the old callback ran";
    release = true;
    replacer.join();
    EXPECT_FALSE (inside);
    EXPECT_EQ (bytesOf (link.takeReceived()), std::vector<Bytes> { numbered (1) });
}
} // namespace
