// Test labels for this file: realtime

#include "sim/SimulatedPedal.h"
#include "downloader/Downloader.h"
#include "midi/Midi.h"
#include "midi/SysExProtocol.h"
#include "tests/support/TestImage.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace
{
namespace proto = midi::protocol;
using Bytes = std::vector<uint8_t>;

// The pedal under test and the host side both use this id. It goes straight into brace lists of
// uint8_t, which compiles only while it is a constant that fits a byte. The tests take the next
// value, 0x1C, as the foreign model that must get no answer.
constexpr int kModelId = 0x1B;
// Small enough to stream in real time, yet long enough for a fault in the middle. Scenario numbers
// in the cases below depend on it: unplug-at:3 falls inside the image, drop-package:100 beyond it.
constexpr int kDataPackages = 4;

juce::Array<juce::uint8> toArray (const Bytes& bytes)
{
    return juce::Array<juce::uint8> (bytes.data(), static_cast<int> (bytes.size()));
}

// The waits for a restart in this file are derived from this pause, as restartPauseMs + 150, so
// 250 ms with the 100 set here. Change the pause here and those waits follow.
sim::SimulatedPedal::Options quickOptions()
{
    sim::SimulatedPedal::Options options;
    options.restartPauseMs = 100;
    return options;
}

// An unknown name fails the test but does not end it: a function that returns a value cannot use
// ASSERT, so the caller goes on with a default scenario.
sim::Scenario scenarioNamed (const char* name)
{
    auto parsed = sim::parseScenario (name);
    EXPECT_TRUE (parsed.scenario.has_value()) << parsed.error;
    return parsed.scenario.value_or (sim::Scenario());
}

// The defaults describe a run that got nowhere. Each later step overwrites its own fields, so a
// run that stops early leaves the rest at "not found", "no reply" and "no number".
struct Outcome
{
    bool found = false;
    juce::String deviceName;
    int reconnectedAtAttempt = 0; ///< 0: not within the updater's attempts
    bool replied = false;
    // Empty both when no reply came and when a reply held no readable number; replied tells the
    // two apart. It is signed while truth is not, so a pedal at 0xFFFFFFFF reads as -1 here.
    std::optional<int32_t> revision;
    // Asked of the pedal object itself, not over the link, so it shows what really runs even when
    // the host could not find or read the pedal.
    uint32_t truth = 0;
};

/** The updater's side of the conversation, in the updater's own steps and real time, over the link's plain
    operations: a search that probes each equal-named pair for 300 ms, sends, and a revision read that
    looks for the reply every 10 ms, 20 times. The pedal is held to what the updater does, not to a copy of
    its code: the procedure itself is tested against the pedal's rules elsewhere.
*/
class UpdaterSide
{
public:
    explicit UpdaterSide (std::shared_ptr<midi::PortSystem> ports)
        : link (std::move (ports))
    {
    }

    // Returns at the first pair that acknowledges and leaves that pair open for the later calls.
    // Each pair that opens but stays silent costs the full 300 ms, so the time a search takes
    // grows with the number of such pairs.
    bool connect (int modelId)
    {
        // Needed for more than closing ports: a pair left over from an earlier call would make the
        // check after the first probe succeed without any acknowledgement.
        disconnect();
        const auto listing = link.listPorts();
        for (const auto& input : listing.inputs)
        {
            for (const auto& output : listing.outputs)
            {
                // The name is the one thing that ties an input to its output here; the identifiers
                // are not compared with each other.
                if (input.name != output.name)
                    continue;

                const midi::PortPair candidate { input, output };
                if (! link.open (candidate))
                    continue;

                // Drops whatever arrived before the request, so that an old acknowledgement cannot
                // be taken for the answer to this one.
                link.takeReceived();
                link.send (candidate, proto::buildIdentifyRequest (modelId));
                // A fixed wait, not a poll: an acknowledgement after 250 ms is picked up by the
                // single look that follows, one after 350 ms is missed.
                std::this_thread::sleep_for (std::chrono::milliseconds (300));

                // The message must come from the input being probed as well as be an
                // acknowledgement for this model; otherwise another port's answer would select the
                // wrong output.
                for (const auto& message : link.takeReceived())
                    if (message.input == input.identifier &&
                        proto::recognise (message.bytes.data(), message.bytes.size(), modelId) ==
                            proto::Incoming::acknowledgement)
                        pair = candidate;

                if (pair)
                    return true;
                link.close (candidate);
            }
        }
        return false;
    }

    // Ports and pair go together: once the ports are closed, an empty pair makes the send methods
    // refuse instead of using a closed port.
    void disconnect()
    {
        link.closeAll();
        pair.reset();
    }

    // Fills the caller's string and returns that same string. Without a connection it is emptied,
    // so an old name does not survive.
    juce::String& getDeviceName (juce::String& name)
    {
        name = pair ? juce::String (pair->input.name) : juce::String();
        return name;
    }

    /** Bytes that start with F0 go as they stand; anything else is framed. */
    bool sendSysEx (const juce::Array<juce::uint8>& message)
    {
        if (! pair)
            return false;

        Bytes bytes (message.begin(), message.end());
        // The empty check has to come first, since front() on an empty vector is undefined. A
        // revision request of 00 6A 3D 00 1B and its command, six bytes, leaves as eight with F0
        // in front and F7 behind.
        if (bytes.empty() || bytes.front() != proto::kSysExStart)
        {
            bytes.insert (bytes.begin(), proto::kSysExStart);
            bytes.push_back (proto::kSysExEnd);
        }
        return link.send (*pair, bytes);
    }

    // The first look comes straight after the request and a sleep only between looks, so 20 polls
    // span about 190 ms, not 200. A reply delayed by 50 ms is found, one delayed by 400 ms is not.
    // On a timeout reply keeps what the caller had in it.
    bool sendAndWaitForReply (const juce::Array<juce::uint8>& request, juce::Array<juce::uint8>& reply,
                              int polls)
    {
        if (! pair)
            return false;

        // Without this, a reply left from an earlier exchange would end the wait at once.
        link.takeReceived();
        sendSysEx (request);
        juce::Array<juce::uint8> replies;
        for (int look = 0; look < polls; ++look)
        {
            // All replies found in one look are joined in order of arrival, without their framing
            // bytes, and handed over together. Any message recognised as a reply counts, whether
            // or not it answers this request; the chatty pedal test depends on that.
            for (const auto& message : link.takeReceived())
                if (proto::recognise (message.bytes.data(), message.bytes.size(), kModelId) ==
                    proto::Incoming::reply)
                {
                    const auto data = proto::sysExData (message.bytes.data(), message.bytes.size());
                    replies.addArray (data.data, static_cast<int> (data.size));
                }

            if (! replies.isEmpty())
            {
                reply = replies;
                return true;
            }
            if (look + 1 < polls)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

private:
    midi::Midi link;
    // Holds a value from a successful connect until the next disconnect, and connect itself begins
    // with one. The methods that send check it first.
    std::optional<midi::PortPair> pair;
};

/** Sends each package and then waits for the pedal's write time, as the updater's pauses do. */
void sendPaced (UpdaterSide& link, const std::vector<juce::Array<juce::uint8>>& packages, int pauseMs)
{
    // The result of the send is not looked at, so a pedal that unplugs itself partway still sees
    // the host go through the whole stream at the same pace.
    for (const auto& package : packages)
    {
        link.sendSysEx (package);
        std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
    }
}

/** Drives a pedal through an update the way the updater does, with the pauses shortened to the pedal's
    write time: find it, stream a small image, reconnect as often as the updater does after the restart, ask
    for the revision with 20 polls.
*/
Outcome runUpdate (const sim::Scenario& scenario)
{
    // The pedal works on a reference to the port system while the link shares its ownership.
    // Locals are destroyed in reverse order, so the link goes first, then the pedal, and the ports
    // outlast both.
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    const auto options = quickOptions();
    sim::SimulatedPedal pedal (*ports, scenario, options);
    UpdaterSide link (ports);
    Outcome outcome;

    outcome.found = link.connect (kModelId);
    link.getDeviceName (outcome.deviceName);

    if (outcome.found)
    {
        sendPaced (link, testing_support::makeImagePackages (kDataPackages), scenario.writeMs);

        // Waits 250 ms, past the 100 ms restart, so that a healthy pedal is back before the first
        // attempt and the attempt count reflects the scenario, not the restart time.
        std::this_thread::sleep_for (std::chrono::milliseconds (options.restartPauseMs + 150));

        // Stops at the first success and records its number, counted from 1. With restart-at:3
        // attempts 1 and 2 go unanswered and 3 is stored; with restart-at:9 the attempts run out
        // first and the 0 stays.
        for (int attempt = 1;
             attempt <= downloader::Downloader::reconnectAttempts && outcome.reconnectedAtAttempt == 0;
             ++attempt)
        {
            link.disconnect();
            if (link.connect (kModelId))
                outcome.reconnectedAtAttempt = attempt;
        }

        if (outcome.reconnectedAtAttempt > 0)
        {
            // Written without F0 and F7 on purpose: sendSysEx adds them, so this path also covers
            // the framing.
            const Bytes request { 0x00, 0x6A, 0x3D, 0x00, kModelId, proto::kSvnRequest };
            juce::Array<juce::uint8> reply;
            outcome.replied = link.sendAndWaitForReply (toArray (request), reply, 20);
            if (outcome.replied)
                outcome.revision =
                    proto::readSvnNumber (reply.getRawDataPointer(), static_cast<size_t> (reply.size()));
        }
    }

    // Outside the branches, so that it is filled in for a pedal that was never found too.
    outcome.truth = pedal.getRunningRevision();
    return outcome;
}

// The expected counterpart of Outcome. The device name has no field of its own, as it follows from
// found.
struct UpdateCase
{
    const char* scenario;
    bool found;
    int reconnectedAtAttempt;
    bool replied;
    std::optional<int32_t> revision;
    uint32_t truth;
};

// ctest lists each case by its scenario instead of its raw bytes.
void PrintTo (const UpdateCase& c, std::ostream* out)
{
    *out << c.scenario;
}

class SimulatedPedalUpdate : public testing::TestWithParam<UpdateCase>
{
};

TEST_P (SimulatedPedalUpdate, EndsAsItsScenarioSays)
{
    const auto& c = GetParam();
    const auto outcome = runUpdate (scenarioNamed (c.scenario));

    EXPECT_EQ (outcome.found, c.found);
    EXPECT_EQ (outcome.deviceName, c.found ? "Orlix Pedal" : "");
    EXPECT_EQ (outcome.reconnectedAtAttempt, c.reconnectedAtAttempt);
    EXPECT_EQ (outcome.replied, c.replied);
    // Compares two optionals: an expected nullopt demands that no number was read, which is
    // stricter than a wrong number.
    EXPECT_EQ (outcome.revision, c.revision);
    EXPECT_EQ (outcome.truth, c.truth);
}

// 674 is the revision the pedal runs before the update and 675 the one the image brings. Read
// replied, revision and truth together: drop-package:1 reconnects and answers but still runs 674,
// short-revision runs 675 but its reply yields no number, and mute-revision runs 675 and says
// nothing.
const UpdateCase updateCases[] = {
    { "healthy", true, 1, true, 675, 675 },
    { "drop-package:1", true, 1, true, 674, 674 },
    { "drop-package:0", true, 1, true, 674, 674 },
    { "drop-package:100", true, 1, true, 675, 675 }, // beyond the image: nothing to miss
    { "wrong-revision", true, 1, true, 676, 676 },
    { "minus-one-revision", true, 1, true, -1, 0xFFFFFFFFu },
    { "short-revision", true, 1, true, std::nullopt, 675 },
    { "mute-revision", true, 1, false, std::nullopt, 675 },
    { "late-revision:50", true, 1, true, 675, 675 },
    { "late-revision:400", true, 1, false, std::nullopt, 675 },
    { "no-restart", true, 0, false, std::nullopt, 674 },
    { "restart-at:3", true, 3, true, 675, 675 },
    { "restart-at:9", true, 0, false, std::nullopt, 675 },
    { "unplug-at:3", true, 0, false, std::nullopt, 674 },
    { "twin-silent", true, 1, true, 675, 675 },
    { "absent", false, 0, false, std::nullopt, 674 },
    { "silent", false, 0, false, std::nullopt, 674 },
    // The probe looks for the acknowledgement 300 ms after its request.
    { "ack-ms:250", true, 1, true, 675, 675 },
    { "ack-ms:350", false, 0, false, std::nullopt, 674 },
    { "restart-at:2,ack-ms:100", true, 2, true, 675, 675 },
    { "same-ids", true, 1, true, 675, 675 },
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// "restart-at:2,ack-ms:100" becomes "restart_at_2_ack_ms_100", so two scenarios that differ only
// in punctuation would collide. The cast is there because isalnum is undefined for negative char
// values.
INSTANTIATE_TEST_SUITE_P (Scenarios, SimulatedPedalUpdate, testing::ValuesIn (updateCases),
                          [] (const testing::TestParamInfo<UpdateCase>& info)
                          {
                              std::string name = info.param.scenario;
                              for (auto& ch : name)
                                  if (! std::isalnum (static_cast<unsigned char> (ch)))
                                      ch = '_';
                              return name;
                          });

//==============================================================================
/** What an updater sends: each package with the pause that follows it. */
struct Sent
{
    juce::Array<juce::uint8> package;
    // Decides whether the next package arrives while the pedal is still writing this one, in which
    // case it is lost.
    int pauseAfterMs;
};

// The pedal's own counts. Together they separate an image that was refused after a restart from an
// EndPackage that never got through: both leave the old revision, but the second shows no restart.
struct Reception
{
    uint32_t truth = 0;
    int lost = 0;
    int restarts = 0;
};

/** Streams exactly what is given into a pedal, then gives it time to restart and boot. */
Reception receive (const sim::Scenario& scenario, const std::vector<Sent>& stream,
                   const sim::SimulatedPedal::Options& options = quickOptions())
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    sim::SimulatedPedal pedal (*ports, scenario, options);
    UpdaterSide link (ports);
    // Finding the pedal has to succeed before the stream means anything; without a pair, each send
    // below would do nothing.
    EXPECT_TRUE (link.connect (kModelId));

    for (const auto& sent : stream)
    {
        link.sendSysEx (sent.package);
        std::this_thread::sleep_for (std::chrono::milliseconds (sent.pauseAfterMs));
    }

    // Uses the options the pedal was built with, so a caller that passes a longer restart pause
    // gets a longer wait as well.
    std::this_thread::sleep_for (std::chrono::milliseconds (options.restartPauseMs + 150));
    return { pedal.getRunningRevision(), pedal.getLostPackageCount(), pedal.getRestartCount() };
}

/** The image's packages: StartPackage, DataPackages, EndPackage, each followed by pauseMs, the StartPackage
    by startPauseMs.
*/
std::vector<Sent> paced (int pauseMs, int startPauseMs = 0)
{
    // The vector is empty only while the first package is added, which is how the StartPackage
    // gets its own pause. paced (10) gives pauses of 0, 10, 10 and so on.
    std::vector<Sent> stream;
    for (const auto& package : testing_support::makeImagePackages (kDataPackages))
        stream.push_back ({ package, stream.empty() ? startPauseMs : pauseMs });
    return stream;
}

TEST (SimulatedPedalStrictness, BootsOnlyAStreamThatKeepsTheRules)
{
    const auto writeMs = sim::Scenario().writeMs;
    const auto image = testing_support::makeImagePackages (kDataPackages);
    const auto start = image.front();

    // Says only whether anything was lost, because the exact number depends on how the threads are
    // scheduled; the count is printed if the check fails.
    struct Case
    {
        const char* what;
        const char* scenario;
        std::vector<Sent> stream;
        uint32_t truth;
        bool anyLost;
        int restarts;
    };

    // Builds a fresh, correctly paced stream each time and puts the extra package in front of
    // index at. 0 is before the StartPackage, 1 right after it, and 3 between the second and third
    // DataPackage.
    auto withExtra = [&] (size_t at, const Sent& extra)
    {
        auto stream = paced (writeMs);
        stream.insert (stream.begin() + static_cast<std::ptrdiff_t> (at), extra);
        return stream;
    };
    auto endTooSoon = paced (writeMs);
    // The last but one entry is the final DataPackage. With no pause behind it, the EndPackage
    // arrives during that package's write.
    endTooSoon[endTooSoon.size() - 2].pauseAfterMs = 0;

    // A restart with 674 means that the EndPackage arrived but the image was not accepted. In the
    // 10 ms case the first DataPackage keeps the pedal writing from 0 to 40 ms, so the ones at
    // about 10, 20 and 30 ms are lost, while the EndPackage at about 40 ms gets through: losses,
    // and still one restart.
    const Case cases[] = {
        { "paced at the write time, the first DataPackage at once", "healthy", paced (writeMs), 675, false,
          1 },
        { "no pauses at all", "healthy", paced (0), 674, true, 0 },
        { "10 ms pauses to a pedal that writes for 40 ms", "write-ms:40", paced (10), 674, true, 1 },
        { "50 ms pauses to a pedal that writes for 40 ms", "write-ms:40", paced (50), 675, false, 1 },
        { "a second StartPackage in the middle", "healthy", withExtra (3, { start, writeMs }), 674, false,
          1 },
        { "the StartPackage twice at the start", "healthy", withExtra (1, { start, 0 }), 674, false, 1 },
        { "a DataPackage before the StartPackage", "healthy", withExtra (0, { image[1], writeMs }), 674,
          false, 1 },
        // Lost, the EndPackage sends the pedal into no restart at all.
        { "the EndPackage inside the last package's write time", "healthy", endTooSoon, 674, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reception = receive (scenarioNamed (c.scenario), c.stream);
        EXPECT_EQ (reception.truth, c.truth);
        EXPECT_EQ (reception.lost > 0, c.anyLost) << reception.lost;
        EXPECT_EQ (reception.restarts, c.restarts);
    }
}

TEST (SimulatedPedalStrictness, BootsFirmwareWithoutAHeaderOnlyAsTheProgramCarriesIt)
{
    // Firmware that cannot vouch for itself: no header, so no length or CRC of its own.
    std::vector<uint8_t> carried (kDataPackages * proto::kFirmwareBytesPerPackage);
    // A fixed seed, so that every run streams the same firmware and a failure can be repeated.
    juce::Random random (7);
    for (auto& byte : carried)
        byte = static_cast<uint8_t> (random.nextInt (256));

    auto options = quickOptions();
    // This is the copy the pedal compares against. The altered and shorter versions below change
    // only what the host sends.
    options.headerlessFirmware = carried;
    options.headerlessRevision = 675;

    auto altered = carried;
    // Flips one bit of byte 100 in the third package's share of the firmware. The length stays the
    // same, so the package count does too.
    altered[2 * proto::kFirmwareBytesPerPackage + 100] ^= 0x40;
    auto shorter = carried;
    // Takes off exactly one package's worth, so that the remaining packages are still full ones.
    shorter.resize (shorter.size() - proto::kFirmwareBytesPerPackage);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> firmware;
        uint32_t truth;
    };
    const Case cases[] = {
        { "as carried", carried, 675 },
        // Whole, well-formed packages: only a comparison with the carried firmware can see the change.
        { "one byte altered on the updater's side", altered, 674 },
        { "a package short", shorter, 674 },
    };

    const auto writeMs = sim::Scenario().writeMs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Sent> stream;
        for (const auto& package : testing_support::imagePackagesOf (c.firmware))
            stream.push_back ({ package, stream.empty() ? 0 : writeMs });

        const auto reception = receive (sim::Scenario(), stream, options);
        EXPECT_EQ (reception.truth, c.truth);
        // One restart in all three cases: the stream was received to its end, so the difference
        // lies in what the pedal boots, not in what reached it.
        EXPECT_EQ (reception.restarts, 1);
    }
}

TEST (SimulatedPedalStrictness, AnswersOnlyExactRequestsForItsModel)
{
    const Bytes header { 0xF0, 0x00, 0x6A, 0x3D, 0x00 };
    // Completes a message around the given bytes: the identify request becomes F0 00 6A 3D 00 1B,
    // its command, F7. The header is copied for each message and stays unchanged.
    auto message = [&header] (std::initializer_list<uint8_t> rest)
    {
        Bytes bytes (header);
        bytes.insert (bytes.end(), rest);
        bytes.push_back (0xF7);
        return toArray (bytes);
    };

    struct Case
    {
        const char* what;
        juce::Array<juce::uint8> request;
        bool answered;
    };
    // Each refused request differs from an accepted one in a single respect, either an extra byte,
    // a missing command or another model id, so a failing case points at the rule that broke.
    const Case cases[] = {
        { "identify", message ({ kModelId, proto::kIdentifyRequest }), true },
        { "identify with a byte after the command", message ({ kModelId, proto::kIdentifyRequest, 0x00 }),
          false },
        { "identify without its command", message ({ kModelId }), false },
        { "identify for another model", message ({ kModelId + 1, proto::kIdentifyRequest }), false },
        { "revision", message ({ kModelId, proto::kSvnRequest }), true },
        { "revision with a byte after the command", message ({ kModelId, proto::kSvnRequest, 0x01 }), false },
        { "revision for another model", message ({ 0x1C, proto::kSvnRequest }), false },
    };

    // The host's side opened by hand, so that exactly these bytes leave and everything that comes back is
    // seen, acknowledgement or reply alike.
    struct Collector : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++answers; }
        // Atomic because answers may arrive on another thread while the test sleeps. The collector
        // is declared before the ports that call it, so it is destroyed after them.
        std::atomic<int> answers { 0 };
    } collector;

    auto ports = std::make_shared<sim::VirtualPortSystem>();
    // The pedal has to exist before the port lists are read, as its ports are the ones found at
    // index 0.
    sim::SimulatedPedal pedal (*ports, sim::Scenario(), quickOptions());
    auto input = ports->openInput (ports->getInputs()[0].identifier, collector);
    auto output = ports->openOutput (ports->getOutputs()[0].identifier);
    ASSERT_TRUE (input != nullptr && output != nullptr);

    for (const auto& c : cases)
    {
        // The counter runs on through all cases, so only its growth counts. An answer later than
        // the wait below would be credited to the next case.
        const int before = collector.answers;
        output->send (juce::MidiMessage (c.request.getRawDataPointer(), c.request.size()));
        // Well past the default acknowledgement latency and any reply of a healthy pedal.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (collector.answers > before, c.answered) << c.what;
    }
}

