// The window's colours: the program's own look, or the system's colours
// everywhere while a high-contrast theme is on.
#include "ui/window_description.h"
#include "win32/main_window.h"
#include "win32/theme.h"

namespace quorrin::win32 {

// Asks whether high contrast is on and repaints everything in the colours
// that go with it; the common controls take the system's new colours too.
void MainWindow::ApplyColours() {
  const bool was = highContrast_;
  highContrast_ = options_.highContrast ? options_.highContrast() : HighContrastOn();
  if (highContrast_ != was) {
    for (const auto& [name, control] : controls_) UseClassicLook(control, highContrast_);
    for (HWND list : {list_, followList_})
      if (list) UseClassicLook(ListView_GetHeader(list), highContrast_);
  }
  for (HWND common : {tabs_, list_, followList_}) {
    if (common) SendMessageW(common, WM_SYSCOLORCHANGE, 0, 0);
  }
  for (HWND list : {list_, followList_})
    if (list) UseSystemListColours(list);
  MakePageBrush();
  if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The pages show the tab control's own body: it is drawn once into a bitmap,
// and the part under the pages becomes their background brush, which the
// transparent labels, frames and buttons on them are drawn over. In high
// contrast the pages are the system's button face.
void MainWindow::MakePageBrush() {
  if (pageBrush_) DeleteObject(pageBrush_);
  pageBrush_ = nullptr;
  if (!tabs_ || pages_.empty() || highContrast_) return;
  RECT tab{};
  GetClientRect(tabs_, &tab);
  RECT page{};
  GetClientRect(pages_[0], &page);
  if (tab.right <= 0 || tab.bottom <= 0 || page.right <= 0 || page.bottom <= 0) return;
  POINT at{0, 0};
  MapWindowPoints(pages_[0], tabs_, &at, 1);
  HDC screen = GetDC(tabs_);
  HDC whole = CreateCompatibleDC(screen);
  HBITMAP wholeBitmap = CreateCompatibleBitmap(screen, tab.right, tab.bottom);
  HGDIOBJ oldWhole = SelectObject(whole, wholeBitmap);
  FillRect(whole, &tab, GetSysColorBrush(COLOR_BTNFACE));
  SendMessageW(tabs_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(whole), PRF_CLIENT | PRF_ERASEBKGND);
  HDC part = CreateCompatibleDC(screen);
  HBITMAP partBitmap = CreateCompatibleBitmap(screen, page.right, page.bottom);
  HGDIOBJ oldPart = SelectObject(part, partBitmap);
  BitBlt(part, 0, 0, page.right, page.bottom, whole, at.x, at.y, SRCCOPY);
  SelectObject(part, oldPart);
  SelectObject(whole, oldWhole);
  DeleteDC(part);
  DeleteDC(whole);
  DeleteObject(wholeBitmap);
  ReleaseDC(tabs_, screen);
  pageBrush_ = CreatePatternBrush(partBitmap);
  DeleteObject(partBitmap);  // the brush keeps its own copy
}

void MainWindow::PaintPageBackground(HWND page, HDC dc) {
  RECT area{};
  GetClientRect(page, &area);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);  // a control drawing its parent's background moves it
  POINT old{};
  SetBrushOrgEx(dc, origin.x, origin.y, &old);
  FillRect(dc, &area, pageBrush_ ? pageBrush_ : GetSysColorBrush(COLOR_BTNFACE));
  SetBrushOrgEx(dc, old.x, old.y, nullptr);
}

// The colours of a static control, frame or button of `parent` (a page or the
// window): the read-only about text as a text box, the status line in the
// timer's colour, everything else black on the page's background; in high
// contrast all of them in the system's colours.
LRESULT MainWindow::ColourStatic(HWND parent, HWND control, HDC dc) {
  if (control == about_) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  const TextLook look = control == Control(ui::FormName(controls::kStatusLine))
                            ? StatusLineLook(highContrast_, layer_.StatusColour())
                            : PageTextLook(highContrast_);
  SetTextColor(dc, look.text);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  if (look.background) return reinterpret_cast<LRESULT>(look.background);
  // The page's pattern continues under the control.
  POINT at{0, 0};
  MapWindowPoints(control, parent, &at, 1);
  SetBrushOrgEx(dc, -at.x, -at.y, nullptr);
  return reinterpret_cast<LRESULT>(pageBrush_ ? pageBrush_ : GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace quorrin::win32
