/*
 * Holds the window's layout as constant tables. Each control entry gives its name, kind, parent
 * control by name, tab index (-1 when it sits on no tab), four numbers of place and size, text,
 * and optionally a role or a command. The tabs, the two lists' columns and the song menu sit
 * beside it. The accessors only hand out spans over these tables or search them, so every front
 * end builds the same window from one description.
 */
#include "ui/window_description.h"

#include <array>

#include "ui/program_about.h"

namespace quorrin::ui {
namespace {

using K = ControlKind;
using C = CommandId;
using R = ControlRole;

// Uses "\r\n" line breaks throughout, and is the text of the label on tab 使用说明.
constexpr std::string_view kHelp =
    "【Zandrel】Quorrin\r\n\r\n主播神曲下载工具，集合首页、日榜、月榜等系列的神曲采集下载功能\r\n"
    "\r\n\r\n使用方法：\r\n\r\n（一）首页、日榜、月榜、随机都为直接点击按钮即可，选择保存目录，可以"
    "选择单个下载或者全部下载都可以。\r\n\r\n\r\n（二）自定义主播ID\r\n\r\n1.获取主播YY号填入到主播"
    "ID文本框\r\n\r\n2.点击获取神曲，即可获取的该主播的所有可下载神曲（暂不支持直播回放）\r\n\r\n其"
    "他功能有待开发";

// One control a line.
// clang-format off
constexpr ControlEntry kControls[] = {
    {"选择夹1", K::kTabControl, "", -1, 2, 3, 502, 607, ""},
    // Tab 多玩YY
    {"分组框1", K::kGroupBox, "选择夹1", 0, 12, 29, 482, 336, "神曲", R::kSongGroup},
    {"超级列表框1", K::kListView, "分组框1", 0, 10, 18, 464, 312, "", R::kSongList},
    {"分组框5", K::kGroupBox, "选择夹1", 0, 12, 367, 480, 64, "下载目录"},
    {"编辑框3", K::kEditBox, "分组框5", 0, 17, 23, 248, 24, "", R::kDownloadFolder},
    {"按钮7", K::kPushButton, "分组框5", 0, 291, 23, 72, 24, "选择目录", {}, C::kChooseDownloadFolder},
    {"按钮8", K::kPushButton, "分组框5", 0, 376, 23, 72, 24, "下载全部", {}, C::kDownloadAll},
    {"分组框2", K::kGroupBox, "选择夹1", 0, 11, 441, 480, 156, "下载选项"},
    {"分组框3", K::kGroupBox, "分组框2", 0, 16, 18, 200, 128, ""},
    {"按钮1", K::kPushButton, "分组框3", 0, 17, 29, 72, 24, "获取首页", {}, C::kHarvestHomePage},
    {"按钮2", K::kPushButton, "分组框3", 0, 104, 29, 72, 24, "试试手气", {}, C::kTryLuck},
    {"按钮4", K::kPushButton, "分组框3", 0, 16, 78, 72, 24, "获取日榜", {}, C::kHarvestDailyChart},
    {"按钮3", K::kPushButton, "分组框3", 0, 103, 78, 72, 24, "获取月榜", {}, C::kHarvestMonthlyChart},
    {"分组框4", K::kGroupBox, "分组框2", 0, 225, 18, 240, 128, "自定义获取（不会请查看使用说明）"},
    {"透明标签2", K::kTransparentLabel, "分组框4", 0, 18, 26, 56, 24, "主播ID:"},
    {"编辑框1", K::kEditBox, "分组框4", 0, 80, 26, 144, 24, kDefaultYyNumber, R::kAnchorNumber},
    {"按钮5", K::kPushButton, "分组框4", 0, 24, 74, 88, 32, "获取神曲", {}, C::kHarvestAnchorWorks},
    {"按钮6", K::kPushButton, "分组框4", 0, 128, 74, 88, 32, "打开主页", {}, C::kOpenAnchorHome},
    // Tab 赞助
    {"分组框6", K::kGroupBox, "选择夹1", 1, 5, 28, 488, 576, "开发不易"},
    {"分组框9", K::kGroupBox, "分组框6", 1, 14, 48, 220, 220, "微信"},
    {"图片框1", K::kPictureBox, "分组框9", 1, 11, 17, 192, 192, ""},
    {"分组框10", K::kGroupBox, "分组框6", 1, 252, 47, 220, 220, "支付宝"},
    {"图片框2", K::kPictureBox, "分组框10", 1, 16, 18, 192, 192, ""},
    {"分组框11", K::kGroupBox, "分组框6", 1, 14, 312, 220, 220, "QQ"},
    {"图片框3", K::kPictureBox, "分组框11", 1, 12, 19, 192, 192, ""},
    {"分组框12", K::kGroupBox, "分组框6", 1, 252, 312, 220, 220, "网址"},
    {"图片框4", K::kPictureBox, "分组框12", 1, 14, 19, 192, 192, ""},
    // Tab 使用说明
    {"分组框7", K::kGroupBox, "选择夹1", 2, 5, 28, 488, 576, "说明介绍"},
    {"透明标签3", K::kTransparentLabel, "分组框7", 2, 10, 25, 472, 544, kHelp},
    // Tab 关于
    {"分组框8", K::kGroupBox, "选择夹1", 3, 5, 28, 488, 576, "关于"},
    {"超文本浏览框1", K::kAboutView, "分组框8", 3, 9, 17, 471, 552, ""},
    // Tab 关注
    {"分组框13", K::kGroupBox, "选择夹1", 4, 5, 28, 488, 576, "关注的主播"},
    {"超级列表框2", K::kListView, "分组框13", 4, 10, 18, 468, 502, "", R::kFollowList},
    {"透明标签4", K::kTransparentLabel, "分组框13", 4, 14, 534, 44, 24, "YY号:"},
    {"编辑框4", K::kEditBox, "分组框13", 4, 60, 534, 144, 24, kDefaultYyNumber, R::kFollowNumber},
    {"按钮9", K::kPushButton, "分组框13", 4, 228, 534, 72, 24, "添加", {}, C::kFollowAdd},
    {"按钮10", K::kPushButton, "分组框13", 4, 317, 534, 72, 24, "移除", {}, C::kFollowRemove},
    {"按钮11", K::kPushButton, "分组框13", 4, 406, 534, 72, 24, "检查全部", {}, C::kCheckFollowed},
    // The client area below the tabs, and the hidden ID buffer outside it.
    {"透明标签1", K::kStatusLine, "", -1, 0, 615, 504, 16, "【Zandrel】Quorrin......",
     R::kStatusLine},
    {"编辑框2", K::kMultiLineEditBox, "", -1, 536, 144, 120, 200, "", R::kIdBuffer},
};
// clang-format on

constexpr std::string_view kTabs[] = {"多玩YY", "赞助", "使用说明", "关于", "关注"};

// The five song-list columns with their widths.
constexpr ColumnEntry kColumns[] = {
    {"ID", 50}, {"神曲名称", 120}, {"播放地址", 145}, {"下载地址", 145}, {"神曲ID", 80},
};

// These four columns follow FollowRow's order, one for each of the kFollowColumnCount fields.
constexpr ColumnEntry kFollowColumns[] = {
    {"YY号", 170},
    {"作品", 70},
    {"新作品", 70},
    {"上次检查", 130},
};

// The entry with empty text carries no command and stands between the two groups of song commands.
constexpr MenuEntry kMenu[] = {
    {"下载选中神曲", C::kDownloadSelected},
    {"复制播放地址", C::kCopyPlayAddress},
    {"复制下载地址", C::kCopyDownloadAddress},
    {"停止当前进行操作", C::kStopJobs},
    {""},
    {"重新下载失败的神曲", C::kRetryFailed},
    {"只下载新的神曲", C::kDownloadOnlyNew},
    {"打开下载目录", C::kOpenDownloadFolder},
};

}  // namespace

// A span over the constant table, valid for the whole run; no entry is copied.
std::span<const ControlEntry> Controls() {
  return kControls;
}

// A linear search that returns the first control with that name, or nullptr when none matches.
const ControlEntry* FindControl(std::string_view name) {
  for (const ControlEntry& c : kControls)
    if (c.name == name) return &c;
  return nullptr;
}

// Returns the first control with that role. With no match it falls back to the tab control at
// index 0 instead of failing.
const ControlEntry& ControlOf(ControlRole role) {
  for (const ControlEntry& c : kControls)
    if (c.role == role) return c;
  return kControls[0];  // every role has its control: the tests hold each
}

// The control's name field, e.g. FormName(ControlRole::kFollowList) gives "超级列表框2".
std::string_view FormName(ControlRole role) {
  return ControlOf(role).name;
}

// Tab texts in index order, so a control's tab field of 4 means 关注.
std::span<const std::string_view> TabTexts() {
  return kTabs;
}

std::span<const ColumnEntry> SongColumns() {
  return kColumns;
}

std::span<const ColumnEntry> FollowColumns() {
  return kFollowColumns;
}

std::span<const MenuEntry> SongMenu() {
  return kMenu;
}

std::string_view HelpText() {
  return kHelp;
}

std::string_view BuiltInAboutHtml() {
  // Built once, on the first call. The view points into a static string, so it stays valid until
  // the program ends.
  static const std::string html = ProgramAboutHtml();
  return html;
}

}  // namespace quorrin::ui
