/*
 * Keeps the follow tab's list of followed anchors: each change reloads the stored settings, edits
 * them in memory, saves them and redraws the list from memory. The tab's inStore flag says whether
 * memory matches the store; after a failed save it is false, so the next change edits the unsaved
 * memory instead of reloading over it. Adding trims and checks the typed number and refuses a
 * duplicate or a full list. Removing reads the numbers of the selected rows from memory, as shown,
 * before any reload.
 */
#include "ui/follow_tab.h"

#include <algorithm>
#include <ctime>
#include <string_view>

#include "ui/window_layer.h"

namespace quorrin::ui {
namespace {

// The number without the blanks around it: ASCII white space and the
// ideographic space a Chinese input method types.
std::string Trimmed(std::string_view text) {
  constexpr std::string_view kWideSpace = "\u3000";
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    if (std::string_view(" \t\r\n\v\f").find(text.front()) != std::string_view::npos) {
      text.remove_prefix(1);
      cut = true;
    } else if (text.starts_with(kWideSpace)) {
      text.remove_prefix(kWideSpace.size());
      cut = true;
    }
    // The front cut may have emptied the text, and back() on an empty view is not allowed.
    if (text.empty()) break;
    if (std::string_view(" \t\r\n\v\f").find(text.back()) != std::string_view::npos) {
      text.remove_suffix(1);
      cut = true;
    } else if (text.ends_with(kWideSpace)) {
      text.remove_suffix(kWideSpace.size());
      cut = true;
    }
  }
  return std::string(text);
}

bool IsFollowing(const Settings& settings, const std::string& yyNumber) {
  return std::any_of(settings.followed.begin(), settings.followed.end(),
                     [&](const FollowedAnchor& a) { return a.yyNumber == yyNumber; });
}

void Tell(FollowTab& tab, const std::string& text, const Utf8& title) {
  tab.desktop.ShowModal(Utf8(text), title);
}

// Before a change: the store's settings, unless memory holds changes the
// store could not take.
void TakeStore(FollowTab& tab) {
  // With no folder, or with memory holding changes the store lacks, memory is left as it is.
  if (!tab.folder || !tab.inStore) return;
  tab.settings = LoadSettings(*tab.folder).settings;
}

// After a change: the settings saved, a failure told, the list shown from memory.
void SaveAndShow(FollowTab& tab) {
  if (!tab.folder) {
    tab.inStore = false;
    Tell(tab, "找不到保存设置的文件夹，关注的主播只保留到程序关闭（可设置 QUORRIN_CONFIG_DIR）。",
         "错误"_u8);
  } else if (const std::string failed = SaveSettings(*tab.folder, tab.settings); !failed.empty()) {
    tab.inStore = false;
    Tell(tab, failed, "错误"_u8);
  } else {
    tab.inStore = true;
  }
  tab.view.ShowRows(FollowRows(tab.settings));
}

}  // namespace

Utf8 LastCheckText(int64_t secondsSince1970) {
  // Zero or less means the anchor was never checked.
  if (secondsSince1970 <= 0) return "-"_u8;
  const std::time_t at = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &at) != 0) return "-"_u8;
#else
  if (!localtime_r(&at, &local)) return "-"_u8;
#endif
  char text[64];
  // strftime returns 0 when the text does not fit the buffer.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return "-"_u8;
  return Utf8(std::string(text));
}

std::vector<FollowRow> FollowRows(const Settings& settings) {
  std::vector<FollowRow> rows;
  rows.reserve(settings.followed.size());
  for (const FollowedAnchor& a : settings.followed) {
    rows.push_back({Utf8(a.yyNumber), Utf8(std::to_string(a.works)),
                    Utf8(std::to_string(a.newAtLastCheck)), LastCheckText(a.lastCheck)});
  }
  return rows;
}

bool IsFollowTabCommand(CommandId id) {
  return id == CommandId::kFollowAdd || id == CommandId::kFollowRemove ||
         id == CommandId::kCheckFollowed;
}

void LoadFollowTab(FollowTab& tab) {
  tab.settings = tab.folder ? LoadSettings(*tab.folder).settings : Settings();
  // Without a folder memory starts empty and inStore false, so TakeStore never reloads.
  tab.inStore = tab.folder.has_value();
  tab.view.ShowRows(FollowRows(tab.settings));
}

void FollowAdd(FollowTab& tab) {
  const std::string number = Trimmed(tab.view.NumberText().value);
  if (number.empty()) {
    Tell(tab, "请先填写要关注的主播的YY号（1 到 20 位数字）。", "错误"_u8);
    return;
  }
  if (!IsYyNumber(number)) {
    Tell(tab, "“" + number + "”不是YY号：YY号是 1 到 20 位数字。", "错误"_u8);
    return;
  }
  TakeStore(tab);
  if (IsFollowing(tab.settings, number)) {
    Tell(tab, "已经关注了主播 " + number + "。", kDefaultMessageTitle);
    tab.view.ShowRows(FollowRows(tab.settings));
    return;
  }
  // Checked before Follow, so a full list gives a message and leaves the settings unchanged.
  if (tab.settings.followed.size() >= kMaxFollowedAnchors) {
    Tell(tab,
         "关注列表已满（最多 " + std::to_string(kMaxFollowedAnchors) + " 个主播），无法再关注 " +
             number + "。",
         "错误"_u8);
    tab.view.ShowRows(FollowRows(tab.settings));
    return;
  }
  Follow(tab.settings, number);
  SaveAndShow(tab);
}

void FollowRemove(FollowTab& tab) {
  // The rows are the anchors in memory, as the list shows them.
  std::vector<std::string> numbers;
  // Rows are read before TakeStore, so they index the list as last shown; a row outside it is
  // skipped.
  for (int row : tab.view.SelectedRows()) {
    if (row >= 0 && static_cast<size_t>(row) < tab.settings.followed.size())
      numbers.push_back(tab.settings.followed[static_cast<size_t>(row)].yyNumber);
  }
  if (numbers.empty()) {
    Tell(tab, "请先在列表中选中要移除的主播。", kDefaultMessageTitle);
    return;
  }
  TakeStore(tab);
  for (const std::string& number : numbers) Unfollow(tab.settings, number);
  SaveAndShow(tab);
}

void RefreshFollowList(FollowTab& tab) {
  tab.view.OnWindowThread([&tab] {
    if (tab.folder) {
      // Reloads whenever a folder is set, whatever inStore was, and marks memory as matching the
      // store.
      tab.settings = LoadSettings(*tab.folder).settings;
      tab.inStore = true;
    }
    tab.view.ShowRows(FollowRows(tab.settings));
  });
}

}  // namespace quorrin::ui
