#pragma once

#include "midi/PortSystem.h"

#include <atomic>
#include <memory>
#include <thread>

namespace testing_support
{

/** Another port system's ports, forwarded unchanged, with a count of the listing sessions opened and of
    the listings made in and out of them: what a real port system opens for a listing is what other
    programs hear of. Like the platform's, a session holds nothing but its place in the counts.

    Thread-safe, as the port system it forwards to.
*/
class CountingPortSystem : public midi::PortSystem
{
public:
    explicit CountingPortSystem (std::shared_ptr<midi::PortSystem> portsToForwardTo);

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;
    std::unique_ptr<midi::InputPort> openInput (const juce::String& identifier,
                                                juce::MidiInputCallback& callback) override;
    std::unique_ptr<midi::OutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<midi::ListingSession> openListingSession() override;
    std::string whyUnavailable() override;

    std::atomic<int> sessionsOpened { 0 };
    std::atomic<int> sessionsOpen { 0 };
    /** Each getInputs and each getOutputs. */
    std::atomic<int> listingsInSession { 0 };
    std::atomic<int> listingsOutsideSession { 0 };
    /** Listings in a session made on another thread than the one that opened it: a session shared with a
        thread it was not made for.
    */
    std::atomic<int> listingsFromAnotherThread { 0 };

private:
    class Session;

    void counted();

    std::shared_ptr<midi::PortSystem> ports;
    /** The thread that opened the newest session. */
    std::atomic<std::thread::id> opener {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CountingPortSystem)
};

} // namespace testing_support
