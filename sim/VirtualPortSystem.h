#pragma once

#include "sim/VirtualDevice.h"

namespace sim
{

/** MIDI ports that live in this process: the devices added here are what the link finds, in the order they
    were added. Used by the tests and by the pedal simulator in place of the computer's real ports.

    Thread-safe: devices may be added, removed, unplugged and re-plugged while the link uses the ports.
*/
class VirtualPortSystem : public midi::PortSystem
{
public:
    VirtualPortSystem() = default;

    /** Adds a device at the end of the list; it is present at once. */
    std::shared_ptr<VirtualDevice> addDevice (const juce::String& name,
                                              VirtualDevice::Ports ports = VirtualDevice::Ports::both);

    /** Takes a device off the list for good; its open ports die as if it were unplugged. */
    void removeDevice (const std::shared_ptr<VirtualDevice>& device);

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;
    std::unique_ptr<midi::InputPort> openInput (const juce::String& identifier,
                                                juce::MidiInputCallback& callback) override;
    std::unique_ptr<midi::OutputPort> openOutput (const juce::String& identifier) override;

private:
    std::vector<std::shared_ptr<VirtualDevice>> snapshot() const;

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<VirtualDevice>> devices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualPortSystem)
};

} // namespace sim
