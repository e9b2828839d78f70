// What the window is, said once for every front end: each control with its
// kind, parent, tab page, place, size and initial text, in creation order;
// the window's title and client size; the tabs, the columns of the song list
// and of the followed anchors, the popup menu and the timer. A front end builds its controls by
// walking this table. Texts are UTF-8; places and sizes are pixels at 96 DPI, relative to the
// parent (a tab page's controls to the tab control).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ui/window_layer.h"

namespace quorrin::ui {

enum class ControlKind {
  kTabControl,
  kGroupBox,
  kPushButton,
  kEditBox,           // single line
  kMultiLineEditBox,  // the hidden ID buffer
  kListView,          // report view: the song list, the followed anchors
  kTransparentLabel,  // text drawn on the parent's background; text with line
                      // breaks ("\r\n") shows as paragraphs: wrapped, from the top left
  kPictureBox,        // a stretched picture: the sponsor codes
  kAboutView,         // shows the about page
  kStatusLine,        // a transparent label whose colour the timer sets
};

// What a push button or a menu item does: one command each.
enum class CommandId {
  kHarvestHomePage,       // 获取首页
  kTryLuck,               // 试试手气
  kHarvestMonthlyChart,   // 获取月榜
  kHarvestDailyChart,     // 获取日榜
  kHarvestAnchorWorks,    // 获取神曲
  kOpenAnchorHome,        // 打开主页
  kChooseDownloadFolder,  // 选择目录
  kDownloadAll,           // 下载全部
  kDownloadSelected,      // 下载选中神曲
  kCopyPlayAddress,       // 复制播放地址
  kCopyDownloadAddress,   // 复制下载地址
  kStopJobs,              // 停止当前进行操作
  kRetryFailed,           // 重新下载失败的神曲
  kDownloadOnlyNew,       // 只下载新的神曲
  kOpenDownloadFolder,    // 打开下载目录
  kFollowAdd,             // 添加 (tab 关注)
  kFollowRemove,          // 移除 (tab 关注)
  kCheckFollowed,         // 检查全部 (tab 关注)
};

struct ControlEntry {
  std::string_view name;  // the form name: the control's object and accessible name
  ControlKind kind;
  std::string_view parent;  // empty: the window's client area
  int page;                 // tab page (0 to 4) for controls on the tab control, -1 otherwise
  int x, y, width, height;
  std::string_view text;  // initial text or caption (UTF-8)
  // The role through which commands and jobs reach the control, if any.
  std::optional<ControlRole> role = std::nullopt;
  // A push button's command.
  std::optional<CommandId> command = std::nullopt;
};

struct ColumnEntry {
  std::string_view header;
  int width;
};

inline constexpr std::string_view kWindowTitle = "[Zandrel]Quorrin V1.0";
inline constexpr int kClientWidth = 505;
inline constexpr int kClientHeight = 633;
inline constexpr int kTimerIntervalMs = 1000;
inline constexpr std::string_view kTimerName = "时钟1";
inline constexpr std::string_view kMenuName = "菜单";

// Every control, in creation order. The default download folder (`编辑框3`)
// is the desktop's, so its text here is empty and the front end fills it.
std::span<const ControlEntry> Controls();
// The control of that form name; null when there is none.
const ControlEntry* FindControl(std::string_view name);
// The control of that role.
const ControlEntry& ControlOf(ControlRole role);
// Its form name, as the front ends name the control.
std::string_view FormName(ControlRole role);

std::span<const std::string_view> TabTexts();
std::span<const ColumnEntry> SongColumns();
// The columns of the followed anchors' list on the tab 关注: YY号, 作品,
// 新作品, 上次检查.
std::span<const ColumnEntry> FollowColumns();

// The popup menu "菜单" of the song list, items in order. A separator stands
// between the items of the original four and the ones added after them.
struct MenuEntry {
  std::string_view text;                            // empty: a separator
  std::optional<CommandId> command = std::nullopt;  // none for a separator
};
std::span<const MenuEntry> SongMenu();

// The help text, with "\r\n" line breaks: the text of the usage tab's label.
std::string_view HelpText();
// The program's own about text (HTML), shown in the about view until the
// about page arrives, and for good when it cannot be fetched.
std::string_view BuiltInAboutHtml();
// The initial text of the anchor's YY number box.
inline constexpr std::string_view kDefaultYyNumber = "28581146";

}  // namespace quorrin::ui
