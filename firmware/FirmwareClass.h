#pragma once

#include "firmware/FirmwareBaseClass.h"

/** The descriptor of the image compiled into the program. Which image that is, and its product name,
    version, revision and size, are chosen when the build is configured (the UPDATER_FIRMWARE_* cache
    variables); by default the shipped Orlix 1.1.00 image, revision 675, 218,653 bytes.

    Final, so that its owner can delete it through this type although the base has no virtual destructor.
*/
class FirmwareClass final : public FirmwareBaseClass
{
public:
    FirmwareClass();
    ~FirmwareClass();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareClass)
};
