#include "FakeMidiLink.h"

#include <atomic>

namespace testing_support
{

long nextSequence()
{
    static std::atomic<long> counter { 0 };
    return ++counter;
}

namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

double FakeMidiLink::begin (Op op)
{
    ++startedCalls[static_cast<size_t> (op)];
    return now();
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

void FakeMidiLink::setConnected (bool isConnected)
{
    const std::lock_guard<std::mutex> guard (lock);
    connected = isConnected;
}

bool FakeMidiLink::connect (int modelId)
{
    Call call { Op::connect, {}, modelId, false, begin (Op::connect) };

    if (connectMs > 0)
        juce::Thread::sleep (connectMs);

    {
        const std::lock_guard<std::mutex> guard (lock);
        call.result = defaultConnectResult;
        if (! connectScript.empty())
        {
            call.result = connectScript.front();
            connectScript.pop_front();
        }
        connected = call.result;
    }

    const bool result = call.result;
    record (std::move (call));
    return result;
}

void FakeMidiLink::disconnect()
{
    const auto start = begin (Op::disconnect);
    {
        const std::lock_guard<std::mutex> guard (lock);
        connected = false;
    }
    record ({ Op::disconnect, {}, 0, false, start });
}

juce::String& FakeMidiLink::getDeviceName (juce::String& deviceName)
{
    const auto start = begin (Op::getDeviceName);
    {
        const std::lock_guard<std::mutex> guard (lock);
        deviceName = connected ? name : juce::String();
    }
    record ({ Op::getDeviceName, {}, 0, false, start });
    return deviceName;
}

bool FakeMidiLink::sendAndWaitForReply (const juce::Array<juce::uint8>& request,
                                        juce::Array<juce::uint8>& reply, int numberOfPolls)
{
    Call call { Op::sendAndWaitForReply, request, numberOfPolls, false, begin (Op::sendAndWaitForReply) };
    std::optional<juce::Array<juce::uint8>> scripted;
    bool isConnected = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        isConnected = connected;
        if (! replyScript.empty())
        {
            scripted = replyScript.front();
            replyScript.pop_front();
        }
    }

    if (isConnected && scripted.has_value())
    {
        reply = *scripted;
        call.result = true;
    }
    else if (silentReplyMs > 0)
    {
        juce::Thread::sleep (silentReplyMs);
    }

    const bool result = call.result;
    record (std::move (call));
    return result;
}

FakeMidiLink::SendHold::SendHold (FakeMidiLink& linkToHold)
    : link (linkToHold)
{
    const std::lock_guard<std::mutex> guard (link.lock);
    link.sendsHeld = true;
}

FakeMidiLink::SendHold::~SendHold()
{
    {
        const std::lock_guard<std::mutex> guard (link.lock);
        link.sendsHeld = false;
    }
    link.sendsReleased.notify_all();
}

bool FakeMidiLink::sendSysEx (const juce::Array<juce::uint8>& message)
{
    Call call { Op::sendSysEx, message, 0, false, begin (Op::sendSysEx) };
    {
        std::unique_lock<std::mutex> guard (lock);
        sendsReleased.wait (guard, [this] { return ! sendsHeld; });
        call.result = connected;
    }
    const bool result = call.result;
    record (std::move (call));
    return result;
}

void FakeMidiLink::record (Call call)
{
    call.endMs = now();
    call.sequence = nextSequence();
    const std::lock_guard<std::mutex> guard (lock);
    log.push_back (std::move (call));
}

std::vector<FakeMidiLink::Call> FakeMidiLink::calls() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return log;
}

std::vector<FakeMidiLink::Call> FakeMidiLink::calls (Op op) const
{
    std::vector<Call> matching;
    for (auto& call : calls())
        if (call.op == op)
            matching.push_back (call);
    return matching;
}

std::vector<juce::Array<juce::uint8>> FakeMidiLink::sent() const
{
    std::vector<juce::Array<juce::uint8>> bytes;
    for (auto& call : calls (Op::sendSysEx))
        bytes.push_back (call.bytes);
    return bytes;
}

} // namespace testing_support
