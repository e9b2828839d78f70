// The window from the keyboard: the dialog manager's Tab walk through the
// controls (their order of creation), Ctrl+Tab through the tabs, Enter on a
// focused button, Enter in the tab 关注's number box.
#include "ui/window_description.h"
#include "win32/keyboard.h"
#include "win32/main_window.h"

namespace quorrin::win32 {
namespace {

constexpr UINT_PTR kTabSubclass = 2;

LRESULT CALLBACK TabLeavesProc(HWND text, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(text, message, wParam, lParam);
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
      code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return code;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(text, TabLeavesProc, kTabSubclass);
  return DefSubclassProc(text, message, wParam, lParam);
}

}  // namespace

void LetTabLeave(HWND readOnlyText) {
  SetWindowSubclass(readOnlyText, TabLeavesProc, kTabSubclass, 0);
}

bool MainWindow::PreTranslate(MSG& message) {
  if (!hwnd_) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
      (GetKeyState(VK_CONTROL) & 0x8000) &&
      (message.hwnd == hwnd_ || IsChild(hwnd_, message.hwnd))) {
    const int count = static_cast<int>(pages_.size());
    const int step = (GetKeyState(VK_SHIFT) & 0x8000) ? count - 1 : 1;
    const int next = (static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)) + step) % count;
    SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
    ShowTab(next);
    return true;
  }
  if (PressFocusedButton(message)) return true;
  // Enter in the number box follows the number, as 添加 does.
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd &&
      message.hwnd == followNumber_) {
    ui::FollowAdd(follow_);
    return true;
  }
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

// Enter on a focused button presses it, as in a dialog (where the focused
// button is the default one); the dialog manager alone would send IDOK.
bool MainWindow::PressFocusedButton(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN || !message.hwnd) return false;
  for (const ui::ControlEntry& entry : ui::Controls()) {
    if (entry.kind == ui::ControlKind::kPushButton && Control(entry.name) == message.hwnd) {
      SendMessageW(message.hwnd, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

}  // namespace quorrin::win32
