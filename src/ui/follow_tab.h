// The tab 关注: the followed anchors of the settings store as the list shows
// them, and its commands 添加 and 移除. The settings live here, in the
// window's state; the list control and the number box only show them and
// take input. Every front end draws the same rows from FollowRows.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/desktop.h"
#include "ui/settings.h"
#include "ui/window_description.h"
#include "webtext/text.h"

namespace quorrin::ui {

// One row of the list: YY号, 作品, 新作品, 上次检查 (UTF-8).
inline constexpr size_t kFollowColumnCount = 4;
using FollowRow = std::array<Utf8, kFollowColumnCount>;

// A time of the last check as local "YYYY-MM-DD HH:MM"; "-" for never (0).
Utf8 LastCheckText(int64_t secondsSince1970);
// The list's rows: one for each followed anchor, in the store's order.
std::vector<FollowRow> FollowRows(const Settings& settings);

// What the tab's commands ask of a window: the number box and the list.
class FollowView {
 public:
  virtual ~FollowView() = default;
  // The number box's text.
  virtual Utf8 NumberText() = 0;
  // The list's selected rows, ascending.
  virtual std::vector<int> SelectedRows() = 0;
  // Replaces the list's rows with `rows`.
  virtual void ShowRows(const std::vector<FollowRow>& rows) = 0;
  // Runs `call` on the window thread: at once when called there, else soon
  // after; never once the window is gone.
  virtual void OnWindowThread(std::function<void()> call) = 0;
};

// The tab's state, one per window, used on the window thread.
struct FollowTab {
  FollowView& view;
  Desktop& desktop;
  // Where quorrin.ini lives; none: the changes stay in memory.
  std::optional<std::filesystem::path> folder;
  Settings settings = {};
  // Whether `settings` is what the store holds (its last load or save
  // worked): a change then starts from the store again, so that what the
  // terminal program wrote meanwhile is kept.
  bool inStore = false;
};

// Whether the command is one of the tab 关注's, which the front ends run
// through this module: 添加, 移除, 检查全部.
bool IsFollowTabCommand(CommandId id);

// Reads the settings of the tab's folder and shows their anchors.
void LoadFollowTab(FollowTab& tab);
// 添加 (and Enter in the box): follows the box's YY number, trimmed, saves
// the settings and shows the list. A number that is not 1 to 20 digits, one
// already followed, a full list, a store that cannot be written: each is
// told in a message box.
void FollowAdd(FollowTab& tab);
// 移除 (and Delete in the list): stops following the selected rows' anchors
// and saves the settings.
void FollowRemove(FollowTab& tab);
// From any thread: reads the settings again and redraws the list on the
// window thread (after a check has saved what it found).
void RefreshFollowList(FollowTab& tab);

}  // namespace quorrin::ui
