// The Windows window, driven in-process through its real controls by their
// messages: clicks, tab clicks, list items, edit texts, menu commands, the
// timer and the close, against local servers.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>
#include <uxtheme.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harvest_fixture.h"
#include "support/local_text.h"
#include "support/test_server.h"
#include "ui/settings.h"
#include "ui/startup.h"
#include "ui/window_description.h"
#include "win32/accessible_names.h"
#include "win32/dpi.h"
#include "win32/main_window.h"
#include "win32/theme.h"
#include "win32/wide_text.h"

namespace quorrin::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the window thread's messages once.
void ServeOnce() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Serves the window thread until `ready()` holds; false on time-out.
bool ServeUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    ServeOnce();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

std::wstring W(std::string_view utf8) {
  return Wide(utf8);
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// A window's rectangle relative to `origin`'s client area (or window, for a control).
RECT Within(HWND hwnd, HWND origin, bool originIsWindow) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  POINT at{0, 0};
  if (originIsWindow) {
    ClientToScreen(origin, &at);
  } else {
    RECT o{};
    GetWindowRect(origin, &o);
    at = POINT{o.left, o.top};
  }
  OffsetRect(&r, -at.x, -at.y);
  return r;
}

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

std::wstring Clipboard() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<closed>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  } else {
    text = L"<none>";
  }
  CloseClipboard();
  return text;
}

void SetClipboard(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names of a folder's entries.
std::set<std::wstring> EntriesOf(const fs::path& folder) {
  std::set<std::wstring> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().wstring());
  return names;
}

// What the replaced desktop services saw.
struct Recorded {
  std::vector<std::wstring> opened, prompts, modals;
  std::vector<fs::path> folders;
  fs::path chosen;
};

// The window as the program makes it, with the desktop's services recorded
// and the folder chooser replaced.
struct Gui : Recorded {
  explicit Gui(SiteHosts hosts = {}, int dpi = 96, std::function<bool()> highContrast = {}) {
    control = CreateWorkerRegistry();
    WindowOptions options;
    options.dpi = dpi;
    options.quitOnClose = false;
    options.highContrast = std::move(highContrast);
    window = std::make_unique<MainWindow>(std::move(hosts), layer, *control, Recorders(), options);
    window->OnCreated();
    ServeOnce();
  }
  ~Gui() {
    if (window->hwnd()) SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
    ui::WaitForJobsAtExit(*control, ServeOnce, 2s);
    window.reset();
    ServeOnce();
  }
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  Shell Recorders() {
    Shell shell = DesktopShell();  // the real clipboard
    shell.openAddress = [this](const std::wstring& a) { opened.push_back(a); };
    shell.chooseFolder = [this](HWND, const std::wstring& prompt) {
      prompts.push_back(prompt);
      return chosen;
    };
    shell.showModal = [this](HWND, const std::wstring& text, const std::wstring& title) {
      modals.push_back(title + L"|" + text);
    };
    shell.openFolder = [this](const fs::path& folder) { folders.push_back(folder); };
    return shell;
  }

  HWND C(const char* name) const { return window->Control(name); }
  void Click(const char* button) { SendMessageW(C(button), BM_CLICK, 0, 0); }
  // A menu item chosen: the command the popup menu sends to its window.
  void Menu(const char* item) {
    const UINT id = window->MenuItemId(item);
    ASSERT_NE(id, 0u) << item;
    SendMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
  }
  // A click on a tab, as the mouse gives it.
  void ClickTab(int tab) {
    HWND tabs = C("选择夹1");
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
  }
  HWND List() const { return C("超级列表框1"); }
  int Rows() const { return static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)); }
  std::wstring Cell(int row, int column) const {
    wchar_t buffer[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Selects `row` alone.
  void Select(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  }
  int Selected() const {
    return static_cast<int>(
        SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  // A row as a harvest leaves it: in the song list and, as the presenter
  // shows it, in its list control.
  void AddRow(const std::string& title, const Text& play, const Text& video) {
    SongList& songs = window->songs();
    const int row = songs.RowCount();
    songs.AppendRow(nullptr);
    layer.AppendRow(nullptr);
    const std::pair<int, Text> cells[] = {{1, test::L(title)}, {2, play}, {3, video}};
    for (const auto& [column, text] : cells) {
      songs.SetCell(row, column, text, nullptr);
      layer.SetCell(row, column, text, nullptr);
    }
  }
  std::wstring Status() const { return TextOf(C("透明标签1")); }
  bool WaitIdle() {
    return ServeUntil([&] { return RunningWorkers(*control) == 0; });
  }
  std::vector<HWND> Boxes() const { return layer.OpenBoxes(); }
  bool WaitBoxes(size_t n) {
    return ServeUntil([&] { return Boxes().size() == n; });
  }

  Win32WindowLayer layer;
  std::unique_ptr<JobControl> control;
  std::unique_ptr<MainWindow> window;
};

// A job's message box: its text, its title, and its OK button pressed.
std::wstring BoxText(HWND box) {
  wchar_t text[2048] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 2048);
  return text;
}
void PressOk(HWND box) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

// What each kind of the description is made of.
std::wstring ClassOfKind(ui::ControlKind kind) {
  switch (kind) {
    case ui::ControlKind::kTabControl:
      return WC_TABCONTROLW;
    case ui::ControlKind::kGroupBox:
    case ui::ControlKind::kPushButton:
      return L"Button";
    case ui::ControlKind::kEditBox:
    case ui::ControlKind::kMultiLineEditBox:
    case ui::ControlKind::kAboutView:
      return L"Edit";
    case ui::ControlKind::kListView:
      return WC_LISTVIEWW;
    case ui::ControlKind::kTransparentLabel:
    case ui::ControlKind::kPictureBox:
    case ui::ControlKind::kStatusLine:
      return L"Static";
  }
  return L"";
}

bool SameClass(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(Window, FollowsTheDescription) {
  Gui gui;
  HWND w = gui.window->hwnd();
  for (const ui::ControlEntry& entry : ui::Controls()) {
    const std::string name(entry.name);
    HWND c = gui.C(name.c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(SameClass(ClassOf(c), ClassOfKind(entry.kind))) << name;
    EXPECT_EQ(GetDlgCtrlID(c), ControlId(entry.name)) << name;
    HWND origin = entry.parent.empty() ? w : gui.C(std::string(entry.parent).c_str());
    ASSERT_TRUE(origin == w || IsWindow(origin)) << name;
    EXPECT_TRUE(IsChild(w, c)) << name;
    const RECT want{entry.x, entry.y, entry.x + entry.width, entry.y + entry.height};
    EXPECT_EQ(Show(Within(c, origin, origin == w)), Show(want)) << name;
    const bool texted = entry.kind == ui::ControlKind::kGroupBox ||
                        entry.kind == ui::ControlKind::kPushButton ||
                        entry.kind == ui::ControlKind::kStatusLine || name == "透明标签2";
    if (texted) {
      EXPECT_EQ(TextOf(c), W(entry.text)) << name;
    }
  }
}

TEST(Window, ControlTreeAsTheOriginal) {
  Gui gui;
  HWND w = gui.window->hwnd();
  EXPECT_EQ(TextOf(w), L"[Zandrel]Quorrin V1.0");
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 505);
  EXPECT_EQ(client.bottom, 633);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  // The program's own icon, not the system's.
  const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(w, GCLP_HICON));
  EXPECT_NE(icon, nullptr);
  EXPECT_NE(icon, LoadIconW(nullptr, IDI_APPLICATION));
  RECT outer{};
  GetWindowRect(w, &outer);
  EXPECT_LE(std::abs(outer.left + outer.right - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs(outer.top + outer.bottom - GetSystemMetrics(SM_CYSCREEN)), 1);

  struct Spot {
    const char* name;
    const char* ancestor;  // null: the window's client area
    RECT place;
    const wchar_t* text;  // null: not checked
  };
  const Spot spots[] = {
      {"选择夹1", nullptr, {2, 3, 504, 610}, nullptr},
      {"分组框1", "选择夹1", {12, 29, 494, 365}, L"神曲"},
      {"超级列表框1", "分组框1", {10, 18, 474, 330}, nullptr},
      {"编辑框3", "分组框5", {17, 23, 265, 47}, nullptr},
      {"按钮8", "分组框5", {376, 23, 448, 47}, L"下载全部"},
      {"分组框4", "分组框2", {225, 18, 465, 146}, L"自定义获取（不会请查看使用说明）"},
      {"按钮5", "分组框4", {24, 74, 112, 106}, L"获取神曲"},
      {"透明标签2", "分组框4", {18, 26, 74, 50}, L"主播ID:"},
      {"图片框4", "分组框12", {14, 19, 206, 211}, nullptr},
      {"超文本浏览框1", "分组框8", {9, 17, 480, 569}, nullptr},
      {"透明标签1", nullptr, {0, 615, 504, 631}, L"【Zandrel】Quorrin......"},
      {"编辑框2", nullptr, {536, 144, 656, 344}, L""},
  };
  for (const Spot& s : spots) {
    HWND c = gui.C(s.name);
    ASSERT_NE(c, nullptr) << s.name;
    HWND origin = s.ancestor ? gui.C(s.ancestor) : w;
    EXPECT_EQ(Show(Within(c, origin, !s.ancestor)), Show(s.place)) << s.name;
    if (s.text) {
      EXPECT_EQ(TextOf(c), s.text) << s.name;
    }
  }
  // The ID buffer lies beyond the client area and out of the focus order.
  HWND ids = gui.C("编辑框2");
  EXPECT_GE(Within(ids, w, true).left, client.right);
  EXPECT_FALSE(GetWindowLongW(ids, GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongW(ids, GWL_STYLE) & ES_MULTILINE);
  EXPECT_TRUE(GetWindowLongW(gui.C("按钮1"), GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(TextOf(gui.C("编辑框1")).size(), 8u);
  const std::wstring folder = TextOf(gui.C("编辑框3"));
  EXPECT_EQ(folder.substr(folder.size() - 7), L"\\shenqu");
  EXPECT_EQ(TextOf(gui.C("透明标签3")).rfind(L"【Zandrel】Quorrin\r\n\r\n主播神曲", 0), 0u);
  EXPECT_TRUE(GetWindowLongW(gui.C("超文本浏览框1"), GWL_STYLE) & ES_READONLY);
  // Without an about page, the program's own about text: name, version, licence.
  const std::wstring about = TextOf(gui.C("超文本浏览框1"));
  EXPECT_NE(about.find(L"Quorrin 1.0"), std::wstring::npos) << about;
  EXPECT_NE(about.find(L"MIT 许可证"), std::wstring::npos) << about;

  HWND tabs = gui.C("选择夹1");
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 5);
  const wchar_t* tabTexts[] = {L"多玩YY", L"赞助", L"使用说明", L"关于", L"关注"};
  for (int t = 0; t < 5; ++t) {
    wchar_t text[32] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(t), reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(text), tabTexts[t]);
  }
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);

  HWND list = gui.List();
  const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
  EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_FALSE(listStyle & LVS_SINGLESEL);  // several rows at once
  EXPECT_TRUE(listStyle & LVS_SHOWSELALWAYS);
  EXPECT_TRUE(listStyle & LVS_NOSORTHEADER);
  EXPECT_FALSE(listStyle & LVS_EDITLABELS);
  EXPECT_FALSE(listStyle & (LVS_SORTASCENDING | LVS_SORTDESCENDING));
  const auto ex = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  EXPECT_TRUE(ex & LVS_EX_FULLROWSELECT);
  EXPECT_FALSE(ex & (LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES));
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
  const wchar_t* headers[] = {L"ID", L"神曲名称", L"播放地址", L"下载地址", L"神曲ID"};
  const int widths[] = {50, 120, 145, 145, 80};
  for (int c = 0; c < 5; ++c) {
    wchar_t text[32] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(text), headers[c]);
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_LEFT);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0), widths[c]);
  }
  EXPECT_EQ(gui.Rows(), 0);
  EXPECT_EQ(gui.Selected(), -1);

  // The four items of the original first, then a separator and our three.
  HMENU menu = gui.window->SongMenu();
  const wchar_t* items[] = {
      L"下载选中神曲",       L"复制播放地址",   L"复制下载地址", L"停止当前进行操作", L"",
      L"重新下载失败的神曲", L"只下载新的神曲", L"打开下载目录"};
  ASSERT_EQ(GetMenuItemCount(menu), 8);
  for (UINT i = 0; i < 8; ++i) {
    wchar_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 64;
    ASSERT_TRUE(GetMenuItemInfoW(menu, i, TRUE, &info));
    EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, i == 4) << i;
    EXPECT_EQ(std::wstring(text), items[i]);
    if (i != 4) {
      EXPECT_FALSE(info.fState & (MFS_DISABLED | MFS_CHECKED)) << i;
    }
  }
}

