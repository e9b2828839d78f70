// The song list: its settings and columns, the highlight of the selected rows
// without the focus, and its popup menu from the mouse or the keyboard.
#include <windowsx.h>

#include "ui/commands.h"
#include "ui/window_description.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"

namespace quorrin::win32 {
namespace {

constexpr UINT_PTR kListSubclass = 1;

}  // namespace

void MainWindow::MakeSongList(HWND list) {
  list_ = list;
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  const auto columns = ui::SongColumns();
  for (size_t c = 0; c < columns.size(); ++c) {
    std::wstring header = Wide(columns[c].header);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = Scale(columns[c].width);
    column.pszText = header.data();
    column.iSubItem = static_cast<int>(c);
    SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
  }
  SetWindowSubclass(list_, ListProc, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
}

void MainWindow::SizeColumns() {
  const auto columns = ui::SongColumns();
  for (size_t c = 0; c < columns.size(); ++c)
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, c, MAKELPARAM(Scale(columns[c].width), 0));
}

// The selected rows of a list keep their highlight while it has no focus.
LRESULT MainWindow::DrawListItem(HWND list, NMLVCUSTOMDRAW& draw) {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && GetFocus() != list &&
      (SendMessageW(list, LVM_GETITEMSTATE, draw.nmcd.dwItemSpec, LVIS_SELECTED) & LVIS_SELECTED)) {
    draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
    draw.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    draw.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
    return CDRF_NEWFONT;
  }
  return CDRF_DODEFAULT;
}

void MainWindow::SelectRow(int row) {
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  LVITEMW chosen = none;
  chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&chosen));
  SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void MainWindow::ShowSongMenu(POINT screen, bool byKeyboard) {
  if (byKeyboard) {
    // From the keyboard: below the selected row, or at the list's corner.
    const int row = layer_.SelectedRow(nullptr);
    RECT r{};
    r.left = LVIR_BOUNDS;
    POINT at{Scale(8), Scale(8)};
    if (row >= 0 && SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                 reinterpret_cast<LPARAM>(&r)))
      at = POINT{r.left + Scale(8), r.bottom};
    ClientToScreen(list_, &at);
    screen = at;
  }
  TrackPopupMenuEx(menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, hwnd_,
                   nullptr);
}

// The song list's right button: a row under the pointer that is not selected
// becomes the only selected row (a selected row or no row keeps the
// selection), then the menu opens at the pointer while the button is still
// down. The menu key and Shift+F10 open it too.
LRESULT CALLBACK MainWindow::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  switch (message) {
    case WM_RBUTTONDOWN: {
      SetFocus(list);
      LVHITTESTINFO hit{};
      hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int under = static_cast<int>(
          SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      const int row = ui::RowToSelectForMenu(hit.flags & LVHT_ONITEM ? under : -1,
                                             self->layer_.SelectedRows(nullptr));
      if (row >= 0) self->SelectRow(row);
      POINT screen = hit.pt;
      ClientToScreen(list, &screen);
      self->ShowSongMenu(screen, false);
      return 0;
    }
    case WM_RBUTTONUP:
      return 0;  // the menu opened on the press
    case WM_CONTEXTMENU:
      if (lParam == -1) self->ShowSongMenu(POINT{}, true);
      return 0;
    case WM_NCDESTROY:
      RemoveWindowSubclass(list, ListProc, kListSubclass);
      break;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace quorrin::win32
