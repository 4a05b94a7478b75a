#pragma once

#include <string>

namespace midi
{

/** A MIDI port as the platform lists it: the name pairs it, the identifier opens it. */
struct Port
{
    std::string name;
    std::string identifier;
};

/** An input and an output of exactly the same name: the only shape the pedal can have. Two pairs are the
    same pair when they open the same ports.
*/
struct PortPair
{
    Port input;
    Port output;

    bool operator== (const PortPair& other) const
    {
        return input.identifier == other.input.identifier && output.identifier == other.output.identifier;
    }
    bool operator!= (const PortPair& other) const { return ! (*this == other); }
};

} // namespace midi
