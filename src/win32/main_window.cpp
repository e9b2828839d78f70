#include "win32/main_window.h"

#include <commctrl.h>

#include "ui/settings_folder.h"
#include "ui/startup.h"
#include "ui/window_description.h"
#include "win32/dpi.h"
#include "win32/theme.h"
#include "win32/wide_text.h"
#include "win32/window_ids.h"

namespace quorrin::win32 {
namespace {

constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Registers the class `name` of this module unless it is there already (the
// tests make many windows); `fill` sets what the class has of its own.
template <class Fill>
void RegisterOnce(HINSTANCE instance, const wchar_t* name, Fill fill) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(instance, name, &wc)) return;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  fill(wc);
  RegisterClassExW(&wc);
}

void RegisterClasses(HINSTANCE instance, WNDPROC window, WNDPROC page) {
  RegisterOnce(instance, kMainWindowClass, [&](WNDCLASSEXW& wc) {
    wc.lpfnWndProc = window;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The program's icon is resource 1; a test program without one gets the system's.
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  });
  RegisterOnce(instance, kPageClass, [&](WNDCLASSEXW& wc) { wc.lpfnWndProc = page; });
}

// Runs what waits for the window thread, calls of ending workers included.
void ServeWindowThread() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

MainWindow::MainWindow(SiteHosts hosts, Win32WindowLayer& layer, JobControl& control, Shell shell,
                       WindowOptions options)
    : layer_(layer),
      desktop_(std::move(shell), layer),
      app_{layer, control, std::move(hosts), desktop_},
      shown_(control, layer),
      options_(std::move(options)),
      follow_{followView_, desktop_, SettingsFolder()} {
  // Made at the system's scale on the primary screen, then at the scale of
  // the screen it is on (per-monitor awareness), unless the scale is given.
  dpi_ = options_.dpi > 0 ? options_.dpi : SystemDpi();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClasses(instance, WindowProc, PageProc);
  const RECT outer = OuterRect(RECT{0, 0, Scale(ui::kClientWidth), Scale(ui::kClientHeight)},
                               kWindowStyle, WS_EX_CONTROLPARENT, dpi_);
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, Wide(ui::kWindowTitle).c_str(),
                          kWindowStyle, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                          nullptr, nullptr, instance, this);
  if (!hwnd_) return;
  if (options_.dpi <= 0) dpi_ = WindowDpi(hwnd_);
  desktop_.SetWindow(hwnd_);
  Build();
  FitClientArea();
  RECT placed{};
  GetWindowRect(hwnd_, &placed);
  const int width = placed.right - placed.left;
  const int height = placed.bottom - placed.top;
  SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  taskbarButton_ = SystemTaskbarButton(hwnd_);
  taskbar_ = std::make_unique<TaskbarProgress>(
      *taskbarButton_,
      [&layer = layer_](std::function<void()> call) { layer.Post(std::move(call)); });
  app_.jobs.observers.push_back(taskbar_.get());
  // A check redraws the followed anchors once it has remembered what they gave.
  shown_.presenter().SetFollowedChanged([this] { ui::RefreshFollowList(follow_); });
}

MainWindow::~MainWindow() {
  std::erase(app_.jobs.observers, taskbar_.get());
  aboutStop_.request_stop();
  if (hwnd_) DestroyWindow(hwnd_);
  if (aboutFetch_.joinable()) aboutFetch_.join();
  if (menu_) DestroyMenu(menu_);
  for (const auto& [box, picture] : pictures_) DeleteObject(picture);
  if (pageBrush_) DeleteObject(pageBrush_);
  if (font_) DeleteObject(font_);
}

