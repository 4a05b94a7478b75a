#pragma once

#include "message/BaseMessage.h"

namespace message
{

/** Where a revision in an SVNUpdate comes from. Any other source makes the controller forget both revisions.
 */
constexpr int svnSourceDevice = 2;
constexpr int svnSourceImage = 3;

/** A firmware revision number and where it comes from. */
class SVNUpdate final : public BaseMessage
{
public:
    SVNUpdate (int revision, int source);

    bool equals (const BaseMessage& other) const override;

    const int revision;
    const int source;
};

} // namespace message
