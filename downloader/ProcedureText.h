#pragma once

#include "downloader/UpdateProcedure.h"

#include <string>

namespace downloader
{

/** An action as one line of text, the way the procedure's tables and traces write it:
        list | open IN OUT | close IN OUT | send OUT at T: WHAT | wake T | found NAME | not-found: CAUSE |
        progress P | revision R | verdict success revision R | verdict failure [revision R]: CAUSE
    IN and OUT are port identifiers; WHAT names the message (identify, svn-request, start, data I/N, end)
    or gives its bytes in hex. Times and progress are written exactly ("%.17g"), so that two runs that
    differ in the last bit of a pause differ in their text too.
*/
std::string describe (const Action& action);

/** The message as describe names it. */
std::string describeMessage (const Bytes& message, int modelId);

/** A number written exactly and without trailing zeros. */
std::string exactNumber (double value);

} // namespace downloader