void MainWindow::OnCreated() {
  const bool run = ui::WindowCreated(
      app_,
      // The look is the system's own: visual styles through the manifest.
      [](int) {},
      [this] {
        SetTimer(hwnd_, kTimerId, ui::kTimerIntervalMs, nullptr);
        LoadAboutPage();
      },
      options_.updateLimit);
  if (!run && hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void MainWindow::RecolourStatusLine() {
  ui::TimerTick(app_, GetTickCount64());
}

void MainWindow::ShowTab(int tab) {
  HWND focus = GetFocus();
  for (size_t i = 0; i < pages_.size(); ++i) {
    const bool shown = static_cast<int>(i) == tab;
    if (!shown && focus && IsChild(pages_[i], focus)) SetFocus(tabs_);
    ShowWindow(pages_[i], shown ? SW_SHOW : SW_HIDE);
  }
}

LRESULT MainWindow::HandleNotify(NMHDR& header) {
  if (header.hwndFrom == tabs_ && header.code == TCN_SELCHANGE) {
    ShowTab(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
    return 0;
  }
  const bool list = header.hwndFrom && (header.hwndFrom == list_ || header.hwndFrom == followList_);
  if (list && header.code == NM_CUSTOMDRAW)
    return DrawListItem(header.hwndFrom, reinterpret_cast<NMLVCUSTOMDRAW&>(header));
  // Delete in the followed anchors' list removes the selected ones.
  if (header.hwndFrom == followList_ && header.hwndFrom && header.code == LVN_KEYDOWN &&
      reinterpret_cast<NMLVKEYDOWN&>(header).wVKey == VK_DELETE)
    ui::FollowRemove(follow_);
  return 0;
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= static_cast<int>(kFirstMenuId) &&
          id < static_cast<int>(kFirstMenuId + menuItems_.size())) {
        ui::CommandOf (*menuItems_[id - kFirstMenuId].command)(app_);
        return 0;
      }
      const auto all = ui::Controls();
      const int index = id - kFirstControlId;
      if (HIWORD(wParam) == BN_CLICKED && index >= 0 && index < static_cast<int>(all.size())) {
        if (const auto command = all[static_cast<size_t>(index)].command) {
          if (ui::IsFollowTabCommand(*command)) {
            RunFollowCommand(*command);
          } else {
            ui::CommandOf (*command)(app_);
          }
        }
      }
      return 0;
    }
    case WM_NOTIFY:
      return HandleNotify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
      if (wParam == kTimerId) RecolourStatusLine();
      return 0;
    case WM_CTLCOLORSTATIC:
      return ColourStatic(hwnd_, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    case kAboutReady:
      ShowAboutPage();
      return 0;
    case kFollowCalls:
      followView_.RunQueued();
      return 0;
    case WM_ACTIVATE:
      // Like a dialog: the focus comes back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ && IsWindowVisible(lastFocus_)) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETNONCLIENTMETRICS) Layout();  // another message font
      if (wParam == SPI_SETHIGHCONTRAST) ApplyColours();
      break;
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
      ApplyColours();
      break;
    case WM_GETDPISCALEDSIZE: {
      // The size at the new scale is the description's, not the old size scaled.
      const int dpi = static_cast<int>(wParam);
      const RECT outer = OuterRect(
          RECT{0, 0, MulDiv(ui::kClientWidth, dpi, 96), MulDiv(ui::kClientHeight, dpi, 96)},
          kWindowStyle, WS_EX_CONTROLPARENT, dpi);
      *reinterpret_cast<SIZE*>(lParam) = SIZE{outer.right - outer.left, outer.bottom - outer.top};
      return TRUE;
    }
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ENDSESSION:
      // The user logs off or the system shuts down: the process ends after
      // this returns, so the jobs are ended and waited for here, and leave
      // no part file behind.
      if (wParam) {
        KillTimer(hwnd_, kTimerId);
        ui::EndJobsOnClose(app_);
        aboutStop_.request_stop();
        ui::WaitForJobsAtExit(app_.jobs, ServeWindowThread, std::chrono::seconds(2));
      }
      return 0;
    case WM_CLOSE:
      KillTimer(hwnd_, kTimerId);
      ui::EndJobsOnClose(app_);
      aboutStop_.request_stop();
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      layer_.Detach();
      if (options_.quitOnClose) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT MainWindow::HandlePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      PaintPageBackground(page, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PRINTCLIENT:
      PaintPageBackground(page, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ColourStatic(page, reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
    case WM_NOTIFY:
      return Handle(message, wParam, lParam);
  }
  return DefWindowProcW(page, message, wParam, lParam);
}

namespace {

// The window's object comes with its creation and is kept in the window.
MainWindow* Self(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = Self(hwnd, message, lParam);
  if (self && !self->hwnd_) self->hwnd_ = hwnd;  // messages of the creation itself
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  MainWindow* self = Self(page, message, lParam);
  if (!self) return DefWindowProcW(page, message, wParam, lParam);
  return self->HandlePage(page, message, wParam, lParam);
}

}  // namespace quorrin::win32
