// The tab 关注's list control and number box: the list's columns, what the
// follow commands read and draw, and the calls that wait for the window thread.
#include <windows.h>

#include <commctrl.h>

#include "ui/window_description.h"
#include "win32/follow_view.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"
#include "win32/window_ids.h"

namespace quorrin::win32 {

// Must run on the window thread, because its id is what OnWindowThread compares against.
void Win32FollowView::Attach(HWND window, HWND number, HWND list) {
  window_ = window;
  number_ = number;
  list_ = list;
  thread_ = GetCurrentThreadId();
}

Utf8 Win32FollowView::NumberText() {
  if (!number_) return Utf8();
  // Room for the terminator; then resized to the count that GetWindowTextW actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(number_)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(number_, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

std::vector<int> Win32FollowView::SelectedRows() {
  std::vector<int> rows;
  if (!list_) return rows;
  // -1 starts the search before the first row. Each answer is the next selected index, and -1 ends
  // the loop.
  for (int row = -1;;) {
    row = static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
    if (row < 0) break;
    rows.push_back(row);
  }
  return rows;
}

void Win32FollowView::ShowRows(const std::vector<ui::FollowRow>& rows) {
  if (!list_) return;
  // Redraw is off while every row is rebuilt, and the list is repainted once at the end.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      std::wstring text = Wide(rows[r][c]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(r);
      item.iSubItem = static_cast<int>(c);
      item.pszText = text.data();
      // The first cell inserts row r; the other cells set their texts on that row.
      if (c == 0) {
        SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      } else {
        SendMessageW(list_, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
      }
    }
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void Win32FollowView::OnWindowThread(std::function<void()> call) {
  if (!window_) return;
  // On the window thread the call runs at once; from any other thread it is queued and
  // kFollowCalls is posted. Before Attach, the call is dropped.
  if (GetCurrentThreadId() == thread_) {
    call();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(call));
  }
  PostMessageW(window_, kFollowCalls, 0, 0);
}

void Win32FollowView::RunQueued() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The calls are taken out under the lock and run after it is released, so other threads can
    // keep queueing while these run; anything they add waits for the kFollowCalls they post.
    calls.swap(queued_);
  }
  for (const std::function<void()>& call : calls) call();
}

void MainWindow::MakeFollowList(HWND list) {
  followList_ = list;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  const auto columns = ui::FollowColumns();
  for (size_t c = 0; c < columns.size(); ++c) {
    std::wstring header = Wide(columns[c].header);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // Widths come from the description and go through Scale, just as SizeFollowColumns applies
    // them.
    column.cx = Scale(columns[c].width);
    column.pszText = header.data();
    column.iSubItem = static_cast<int>(c);
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
  }
}

void MainWindow::SizeFollowColumns() {
  const auto columns = ui::FollowColumns();
  for (size_t c = 0; c < columns.size(); ++c)
    SendMessageW(followList_, LVM_SETCOLUMNWIDTH, c, MAKELPARAM(Scale(columns[c].width), 0));
}

// A button of the tab 关注: 添加 and 移除 run the follow commands, 检查全部
// the check.
void MainWindow::RunFollowCommand(ui::CommandId id) {
  // The ids are tested one by one; any other id does nothing.
  if (id == ui::CommandId::kFollowAdd) ui::FollowAdd(follow_);
  if (id == ui::CommandId::kFollowRemove) ui::FollowRemove(follow_);
  if (id == ui::CommandId::kCheckFollowed) ui::CheckFollowedAnchors(app_);
}

}  // namespace quorrin::win32