// The sponsor codes: pictures of the box's size, with modules drawn, the
// decorated ones in their service's colour.
TEST(Window, SponsorPictures) {
  Gui gui;
  const std::pair<const char*, COLORREF> boxes[] = {{"图片框1", RGB(0x1A, 0xAD, 0x19)},
                                                    {"图片框2", RGB(0x16, 0x77, 0xFF)},
                                                    {"图片框3", RGB(0x12, 0xB7, 0xF5)},
                                                    {"图片框4", RGB(255, 255, 255)}};
  for (const auto& [name, frame] : boxes) {
    auto bitmap =
        reinterpret_cast<HBITMAP>(SendMessageW(gui.C(name), STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(bitmap, nullptr) << name;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 192) << name;
    EXPECT_EQ(info.bmHeight, 192) << name;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 1, 1), frame) << name;
    int black = 0;
    for (int y = 0; y < 192; y += 2)
      for (int x = 0; x < 192; x += 2) black += GetPixel(dc, x, y) == RGB(0, 0, 0);
    EXPECT_GT(black, 500) << name;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
}

TEST(Window, ScalesWithTheScreensDpi) {
  // 150 %: every edge of the description, taken in the window, times 1.5.
  Gui gui({}, 144);
  RECT client{};
  GetClientRect(gui.window->hwnd(), &client);
  EXPECT_EQ(client.right, 758);
  EXPECT_EQ(client.bottom, 950);
  EXPECT_EQ(Show(Within(gui.C("按钮8"), gui.C("分组框5"), false)), Show(RECT{564, 35, 672, 71}));
  EXPECT_EQ(Show(Within(gui.C("透明标签1"), gui.window->hwnd(), true)),
            Show(RECT{0, 923, 756, 947}));
  EXPECT_EQ(SendMessageW(gui.List(), LVM_GETCOLUMNWIDTH, 1, 0), 180);
  RECT list{};
  GetWindowRect(gui.List(), &list);
  RECT frame{};
  GetWindowRect(gui.C("分组框1"), &frame);
  EXPECT_TRUE(list.left > frame.left && list.right < frame.right && list.bottom < frame.bottom);
}

TEST(Window, TabsShowTheirPagesOnly) {
  Gui gui;
  gui.AddRow("歌名", Text(), Text());
  const char* pageGroups[] = {"分组框1", "分组框6", "分组框7", "分组框8", "分组框13"};
  for (int t : {1, 2, 3, 4, 0}) {
    gui.ClickTab(t);
    EXPECT_EQ(SendMessageW(gui.C("选择夹1"), TCM_GETCURSEL, 0, 0), t);
    EXPECT_EQ(IsWindowVisible(gui.C("超级列表框2")) != FALSE, t == 4);
    for (int g = 0; g < 5; ++g) {
      EXPECT_EQ(IsWindowVisible(gui.C(pageGroups[g])) != FALSE, g == t) << t << " " << g;
    }
    EXPECT_EQ(IsWindowVisible(gui.List()) != FALSE, t == 0);
    EXPECT_EQ(IsWindowVisible(gui.C("按钮8")) != FALSE, t == 0);
    EXPECT_TRUE(IsWindowVisible(gui.C("透明标签1")));
  }
  EXPECT_EQ(gui.Rows(), 1);
  EXPECT_EQ(gui.Cell(0, 1), L"歌名");
}

TEST(Window, CopiesTheSelectedRowsAddresses) {
  Gui gui;
  gui.AddRow("甲", "http://play/0"_t, "http://video/0"_t);
  gui.AddRow("乙", "http://play/1"_t, Text());
  SetClipboard(L"earlier");
  gui.Menu("复制播放地址");
  EXPECT_EQ(Clipboard(), L"");  // no row selected: empty text
  gui.Select(0);
  gui.Menu("复制播放地址");
  EXPECT_EQ(Clipboard(), L"http://play/0");
  gui.Menu("复制下载地址");
  EXPECT_EQ(Clipboard(), L"http://video/0");
  gui.Select(1);
  gui.Menu("复制下载地址");
  EXPECT_EQ(Clipboard(), L"");
}