TEST (SimulatedPedal, KeepsItsFirmwareWhenAPackageArrivesDamaged)
{
    sim::Scenario scenario;
    // Set on the struct directly rather than through a scenario name. The old revision is expected
    // both in the reply and in the pedal itself.
    scenario.corruptedPackages = { 2 };
    const auto outcome = runUpdate (scenario);
    EXPECT_EQ (outcome.revision, 674);
    EXPECT_EQ (outcome.truth, 674u);
}

TEST (SimulatedPedal, RecordsEveryMessageWithItsArrivalTime)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    sim::SimulatedPedal pedal (*ports, sim::Scenario(), quickOptions());
    UpdaterSide link (ports);

    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE (link.connect (kModelId));
    const auto packages = testing_support::makeImagePackages (kDataPackages);
    sendPaced (link, packages, sim::Scenario().writeMs);

    // An upper limit, not a fixed wait: the loop ends as soon as the identify request and all
    // packages are recorded, and a stuck pedal fails the size check instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (pedal.getReceived().size() < 1 + packages.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    const auto received = pedal.getReceived();
    ASSERT_EQ (received.size(), 1 + packages.size());
    EXPECT_EQ (received[0].bytes, proto::buildIdentifyRequest (kModelId));
    for (size_t i = 0; i < packages.size(); ++i)
        EXPECT_EQ (received[1 + i].bytes, Bytes (packages[i].begin(), packages[i].end())) << i;

    // The start time was taken before the search, so it is a lower bound for the first arrival.
    // Later arrivals may equal the one before, since two messages can fall into the same clock
    // tick.
    EXPECT_GE (received.front().at, before);
    for (size_t i = 1; i < received.size(); ++i)
        EXPECT_GE (received[i].at, received[i - 1].at);

    // The EndPackage sent it into a restart from which it comes back with the new firmware.
    const auto restartDeadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (pedal.getRestartCount() == 0 && std::chrono::steady_clock::now() < restartDeadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (pedal.getRestartCount(), 1);
    // Read as soon as the restart count has risen, so the pedal must not count a restart before it
    // is running again.
    EXPECT_EQ (pedal.getState(), sim::SimulatedPedal::State::running);
    EXPECT_EQ (pedal.getRunningRevision(), 675u);
}

