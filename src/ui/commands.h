// The window's commands, one plain function each, over the window layer, the
// job control, the site hosts and the desktop. A front end binds its events
// to these and does nothing else with them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "download/download_job.h"
#include "harvest/sources.h"
#include "jobs/job_control.h"
#include "ui/desktop.h"
#include "ui/hosts.h"
#include "ui/window_description.h"
#include "ui/window_layer.h"
#include "ui/window_presenter.h"

namespace quorrin::ui {

// What the commands act on; one per window, on the window thread. It owns
// the song list, which the window's list control shows. The jobs' events
// reach the window through its WindowPresenter, set as the jobs' presenter.
struct App {
  WindowLayer& window;
  JobControl& jobs;
  SiteHosts hosts;
  Desktop& desktop;
  uint64_t seedOffset = 0;  // the timer's running offset
  // The proxy for the jobs: unset for the system's, "" for none.
  std::optional<std::string> proxy = std::nullopt;
  // Transfers a download job runs at once.
  int transfers = kDefaultTransfers;
  // Pauses before a failed transfer's further tries.
  RetryPolicy retry = {};
  // Bytes a second for a whole download job; 0: no limit.
  int64_t limitRate = 0;
  // The rows of the last harvest and each one's outcome in the last download.
  std::shared_ptr<SongList> songs = std::make_shared<SongList>();
};

using Command = void (*)(App&);

void HarvestHomePage(App& app);       // 按钮1 获取首页
void HarvestDailyChart(App& app);     // 按钮4 获取日榜
void HarvestMonthlyChart(App& app);   // 按钮3 获取月榜
void HarvestAnchorWorks(App& app);    // 按钮5 获取神曲
void DownloadAll(App& app);           // 按钮8 下载全部
void TryLuck(App& app);               // 按钮2 试试手气
void OpenAnchorHome(App& app);        // 按钮6 打开主页
void ChooseDownloadFolder(App& app);  // 按钮7 选择目录
// The popup menu's items.
void DownloadSelected(App& app);     // 下载选中神曲
void CopyPlayAddress(App& app);      // 复制播放地址
void CopyDownloadAddress(App& app);  // 复制下载地址
void StopJobs(App& app);             // 停止当前进行操作
void RetryFailed(App& app);          // 重新下载失败的神曲
void DownloadOnlyNew(App& app);      // 只下载新的神曲
void OpenDownloadFolder(App& app);   // 打开下载目录
// 检查全部 on the 关注 tab: every followed anchor's new works into the
// download folder, as one job; what each anchor gave is remembered in the
// settings before the download starts.
void CheckFollowedAnchors(App& app);

// Shown when 检查全部 finds no followed anchor.
inline const Utf8 kNothingFollowed = "还没有关注的主播：请先在上面输入YY号，点击“添加”"_u8;

// What the commands start: a harvest from `source`, and a download of
// `choice` into `folder`, made ready before (`selected`: the rows for
// DownloadChoice::kSelected).
void StartHarvest(App& app, WorkIdSource source);
void StartDownload(App& app, DownloadChoice choice, std::filesystem::path folder,
                   std::vector<int> selected = {});

// The function of a command of the window description.
Command CommandOf(CommandId id);

// A right click over the song list, as file managers take it: the row to
// select alone before the menu shows when the pointer is over a row outside
// the selection; -1 to keep the selection as it is (the pointer is over a
// selected row or over no row).
int RowToSelectForMenu(int rowUnderPointer, std::span<const int> selectedRows);

// The timer's colour for a tick at `tickMs` milliseconds: a generator
// reseeded from the tick count plus the running offset, which moves on at
// every tick so that two ticks within one millisecond still differ.
Colour TickColour(uint64_t tickMs, uint64_t& offset);
// One tick of the timer: the status line takes a new colour.
void TimerTick(App& app, uint64_t tickMs);

}  // namespace quorrin::ui
