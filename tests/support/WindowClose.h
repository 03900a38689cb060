#pragma once

namespace mirvotest {

// Asks the X window `window` of another program to close, as a window manager's close button does
// (WM_DELETE_WINDOW). False when the display cannot be reached.
bool askWindowToClose(unsigned long window);

} // namespace mirvotest
