/*
 * Tallies port listings on their way to the wrapped port system: each listing passes through
 * counted(), which sorts it by whether a Session object is alive at that moment and on which
 * thread.
 */
#include "CountingPortSystem.h"

namespace testing_support
{

class CountingPortSystem::Session : public midi::ListingSession
{
public:
    explicit Session (CountingPortSystem& ownerToCount)
        : owner (ownerToCount)
    {
        // Stored before sessionsOpen rises, so a listing that sees this session open does not
        // compare against an older opener.
        owner.opener = std::this_thread::get_id();
        ++owner.sessionsOpened;
        ++owner.sessionsOpen;
    }

    ~Session() override { --owner.sessionsOpen; }

private:
    // The destructor writes through this reference, so a session must be destroyed before its
    // owner.
    CountingPortSystem& owner;
};

CountingPortSystem::CountingPortSystem (std::shared_ptr<midi::PortSystem> portsToForwardTo)
    : ports (std::move (portsToForwardTo))
{
}

void CountingPortSystem::counted()
{
    if (sessionsOpen.load() == 0)
    {
        ++listingsOutsideSession;
        return;
    }

    ++listingsInSession;
    // Thread A opens a session and B lists: listingsInSession and this count both rise by one.
    if (opener.load() != std::this_thread::get_id())
        ++listingsFromAnotherThread;
}

juce::Array<juce::MidiDeviceInfo> CountingPortSystem::getInputs()
{
    counted();
    return ports->getInputs();
}

juce::Array<juce::MidiDeviceInfo> CountingPortSystem::getOutputs()
{
    counted();
    return ports->getOutputs();
}

std::unique_ptr<midi::InputPort> CountingPortSystem::openInput (const juce::String& identifier,
                                                                juce::MidiInputCallback& callback)
{
    return ports->openInput (identifier, callback);
}

std::unique_ptr<midi::OutputPort> CountingPortSystem::openOutput (const juce::String& identifier)
{
    return ports->openOutput (identifier);
}

std::unique_ptr<midi::ListingSession> CountingPortSystem::openListingSession()
{
    // Opens no session on the wrapped system.
    return std::make_unique<Session> (*this);
}

std::string CountingPortSystem::whyUnavailable()
{
    return ports->whyUnavailable();
}

} // namespace testing_support
