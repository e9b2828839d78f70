/*
 * Gathers the DPI helpers. Newer user32 calls are found by name at first use and kept in
 * function-local statics. Each has a fallback, either the system DPI or the older call, for when
 * the newer call is missing or fails. Places walk the description's parent chain before they are
 * scaled.
 */
#include "win32/dpi.h"

namespace quorrin::win32 {
namespace {

// A function of user32 by name, or null where this system has none.
template <class Function>
Function User32(const char* name) {
  // GetModuleHandleW finds user32 without loading it; a missing module or function name yields
  // null.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  // Through void (*)(), which every function pointer type converts from.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // 96 is the fallback when no screen DC is available or it reports no DPI.
  return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND window) {
  using Get = UINT(WINAPI*)(HWND);
  static const Get get = User32<Get>("GetDpiForWindow");
  const UINT dpi = get && window ? get(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

RECT OuterRect(RECT client, DWORD style, DWORD exStyle, int dpi) {
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const Adjust adjust = User32<Adjust>("AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&client, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
  return client;
}

LOGFONTW MessageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  const int system = SystemDpi();
  // The height is taken to be at the system DPI and rescaled only when `dpi` differs: with a
  // system DPI of 96, a height of -12 becomes -18 at 144.
  if (dpi != system) font.lfHeight = MulDiv(font.lfHeight, dpi, system);
  return font;
}

RECT PlaceInWindow(const ui::ControlEntry& entry) {
  RECT r{entry.x, entry.y, entry.x + entry.width, entry.y + entry.height};
  for (std::string_view parent = entry.parent; !parent.empty();) {
    const ui::ControlEntry* p = ui::FindControl(parent);
    // A parent name that is not in the description stops the walk, keeping the offsets added so
    // far. For example, a control at (10, 20) inside a frame at (100, 50) lands at (110, 70).
    if (!p) break;
    OffsetRect(&r, p->x, p->y);
    parent = p->parent;
  }
  return r;
}

RECT DevicePlace(const ui::ControlEntry& entry, int dpi) {
  const RECT place = PlaceInWindow(entry);
  return RECT{Scaled(place.left, dpi), Scaled(place.top, dpi), Scaled(place.right, dpi),
              Scaled(place.bottom, dpi)};
}

}  // namespace quorrin::win32
