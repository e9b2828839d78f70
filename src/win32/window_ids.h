// The numbers and names the Windows window's files share: control and menu
// item identifiers, the tab pages' class and the window's own messages.
#pragma once

#include <windows.h>

namespace quorrin::win32 {

inline constexpr int kFirstControlId = 100;
inline constexpr UINT kFirstMenuId = 1000;
inline constexpr UINT kAboutReady = WM_APP + 10;   // the about page's text waits in aboutText_
inline constexpr UINT kFollowCalls = WM_APP + 11;  // calls wait in the follow view's queue
inline constexpr wchar_t kPageClass[] = L"QuorrinTabPage";

}  // namespace quorrin::win32
