/*
 * Plays a pedal in memory, for a downloader thread that calls it while a test scripts and reads
 * it. Each operation runs from begin, which counts it and takes the start time, to record, which
 * stamps the end and appends it to the log. A send also passes through answer, which turns the
 * next scripted entry into a reply in the inbox and fires the arrival callback before send
 * returns. One mutex guards the scripts, log and port state, another the inbox and callback;
 * answer takes them one after the other, never nested.
 */
#include "FakeMidiLink.h"

#include "midi/SysExProtocol.h"

#include <atomic>

namespace testing_support
{

namespace proto = midi::protocol;

long nextSequence()
{
    static std::atomic<long> counter { 0 };
    // The first number is 1, so a Call whose sequence is still 0 has not been recorded.
    return ++counter;
}

namespace
{
/** The clock the recording controller stamps its entries with, so that calls and posts compare. */
double counterMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Array<juce::uint8> toArray (const midi::MidiIf::Bytes& bytes)
{
    return juce::Array<juce::uint8> (bytes.data(), static_cast<int> (bytes.size()));
}
} // namespace

double FakeMidiLink::begin (Op op)
{
    // Counted before any waiting, so started() already includes a send that a SendHold is blocking
    // while calls() does not list it yet.
    ++startedCalls[static_cast<size_t> (op)];
    return counterMs();
}

void FakeMidiLink::record (Call call)
{
    call.endMs = counterMs();
    // Drawn when the call ends, so sequence orders calls by completion and not by entry.
    call.sequence = nextSequence();
    const std::lock_guard<std::mutex> guard (lock);
    log.push_back (std::move (call));
}

void FakeMidiLink::scriptConnects (std::initializer_list<bool> results)
{
    const std::lock_guard<std::mutex> guard (lock);
    connectScript.insert (connectScript.end(), results.begin(), results.end());
}

void FakeMidiLink::scriptReply (std::optional<juce::Array<juce::uint8>> reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    replyScript.push_back (std::move (reply));
}

midi::MidiIf::Listing FakeMidiLink::listPorts()
{
    const auto start = begin (Op::list);
    Listing listing;
    if (devicePresent)
    {
        listing.inputs.push_back (pedal.input);
        listing.outputs.push_back (pedal.output);
    }
    record ({ Op::list, {}, true, start });
    return listing;
}

bool FakeMidiLink::open (const midi::PortPair& pair)
{
    const auto start = begin (Op::open);
    bool result = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Opening the pedal a second time returns false but leaves it open, which is why the next
        // line combines the old state with the result.
        result = pair == pedal && devicePresent && ! open_;
        open_ = open_ || result;
    }
    record ({ Op::open, {}, result, start });
    return result;
}

void FakeMidiLink::close (const midi::PortPair& pair)
{
    const auto start = begin (Op::close);
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (pair == pedal)
            open_ = false;
    }
    record ({ Op::close, {}, false, start });
}

void FakeMidiLink::closeAll()
{
    // Goes through close, so it shows up in the log as an ordinary close call.
    close (pedal);
}

bool FakeMidiLink::send (const midi::PortPair& pair, const Bytes& message)
{
    // The message is decoded against the model byte it carries itself, so its kind is recognised
    // whichever model it addresses. Whatever is neither an identify nor a revision request counts
    // as a package.
    const auto decoded =
        proto::decodeHostMessage (message.data(), message.size(), message.size() > 5 ? message[5] : 0);
    const auto op = decoded.kind == proto::HostMessage::Kind::identifyRequest ? Op::probe
                    : decoded.kind == proto::HostMessage::Kind::svnRequest    ? Op::revisionRequest
                                                                              : Op::package;
    const auto start = begin (op);

    bool result = false;
    {
        std::unique_lock<std::mutex> guard (lock);
        // The wait gives up the mutex while it blocks, so the test can still read calls() and the
        // SendHold can be released.
        if (op == Op::package)
            sendsReleased.wait (guard, [this] { return ! sendsHeld; });
        result = pair == pedal && open_;
    }

    // The result depends only on the port being open: after devicePresent turns false, sends still
    // succeed but get no answer.
    if (result && devicePresent)
        answer (message);

    record ({ op, toArray (message), result, start });
    return result;
}

void FakeMidiLink::answer (const Bytes& message)
{
    const auto modelId = message.size() > proto::kModelIdOffset ? message[proto::kModelIdOffset] : 0;
    const auto decoded = proto::decodeHostMessage (message.data(), message.size(), modelId);

    std::optional<Bytes> reply;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (decoded.kind == proto::HostMessage::Kind::identifyRequest)
        {
            // After scriptConnects ({ false, true }) with the default left at true, the first
            // identify request meets silence and the second and later ones are acknowledged.
            bool answers = defaultConnectResult;
            if (! connectScript.empty())
            {
                answers = connectScript.front();
                connectScript.pop_front();
            }
            if (answers)
                reply = proto::buildIdentifyAck (modelId);
        }
        else if (decoded.kind == proto::HostMessage::Kind::svnRequest && ! replyScript.empty())
        {
            // An empty entry is used up like any other but produces no reply; a revision request
            // that finds no entry left also meets silence. The entry is copied before pop_front
            // because data refers into the queue.
            if (const auto& data = replyScript.front())
            {
                reply = Bytes { proto::kSysExStart };
                reply->insert (reply->end(), data->begin(), data->end());
                reply->push_back (proto::kSysExEnd);
            }
            replyScript.pop_front();
        }
    }

    if (! reply)
        return;

    // The callback runs with this mutex held, so it must not call takeReceived or
    // setArrivalCallback itself; it can only signal that something is there.
    const std::lock_guard<std::mutex> guard (inboxLock);
    inbox.push_back ({ MidiIf::now(), pedal.input.identifier, *reply });
    if (arrivalCallback)
        arrivalCallback();
}

std::vector<midi::MidiIf::Received> FakeMidiLink::takeReceived()
{
    const std::lock_guard<std::mutex> guard (inboxLock);
    std::vector<Received> taken;
    taken.swap (inbox);
    return taken;
}

void FakeMidiLink::setArrivalCallback (std::function<void()> callback)
{
    // Waits for a callback in progress, so once this returns the previous one is no longer
    // running.
    const std::lock_guard<std::mutex> guard (inboxLock);
    arrivalCallback = std::move (callback);
}

std::vector<FakeMidiLink::Call> FakeMidiLink::calls() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return log;
}

std::vector<FakeMidiLink::Call> FakeMidiLink::calls (Op op) const
{
    // Filters the copy that calls() makes under the mutex. Taking the mutex here as well would
    // deadlock, since it is not recursive.
    std::vector<Call> result;
    for (auto& call : calls())
        if (call.op == op)
            result.push_back (call);
    return result;
}

std::vector<juce::Array<juce::uint8>> FakeMidiLink::sent() const
{
    std::vector<juce::Array<juce::uint8>> result;
    for (auto& call : calls (Op::package))
        result.push_back (call.bytes);
    return result;
}

FakeMidiLink::SendHold::SendHold (FakeMidiLink& linkToHold)
    : link (linkToHold)
{
    const std::lock_guard<std::mutex> guard (link.lock);
    // A flag and not a count: the first of two overlapping holds to end releases the sends of
    // both.
    link.sendsHeld = true;
}

FakeMidiLink::SendHold::~SendHold()
{
    {
        // Cleared under the mutex so that a send between testing the flag and going to sleep
        // cannot miss the wake-up below.
        const std::lock_guard<std::mutex> guard (link.lock);
        link.sendsHeld = false;
    }
    link.sendsReleased.notify_all();
}

} // namespace testing_support