TEST (SimulatedPedal, AChattyPedalEndsAWaitWithAReplyThatHoldsNoNumber)
{
    auto ports = std::make_shared<sim::VirtualPortSystem>();
    sim::SimulatedPedal pedal (*ports, scenarioNamed ("chatty"), quickOptions());
    UpdaterSide link (ports);
    ASSERT_TRUE (link.connect (kModelId));

    // A command the pedal ignores: only its chatter can end the wait, and 50 ms chatter does within 190 ms.
    juce::Array<juce::uint8> reply;
    ASSERT_TRUE (link.sendAndWaitForReply (toArray ({ 0x00, 0x6A, 0x3D, 0x00, kModelId, 0x7E }), reply, 20));
    // Guards the comparison of the first six bytes, which would otherwise read past the end of a
    // short reply.
    ASSERT_GE (reply.size(), 7);
    EXPECT_EQ (Bytes (reply.begin(), reply.begin() + 6), (Bytes { 0x00, 0x6A, 0x3D, 0x00, kModelId, 0x10 }));
    // The wait succeeded and there is still no revision, so a caller must treat "a reply came" and
    // "a number was read" as separate results.
    EXPECT_EQ (proto::readSvnNumber (reply.getRawDataPointer(), static_cast<size_t> (reply.size())),
               std::nullopt);
}

