// The tab 关注's list and number box as the follow commands see them: the
// box's text, the list's selected rows, and rows drawn as they are given.
// Calls for the window thread from other threads wait in a queue that the
// window's kFollowCalls message runs.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "ui/follow_tab.h"

namespace quorrin::win32 {

class Win32FollowView : public ui::FollowView {
 public:
  // `window` gets kFollowCalls; `number` and `list` are the tab's box and list.
  void Attach(HWND window, HWND number, HWND list);
  Utf8 NumberText() override;
  std::vector<int> SelectedRows() override;
  void ShowRows(const std::vector<ui::FollowRow>& rows) override;
  void OnWindowThread(std::function<void()> call) override;
  // Runs the queued calls (window thread, on kFollowCalls).
  void RunQueued();

 private:
  HWND window_ = nullptr;
  HWND number_ = nullptr;
  HWND list_ = nullptr;
  DWORD thread_ = 0;
  std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
};

}  // namespace quorrin::win32
