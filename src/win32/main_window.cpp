#include "win32/main_window.h"

#include <commctrl.h>

#include "ui/about_text.h"
#include "ui/startup.h"
#include "ui/window_description.h"
#include "win32/accessible_names.h"
#include "win32/dpi.h"
#include "win32/keyboard.h"
#include "win32/theme.h"
#include "win32/wide_text.h"

namespace quorrin::win32 {
namespace {

using ui::ControlKind;

constexpr int kFirstControlId = 100;
constexpr UINT kFirstMenuId = 1000;
constexpr UINT kAboutReady = WM_APP + 10;  // the about page's text waits in aboutText_
constexpr wchar_t kPageClass[] = L"QuorrinTabPage";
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

struct Made {
  const wchar_t* cls;
  DWORD style;
  DWORD exStyle;
};

Made WindowKind(const ui::ControlEntry& entry) {
  switch (entry.kind) {
    case ControlKind::kTabControl:
      return {WC_TABCONTROLW, WS_TABSTOP | WS_CLIPSIBLINGS, 0};
    case ControlKind::kGroupBox:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::kPushButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::kEditBox:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::kMultiLineEditBox:
      // Out of the focus order; keeps its line breaks; no scroll bars.
      return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
              WS_EX_CLIENTEDGE};
    case ControlKind::kListView:
      return {WC_LISTVIEWW,
              LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::kTransparentLabel:
      if (entry.name == "透明标签3") return {L"STATIC", SS_LEFT | SS_EDITCONTROL | SS_NOPREFIX, 0};
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kStatusLine:
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kPictureBox:
      return {L"STATIC", SS_BITMAP | SS_REALSIZECONTROL, 0};
    case ControlKind::kAboutView:
      return {L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
  }
  return {L"STATIC", 0, 0};
}

std::wstring InitialText(const ui::ControlEntry& entry) {
  if (entry.name == controls::kDownloadFolder) return DefaultDownloadFolder().wstring();
  if (entry.name == "透明标签3") return Wide(ui::HelpText());
  if (entry.kind == ControlKind::kAboutView)
    return Wide(ui::AboutPageText(Utf8(ui::BuiltInAboutHtml())));
  return Wide(entry.text);
}

}  // namespace

int ControlId(std::string_view name) {
  const auto all = ui::Controls();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return kFirstControlId + static_cast<int>(i);
  return -1;
}

MainWindow::MainWindow(SiteHosts hosts, Win32WindowLayer& layer, JobControl& control, Shell shell,
                       WindowOptions options)
    : layer_(layer),
      desktop_(std::move(shell), layer),
      app_{layer, control, std::move(hosts), desktop_},
      options_(std::move(options)) {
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
  app_.jobs.listener = taskbar_.get();
}

MainWindow::~MainWindow() {
  if (app_.jobs.listener == taskbar_.get()) app_.jobs.listener = nullptr;
  aboutStop_.request_stop();
  if (hwnd_) DestroyWindow(hwnd_);
  if (aboutFetch_.joinable()) aboutFetch_.join();
  if (menu_) DestroyMenu(menu_);
  for (const auto& [box, picture] : pictures_) DeleteObject(picture);
  if (pageBrush_) DeleteObject(pageBrush_);
  if (font_) DeleteObject(font_);
}

// Makes every control of the description in creation order, which is also
// the focus order; Layout then places them at the window's scale.
void MainWindow::Build() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  LayerControls bound;
  const auto all = ui::Controls();
  for (size_t i = 0; i < all.size(); ++i) {
    const ui::ControlEntry& entry = all[i];
    const Made made = WindowKind(entry);
    HWND parent = hwnd_;
    if (entry.page >= 0 && entry.kind != ControlKind::kTabControl)
      parent = pages_.at(static_cast<size_t>(entry.page));
    HWND control = CreateWindowExW(
        made.exStyle, made.cls, InitialText(entry).c_str(), WS_CHILD | WS_VISIBLE | made.style, 0,
        0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
        instance, nullptr);
    if (!control) continue;
    controls_[entry.name] = control;
    if (const std::string_view name = AccessibleNameOf(entry); !name.empty())
      SetAccessibleName(control, Wide(name));

    switch (entry.kind) {
      case ControlKind::kTabControl: {
        tabs_ = control;
        const auto texts = ui::TabTexts();
        for (size_t t = 0; t < texts.size(); ++t) {
          std::wstring text = Wide(texts[t]);
          TCITEMW item{};
          item.mask = TCIF_TEXT;
          item.pszText = text.data();
          SendMessageW(tabs_, TCM_INSERTITEMW, t, reinterpret_cast<LPARAM>(&item));
          HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, text.c_str(),
                                      WS_CHILD | (t == 0 ? WS_VISIBLE : 0), 0, 0, 0, 0, hwnd_,
                                      nullptr, instance, this);
          // Above the tab control, which then leaves their area to them.
          SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          pages_.push_back(page);
        }
        break;
      }
      case ControlKind::kGroupBox:
        // A frame lies below the controls it holds, which keep the focus order.
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (entry.name == controls::kSongGroup) bound.songGroup = control;
        break;
      case ControlKind::kEditBox:
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no length limit
        if (entry.name == controls::kDownloadFolder) bound.downloadFolder = control;
        if (entry.name == controls::kAnchorNumber) bound.anchorNumber = control;
        break;
      case ControlKind::kMultiLineEditBox:
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
        bound.idBuffer = control;
        break;
      case ControlKind::kListView:
        MakeSongList(control);
        bound.songList = list_;
        break;
      case ControlKind::kStatusLine:
        bound.statusLine = control;
        break;
      case ControlKind::kAboutView:
        about_ = control;
        LetTabLeave(about_);
        break;
      case ControlKind::kPictureBox:
      case ControlKind::kPushButton:
      case ControlKind::kTransparentLabel:
        break;
    }
  }
  layer_.Attach(bound);

