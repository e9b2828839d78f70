// The window from the keyboard: what a control of the system does not do by
// itself in a window that is not a dialog.
#pragma once

#include <windows.h>

namespace quorrin::win32 {

// A read-only multi-line text box keeps Tab for itself (it would insert a tab
// character); this one lets Tab and Shift+Tab move on to the next control.
void LetTabLeave(HWND readOnlyText);

}  // namespace quorrin::win32
