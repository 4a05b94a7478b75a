#include "TestDisplay.h"

// Last: Xlib's macros (None, Bool, ...) would break the JUCE headers.
#include <X11/Xlib.h>

namespace testing_support
{

namespace
{
// The test binary is no standalone app, so JUCE installs no X error handler of its own; Xlib's default one
// would exit the whole run on the harmless BadAtom errors that a bare Xvfb provokes.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

bool hasDisplay()
{
    static const bool available = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        XCloseDisplay (display);
        return true;
    }();
    return available;
}

void prepareDisplayForTests()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}

} // namespace testing_support
