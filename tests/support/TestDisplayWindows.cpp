#include "TestDisplay.h"

namespace testing_support
{

bool hasDisplay()
{
    // A Windows session always has a desktop to create windows on (under Wine, its X display).
    return true;
}

void prepareDisplayForTests() {}

} // namespace testing_support
