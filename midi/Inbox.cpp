/*
 * Queues SysEx messages in the order they are added and hands them over in one batch. A message is
 * tested for its first byte and for room before it is stored, so a refused one changes nothing.
 */
#include "midi/Inbox.h"

#include "midi/SysExProtocol.h"

#include <algorithm>

namespace midi
{

size_t Inbox::cost (const Received& message) noexcept
{
    return sizeof (Received) + message.input.size() + message.bytes.size();
}

bool Inbox::add (Received message)
{
    if (message.bytes.empty() || message.bytes.front() != protocol::kSysExStart)
        return false;

    const auto itsCost = cost (message);
    // A message that brings the total to exactly maxBytes, 262144, still fits.
    if (heldBytes + itsCost > maxBytes)
        return false;

    heldBytes += itsCost;
    messages.push_back (std::move (message));
    return true;
}

std::vector<Inbox::Received> Inbox::take()
{
    // Swapping with a fresh vector hands the messages over without copying their bytes.
    std::vector<Received> taken;
    taken.swap (messages);
    heldBytes = 0;
    return taken;
}

void Inbox::dropFrom (const std::string& input)
{
    const auto from = std::remove_if (messages.begin(), messages.end(),
                                      [&] (const Received& message) { return message.input == input; });
    for (auto dropped = from; dropped != messages.end(); ++dropped)
        heldBytes -= cost (*dropped);
    messages.erase (from, messages.end());
}

} // namespace midi