TEST (SimulatedPedal, ComesBackUnderTheIdentifiersItsScenarioSays)
{
    struct Counter : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++messages; }
        std::atomic<int> messages { 0 };
    };

    for (const auto* name : { "healthy", "same-ids" })
    {
        SCOPED_TRACE (name);
        const bool same = juce::String (name) == "same-ids";
        sim::VirtualPortSystem ports;
        sim::SimulatedPedal pedal (ports, scenarioNamed (name), quickOptions());

        const auto inputBefore = ports.getInputs()[0].identifier;
        const auto outputBefore = ports.getOutputs()[0].identifier;
        Counter before;
        auto oldInput = ports.openInput (inputBefore, before);
        auto oldOutput = ports.openOutput (outputBefore);
        ASSERT_TRUE (oldInput != nullptr && oldOutput != nullptr);

        // A lone EndPackage, with no StartPackage or data before it, is enough to cause the
        // restart.
        const auto end = proto::buildEndPackage (kModelId);
        oldOutput->send (juce::MidiMessage (end.data(), static_cast<int> (end.size())));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (pedal.getRestartCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_EQ (pedal.getRestartCount(), 1);

        // Exactly one input, so the port from before the restart has left the list rather than
        // staying beside the new one.
        ASSERT_EQ (ports.getInputs().size(), 1);
        EXPECT_EQ (ports.getInputs()[0].identifier == inputBefore, same);
        EXPECT_EQ (ports.getOutputs()[0].identifier == outputBefore, same);

        // Ports opened before the restart stay dead whatever the pedal comes back under; new ones work.
        Counter after;
        auto newInput = ports.openInput (ports.getInputs()[0].identifier, after);
        auto newOutput = ports.openOutput (ports.getOutputs()[0].identifier);
        ASSERT_TRUE (newInput != nullptr && newOutput != nullptr);
        const auto identify = proto::buildIdentifyRequest (kModelId);
        // The old output goes first, while the new input has counted nothing; a single message now
        // would show that the old connection still reaches the pedal. Then the new output must
        // bring exactly one answer, and none may reach the old input.
        oldOutput->send (juce::MidiMessage (identify.data(), static_cast<int> (identify.size())));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (after.messages.load(), 0);
        newOutput->send (juce::MidiMessage (identify.data(), static_cast<int> (identify.size())));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (after.messages.load(), 1);
        EXPECT_EQ (before.messages.load(), 0);
    }
}

