// The window's scale: the DPI of the screen a window is on, places of the
// window description in device pixels at a DPI, and the message font at it.
// Newer calls are looked up at run time, so the program also starts where
// they are missing (there it is system-DPI aware, as its manifest says).
#pragma once

#include <windows.h>

#include "ui/window_description.h"

namespace quorrin::win32 {

// `pixels` at 96 DPI, in device pixels at `dpi`.
inline int Scaled(int pixels, int dpi) {
  return MulDiv(pixels, dpi, 96);
}
// The system's DPI (the primary screen's when the user logged on).
int SystemDpi();
// The DPI of the screen `window` is on; the system's where the system cannot tell.
int WindowDpi(HWND window);
// The outer rectangle of a window whose client area is `client` at `dpi`.
RECT OuterRect(RECT client, DWORD style, DWORD exStyle, int dpi);
// The system's message font (Microsoft YaHei UI on Chinese Windows), at `dpi`.
LOGFONTW MessageFont(int dpi);
// The place of a control of the description in the window's client area at
// 96 DPI (its parents' places added up).
RECT PlaceInWindow(const ui::ControlEntry& entry);
// The same place in device pixels at `dpi`: every edge is scaled on its own,
// so neighbours stay flush at every scale.
RECT DevicePlace(const ui::ControlEntry& entry, int dpi);

}  // namespace quorrin::win32