// The list's rows chosen with the mouse as the list takes it: a button
// press with the keys held (MK_CONTROL, MK_SHIFT) and its release at a row.
struct ListClicks {
  explicit ListClicks(Gui& gui) : gui(gui) {}
  POINT At(int row) const {
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageW(gui.List(), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 200, (r.top + r.bottom) / 2};  // over column 播放地址
  }
  void Click(int row, WPARAM keys = 0) {
    const POINT at = At(row);
    SendMessageW(gui.List(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(at.x, at.y));
    SendMessageW(gui.List(), WM_LBUTTONUP, keys, MAKELPARAM(at.x, at.y));
    ServeOnce();
  }
  // A right click at `at` (the list's client coordinates).
  void RightClick(POINT at) {
    SendMessageW(gui.List(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(gui.List(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  // The rows the list itself holds as selected, ascending.
  std::vector<int> Selected() const {
    std::vector<int> rows;
    for (int r = -1; rows.size() < 100;) {
      r = static_cast<int>(
          SendMessageW(gui.List(), LVM_GETNEXTITEM, static_cast<WPARAM>(r), LVNI_SELECTED));
      if (r < 0) break;
      rows.push_back(r);
    }
    return rows;
  }
  Gui& gui;
};

// The popup menu runs its own loop; while one of these lives, a timer there
// counts every menu that shows and closes it.
struct MenuCloser {
  MenuCloser() {
    seen = 0;
    timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
      if (HWND menu = FindWindowW(L"#32768", nullptr); menu && IsWindowVisible(menu)) {
        ++seen;
        EndMenu();
      }
    });
  }
  ~MenuCloser() { KillTimer(nullptr, timer); }
  MenuCloser(const MenuCloser&) = delete;
  MenuCloser& operator=(const MenuCloser&) = delete;
  static inline int seen = 0;
  UINT_PTR timer;
};

// Several selected rows: Ctrl and Shift with the mouse; both copies take
// the rows in row order, one a line with CR LF (the clipboard's line end),
// and a row without the address gives no line.
TEST(Window, SeveralRowsFromTheMouseAndTheirCopies) {
  Gui gui;
  for (int r = 0; r < 6; ++r)
    gui.AddRow("歌" + std::to_string(r), Text("http://play/" + std::to_string(r)),
               Text(r == 3 ? "" : "http://video/" + std::to_string(r)));
  ListClicks clicks(gui);
  clicks.Click(1);
  EXPECT_EQ(clicks.Selected(), std::vector<int>{1});
  clicks.Click(3, MK_SHIFT);
  EXPECT_EQ(clicks.Selected(), (std::vector<int>{1, 2, 3}));
  clicks.Click(5, MK_CONTROL);
  EXPECT_EQ(clicks.Selected(), (std::vector<int>{1, 2, 3, 5}));
  clicks.Click(2, MK_CONTROL);  // Ctrl+click on a selected row takes it out
  EXPECT_EQ(clicks.Selected(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(gui.layer.SelectedRows(nullptr), (std::vector<int>{1, 3, 5}));

  SetClipboard(L"earlier");
  gui.Menu("复制播放地址");
  EXPECT_EQ(Clipboard(), L"http://play/1\r\nhttp://play/3\r\nhttp://play/5");
  gui.Menu("复制下载地址");
  EXPECT_EQ(Clipboard(), L"http://video/1\r\nhttp://video/5");
  clicks.Click(0);
  EXPECT_EQ(clicks.Selected(), std::vector<int>{0});
  gui.Menu("复制下载地址");
  EXPECT_EQ(Clipboard(), L"http://video/0");
}

// The clipboard's lines end in CR LF; a CR LF already there stays one.
TEST(Clipboard, LinesEndInCrLf) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"", L""},
      {L"a", L"a"},
      {L"a\nb", L"a\r\nb"},
      {L"\n", L"\r\n"},
      {L"a\n\nb", L"a\r\n\r\nb"},
      {L"a\r\nb\n", L"a\r\nb\r\n"},
      {L"\r", L"\r"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithCrLf(in), out) << Utf8FromWide(in).value;
}

// A right click on a selected row keeps the selection, one on a row outside
// it selects that row alone, one below the rows keeps what is selected; the
// menu opens every time.
TEST(Window, RightClickKeepsOrReplacesTheSelection) {
  Gui gui;
  for (int r = 0; r < 4; ++r) gui.AddRow("歌" + std::to_string(r), Text(), Text());
  ListClicks clicks(gui);
  clicks.Click(0);
  clicks.Click(2, MK_SHIFT);
  ASSERT_EQ(clicks.Selected(), (std::vector<int>{0, 1, 2}));
  MenuCloser menus;
  clicks.RightClick(clicks.At(1));
  EXPECT_EQ(clicks.Selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(menus.seen, 1);
  clicks.RightClick(clicks.At(3));
  EXPECT_EQ(clicks.Selected(), std::vector<int>{3});
  EXPECT_EQ(menus.seen, 2);
  RECT list{};
  GetClientRect(gui.List(), &list);
  clicks.RightClick(POINT{20, list.bottom - 10});  // below the rows
  EXPECT_EQ(clicks.Selected(), std::vector<int>{3});
  EXPECT_EQ(menus.seen, 3);
}

TEST(Window, ShortCommands) {
  Gui gui({"main.test", "shenqu.test", ""});
  gui.chosen.clear();  // the chooser cancelled: the folder that was there stays
  const std::wstring before = TextOf(gui.C("编辑框3"));
  gui.Click("按钮7");
  EXPECT_EQ(gui.prompts, std::vector<std::wstring>{L"请选择要移动的文件："});
  EXPECT_EQ(TextOf(gui.C("编辑框3")), before);
  gui.chosen = fs::path(L"C:\\Työpöytä\\바탕 화면 😀");
  gui.Click("按钮7");
  EXPECT_EQ(TextOf(gui.C("编辑框3")), L"C:\\Työpöytä\\바탕 화면 😀");
  EXPECT_EQ(gui.layer.GetPath(controls::kDownloadFolder, nullptr), gui.chosen);

  SetWindowTextW(gui.C("编辑框1"), L"12 34");
  gui.Click("按钮6");
  SetWindowTextW(gui.C("编辑框1"), L"");
  gui.Click("按钮6");
  EXPECT_EQ(gui.opened,
            (std::vector<std::wstring>{L"http://main.test/u/12 34", L"http://main.test/u/"}));

  gui.Click("按钮2");
  EXPECT_EQ(gui.modals, std::vector<std::wstring>{L"信息：|开发中............................."});

  // Stop with nothing running: the flag stays idle, nothing shows.
  gui.Menu("停止当前进行操作");
  EXPECT_TRUE(gui.control->flag.Idle());
  EXPECT_TRUE(gui.Boxes().empty());
}

// A right click on a row selects it and opens the menu at the pointer; one
// on the empty part of the list keeps the selected row.
TEST(Window, RightClickSelectsTheRowAndOpensTheMenu) {
  Gui gui;
  for (int r = 0; r < 3; ++r) gui.AddRow("歌" + std::to_string(r), Text(), Text());
  ListClicks clicks(gui);
  MenuCloser menus;
  clicks.RightClick(clicks.At(1));  // over column 播放地址
  EXPECT_EQ(gui.Selected(), 1);
  EXPECT_EQ(menus.seen, 1);
  RECT list{};
  GetClientRect(gui.List(), &list);
  clicks.RightClick(POINT{20, list.bottom - 10});  // below the rows
  EXPECT_EQ(gui.Selected(), 1);
  EXPECT_EQ(menus.seen, 2);
}

TEST(Window, TimerTicksRecolourOnlyTheStatusLine) {
  Gui gui;
  const std::wstring text = gui.Status();
  const COLORREF start = gui.layer.StatusColour();
  std::set<COLORREF> colours;
  for (int i = 0; i < 5; ++i) {
    SendMessageW(gui.window->hwnd(), WM_TIMER, kTimerId, 0);
    colours.insert(gui.layer.StatusColour());
  }
  EXPECT_GE(colours.size(), 4u);  // independent draws: near-certainly different
  EXPECT_EQ(gui.Status(), text);
  EXPECT_EQ(TextOf(gui.C("分组框1")), L"神曲");
  // The window's own timer ticks too.
  const COLORREF last = gui.layer.StatusColour();
  EXPECT_TRUE(ServeUntil([&] { return gui.layer.StatusColour() != last; }, 10s));
  EXPECT_NE(start, last);
}

TEST(Window, AboutPageFromTheServer) {
  test::TestServer server;
  server.Serve("/yy.txt", "1");
  server.Serve("/y.html", "<p>服务器上的关于页</p>");
  Gui gui({"main", "shenqu", server.host()});
  EXPECT_TRUE(ServeUntil([&] { return TextOf(gui.C("超文本浏览框1")) == L"服务器上的关于页"; }));
}

TEST(UpdateCheck, AnUpdateShowsTheMessageOpensThePageAndCloses) {
  test::TestServer server;
  server.Serve("/yy.txt", "2");
  Gui gui({"main", "shenqu", server.host()});
  EXPECT_EQ(gui.modals, std::vector<std::wstring>{L"更新|有新的更新"});
  EXPECT_EQ(gui.opened, std::vector<std::wstring>{W("http://" + server.host() + "/yy.html")});
  EXPECT_TRUE(ServeUntil([&] { return gui.window->hwnd() == nullptr; }));
}

struct SiteGui {
  SiteGui() : gui({server.host(), server.host(), ""}) {
    server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
    folder = fs::temp_directory_path() / ("quorrin-win32-" + std::to_string(GetCurrentProcessId()) +
                                          "-" + std::to_string(GetTickCount64()));
    fs::create_directories(folder);
    SetWindowTextW(gui.C("编辑框3"), (folder / L"videos").wstring().c_str());
  }
  ~SiteGui() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // The chart's videos, served from this server; `missing` answers 404.
  void ServeVideos(const char* missing) {
    for (const char* id : {"2001", "2002", "2003"}) {
      std::string page = ReadAll(std::string(QUORRIN_FIXTURES) + "/site/play/id_" + id + ".html");
      const std::string from = "http://v.fixture.test/shenqu/";
      page.replace(page.find(from), from.size(), server.Url("/v/").value);
      server.Serve(std::string("/play/id_") + id + ".html", page);
      if (std::string(id) == missing) {
        server.Serve(std::string("/v/") + id + ".mp4", "gone", 404);
      } else {
        server.Serve(std::string("/v/") + id + ".mp4", std::string("video \0bytes ", 13) + id);
      }
    }
  }
  test::TestServer server;
  Gui gui;
  fs::path folder;
};

TEST(WindowJobs, HarvestAndDownloadThroughTheButtons) {
  SiteGui s;
  Gui& gui = s.gui;
  s.ServeVideos("2002");
  static int ticks;
  ticks = 0;
  const UINT_PTR ticker = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
  gui.Click("按钮4");
  ASSERT_TRUE(ServeUntil([&] { return gui.Rows() == 1; }));
  const int ticksAtFirstRow = ticks;
  ASSERT_TRUE(gui.WaitIdle());
  KillTimer(nullptr, ticker);
  EXPECT_GT(ticks, ticksAtFirstRow + 10);  // the window kept serving while the rows came
  ASSERT_EQ(gui.Rows(), 3);
  EXPECT_EQ(gui.Cell(0, 0), L"1");
  EXPECT_EQ(gui.Cell(0, 1), L"光年之外");
  EXPECT_EQ(gui.Cell(1, 1), L"说散就散");
  EXPECT_EQ(gui.Cell(2, 4), L"2003");
  EXPECT_EQ(gui.Cell(2, 3), W(s.server.Url("/v/2003.mp4").value));
  // The rows are the song list's; the hidden ID box stays as it was.
  std::vector<Text> ids;
  for (const SongRow& row : gui.window->songs().Rows()) ids.push_back(row.workId);
  EXPECT_EQ(ids, (std::vector<Text>{"2001"_t, "2002"_t, "2003"_t}));
  EXPECT_EQ(TextOf(gui.C("编辑框2")), L"");

  gui.Click("按钮8");
  ASSERT_TRUE(gui.WaitBoxes(1));
  HWND result = gui.Boxes()[0];
  EXPECT_EQ(TextOf(result), L"下载结果");
  EXPECT_EQ(BoxText(result), L"神曲下载完成：成功 2 首，失败 1 首\n说散就散 服务器返回错误（404）");
  // One OK button, no icon, no owner.
  EXPECT_EQ(GetWindow(result, GW_OWNER), nullptr);
  EXPECT_NE(GetDlgItem(result, IDOK), nullptr);
  EXPECT_EQ(GetDlgItem(result, IDCANCEL), nullptr);
  HWND icon = GetDlgItem(result, 0x0440);  // the icon's place in the box
  EXPECT_TRUE(!icon || !IsWindowVisible(icon) || !SendMessageW(icon, STM_GETICON, 0, 0));
  // While the message is open, the window serves and another job is refused.
  gui.Click("按钮1");
  ASSERT_TRUE(gui.WaitBoxes(2));
  HWND busy = gui.Boxes()[1];
  EXPECT_EQ(TextOf(busy), L"错误");
  EXPECT_EQ(BoxText(busy), L"有其他线程正在运行，请稍后");
  EXPECT_EQ(gui.Rows(), 3);
  PressOk(busy);
  PressOk(result);
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_TRUE(gui.Boxes().empty());
  EXPECT_EQ(gui.Status(), L"神曲下载完成：成功 2 首，失败 1 首");
  const fs::path videos = s.folder / L"videos";
  EXPECT_EQ(ReadAll(videos / L"光年之外.mp4"), std::string("video \0bytes 2001", 17));
  EXPECT_EQ(ReadAll(videos / L"体面.mp4"), std::string("video \0bytes 2003", 17));
  EXPECT_EQ(EntriesOf(videos),
            (std::set<std::wstring>{L".quorrin-index", L"光年之外.mp4", L"体面.mp4"}));
  EXPECT_TRUE(gui.control->flag.Idle());

  // The popup item downloads the selected row.
  fs::remove_all(videos);
  gui.Select(2);
  gui.Menu("下载选中神曲");
  ASSERT_TRUE(gui.WaitBoxes(1));
  EXPECT_EQ(BoxText(gui.Boxes()[0]), L"神曲下载完成");
  EXPECT_EQ(TextOf(gui.Boxes()[0]), L"OK");
  PressOk(gui.Boxes()[0]);
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_EQ(EntriesOf(videos), (std::set<std::wstring>{L".quorrin-index", L"体面.mp4"}));

  // Several selected rows download as one job, with one summary.
  fs::remove_all(videos);
  gui.Select(0);
  LVITEMW third{};
  third.stateMask = third.state = LVIS_SELECTED;
  SendMessageW(gui.List(), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&third));
  gui.Menu("下载选中神曲");
  ASSERT_TRUE(gui.WaitBoxes(1));
  EXPECT_EQ(BoxText(gui.Boxes()[0]), L"所有神曲下载完成");
  PressOk(gui.Boxes()[0]);
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_EQ(EntriesOf(videos),
            (std::set<std::wstring>{L".quorrin-index", L"光年之外.mp4", L"体面.mp4"}));
}

// Titles that code page 936 cannot hold reach the list, the message box and
// the files whole (on Windows: as UTF-16, surrogate pairs included).
TEST(WindowJobs, KoreanAndEmojiTitlesInTheListTheMessageAndTheFiles) {
  SiteGui s;
  Gui& gui = s.gui;
  s.ServeVideos("2002");
  const std::pair<const char*, const char*> renamed[] = {
      {"2001", "光年之外"}, {"2002", "说散就散"}, {"2003", "体面"}};
  const char* titles[] = {"사랑해요", "🎵小苹果🎵", "❤ 체면 ★"};
  for (int k = 0; k < 3; ++k) {
    const std::string path = std::string("/play/id_") + renamed[k].first + ".html";
    std::string page = ReadAll(std::string(QUORRIN_FIXTURES) + "/site" + path);
    const std::string from = "http://v.fixture.test/shenqu/";
    page.replace(page.find(from), from.size(), s.server.Url("/v/").value);
    const std::string old = renamed[k].second;
    for (size_t at = page.find(old); at != std::string::npos; at = page.find(old))
      page.replace(at, old.size(), titles[k]);
    s.server.Serve(path, page);
  }
  gui.Click("按钮4");
  ASSERT_TRUE(gui.WaitIdle());
  ASSERT_EQ(gui.Rows(), 3);
  EXPECT_EQ(gui.Cell(0, 1), L"사랑해요");
  EXPECT_EQ(gui.Cell(1, 1), L"🎵小苹果🎵");
  EXPECT_EQ(gui.Cell(2, 1), L"❤ 체면 ★");

  gui.Click("按钮8");
  ASSERT_TRUE(gui.WaitBoxes(1));
  EXPECT_EQ(BoxText(gui.Boxes()[0]),
            L"神曲下载完成：成功 2 首，失败 1 首\n🎵小苹果🎵 服务器返回错误（404）");
  PressOk(gui.Boxes()[0]);
  ASSERT_TRUE(gui.WaitIdle());
  const fs::path videos = s.folder / L"videos";
  EXPECT_EQ(ReadAll(videos / L"사랑해요.mp4"), std::string("video \0bytes 2001", 17));
  EXPECT_EQ(ReadAll(videos / L"❤ 체면 ★.mp4"), std::string("video \0bytes 2003", 17));
  EXPECT_EQ(EntriesOf(videos),
            (std::set<std::wstring>{L".quorrin-index", L"사랑해요.mp4", L"❤ 체면 ★.mp4"}));
}

// A folder whose name code page 936 cannot hold is used as it is.
TEST(WindowJobs, AChosenFolderOutsideCodePage936) {
  SiteGui s;
  Gui& gui = s.gui;
  fs::create_directory(s.folder / L"Työpöytä");  // the download makes the last level only
  gui.chosen = s.folder / L"Työpöytä" / L"바탕 화면 😀";
  gui.Click("按钮7");
  s.server.Serve("/v.mp4", "video bytes");
  gui.AddRow("神曲", Text(), s.server.Url("/v.mp4"));
  gui.Click("按钮8");
  ASSERT_TRUE(gui.WaitBoxes(1));
  EXPECT_EQ(BoxText(gui.Boxes()[0]), L"所有神曲下载完成");
  PressOk(gui.Boxes()[0]);
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_EQ(ReadAll(gui.chosen / L"神曲.mp4"), "video bytes");
}

TEST(WindowJobs, StopEndsTheRunningDownload) {
  SiteGui s;
  Gui& gui = s.gui;
  test::Reply slow;
  slow.body = std::string(400000, 'v');
  slow.rateBytesPerSecond = 20000;
  s.server.Serve("/slow.mp4", slow);
  gui.AddRow("慢", Text(), s.server.Url("/slow.mp4"));
  gui.Click("按钮8");
  ASSERT_TRUE(ServeUntil([&] { return gui.Status().find(L"%") != std::wstring::npos; }));
  gui.Menu("停止当前进行操作");
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_TRUE(gui.control->flag.Idle());
  EXPECT_TRUE(gui.Boxes().empty());
  EXPECT_TRUE(fs::is_empty(s.folder / L"videos"));  // no part file either
}

// An ended job's open message is closed with it.
TEST(WindowJobs, StopClosesTheJobsOpenMessage) {
  SiteGui s;
  Gui& gui = s.gui;
  gui.Menu("下载选中神曲");  // nothing selected: the job says so and waits
  ASSERT_TRUE(gui.WaitBoxes(1));
  EXPECT_EQ(BoxText(gui.Boxes()[0]), L"请先选中要下载的神曲");
  HWND box = gui.Boxes()[0];
  gui.Menu("停止当前进行操作");
  EXPECT_TRUE(ServeUntil([&] { return !IsWindow(box); }));
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_TRUE(gui.Boxes().empty());
}

TEST(WindowJobs, OpenTheDownloadFolderFromTheMenu) {
  SiteGui s;
  Gui& gui = s.gui;
  fs::create_directory(s.folder / L"videos");
  gui.Menu("打开下载目录");
  ASSERT_TRUE(ServeUntil([&] { return gui.folders.size() == 1; }));
  EXPECT_EQ(gui.folders[0], s.folder / L"videos");
}

// "下载全部" over one row whose video never comes; true once it is asked for.
bool StartStalledDownload(SiteGui& s) {
  test::Reply stall;
  stall.stall = true;
  s.server.Serve("/stall.mp4", stall);
  s.gui.AddRow("卡住", Text(), s.server.Url("/stall.mp4"));
  s.gui.Click("按钮8");
  return ServeUntil([&] { return !s.server.Requests().empty(); });
}

TEST(WindowJobs, CloseDuringAStalledDownload) {
  SiteGui s;
  Gui& gui = s.gui;
  ASSERT_TRUE(StartStalledDownload(s));
  const auto begin = std::chrono::steady_clock::now();
  SendMessageW(gui.window->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(gui.window->hwnd(), nullptr);
  ui::WaitForJobsAtExit(*gui.control, ServeOnce, 2s);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_EQ(RunningWorkers(*gui.control), 0);
  EXPECT_TRUE(fs::is_empty(s.folder / L"videos"));
  EXPECT_TRUE(gui.Boxes().empty());
}

// A logoff ends the process once the window has answered: the jobs are ended
// and gone by then.
TEST(WindowJobs, EndOfSessionDuringAStalledDownload) {
  SiteGui s;
  Gui& gui = s.gui;
  ASSERT_TRUE(StartStalledDownload(s));
  SendMessageW(gui.window->hwnd(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(RunningWorkers(*gui.control), 0);
  EXPECT_TRUE(fs::is_empty(s.folder / L"videos"));
}

// ---- The window at every scale -------------------------------------------

// Every control where the description puts it at `dpi`, each edge scaled on
// its own, in the window's client area; the client area, the tab row, the
// list's columns, the sponsor pictures and the font at that scale too.
void ExpectLaidOutAt(Gui& gui, int dpi, bool clientToo = true) {
  HWND w = gui.window->hwnd();
  EXPECT_EQ(gui.window->dpi(), dpi);
  RECT client{};
  GetClientRect(w, &client);
  if (clientToo) {
    EXPECT_EQ(client.right, Scaled(ui::kClientWidth, dpi));
    EXPECT_EQ(client.bottom, Scaled(ui::kClientHeight, dpi));
  }
  for (const ui::ControlEntry& entry : ui::Controls()) {
    const std::string name(entry.name);
    HWND c = gui.C(name.c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(Show(Within(c, w, true)), Show(DevicePlace(entry, dpi))) << name << " at " << dpi;
  }
  // The pages begin where the description's page controls do, below the tabs.
  HWND tabs = gui.C("选择夹1");
  const RECT tabPlace = Within(tabs, w, true);
  EXPECT_EQ(Within(gui.window->Page(0), w, true).top, tabPlace.top + Scaled(28, dpi));
  for (int t = 0; t < 4; ++t) {
    RECT item{};
    SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(t), reinterpret_cast<LPARAM>(&item));
    EXPECT_LE(item.bottom, Scaled(28, dpi)) << t;
  }
  const auto columns = ui::SongColumns();
  for (size_t i = 0; i < columns.size(); ++i)
    EXPECT_EQ(SendMessageW(gui.List(), LVM_GETCOLUMNWIDTH, i, 0), Scaled(columns[i].width, dpi));
  for (const char* box : {"图片框1", "图片框2", "图片框3", "图片框4"}) {
    auto bitmap =
        reinterpret_cast<HBITMAP>(SendMessageW(gui.C(box), STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    ASSERT_TRUE(bitmap && GetObjectW(bitmap, sizeof info, &info)) << box;
    EXPECT_EQ(info.bmWidth, Scaled(192, dpi)) << box;  // drawn at its size, never stretched
    EXPECT_EQ(info.bmHeight, Scaled(192, dpi)) << box;
  }
  // The font follows the scale, and every button's text fits its button.
  HDC dc = GetDC(w);
  for (const ui::ControlEntry& entry : ui::Controls()) {
    if (entry.kind != ui::ControlKind::kPushButton) continue;
    HWND button = gui.C(std::string(entry.name).c_str());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    EXPECT_GE(metrics.tmHeight, Scaled(12, dpi)) << entry.name;
    EXPECT_LE(metrics.tmHeight, Scaled(22, dpi)) << entry.name;
    const std::wstring text = W(entry.text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    RECT r{};
    GetClientRect(button, &r);
    EXPECT_LT(extent.cx, r.right) << entry.name << " at " << dpi;
    EXPECT_LT(extent.cy, r.bottom) << entry.name << " at " << dpi;
    SelectObject(dc, old);
  }
  ReleaseDC(w, dc);
}

// Run once per scale, with the prefix's LogPixels set by the runner
// (QUORRIN_LOGPIXELS): the window takes the screen's scale by itself.
TEST(Scale, LaidOutAtTheScreensScale) {
  const char* asked = std::getenv("QUORRIN_LOGPIXELS");
  const int dpi = asked ? std::atoi(asked) : 96;
  ASSERT_EQ(SystemDpi(), dpi) << "the runner did not set the screen's scale";
  // The manifest makes the program per-monitor aware: nothing is stretched.
  // (Wine takes it as per-monitor v1, the manifest's second choice: it
  // reports no v2 context.)
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);
  Gui gui({}, 0);
  ExpectLaidOutAt(gui, dpi);
  // The whole window lies on the screen, centred.
  RECT outer{};
  GetWindowRect(gui.window->hwnd(), &outer);
  EXPECT_GE(outer.left, 0);
  EXPECT_GE(outer.top, 0);
  EXPECT_LE(outer.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(outer.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_LE(std::abs(outer.left + outer.right - GetSystemMetrics(SM_CXSCREEN)), 1);
}

// The window moved to screens of other scales, as Windows tells it: the
// suggested rectangle is taken and everything laid out anew, rows kept. Wine
// keeps a window within its screen, so the scales whose window is taller than
// the virtual screen are shown by the runs at larger scales (Scale.* runs at
// every scale).
TEST(Scale, DpiChangeWhileRunning) {
  Gui gui;
  gui.AddRow("歌名", "http://play/0"_t, Text());
  HWND w = gui.window->hwnd();
  int shown = 0;
  for (const int dpi : {192, 120, 240, 144, 96}) {
    RECT suggested =
        OuterRect(RECT{0, 0, Scaled(ui::kClientWidth, dpi), Scaled(ui::kClientHeight, dpi)},
                  static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)),
                  static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)), dpi);
    OffsetRect(&suggested, 10 - suggested.left, 5 - suggested.top);
    if (suggested.bottom > GetSystemMetrics(SM_CYSCREEN) ||
        suggested.right > GetSystemMetrics(SM_CXSCREEN))
      continue;
    ++shown;
    SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    ServeOnce();
    RECT outer{};
    GetWindowRect(w, &outer);
    EXPECT_EQ(Show(outer), Show(suggested)) << dpi;
    // The client area is the suggested rectangle less the frame, which Wine
    // draws at the system's scale whatever the window's: the places are
    // checked, the client area's size only where the frame follows the scale.
    ExpectLaidOutAt(gui, dpi, dpi == SystemDpi());
    EXPECT_EQ(gui.Rows(), 1);
    EXPECT_EQ(gui.Cell(0, 1), L"歌名");
  }
  EXPECT_GE(shown, 3);
}

// ---- High contrast ---------------------------------------------------------

// The system's colours changed for a test and put back after it.
struct SystemColours {
  static constexpr int kIndexes[] = {COLOR_BTNFACE,    COLOR_BTNTEXT,   COLOR_WINDOW,
                                     COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
  SystemColours() {
    for (int i : kIndexes) saved.push_back(GetSysColor(i));
  }
  ~SystemColours() { SetSysColors(std::size(kIndexes), kIndexes, saved.data()); }
  // A high-contrast scheme: colours no program would pick by itself.
  void UseHighContrastScheme() {
    const COLORREF scheme[] = {RGB(1, 2, 3),     RGB(250, 251, 0),  RGB(4, 5, 6),
                               RGB(0, 252, 253), RGB(26, 235, 255), RGB(7, 8, 9)};
    ASSERT_TRUE(SetSysColors(std::size(kIndexes), kIndexes, scheme));
  }
  std::vector<COLORREF> saved;
};

// What the window gives a static control of `parent` to draw with.
struct Drawn {
  COLORREF text;
  LOGBRUSH brush;
};
Drawn ColoursFor(HWND parent, HWND control, UINT message = WM_CTLCOLORSTATIC) {
  HDC dc = CreateCompatibleDC(nullptr);
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  Drawn drawn{GetTextColor(dc), {}};
  GetObjectW(brush, sizeof drawn.brush, &drawn.brush);
  DeleteDC(dc);
  return drawn;
}

// A pixel of the page's background as the screen shows it.
COLORREF PageBackground(Gui& gui) {
  HWND page = gui.window->Page(0);
  RedrawWindow(page, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Between the folder frame and the options frame: no control there.
  const RECT between = DevicePlace(*ui::FindControl("分组框2"), gui.window->dpi());
  POINT at{between.left + 40, between.top - 3};
  MapWindowPoints(gui.window->hwnd(), page, &at, 1);
  HDC dc = GetDC(page);
  const COLORREF pixel = GetPixel(dc, at.x, at.y);
  ReleaseDC(page, dc);
  return pixel;
}

void ExpectSystemColours(Gui& gui) {
  EXPECT_TRUE(gui.window->highContrast());
  const COLORREF text = GetSysColor(COLOR_BTNTEXT);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (const ui::ControlEntry& entry : ui::Controls()) {
    const bool drawnByPage = entry.page >= 0 && (entry.kind == ui::ControlKind::kTransparentLabel ||
                                                 entry.kind == ui::ControlKind::kGroupBox ||
                                                 entry.kind == ui::ControlKind::kPushButton);
    if (!drawnByPage) continue;
    HWND c = gui.C(std::string(entry.name).c_str());
    const Drawn drawn =
        ColoursFor(gui.window->Page(entry.page), c,
                   entry.kind == ui::ControlKind::kPushButton ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    EXPECT_EQ(drawn.text, text) << entry.name;
    EXPECT_EQ(drawn.brush.lbStyle, static_cast<UINT>(BS_SOLID)) << entry.name;
    EXPECT_EQ(drawn.brush.lbColor, face) << entry.name;
    // Drawn without the visual style, which would draw its own colours.
    EXPECT_EQ(GetWindowTheme(c), nullptr) << entry.name;
  }
  EXPECT_EQ(GetWindowTheme(gui.C("选择夹1")), nullptr);
  EXPECT_EQ(GetWindowTheme(ListView_GetHeader(gui.List())), nullptr);
  // The status line too, whatever colour the timer draws.
  for (int i = 0; i < 3; ++i) SendMessageW(gui.window->hwnd(), WM_TIMER, kTimerId, 0);
  const Drawn status = ColoursFor(gui.window->hwnd(), gui.C("透明标签1"));
  EXPECT_EQ(status.text, text);
  EXPECT_EQ(status.brush.lbColor, face);
  const Drawn about = ColoursFor(gui.window->Page(3), gui.C("超文本浏览框1"));
  EXPECT_EQ(about.text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(about.brush.lbColor, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(gui.List(), LVM_GETBKCOLOR, 0, 0)),
            GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(gui.List(), LVM_GETTEXTCOLOR, 0, 0)),
            GetSysColor(COLOR_WINDOWTEXT));
  HWND follow = gui.C("超级列表框2");
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(follow, LVM_GETBKCOLOR, 0, 0)),
            GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(follow, LVM_GETTEXTCOLOR, 0, 0)),
            GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(GetWindowTheme(ListView_GetHeader(follow)), nullptr);
  EXPECT_EQ(PageBackground(gui), face);
}

void ExpectOwnLook(Gui& gui) {
  EXPECT_FALSE(gui.window->highContrast());
  const Drawn label = ColoursFor(gui.window->Page(0), gui.C("透明标签2"));
  EXPECT_EQ(label.text, RGB(0, 0, 0));
  EXPECT_EQ(label.brush.lbStyle, static_cast<UINT>(BS_PATTERN));  // the tab's own body
  if (IsThemeActive()) {
    EXPECT_NE(GetWindowTheme(gui.C("按钮1")), nullptr);  // the visual style is back
  }
  SendMessageW(gui.window->hwnd(), WM_TIMER, kTimerId, 0);
  EXPECT_EQ(ColoursFor(gui.window->hwnd(), gui.C("透明标签1")).text, gui.layer.StatusColour());
}

// The switch as Windows makes it: the system parameter is set and the
// windows are told. Wine keeps the flag only where it implements the
// parameter; where it does not, the case is skipped (and shown through the
// seam below).
TEST(HighContrast, FollowsTheSystemParameter) {
  SystemColours colours;
  Gui gui;
  ExpectOwnLook(gui);
  HIGHCONTRASTW on{};
  on.cbSize = sizeof on;
  on.dwFlags = HCF_HIGHCONTRASTON;
  const BOOL set = SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, SPIF_SENDCHANGE);
  if (!set || !HighContrastOn()) GTEST_SKIP() << "Wine does not keep SPI_SETHIGHCONTRAST";
  colours.UseHighContrastScheme();
  ServeOnce();
  ExpectSystemColours(gui);
  HIGHCONTRASTW off{};
  off.cbSize = sizeof off;
  SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof off, &off, SPIF_SENDCHANGE);
  ServeOnce();
  ExpectOwnLook(gui);
}

// Our part of it through the window's question: a high-contrast scheme's
// colours set in the system, the window told as Windows tells it, every
// control and the status line in the system's colours; the program's look
// back when it is off.
TEST(HighContrast, SystemColoursEverywhereWhileOn) {
  SystemColours colours;
  bool on = false;
  Gui gui({}, 96, [&] { return on; });
  ExpectOwnLook(gui);
  on = true;
  colours.UseHighContrastScheme();  // Windows sends WM_SYSCOLORCHANGE with it
  ServeOnce();
  ExpectSystemColours(gui);
  on = false;
  SendMessageW(gui.window->hwnd(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  ExpectOwnLook(gui);
  EXPECT_NE(PageBackground(gui), GetSysColor(COLOR_BTNFACE));
}

// ---- Keyboard and screen readers --------------------------------------------

// Serves the window thread as the program's loop does (the window's keyboard
// handling first) until `ready()` holds; false on time-out.
bool ServeKeysUntil(Gui& gui, const std::function<bool()>& ready,
                    std::chrono::milliseconds limit = 5s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (gui.window->PreTranslate(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}
void ServeKeys(Gui& gui, std::chrono::milliseconds time = 150ms) {
  ServeKeysUntil(
      gui, [] { return false; }, time);
}

// Presses `key` as the keyboard does (through the system's input), with
// `held` held down around it.
void Press(WORD key, std::initializer_list<WORD> held = {}) {
  std::vector<INPUT> input;
  auto add = [&](WORD k, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.push_back(i);
  };
  for (WORD h : held) add(h, false);
  add(key, false);
  add(key, true);
  for (auto h = std::rbegin(held); h != std::rend(held); ++h) add(*h, true);
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// The window in front, with the keyboard's focus on `control`.
void FocusOn(Gui& gui, HWND control) {
  SetForegroundWindow(gui.window->hwnd());
  SetFocus(control);
  ServeKeys(gui, 50ms);
}

// What a control is in the description, for messages.
std::string NameOf(Gui& gui, HWND hwnd) {
  for (const ui::ControlEntry& entry : ui::Controls())
    if (gui.C(std::string(entry.name).c_str()) == hwnd) return std::string(entry.name);
  return hwnd ? "<" + std::to_string(reinterpret_cast<uintptr_t>(hwnd)) + ">" : "<none>";
}

// The controls of `page` that the keyboard reaches, in creation order: the
// enabled ones.
std::vector<std::string> FocusOrder(Gui& gui, int page) {
  std::vector<std::string> order{"选择夹1"};
  for (const ui::ControlEntry& entry : ui::Controls()) {
    if (entry.page != page || !IsWindowEnabled(gui.C(std::string(entry.name).c_str()))) continue;
    switch (entry.kind) {
      case ui::ControlKind::kPushButton:
      case ui::ControlKind::kEditBox:
      case ui::ControlKind::kListView:
      case ui::ControlKind::kAboutView:
        order.emplace_back(entry.name);
        break;
      default:
        break;
    }
  }
  return order;
}

// Tab walks every reachable control in creation order and comes round to
// the tab control; Shift+Tab walks back.
TEST(Keyboard, TabFollowsTheOrderOfCreation) {
  Gui gui;
  for (const int page : {0, 3, 1, 4}) {
    if (page != 0) {
      SendMessageW(gui.C("选择夹1"), TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
      NMHDR change{gui.C("选择夹1"), static_cast<UINT_PTR>(ControlId("选择夹1")),
                   static_cast<UINT>(TCN_SELCHANGE)};
      SendMessageW(gui.window->hwnd(), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
    }
    FocusOn(gui, gui.C("选择夹1"));
    const std::vector<std::string> want = FocusOrder(gui, page);
    std::vector<std::string> seen{NameOf(gui, GetFocus())};
    for (size_t i = 0; i < want.size(); ++i) {
      const HWND before = GetFocus();
      Press(VK_TAB);
      ServeKeysUntil(
          gui, [&] { return GetFocus() != before; }, 1s);
      seen.push_back(NameOf(gui, GetFocus()));
    }
    std::vector<std::string> round = want;
    round.push_back(want[0]);
    if (want.size() == 1) round = {want[0], want[0]};  // nothing else to reach
    EXPECT_EQ(seen, round) << "page " << page;
  }
  SendMessageW(gui.C("选择夹1"), TCM_SETCURSEL, 0, 0);
  NMHDR change{gui.C("选择夹1"), static_cast<UINT_PTR>(ControlId("选择夹1")),
               static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(gui.window->hwnd(), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
  FocusOn(gui, gui.C("按钮7"));
  Press(VK_TAB, {VK_SHIFT});
  EXPECT_TRUE(ServeKeysUntil(
      gui, [&] { return GetFocus() == gui.C("编辑框3"); }, 1s))
      << NameOf(gui, GetFocus());
}

TEST(Keyboard, CtrlTabWalksTheTabs) {
  Gui gui;
  HWND tabs = gui.C("选择夹1");
  FocusOn(gui, gui.C("按钮8"));
  for (const int want : {1, 2, 3, 4, 0}) {
    Press(VK_TAB, {VK_CONTROL});
    EXPECT_TRUE(ServeKeysUntil(gui, [&] {
      return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == want;
    })) << want;
    EXPECT_TRUE(IsWindowVisible(gui.window->Page(want))) << want;
  }
  Press(VK_TAB, {VK_CONTROL, VK_SHIFT});
  EXPECT_TRUE(ServeKeysUntil(gui, [&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 4; }));
  EXPECT_FALSE(IsWindowVisible(gui.List()));
}

// Enter and Space on a focused button press it.
TEST(Keyboard, EnterOrSpacePressesTheFocusedButton) {
  Gui gui({"main.test", "shenqu.test", ""});
  FocusOn(gui, gui.C("按钮2"));
  Press(VK_RETURN);
  EXPECT_TRUE(ServeKeysUntil(gui, [&] { return gui.modals.size() == 1; }));
  EXPECT_EQ(gui.modals, std::vector<std::wstring>{L"信息：|开发中............................."});
  SetWindowTextW(gui.C("编辑框1"), L"42");
  FocusOn(gui, gui.C("按钮6"));
  Press(VK_SPACE);
  EXPECT_TRUE(ServeKeysUntil(gui, [&] { return gui.opened.size() == 1; }));
  EXPECT_EQ(gui.opened, std::vector<std::wstring>{L"http://main.test/u/42"});
  // Enter in an edit box presses nothing.
  FocusOn(gui, gui.C("编辑框1"));
  Press(VK_RETURN);
  ServeKeys(gui);
  EXPECT_EQ(gui.opened.size(), 1u);
  EXPECT_EQ(gui.modals.size(), 1u);
}

// The list from the keyboard: arrows choose the row, Shift+F10 or the menu
// key open the menu below it, and its items are chosen with the arrows and
// Enter.
TEST(Keyboard, TheListAndItsMenu) {
  Gui gui;
  gui.AddRow("甲", "http://play/0"_t, "http://video/0"_t);
  gui.AddRow("乙", "http://play/1"_t, "http://video/1"_t);
  FocusOn(gui, gui.List());
  Press(VK_DOWN);
  ServeKeysUntil(
      gui, [&] { return gui.Selected() == 0; }, 1s);
  Press(VK_DOWN);
  EXPECT_TRUE(ServeKeysUntil(gui, [&] { return gui.Selected() == 1; }));

  // Inside the menu's own loop a timer picks the item the arrows reach.
  static int menusSeen;
  static int downs;
  struct Case {
    std::initializer_list<WORD> open;
    int downs;  // the second item is 复制播放地址, the third 复制下载地址
    const wchar_t* copied;
  };
  const Case cases[] = {{{VK_F10, VK_SHIFT}, 2, L"http://play/1"},
                        {{VK_APPS}, 3, L"http://video/1"}};
  for (const Case& c : cases) {
    menusSeen = 0;
    downs = c.downs;
    SetClipboard(L"earlier");
    const UINT_PTR chooser = SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
      HWND menu = FindWindowW(L"#32768", nullptr);
      if (!menu || !IsWindowVisible(menu)) return;
      KillTimer(nullptr, id);
      ++menusSeen;
      for (int i = 0; i < downs; ++i) Press(VK_DOWN);
      Press(VK_RETURN);
    });
    FocusOn(gui, gui.List());
    const std::vector<WORD> keys(c.open);
    if (keys.size() == 2) {
      Press(keys[0], {keys[1]});
    } else {
      Press(keys[0]);
    }
    EXPECT_TRUE(ServeKeysUntil(gui, [&] { return Clipboard() == c.copied; })) << Clipboard();
    EXPECT_EQ(menusSeen, 1);
    KillTimer(nullptr, chooser);
    EXPECT_EQ(gui.Selected(), 1);
  }
}

// Shift with the arrows reaches from the chosen row on, as the keyboard
// gives it; a plain arrow chooses one row again.
TEST(Keyboard, ShiftWithTheArrowsSelectsSeveralRows) {
  Gui gui;
  for (int r = 0; r < 5; ++r)
    gui.AddRow("歌" + std::to_string(r), Text("http://play/" + std::to_string(r)), Text());
  ListClicks clicks(gui);
  clicks.Click(1);
  FocusOn(gui, gui.List());
  Press(VK_DOWN, {VK_SHIFT});
  Press(VK_DOWN, {VK_SHIFT});
  EXPECT_TRUE(ServeKeysUntil(gui, [&] { return clicks.Selected().size() == 3; }));
  EXPECT_EQ(clicks.Selected(), (std::vector<int>{1, 2, 3}));
  SetClipboard(L"earlier");
  gui.Menu("复制播放地址");
  EXPECT_EQ(Clipboard(), L"http://play/1\r\nhttp://play/2\r\nhttp://play/3");
  Press(VK_UP);
  EXPECT_TRUE(ServeKeysUntil(gui, [&] { return clicks.Selected().size() == 1; }));
  EXPECT_EQ(clicks.Selected(), std::vector<int>{2});
}

// The rows of a list control, the first column's texts.
// The text of `row`, `column` of a report list.
std::wstring ListCell(HWND list, int row, int column) {
  wchar_t buffer[64] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

std::vector<std::wstring> FirstColumn(HWND list) {
  std::vector<std::wstring> texts;
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < rows; ++r) {
    wchar_t buffer[64] = {};
    LVITEMW item{};
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    texts.push_back(buffer);
  }
  return texts;
}

// The tab 关注 on a settings store of its own: a number followed through the
// box and 添加 and with Enter in the box, a bad one refused, rows removed
// with 移除 and with Delete in the list.
TEST(FollowTab, AddAndRemoveThroughTheBoxTheButtonsAndTheKeys) {
  const fs::path store =
      fs::temp_directory_path() / ("quorrin-follow-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(store);
  _wputenv_s(L"QUORRIN_CONFIG_DIR", store.wstring().c_str());
  {
    Gui gui;
    gui.ClickTab(4);
    HWND list = gui.C("超级列表框2");
    HWND box = gui.C("编辑框4");
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_TRUE(IsWindowEnabled(gui.C("按钮11")));
    EXPECT_EQ(TextOf(box), L"28581146");
    HWND header = ListView_GetHeader(list);
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 4);
    const wchar_t* headers[] = {L"YY号", L"作品", L"新作品", L"上次检查"};
    for (int c = 0; c < 4; ++c) {
      wchar_t text[32] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 32;
      SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(std::wstring(text), headers[c]);
    }

    gui.Click("按钮9");
    EXPECT_EQ(FirstColumn(list), std::vector<std::wstring>{L"28581146"});
    SetWindowTextW(box, L" 87654321 ");
    FocusOn(gui, box);
    Press(VK_RETURN);
    EXPECT_TRUE(ServeKeysUntil(gui, [&] { return FirstColumn(list).size() == 2; }));
    EXPECT_EQ(FirstColumn(list), (std::vector<std::wstring>{L"28581146", L"87654321"}));
    SetWindowTextW(box, L"abc");
    gui.Click("按钮9");
    ASSERT_EQ(gui.modals.size(), 1u);
    EXPECT_EQ(gui.modals[0].rfind(L"错误|", 0), 0u) << gui.modals[0];
    EXPECT_EQ(LoadSettings(store).settings.followed.size(), 2u);

    LVITEMW chosen{};
    chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&chosen));
    gui.Click("按钮10");
    EXPECT_EQ(FirstColumn(list), std::vector<std::wstring>{L"87654321"});
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&chosen));
    FocusOn(gui, list);
    Press(VK_DELETE);
    EXPECT_TRUE(ServeKeysUntil(gui, [&] { return FirstColumn(list).empty(); }));
    EXPECT_TRUE(LoadSettings(store).settings.followed.empty());
    EXPECT_EQ(gui.modals.size(), 1u);
  }
  _wputenv_s(L"QUORRIN_CONFIG_DIR", L"");
  fs::remove_all(store);
}

// 检查全部 on the tab 关注: the followed anchor's works are saved into the
// download folder the first tab names, the summary names them, and the list
// shows what the check learnt; then the anchor is removed.
TEST(FollowTab, CheckAllSavesTheNewWorksAndTheListShowsThem) {
  SiteGui s;  // on the test program's own settings folder
  test::ServeListing(s.server, "12345678");
  for (int id = 5001; id <= 5005; ++id) {
    const std::string n = std::to_string(id);
    s.server.Serve("/play/id_" + n + ".html",
                   "<title>歌" + n + "-在线播放-YY神曲</title>worksUrl:\"" +
                       s.server.Url("/v/" + n + ".mp4").value + "\",worksName");
    s.server.Serve("/v/" + n + ".mp4", "video " + n);
  }
  Gui& gui = s.gui;
  gui.ClickTab(4);
  HWND list = gui.C("超级列表框2");
  SetWindowTextW(gui.C("编辑框4"), L"12345678");
  gui.Click("按钮9");
  gui.Click("按钮11");
  ASSERT_TRUE(gui.WaitBoxes(1));
  EXPECT_EQ(BoxText(gui.Boxes()[0]),
            L"12345678：新作品 5 首\n神曲下载完成：成功 5 首，跳过 0 首，失败 0 首");
  PressOk(gui.Boxes()[0]);
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_EQ(gui.Rows(), 5);
  EXPECT_TRUE(fs::exists(s.folder / L"videos" / L"歌5003.mp4"));
  ASSERT_TRUE(ServeUntil([&] { return ListCell(list, 0, 1) == L"5"; }));
  EXPECT_EQ(ListCell(list, 0, 2), L"5");
  EXPECT_NE(ListCell(list, 0, 3), L"-");
  LVITEMW chosen{};
  chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&chosen));
  gui.Click("按钮10");
  EXPECT_TRUE(FirstColumn(list).empty());
}

// What a screen reader reads: the object of each control through MSAA.
std::wstring AccessibleName(HWND control) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) ||
      !object)
    return L"<no object>";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT got = object->get_accName(self, &name);
  std::wstring text = got == S_OK && name ? std::wstring(name, SysStringLen(name)) : L"<no name>";
  SysFreeString(name);
  object->Release();
  return text;
}

TEST(ScreenReader, NamesOfTheControls) {
  Gui gui;
  gui.AddRow("歌名", Text(), Text());
  const std::pair<const char*, const wchar_t*> names[] = {
      {"编辑框1", L"主播ID:"},  {"编辑框3", L"下载目录"},
      {"超级列表框1", L"神曲"}, {"超文本浏览框1", L"关于"},
      {"图片框1", L"微信"},     {"图片框2", L"支付宝"},
      {"图片框3", L"QQ"},       {"图片框4", L"网址"},
      {"编辑框4", L"YY号:"},    {"超级列表框2", L"关注的主播"}};
  for (const auto& [control, name] : names)
    EXPECT_EQ(AccessibleName(gui.C(control)), name) << control;
  // The object is the system's own otherwise: an edit box's value is its text.
  IAccessible* edit = nullptr;
  ASSERT_HRESULT_SUCCEEDED(
      AccessibleObjectFromWindow(gui.C("编辑框1"), static_cast<DWORD>(OBJID_CLIENT),
                                 __uuidof(IAccessible), reinterpret_cast<void**>(&edit)));
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR value = nullptr;
  if (edit->get_accValue(self, &value) == S_OK) {
    EXPECT_EQ(std::wstring(value, SysStringLen(value)), L"28581146");
  }
  SysFreeString(value);
  edit->Release();
}

// The buttons and frames are named by their own text through the system's
// objects (Wine's too).
TEST(ScreenReader, ButtonsByTheirText) {
  Gui gui;
  for (const ui::ControlEntry& entry : ui::Controls()) {
    if (entry.kind != ui::ControlKind::kPushButton) continue;
    EXPECT_EQ(AccessibleName(gui.C(std::string(entry.name).c_str())), W(entry.text)) << entry.name;
  }
}

// Which controls get a name of their own, from the description alone.
TEST(ScreenReader, NameFromTheLabelOrTheFrame) {
  for (const ui::ControlEntry& entry : ui::Controls()) {
    const std::string_view name = AccessibleNameOf(entry);
    switch (entry.kind) {
      case ui::ControlKind::kPushButton:
      case ui::ControlKind::kGroupBox:
      case ui::ControlKind::kTransparentLabel:
      case ui::ControlKind::kStatusLine:
      case ui::ControlKind::kTabControl:
        EXPECT_TRUE(name.empty()) << entry.name;  // their own text names them
        break;
      case ui::ControlKind::kMultiLineEditBox:
        EXPECT_TRUE(name.empty()) << entry.name;  // off the screen, in no frame
        break;
      default:
        EXPECT_FALSE(name.empty()) << entry.name;
    }
  }
}

}  // namespace
}  // namespace quorrin::win32

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX classes{sizeof classes,
                               ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  CoUninitialize();
  return status;
}
