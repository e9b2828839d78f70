#include "ui/commands.h"

#include <random>
#include <string>

#include "download/download_folder.h"
#include "download/download_job.h"
#include "download/follow_check.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "ui/settings.h"
#include "ui/settings_folder.h"
#include "webtext/codepage.h"
#include "webtext/path_text.h"

namespace quorrin::ui {
namespace {

DownloadSettings TransferSettings(const App& app) {
  DownloadSettings settings;
  settings.proxy = app.proxy;
  settings.transfers = app.transfers;
  settings.retry = app.retry;
  settings.limitRate = app.limitRate;
  return settings;
}

// The `column` cells of the selected rows in row order, one a line; an empty
// cell gives no line. With no row selected the clipboard gets an empty text.
void CopyCell(App& app, int column) {
  Utf8 lines;
  for (int row : app.window.SelectedRows(nullptr)) {
    const std::optional<SongRow> song = app.songs->Row(row);
    if (!song) continue;
    const Utf8 cell = LocalToUtf8(CellOf(*song, column));
    if (cell.empty()) continue;
    if (!lines.empty()) lines += "\n"_u8;
    lines += cell;
  }
  app.desktop.CopyToClipboard(lines);
}

// Before a download job: the folder the box names, taken from the home
// folder when relative or "~", is created and checked, and given. When it
// cannot be used the user is told why, and nothing is given.
std::optional<std::filesystem::path> ReadyDownloadFolder(App& app) {
  const std::filesystem::path typed = app.window.GetPath(controls::kDownloadFolder, nullptr);
  const std::filesystem::path folder = WindowDownloadFolder(typed, HomeFolder());
  if (folder != typed) app.window.SetPath(controls::kDownloadFolder, folder, nullptr);
  const std::optional<FolderProblem> problem = PrepareDownloadFolder(folder);
  if (!problem) {
    // The next start, and a check the timer runs, take this folder. A store
    // that cannot be written costs only that.
    if (const auto settings = SettingsFolder()) RememberDownloadFolder(*settings, folder);
    return folder;
  }
  app.desktop.ShowModal(FolderProblemText(*problem), "错误"_u8);
  return std::nullopt;
}

// A download of `choice` into the folder the box names, once it is ready.
void DownloadFromWindow(App& app, DownloadChoice choice, std::vector<int> selected = {}) {
  std::optional<std::filesystem::path> folder = ReadyDownloadFolder(app);
  if (folder) StartDownload(app, choice, std::move(*folder), std::move(selected));
}

}  // namespace

void StartHarvest(App& app, WorkIdSource source) {
  StartJob(app.jobs, HarvestJob({std::move(source), app.hosts.shenquSite, app.proxy}, app.songs));
}

void StartDownload(App& app, DownloadChoice choice, std::filesystem::path folder,
                   std::vector<int> selected) {
  DownloadRequest request{choice, std::move(selected), std::move(folder), TransferSettings(app)};
  StartJob(app.jobs, DownloadJob(std::move(request), app.songs));
}

void HarvestHomePage(App& app) {
  StartHarvest(app, HomePageSource(app.hosts.shenquSite));
}
void HarvestDailyChart(App& app) {
  StartHarvest(app, DailyChartSource(app.hosts.shenquSite));
}
void HarvestMonthlyChart(App& app) {
  StartHarvest(app, MonthlyChartSource(app.hosts.shenquSite));
}
void HarvestAnchorWorks(App& app) {
  const Text number = app.window.GetText(controls::kAnchorNumber, nullptr);
  // A YY number is remembered with the settings (a store that cannot be
  // written costs only that); the number goes to the source as typed.
  if (const auto settings = SettingsFolder(); settings && IsYyNumber(number.view()))
    RememberAnchorNumber(*settings, std::string(number.view()));
  StartHarvest(app, AnchorWorksSource(app.hosts.mainSite, number));
}

void DownloadAll(App& app) {
  DownloadFromWindow(app, DownloadChoice::kAll);
}

void DownloadSelected(App& app) {
  DownloadFromWindow(app, DownloadChoice::kSelected, app.window.SelectedRows(nullptr));
}

void RetryFailed(App& app) {
  DownloadFromWindow(app, DownloadChoice::kFailedBefore);
}

void DownloadOnlyNew(App& app) {
  DownloadFromWindow(app, DownloadChoice::kOnlyNew);
}

void OpenDownloadFolder(App& app) {
  Desktop& desktop = app.desktop;
  const std::filesystem::path folder = app.window.GetPath(controls::kDownloadFolder, nullptr);
  StartJob(app.jobs, [&desktop, folder](JobContext& job) {
    if (!BeginJob(job)) return;
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
      if (job.Ended()) return;
      desktop.OpenFolder(folder);  // nothing is created: the folder must be there
    } else if (!job.Ask(events::FolderMissing{folder})) {
      return;
    }
    FinishJob(job);
  });
}