  menu_ = CreatePopupMenu();
  for (const ui::MenuEntry& item : ui::SongMenu()) {
    if (item.text.empty()) {
      AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    } else if (ui::MenuCommand(item.text)) {
      AppendMenuW(menu_, MF_STRING, kFirstMenuId + menuItems_.size(), Wide(item.text).c_str());
      menuItems_.push_back(item.text);
    }
  }
  lastFocus_ = list_;
  Layout();
  ApplyColours();
}

HWND MainWindow::Control(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : it->second;
}

UINT MainWindow::MenuItemId(std::string_view text) const {
  for (size_t i = 0; i < menuItems_.size(); ++i)
    if (menuItems_[i] == text) return kFirstMenuId + static_cast<UINT>(i);
  return 0;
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

void MainWindow::LoadAboutPage() {
  if (app_.hosts.update.empty() || aboutFetch_.joinable()) return;
  aboutFetch_ = std::thread([this, hosts = app_.hosts, window = hwnd_] {
    // Fetched and made text here, so that no page can hold the window.
    Utf8 text = ui::AboutPageText(ui::FetchAboutPage(hosts, aboutStop_.get_token()));
    if (text.empty() || aboutStop_.stop_requested()) return;
    {
      std::lock_guard<std::mutex> lock(aboutMutex_);
      aboutText_ = std::move(text);
    }
    PostMessageW(window, kAboutReady, 0, 0);
  });
}

void MainWindow::ShowAboutPage() {
  Utf8 text;
  {
    std::lock_guard<std::mutex> lock(aboutMutex_);
    text = aboutText_;
  }
  if (about_ && !text.empty()) SetWindowTextW(about_, Wide(text).c_str());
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
  if (header.hwndFrom == list_ && header.code == NM_CUSTOMDRAW)
    return DrawListItem(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
  return 0;
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= static_cast<int>(kFirstMenuId) &&
          id < static_cast<int>(kFirstMenuId + menuItems_.size())) {
        if (ui::Command command = ui::MenuCommand(menuItems_[id - kFirstMenuId])) {
          command(app_);
          if (command == &ui::StopJobs && taskbar_) taskbar_->Clear();
        }
        return 0;
      }
      const auto all = ui::Controls();
      const int index = id - kFirstControlId;
      if (HIWORD(wParam) == BN_CLICKED && index >= 0 && index < static_cast<int>(all.size())) {
        if (ui::Command command = ui::ButtonCommand(all[static_cast<size_t>(index)].name))
          command(app_);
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
