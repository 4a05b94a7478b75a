#pragma once

#include "midi/MidiIf.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support
{

/** A scripted device link. It records every call with the time it started and ended, answers connect from
    a script (then with a default), and answers sendAndWaitForReply from a script of replies.

    Safe to call from the downloader's thread while a test reads it. Script it before the thread starts.
*/
class FakeMidiLink : public midi::MidiIf
{
public:
    enum class Op
    {
        connect,
        disconnect,
        getDeviceName,
        sendAndWaitForReply,
        sendSysEx
    };

    struct Call
    {
        Op op;
        juce::Array<juce::uint8> bytes; ///< what was sent (sendSysEx, sendAndWaitForReply)
        int argument = 0;               ///< the model id of connect, the polls of sendAndWaitForReply
        bool result = false;            ///< what the call returned (false for the ones without a result)
        double startMs = 0.0;           ///< juce::Time::getMillisecondCounterHiRes at entry
        double endMs = 0.0;             ///< ... and at return
        long sequence = 0;              ///< shared with RecordingController, to order calls against posts
    };

    /** The results of the next connects, in order; afterwards every connect returns defaultConnectResult. */
    void scriptConnects (std::initializer_list<bool> results);

    /** The next reply that sendAndWaitForReply gives; an empty optional means the pedal stays silent. */
    void scriptReply (std::optional<juce::Array<juce::uint8>> reply);

    /** Makes the link look connected already, as after a successful search at start-up. */
    void setConnected (bool isConnected);

    /** While one lives, every sendSysEx waits at its start, so a test can look at a downloader whose
        transfer has certainly begun and certainly not ended. Going out of scope lets the sends through,
        also when an assertion leaves the test early, before the rig stops the thread.
    */
    class SendHold
    {
    public:
        explicit SendHold (FakeMidiLink& link);
        ~SendHold();
        SendHold (const SendHold&) = delete;
        SendHold& operator= (const SendHold&) = delete;

    private:
        FakeMidiLink& link;
    };

    bool defaultConnectResult = true;
    juce::String name { "Pedal Port" };
    int connectMs = 0;     ///< how long each connect blocks, like the probing of a port pair
    int silentReplyMs = 0; ///< how long sendAndWaitForReply blocks when no reply comes
    int pairsTried = 1;    ///< what getPairsTried says: the equal-named pairs a search probed
    /** What isConnectedDevicePresent says: false from the moment the pedal is unplugged. */
    std::atomic<bool> devicePresent { true };

    bool connect (int modelId) override;
    void disconnect() override;
    juce::String& getDeviceName (juce::String& deviceName) override;
    bool sendAndWaitForReply (const juce::Array<juce::uint8>& request, juce::Array<juce::uint8>& reply,
                              int numberOfPolls) override;
    bool sendSysEx (const juce::Array<juce::uint8>& message) override;
    int getPairsTried() const override { return pairsTried; }
    bool isConnectedDevicePresent() override { return devicePresent.load(); }

    std::vector<Call> calls() const;
    std::vector<Call> calls (Op op) const;
    size_t count (Op op) const { return calls (op).size(); }

    /** How many calls of op have begun, including one still in progress (calls only lists finished ones). */
    int started (Op op) const { return startedCalls[static_cast<size_t> (op)].load(); }

    /** The bytes of every sendSysEx, in order. */
    std::vector<juce::Array<juce::uint8>> sent() const;

private:
    double begin (Op op);
    void record (Call call);

    mutable std::mutex lock;
    std::vector<Call> log;
    std::deque<bool> connectScript;
    std::deque<std::optional<juce::Array<juce::uint8>>> replyScript;
    bool connected = false;
    bool sendsHeld = false;
    std::condition_variable sendsReleased;
    std::array<std::atomic<int>, 5> startedCalls {};
};

/** A number that grows with every call and post recorded by the test doubles, across threads. */
long nextSequence();

} // namespace testing_support