TEST (SimulatedPedal, IsSafeToDestroyAtAnyMoment)
{
    // Mid-stream, mid-restart, with a late reply queued and chatter running.
    for (int stopAfterMs : { 0, 3, 40, 120 })
    {
        auto ports = std::make_shared<sim::VirtualPortSystem>();
        UpdaterSide link (ports);
        {
            // The 500 ms delay is longer than the longest wait of 120 ms, so the revision reply is
            // still pending whenever the pedal is destroyed.
            auto scenario = scenarioNamed ("late-revision:500");
            scenario.chatty = true;
            auto options = quickOptions();
            options.chattyPeriodMs = 5;
            sim::SimulatedPedal pedal (*ports, scenario, options);

            ASSERT_TRUE (link.connect (kModelId));
            link.sendSysEx (toArray (proto::buildSvnRequest (kModelId)));
            for (const auto& package : testing_support::makeImagePackages (kDataPackages))
                link.sendSysEx (package);
            std::this_thread::sleep_for (std::chrono::milliseconds (stopAfterMs));
        }
        // The pedal's destructor has to take its ports out of the system, and the link must then
        // be able to close what it had opened on them.
        EXPECT_TRUE (ports->getInputs().isEmpty()) << stopAfterMs;
        link.disconnect();
    }
}

