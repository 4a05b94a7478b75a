#pragma once

#include "midi/MidiIf.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support
{

/** A scripted device link with one pedal behind one pair of ports. It records every call with the time it
    started and ended, answers each identify request from a script (then with a default), answers each
    revision request from a script of replies, and delivers those answers to its inbox at once.

    Safe to call from the downloader's thread while a test reads it. Script it before the thread starts.
*/
class FakeMidiLink : public midi::MidiIf
{
public:
    enum class Op
    {
        list,
        open,
        close,
        probe,           ///< an identify request sent
        package,         ///< a package of the image sent
        revisionRequest, ///< an SvnRequest sent
    };

    struct Call
    {
        Op op;
        juce::Array<juce::uint8> bytes; ///< what was sent
        bool result = false;            ///< what the call returned (false for the ones without a result)
        double startMs = 0.0;           ///< juce::Time::getMillisecondCounterHiRes at entry
        double endMs = 0.0;             ///< ... and at return
        long sequence = 0;              ///< shared with RecordingController, to order calls against posts
    };

    /** Whether the pedal answers the next identify requests, in order; afterwards each gets
        defaultConnectResult.
    */
    void scriptConnects (std::initializer_list<bool> results);

    /** The data bytes (no F0, no F7) of the reply the next revision request gets; an empty optional means the
        pedal stays silent.
    */
    void scriptReply (std::optional<juce::Array<juce::uint8>> reply);

    /** While one lives, every package send waits at its start, so a test can look at a downloader whose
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
    /** The pedal's ports, as the link lists them. */
    midi::PortPair pedal { { "Pedal Port", "pedal-in" }, { "Pedal Port", "pedal-out" } };
    /** False from the moment the pedal is unplugged: its ports are no longer listed. */
    std::atomic<bool> devicePresent { true };

    Listing listPorts() override;
    bool open (const midi::PortPair& pair) override;
    void close (const midi::PortPair& pair) override;
    void closeAll() override;
    bool send (const midi::PortPair& pair, const Bytes& message) override;
    std::vector<Received> takeReceived() override;
    void setArrivalCallback (std::function<void()> callback) override;

    std::vector<Call> calls() const;
    std::vector<Call> calls (Op op) const;
    size_t count (Op op) const { return calls (op).size(); }

    /** How many calls of op have begun, including one still in progress (calls only lists finished ones). */
    int started (Op op) const { return startedCalls[static_cast<size_t> (op)].load(); }

    /** The bytes of every package sent, in order. */
    std::vector<juce::Array<juce::uint8>> sent() const;

private:
    double begin (Op op);
    void record (Call call);
    void answer (const Bytes& message);

    mutable std::mutex lock;
    std::vector<Call> log;
    std::deque<bool> connectScript;
    std::deque<std::optional<juce::Array<juce::uint8>>> replyScript;
    bool open_ = false;
    bool sendsHeld = false;
    std::condition_variable sendsReleased;
    std::array<std::atomic<int>, 6> startedCalls {};

    std::mutex inboxLock;
    std::vector<Received> inbox;
    std::function<void()> arrivalCallback;
};

/** A number that grows with every call and post recorded by the test doubles, across threads. */
long nextSequence();

} // namespace testing_support
