// Prints where, inside the main window, a test that drives the window by hand clicks: the centre of the
// close button, from the window's own layout. For tests/realstack/guest-run, which has no other way to
// read it.

#include "view/Layout.h"

#include <cstdio>

int main()
{
    std::printf ("%d %d\n", view::layout::closeButton.centreX(), view::layout::closeButton.centreY());
    return 0;
}