//==============================================================================
TEST (SimulatedPedalScenario, EveryNameSetsItsKnob)
{
    const auto parse = [] (const char* text) { return scenarioNamed (text); };

    // Compares the whole struct, which ties "healthy" to the default Scenario in everything but
    // the name.
    EXPECT_EQ (parse ("healthy"),
               []
               {
                   sim::Scenario s;
                   s.name = "healthy";
                   return s;
               }());
    EXPECT_FALSE (parse ("absent").hasPorts);
    EXPECT_FALSE (parse ("silent").acknowledges);
    EXPECT_FALSE (parse ("no-restart").restarts);
    EXPECT_EQ (parse ("restart-at:4").acknowledgeFromAttempt, 4);
    EXPECT_EQ (parse ("wrong-revision").bootedRevision, 676u);
    EXPECT_FALSE (parse ("mute-revision").answersRevision);
    EXPECT_EQ (parse ("late-revision:250").revisionDelayMs, 250);
    EXPECT_EQ (parse ("drop-package:17").droppedPackages, std::vector<int> { 17 });
    EXPECT_EQ (parse ("unplug-at:0").unplugAfterPackages, 0);
    EXPECT_TRUE (parse ("twin-silent").silentTwin);
    EXPECT_TRUE (parse ("chatty").chatty);
    EXPECT_TRUE (parse ("short-revision").shortRevision);
    EXPECT_EQ (parse ("minus-one-revision").bootedRevision, 0xFFFFFFFFu);
    EXPECT_TRUE (parse ("same-ids").returnsUnderSameIdentifiers);
    EXPECT_EQ (parse ("restart-at:4").name, "restart-at:4");

    // Each name changes exactly what it names: nothing else differs from a healthy pedal.
    for (const auto& name : sim::knownScenarioNames())
    {
        // Turns a listed form such as "restart-at:K" into "restart-at:2". The number must differ
        // from what a healthy pedal has, or the inequality below would fail for a knob that works.
        const auto text =
            name.replace (":K", ":2").replace (":MS", ":2").replace (":N", ":2").replace (":SEED", ":2");
        const auto parsed = sim::parseScenario (text);
        ASSERT_TRUE (parsed.scenario.has_value()) << text << ": " << parsed.error;
        EXPECT_EQ (parsed.scenario->name, text);
        // With the names made equal, only the settings are left to compare, so a name that parses
        // but sets nothing is caught. Random names are left out because the text does not say what
        // they set.
        auto renamed = *parsed.scenario;
        renamed.name = "healthy";
        if (text != "healthy" && ! text.startsWith ("random"))
        {
            EXPECT_FALSE (renamed == parse ("healthy")) << text;
        }
    }
}

