/*
 * Pairs a revision with its source and compares both, so revision 100 from source 2 differs from
 * revision 100 from source 3.
 */
#include "message/SVNUpdate.h"

namespace message
{

SVNUpdate::SVNUpdate (int revisionToUse, int sourceToUse)
    : BaseMessage (MessageType::SVNUpdate)
    , revision (revisionToUse)
    , source (sourceToUse)
{
}

bool SVNUpdate::equals (const BaseMessage& other) const
{
    return tagsAndPayloadEqual<SVNUpdate> (other, [this] (const SVNUpdate& o)
                                           { return revision == o.revision && source == o.source; });
}

} // namespace message
