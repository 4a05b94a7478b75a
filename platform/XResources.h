#pragma once

#include <string>

namespace platform
{

/** The display scale stated by the resource Xft.dpi in the text of an X server's resource database (the
    RESOURCE_MANAGER property of the root window, as `xrdb -query` prints it): Xft.dpi / 96 when that is
    above 96, else 1.0. A missing, unreadable or absurd value (past 8x) gives 1.0: windows the size the
    program was designed for are better than unusable ones.

    Plain string work, the same on every system, so that it is tested everywhere.
*/
double scaleFromXResources (const std::string& resourceDatabase);

} // namespace platform
