/*
 * Keeps an ordered list of virtual devices and answers port queries by asking them in turn. Each
 * query works on a copy of the list, so devices can be added or removed meanwhile, and the copy's
 * shared pointers keep its devices alive until the query ends.
 */
#include "sim/VirtualPortSystem.h"

#include <algorithm>

namespace sim
{

std::shared_ptr<VirtualDevice> VirtualPortSystem::addDevice (const juce::String& name,
                                                             VirtualDevice::Ports ports)
{
    auto device = std::make_shared<VirtualDevice> (name, ports);
    const std::lock_guard<std::mutex> lock (mutex);
    devices.push_back (device);
    return device;
}

void VirtualPortSystem::removeDevice (const std::shared_ptr<VirtualDevice>& device)
{
    if (device == nullptr)
        return;

    // Made absent before it leaves the list, so a query still working on an older copy finds no
    // identifier and can open no port.
    device->setPresent (false);
    const std::lock_guard<std::mutex> lock (mutex);
    devices.erase (std::remove (devices.begin(), devices.end(), device), devices.end());
}

std::vector<std::shared_ptr<VirtualDevice>> VirtualPortSystem::snapshot() const
{
    // Devices are asked outside this lock, so a device never waits for the list while holding its own.
    const std::lock_guard<std::mutex> lock (mutex);
    return devices;
}

juce::Array<juce::MidiDeviceInfo> VirtualPortSystem::getInputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    // An empty identifier marks a device that is absent or has no input, so it is left out of the
    // result.
    for (const auto& device : snapshot())
        if (auto identifier = device->getInputIdentifier(); identifier.isNotEmpty())
            result.add ({ device->getName(), identifier });

    return result;
}

juce::Array<juce::MidiDeviceInfo> VirtualPortSystem::getOutputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    for (const auto& device : snapshot())
        if (auto identifier = device->getOutputIdentifier(); identifier.isNotEmpty())
            result.add ({ device->getName(), identifier });

    return result;
}

std::unique_ptr<midi::InputPort> VirtualPortSystem::openInput (const juce::String& identifier,
                                                               juce::MidiInputCallback& callback)
{
    // Identifiers contain the device's serial, so at most one device can match. If that one
    // refuses, the others return null too and the search ends with null.
    for (const auto& device : snapshot())
        if (auto input = device->openInput (identifier, callback))
            return input;

    return nullptr;
}

std::unique_ptr<midi::OutputPort> VirtualPortSystem::openOutput (const juce::String& identifier)
{
    for (const auto& device : snapshot())
        if (auto output = device->openOutput (identifier))
            return output;

    return nullptr;
}

} // namespace sim
