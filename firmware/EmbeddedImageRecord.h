#pragma once

#include "firmware/Sha256.h"

namespace firmware
{

/** What the build recorded about the image compiled into the program, when it embedded it. */
struct EmbeddedImageRecord
{
    /** SHA-256 of the whole image as stored, F0 of the StartPackage to F7 of the EndPackage: the bytes the
        model hands out as packages, joined in order.
    */
    Sha256::Digest digest;

    /** The descriptor's revision: what a pedal should report once it runs this firmware. */
    int revision;

    /** Whether the firmware inside the DataPackages begins with a FirmwareHeader. The build then checked
        the header, its CRC and that it carries revision; without one the revision is unchecked.
    */
    bool hasFirmwareHeader;
};

/** The record of the embedded image; it lives as long as the program. */
const EmbeddedImageRecord& getEmbeddedImageRecord() noexcept;

} // namespace firmware