TEST (SimulatedPedalScenario, RejectsUnknownNamesAndBadNumbersListingTheKnownOnes)
{
    // The numbers sit at the limits: attempts count from 1, so restart-at:0 is refused, and
    // 4294967296 is 2^32, one more than a 32-bit seed can hold. Signs, fractions and trailing
    // characters are refused as well, and so is a different case.
    const char* bad[] = { "",
                          "Healthy",
                          "healthy ",
                          "sick",
                          "healthy:3",
                          "drop-package",
                          "drop-package:",
                          "drop-package:x",
                          "drop-package:-1",
                          "drop-package:+1",
                          "drop-package:1.5",
                          "unplug-at:12abc",
                          "restart-at:0",
                          "late-revision:99999999999",
                          "random:4294967296",
                          "random:" };

    for (const auto* text : bad)
    {
        const auto parsed = sim::parseScenario (text);
        EXPECT_FALSE (parsed.scenario.has_value()) << text;
        EXPECT_TRUE (parsed.error.contains ("restart-at:K")) << parsed.error;
        EXPECT_TRUE (parsed.error.contains ("minus-one-revision")) << parsed.error;
    }
}

TEST (SimulatedPedalScenario, TheErrorListsExactlyTheNamesThatParse)
{
    const auto listed = sim::knownScenarioNames();
    const auto error = sim::parseScenario ("sick").error;
    EXPECT_TRUE (error.endsWith ("known scenarios: " + listed.joinIntoString (", "))) << error;

    // Every listed name parses, with a number where it shows a placeholder.
    for (const auto& name : listed)
    {
        // Keeps the text up to and including the colon and adds 1: "drop-package:N" becomes
        // "drop-package:1". 1 also suits restart-at, which refuses 0.
        const auto text =
            name.containsChar (':') ? name.upToFirstOccurrenceOf (":", true, false) + "1" : name;
        EXPECT_TRUE (sim::parseScenario (text).scenario.has_value()) << text;
    }

    // Every name the parser takes is listed: any word in the scenario source may be one.
    const auto source =
        juce::File (UPDATER_SOURCE_DIR).getChildFile ("sim/PedalFaults.cpp").loadFileAsString();
    // A file that cannot be read gives empty text, and the search below would then have nothing to
    // check.
    ASSERT_TRUE (source.isNotEmpty());
    // A named string, because the regex iterators point into it for the whole loop; a temporary
    // would be gone by then.
    const std::string text = source.toStdString();
    const std::regex quotedWord ("\"([a-z][a-z-]*)\"");
    int candidates = 0;
    for (auto match = std::sregex_iterator (text.begin(), text.end(), quotedWord);
         match != std::sregex_iterator(); ++match)
    {
        const juce::String word ((*match)[1].str());
        ++candidates;
        // The source does not show whether a word takes a number, so each is tried bare and with
        // ":1". Words that parse in neither form are other strings and are passed over.
        if (sim::parseScenario (word).scenario.has_value())
        {
            EXPECT_TRUE (listed.contains (word)) << word;
        }
        if (sim::parseScenario (word + ":1").scenario.has_value())
        {
            // The colon belongs to the comparison: without it a word could match a longer name
            // that merely begins the same way.
            const auto withNumber =
                std::find_if (listed.begin(), listed.end(),
                              [&word] (const juce::String& name) { return name.startsWith (word + ":"); });
            EXPECT_NE (withNumber, listed.end()) << word;
        }
    }
    // Guards the search itself: if the pattern stopped matching the source, the loop would check
    // little or nothing and still pass.
    EXPECT_GE (candidates, listed.size());
}

TEST (SimulatedPedalScenario, RandomScenariosFollowTheSeed)
{
    std::vector<sim::Scenario> drawn;
    for (uint32_t seed = 0; seed < 50; ++seed)
    {
        auto first = sim::randomScenario (seed);
        EXPECT_EQ (first, sim::randomScenario (seed)) << seed;
        drawn.push_back (first);
    }

    // The seed matters: fifty seeds do not all draw the same pedal.
    const auto sameFaults = [] (sim::Scenario a, sim::Scenario b)
    {
        // Works on copies, so the names can be made equal and a difference in the name alone does
        // not count as a different pedal.
        a.name = b.name;
        return a == b;
    };
    EXPECT_FALSE (std::all_of (drawn.begin(), drawn.end(),
                               [&] (const sim::Scenario& s) { return sameFaults (s, drawn.front()); }));

    EXPECT_EQ (scenarioNamed ("random:7").name, "random:7");
    auto viaName = scenarioNamed ("random:7");
    // The parser keeps the text it was given as the name, so the name is replaced before the two
    // are compared as whole structs.
    viaName.name = sim::randomScenario (7).name;
    EXPECT_EQ (viaName, sim::randomScenario (7));
}
} // namespace
