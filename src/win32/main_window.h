// The one window on the system's own controls: built by walking the window
// description, its events bound to the commands, its created and close events
// to the start-up steps. Its members live in files by job: building and
// messages (main_window.cpp), places at the screen's scale
// (window_scale.cpp), colours (window_colours.cpp), the keyboard
// (window_keyboard.cpp), the song list (song_list.cpp) and the tab 关注's
// list (follow_list.cpp).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include "jobs/job_control.h"
#include "ui/commands.h"
#include "ui/follow_tab.h"
#include "ui/hosts.h"
#include "win32/desktop.h"
#include "win32/follow_view.h"
#include "win32/taskbar.h"
#include "win32/window_layer.h"

namespace quorrin::win32 {

struct WindowOptions {
  int dpi = 0;              // 0: the screen's
  bool quitOnClose = true;  // the message loop ends when the window is gone
  std::chrono::milliseconds updateLimit = std::chrono::seconds(5);
  // Whether a high-contrast theme is on; asked at start and whenever the
  // system's colours or settings change. Empty: the system's setting.
  std::function<bool()> highContrast;
};

// The id of a control by its form name (the same in every build); -1 for none.
int ControlId(std::string_view name);
// The timer's id on the main window.
inline constexpr UINT_PTR kTimerId = 1;
inline constexpr wchar_t kMainWindowClass[] = L"QuorrinMainWindow";

class MainWindow {
 public:
  MainWindow(SiteHosts hosts, Win32WindowLayer& layer, JobControl& control, Shell shell,
             WindowOptions options = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The created event: idle flag, timer, about page, update check; when an
  // update is asked for, the window closes.
  void OnCreated();
  // One tick of the status line's timer.
  void RecolourStatusLine();
  // Keyboard handling of the message loop (focus moves, Ctrl+Tab); true when
  // the message was used.
  bool PreTranslate(MSG& message);

  HWND hwnd() const { return hwnd_; }
  HWND Control(std::string_view name) const;
  HWND Page(int tab) const { return pages_.at(static_cast<size_t>(tab)); }
  HMENU SongMenu() const { return menu_; }
  // The command id of a popup menu item; 0 for none.
  UINT MenuItemId(std::string_view text) const;
  int dpi() const { return dpi_; }
  bool highContrast() const { return highContrast_; }
  const SiteHosts& hosts() const { return app_.hosts; }
  JobControl& jobs() { return app_.jobs; }
  // The rows the list control shows.
  SongList& songs() { return *app_.songs; }
  // The tab 关注's state: the followed anchors.
  ui::FollowTab& followTab() { return follow_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK ListProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandlePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(NMHDR& header);
  void Build();
  void ShowTab(int tab);
  void LoadAboutPage();
  void ShowAboutPage();

  // window_keyboard.cpp
  bool PressFocusedButton(const MSG& message);

  // window_scale.cpp: every place, font, column and picture at dpi_.
  void Layout();
  void FitClientArea();
  void FitTabRow();
  void MakePictures(const LOGFONTW& face);
  void OnDpiChanged(int dpi, const RECT& suggested);
  int Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }

  // window_colours.cpp: the program's look or the system's high contrast.
  void ApplyColours();
  void MakePageBrush();
  void PaintPageBackground(HWND page, HDC dc);
  LRESULT ColourStatic(HWND parent, HWND control, HDC dc);

  // song_list.cpp
  void MakeSongList(HWND list);
  void SizeColumns();
  LRESULT DrawListItem(HWND list, NMLVCUSTOMDRAW& draw);
  void ShowSongMenu(POINT screen, bool byKeyboard);
  void SelectRow(int row);

  // follow_list.cpp
  void MakeFollowList(HWND list);
  void SizeFollowColumns();
  void RunFollowCommand(ui::CommandId id);

  Win32WindowLayer& layer_;
  Win32Desktop desktop_;
  ui::App app_;
  ui::JobsShownIn shown_;
  WindowOptions options_;
  Win32FollowView followView_;
  ui::FollowTab follow_;
  int dpi_ = 96;
  bool highContrast_ = false;
  HWND hwnd_ = nullptr;
  HWND tabs_ = nullptr;
  HWND list_ = nullptr;
  HWND followList_ = nullptr;
  HWND followNumber_ = nullptr;
  HWND about_ = nullptr;
  HWND lastFocus_ = nullptr;
  std::vector<HWND> pages_;
  POINT pageOrigin_{};  // the pages' top-left corner in the window's client area
  std::map<std::string_view, HWND> controls_;
  HMENU menu_ = nullptr;
  std::vector<ui::MenuEntry> menuItems_;  // by command id - kFirstMenuId
  HFONT font_ = nullptr;
  HBRUSH pageBrush_ = nullptr;
  std::map<std::string_view, HBITMAP> pictures_;  // the sponsor codes by picture box

  std::unique_ptr<TaskbarButton> taskbarButton_;
  std::unique_ptr<TaskbarProgress> taskbar_;  // the jobs' listener while the window lives
  std::stop_source aboutStop_;                // ends the about page's fetch when the window goes
  std::thread aboutFetch_;
  std::mutex aboutMutex_;
  Utf8 aboutText_;
};

}  // namespace quorrin::win32
