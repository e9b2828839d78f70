// The window at the scale of its screen: every control placed from the
// description at dpi_, the message font, the tab row, the song list's
// columns and the sponsor codes made for it, again whenever the window moves
// to a screen of another scale.
#include "ui/sponsor.h"
#include "ui/window_description.h"
#include "win32/dpi.h"
#include "win32/main_window.h"
#include "win32/qr_picture.h"
#include "win32/wide_text.h"

namespace quorrin::win32 {

void MainWindow::Layout() {
  const LOGFONTW face = MessageFont(dpi_);
  HFONT font = CreateFontIndirectW(&face);
  for (const auto& [name, control] : controls_)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (font_) DeleteObject(font_);
  font_ = font;

  RECT tab{};
  for (const ui::ControlEntry& entry : ui::Controls()) {
    if (entry.kind == ui::ControlKind::kTabControl && Control(entry.name) == tabs_)
      tab = DevicePlace(entry, dpi_);
  }
  if (tabs_) {
    MoveWindow(tabs_, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top, FALSE);
    // The space around a tab's text, the control's own at 96 DPI.
    SendMessageW(tabs_, TCM_SETPADDING, 0, MAKELPARAM(Scale(6), Scale(3)));
    FitTabRow();
    RECT inside{0, 0, tab.right - tab.left, tab.bottom - tab.top};
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inside));
    pageOrigin_ = POINT{tab.left, tab.top + inside.top};
  }
  for (HWND page : pages_)
    MoveWindow(page, pageOrigin_.x, pageOrigin_.y, tab.right - tab.left, tab.bottom - pageOrigin_.y,
               FALSE);

  for (const ui::ControlEntry& entry : ui::Controls()) {
    HWND control = Control(entry.name);
    if (!control || control == tabs_) continue;
    RECT device = DevicePlace(entry, dpi_);
    if (entry.page >= 0) OffsetRect(&device, -pageOrigin_.x, -pageOrigin_.y);
    MoveWindow(control, device.left, device.top, device.right - device.left,
               device.bottom - device.top, FALSE);
  }
  if (list_) SizeColumns();
  if (followList_) SizeFollowColumns();
  MakePictures(face);
  MakePageBrush();
  if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The pages start where the description's page controls begin, 28 pixels
// (scaled) below the tab control's top: the row of tabs, whose natural
// height follows the font, is given the height that leaves that.
void MainWindow::FitTabRow() {
  RECT size{};
  GetClientRect(tabs_, &size);
  RECT inside = size;
  SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inside));
  RECT item{};
  if (!SendMessageW(tabs_, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item))) return;
  const int row = item.bottom - item.top - (inside.top - Scale(28));
  if (row > 0 && row != item.bottom - item.top)
    SendMessageW(tabs_, TCM_SETITEMSIZE, 0, MAKELPARAM(0, row));
}

// The client area exactly the description's size at dpi_, whatever the frame.
void MainWindow::FitClientArea() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  const int wider = Scale(ui::kClientWidth) - client.right;
  const int taller = Scale(ui::kClientHeight) - client.bottom;
  if (wider != 0 || taller != 0)
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left + wider,
                 outer.bottom - outer.top + taller, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The sponsor codes drawn at the size their boxes have on the screen, so
// that no picture is stretched.
void MainWindow::MakePictures(const LOGFONTW& face) {
  for (const ui::SponsorCode& c : ui::SponsorCodes(app_.hosts)) {
    const ui::ControlEntry* box = ui::FindControl(c.picture);
    HWND control = Control(c.picture);
    if (!box || !control) continue;
    const COLORREF frame =
        RGB((c.frameRgb >> 16) & 0xFF, (c.frameRgb >> 8) & 0xFF, c.frameRgb & 0xFF);
    HBITMAP picture = QrBitmap(c.code, Scale(box->width), Wide(c.caption), frame, face);
    if (!picture) continue;
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
    HBITMAP& kept = pictures_[box->name];
    if (kept) DeleteObject(kept);
    kept = picture;
  }
}

// The window has moved to a screen of another scale (or the scale changed):
// it takes the rectangle the system suggests and lays itself out anew.
void MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi > 0) dpi_ = dpi;
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

}  // namespace quorrin::win32