void CheckFollowedAnchors(App& app) {
  const std::optional<std::filesystem::path> settingsFolder = SettingsFolder();
  const Settings settings = settingsFolder ? LoadSettings(*settingsFolder).settings : Settings{};
  if (settings.followed.empty()) {
    app.desktop.ShowModal(kNothingFollowed, "提示"_u8);
    return;
  }
  const std::optional<std::filesystem::path> folder = ReadyDownloadFolder(app);
  if (!folder) return;
  FollowCheckRequest request{
      {}, app.hosts.mainSite, app.hosts.shenquSite, *folder, TransferSettings(app)};
  for (const FollowedAnchor& anchor : settings.followed) request.anchors.push_back(anchor.yyNumber);
  // A store that cannot be written costs the remembered check only; the
  // videos still come.
  request.remember = [at = *settingsFolder](const std::vector<AnchorChecked>& anchors) {
    RememberCheck(at, anchors);
  };
  StartJob(app.jobs, FollowCheckJob(std::move(request), app.songs));
}

void TryLuck(App& app) {
  app.desktop.ShowModal("开发中"_u8 + Utf8(std::string(29, '.')), kDefaultMessageTitle);
}

void OpenAnchorHome(App& app) {
  // The number goes into the address as typed, blanks included.
  const Text number = app.window.GetText(controls::kAnchorNumber, nullptr);
  app.desktop.OpenAddress("http://"_u8 + Utf8(app.hosts.mainSite) + "/u/"_u8 + LocalToUtf8(number));
}

void ChooseDownloadFolder(App& app) {
  // A chosen folder goes in unchanged; a cancel keeps the folder that was there.
  const std::filesystem::path chosen = app.desktop.ChooseFolder("请选择要移动的文件："_u8);
  if (!chosen.empty()) app.window.SetPath(controls::kDownloadFolder, chosen, nullptr);
}

void CopyPlayAddress(App& app) {
  CopyCell(app, kPlayAddressColumn);
}

void CopyDownloadAddress(App& app) {
  CopyCell(app, kDownloadAddressColumn);
}

void StopJobs(App& app) {
  // The presenter shows the stop, when a job was running.
  StopAllJobs(app.jobs);
}

Command CommandOf(CommandId id) {
  switch (id) {
    case CommandId::kHarvestHomePage:
      return HarvestHomePage;
    case CommandId::kTryLuck:
      return TryLuck;
    case CommandId::kHarvestMonthlyChart:
      return HarvestMonthlyChart;
    case CommandId::kHarvestDailyChart:
      return HarvestDailyChart;
    case CommandId::kHarvestAnchorWorks:
      return HarvestAnchorWorks;
    case CommandId::kOpenAnchorHome:
      return OpenAnchorHome;
    case CommandId::kChooseDownloadFolder:
      return ChooseDownloadFolder;
    case CommandId::kDownloadAll:
      return DownloadAll;
    case CommandId::kDownloadSelected:
      return DownloadSelected;
    case CommandId::kCopyPlayAddress:
      return CopyPlayAddress;
    case CommandId::kCopyDownloadAddress:
      return CopyDownloadAddress;
    case CommandId::kStopJobs:
      return StopJobs;
    case CommandId::kRetryFailed:
      return RetryFailed;
    case CommandId::kDownloadOnlyNew:
      return DownloadOnlyNew;
    case CommandId::kOpenDownloadFolder:
      return OpenDownloadFolder;
    case CommandId::kFollowAdd:
    case CommandId::kFollowRemove:
      return nullptr;  // run by the front ends through ui/follow_tab.h, with their FollowTab
    case CommandId::kCheckFollowed:
      return CheckFollowedAnchors;
  }
  return nullptr;
}

int RowToSelectForMenu(int rowUnderPointer, std::span<const int> selectedRows) {
  if (rowUnderPointer < 0) return -1;
  for (int row : selectedRows)
    if (row == rowUnderPointer) return -1;
  return rowUnderPointer;
}

Colour TickColour(uint64_t tickMs, uint64_t& offset) {
  const uint64_t seed = tickMs + offset;
  offset += 100 + (seed & 0xFF);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  std::uniform_int_distribution<int> component(0, 255);
  const int red = component(random);
  const int green = component(random);
  const int blue = component(random);
  return static_cast<Colour>(red + 256 * green + 65536 * blue);
}

void TimerTick(App& app, uint64_t tickMs) {
  app.window.SetTextColour(controls::kStatusLine, TickColour(tickMs, app.seedOffset), nullptr);
}

}  // namespace quorrin::ui
