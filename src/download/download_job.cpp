#include "download/download_job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

#include "download/file_name.h"
#include "download/file_system.h"
#include "download/saved_index.h"
#include "download/transfer_pool.h"
#include "harvest/song_list.h"
#include "webtext/codepage.h"
#include "webtext/path_text.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(250);  // four a second at most
constexpr size_t kFailuresListed = 10;
// Characters of a title in the status line while several rows download.
constexpr size_t kStatusTitleCharacters = 10;

Text Local(const Utf8& text) {
  return Utf8ToLocal(text);
}

// The row with its title cut to kStatusTitleCharacters, for status texts
// whose counts must stay inside the window's line.
events::DownloadStarted WithShortTitle(events::DownloadStarted row) {
  const Utf8 title = LocalToUtf8(row.title);
  size_t at = 0;
  for (size_t k = 0; k < kStatusTitleCharacters && at < title.size(); ++k)
    at += utf8::At(title.view(), at).length;
  if (at < title.size()) row.title = Utf8ToLocal(Utf8(title.value.substr(0, at)) + "…"_u8);
  return row;
}

}  // namespace

Text ProgressText(int64_t received, int64_t total) {
  constexpr double kMB = 1024.0 * 1024.0;
  char buffer[64];
  if (total > 0) {
    const int percent = static_cast<int>(received * 100 / total);
    std::snprintf(buffer, sizeof buffer, "%d%%  %.1f/%.1f MB", percent, received / kMB,
                  total / kMB);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f MB", received / kMB);
  }
  return Text(std::string(buffer));
}

Text DownloadStatusText(const events::DownloadStarted& row) {
  Text text = Local("当前下载神曲："_u8) + row.title;
  if (row.count > 0)
    text += Local("（"_u8) + NumberText(row.index) + "/"_t + NumberText(row.count) + Local("）"_u8);
  return text;
}

Text DownloadStatusText(const events::DownloadStarted& row, const events::Progress& progress) {
  return DownloadStatusText(row) + "  "_t + ProgressText(progress.received, progress.total);
}

Text DownloadStatusText(const events::DownloadStarted& first, int underway, int done,
                        int64_t bytes) {
  char total[32];
  std::snprintf(total, sizeof total, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return DownloadStatusText(WithShortTitle(first)) + Local("等 "_u8) + NumberText(underway) +
         Local(" 首  已完成 "_u8) + NumberText(done) + "/"_t + NumberText(first.count) +
         Local("  共 "_u8) + Text(std::string(total));
}

Utf8 RetryText(const events::Retrying& retry) {
  const long long seconds = (retry.pauseMillis + 999) / 1000;  // a pause is never shown as 0 s
  return retry.words + "，"_u8 + Utf8(std::to_string(seconds)) + " 秒后第 "_u8 +
         Utf8(std::to_string(retry.attempt)) + " 次尝试"_u8;
}

Text DownloadStatusText(const events::DownloadStarted& row, const events::Retrying& retry) {
  return DownloadStatusText(WithShortTitle(row)) + "  "_t + Utf8ToLocal(RetryText(retry));
}

namespace {

Text CountText(const Utf8& label, int n) {
  return Local(label) + NumberText(n) + Local(" 首"_u8);
}

}  // namespace

DownloadMessage MessageOf(const events::DownloadEnded& ended) {
  if (!ended.counted) {
    if (ended.outcome.kind == RowOutcome::kFailed)
      return {Local("神曲下载失败："_u8) + ended.outcome.reason, Local("错误"_u8),
              Local("神曲下载失败："_u8) + ended.title};
    return {Local("神曲下载完成"_u8), Local("OK"_u8),
            Local("神曲下载成功，快打开下载目录去看看吧！！！"_u8)};
  }
  if (ended.failures.empty() && !ended.onlyNew)
    return {Local("所有神曲下载完成"_u8), Local("OK"_u8),
            Local("所有神曲下载成功，快打开下载目录去看看吧！！！"_u8)};
  Text summary = CountText("神曲下载完成：成功 "_u8, ended.saved);
  if (ended.onlyNew) summary += CountText("，跳过 "_u8, ended.skipped);
  summary += CountText("，失败 "_u8, static_cast<int>(ended.failures.size()));
  Text text;
  for (const Text& line : ended.heading) text += line + "\n"_t;
  text += summary;
  for (size_t i = 0; i < ended.failures.size() && i < kFailuresListed; ++i)
    text += "\n"_t + ended.failures[i];
  if (ended.failures.size() > kFailuresListed) text += "\n"_t + Local("……"_u8);
  return {text, Local("下载结果"_u8), summary};
}

DownloadMessage MessageOf(const events::NothingToDownload& nothing) {
  const Utf8 text = nothing.why == events::NothingToDownload::kNoneSelected
                        ? "请先选中要下载的神曲"_u8
                        : "没有需要重新下载的神曲"_u8;
  return {Local(text), Local("提示"_u8), std::nullopt};
}

WrittenFiles::WrittenFiles(std::initializer_list<std::filesystem::path> paths) {
  for (const auto& p : paths) Insert(p);
}

bool WrittenFiles::Contains(const std::filesystem::path& path) const {
  return keys_.count(NameKey(PathToUtf8(path)).value) > 0;
}

void WrittenFiles::Insert(const std::filesystem::path& path) {
  keys_.insert(NameKey(PathToUtf8(path)).value);
}

std::filesystem::path TargetPath(const std::filesystem::path& folder, const Text& title,
                                 const Text& workId, const WrittenFiles& written) {
  return TargetPath(folder, title, workId,
                    [&](const std::filesystem::path& path) { return written.Contains(path); });
}

std::filesystem::path TargetPath(const std::filesystem::path& folder, const Text& title,
                                 const Text& workId,
                                 const std::function<bool(const std::filesystem::path&)>& taken) {
  const Utf8 title8 = LocalToUtf8(title), id8 = LocalToUtf8(workId);
  std::filesystem::path path = folder / PathFromUtf8(SafeFileName(title8, id8) + ".mp4"_u8);
  if (!taken(path)) return path;
  const std::string id = SafeFileName(id8, Utf8(), "").value;
  for (int k = 1;; ++k) {
    std::string number;
    if (k > 1) number.append(" ").append(std::to_string(k));
    // The tag leaves at least one byte of the title: " (" + ID + number + ")".
    const size_t idRoom = kMaxFileNameBytes - 1 - 4 - 3 - number.size();
    std::string tagText = " (";
    tagText.append(CutUtf8(Utf8(id), idRoom).value).append(number).append(")");
    const Utf8 tag(std::move(tagText));
    const Utf8 name = SafeFileName(title8, id8, tag.value + ".mp4") + tag + ".mp4"_u8;
    path = folder / PathFromUtf8(name);
    if (!taken(path)) return path;
  }
}

namespace {

// One row of a download job, decided on the job's thread before its
// transfer starts.
struct Plan {
  events::DownloadStarted started;
  RowTask task;
  WorkId workId;      // as the row holds it
  bool skip = false;  // only-new: the folder holds this work already
};

// Decides each row's file name as the rows come, in row order, so that names
// never depend on which transfer ends first. A name is taken when an earlier
// row of this job has it, or the folder holds a file that its index records
// for another work.
class Planner {
 public:
  Planner(DownloadChoice choice, const std::filesystem::path& folder, const SavedIndex& index,
          bool counted, int count)
      : choice_(choice), folder_(folder), index_(index), counted_(counted), count_(count) {}

  Plan Next(int row, const SongRow& song) {
    Plan plan;
    const Text& title = song.title;
    ++planned_;
    plan.started = {row, counted_ ? planned_ : 0, counted_ ? count_ : 0, title};
    plan.workId = song.workId;
    plan.task.row = row;
    plan.task.address = song.downloadAddress;
    plan.task.workId = LocalToUtf8(plan.workId);
    if (choice_ == DownloadChoice::kOnlyNew) {
      const auto saved = index_.SavedFile(plan.task.workId);
      if (saved && FileSize(*saved) >= 1) {
        plan.skip = true;
        written_.Insert(*saved);  // a later row of the same title takes the next name
        return plan;
      }
    }
    if (!folder_.empty() && !plan.task.address.empty()) {
      plan.task.target =
          TargetPath(folder_, title, plan.workId, [&](const std::filesystem::path& path) {
            return written_.Contains(path) ||
                   (index_.HeldByOtherWork(path, plan.task.workId) && PathExists(path));
          });
      written_.Insert(plan.task.target);
    }
    return plan;
  }

 private:
  DownloadChoice choice_;
  std::filesystem::path folder_;
  const SavedIndex& index_;
  bool counted_;
  int count_;
  int planned_ = 0;
  WrittenFiles written_;
};

// Runs plans as they are added, up to `transfers` at once, telling each
// start, progress, retry and outcome from the job's own thread (so the
// window and the listener hear one job from one thread).
class PlanRunner {
 public:
  PlanRunner(JobContext& job, size_t slots, const DownloadSettings& settings, SavedIndex& index)
      : job_(job),
        index_(index),
        settings_(settings),
        parts_(std::make_shared<PartFiles>()),
        // A stop takes the job's part files away with it.
        removeParts_(job.StopToken(), [parts = parts_] { parts->RemoveAll(); }),
        network_(Network::ForJob(settings.proxy)),
        rateLimit_(settings.limitRate > 0 ? std::make_shared<RateLimit>(settings.limitRate)
                                          : nullptr),
        transfers_(static_cast<size_t>(std::clamp(settings.transfers, 1, kMaxTransfers))),
        // Ending the job stops every fetch and pause at once; the pool joins
        // its threads before the job's worker leaves.
        pool_(slots, job.StopToken(), kProgressInterval,
              settings.startThread ? settings.startThread : TransferPool::StartThread) {}

  // Queues a plan; it starts once fewer than `transfers` run.
  void Add(Plan plan) {
    plans_.push_back(std::move(plan));
    outcomes_.emplace_back();
  }
  // A plan that ends at once with `outcome`, told as after a transfer.
  void AddEnded(Plan plan, const RowOutcome& outcome) {
    Add(std::move(plan));
    ++next_;
    Finish(plans_.size() - 1, outcome);
  }
  void StartQueued() {
    while (pool_.Underway().size() < transfers_ && next_ < plans_.size() && !job_.Ended())
      Start(next_++);
  }
  bool Idle() const { return next_ == plans_.size() && pool_.Underway().empty(); }

  // Waits for the transfers' news, or until `until`, and tells it.
  void Wait(std::optional<std::chrono::steady_clock::time_point> until) {
    const std::vector<TransferPool::News> seen = pool_.Drain(until);
    if (job_.Ended()) return;
    std::vector<events::Progress> told;
    for (const TransferPool::News& news : seen) {
      const events::DownloadStarted& started = plans_[news.slot].started;
      for (events::Retrying retry : news.retries) {
        retry.index = started.index;
        retry.count = started.count;
        retry.title = started.title;
        job_.Tell(retry);
      }
      if (news.done) {
        if (news.outcome.kind == RowOutcome::kStopped) continue;  // the job was ended
        bytesBefore_ += news.received;
        Finish(news.slot, news.outcome);
      } else if (news.progressToTell) {
        told.push_back({started.row, news.received, news.total});
      }
    }
    if (!told.empty()) {
      for (const auto& p : told) job_.Tell(p);
      const std::vector<size_t>& underway = pool_.Underway();
      const events::Progress* firstTold = nullptr;
      for (const auto& p : told)
        if (!underway.empty() && p.row == plans_[underway.front()].started.row) firstTold = &p;
      TellUnderway(firstTold);
    }
  }

  // Joins every transfer; each plan's outcome in plan order, nothing when
  // the job was ended.
  std::optional<std::vector<RowOutcome>> End() {
    pool_.JoinAll();
    if (job_.Ended()) {
      // The stop's own cleanup may not have run yet (the drain woke first),
      // and leaving unregisters it: the transfers are joined, so nothing adds
      // a part file after this.
      parts_->RemoveAll();
      return std::nullopt;
    }
    return outcomes_;
  }

  const std::deque<Plan>& Plans() const { return plans_; }

 private:
  // Where the job stands: the first row under way, with its own bytes when
  // they were just told (`firstTold`).
  void TellUnderway(const events::Progress* firstTold) {
    const std::vector<size_t>& underway = pool_.Underway();
    if (underway.empty()) return;
    events::DownloadUnderway where;
    where.first = plans_[underway.front()].started;
    where.underway = static_cast<int>(underway.size());
    where.done = done_;
    where.bytes = bytesBefore_ + pool_.BytesUnderway();
    if (firstTold) where.firstProgress = *firstTold;
    job_.Tell(where);
  }
  void Finish(size_t i, const RowOutcome& outcome) {
    outcomes_[i] = outcome;
    ++done_;
    job_.Tell(events::RowFinished{plans_[i].started.row, plans_[i].started.title, outcome});
  }
  void Start(size_t i) {
    const Plan& plan = plans_[i];
    if (plan.skip) return Finish(i, {RowOutcome::kSkipped, {}});
    job_.Tell(plan.started);
    TransferEnv env{
        job_.token(),        network_,  parts_, &index_, {}, settings_.retry, pool_.ProgressOf(i),
        pool_.RetryingOf(i), rateLimit_};
    // A deque keeps each plan where it is while later ones are added.
    if (!pool_.Start(i,
                     [env = std::move(env), &task = plan.task] { return TransferRow(env, task); }))
      return Finish(i, {RowOutcome::kFailed, Local("无法启动下载线程"_u8), RowOutcome::kNoThread});
    TellUnderway(nullptr);
  }

  JobContext& job_;
  SavedIndex& index_;
  const DownloadSettings& settings_;
  std::shared_ptr<PartFiles> parts_;
  std::stop_callback<std::function<void()>> removeParts_;
  Network network_;
  std::shared_ptr<RateLimit> rateLimit_;
  size_t transfers_;
  std::deque<Plan> plans_;
  std::vector<RowOutcome> outcomes_;
  size_t next_ = 0;
  int done_ = 0;
  int64_t bytesBefore_ = 0;  // of the rows that ended
  TransferPool pool_;        // last: joins its transfers before the plans go
};

// Takes the folder's lock, trying again while another job holds it, up to
// `wait`; kBusy when the wait ran out, nothing when the job was ended.
std::optional<FolderLock::Outcome> TakeFolder(JobContext& job, FolderLock& lock,
                                              const std::filesystem::path& file,
                                              std::chrono::milliseconds wait) {
  constexpr auto kTryAgain = std::chrono::milliseconds(100);
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const FolderLock::Outcome outcome = lock.TryTake(file);
    if (outcome != FolderLock::kBusy || std::chrono::steady_clock::now() >= until) return outcome;
    if (!job.token().SleepFor(kTryAgain)) return std::nullopt;
  }
}

const RowOutcome& FolderBusy() {
  static const RowOutcome busy{RowOutcome::kFailed, Local("另一个下载正在使用此目录"_u8),
                               RowOutcome::kFolderBusy};
  return busy;
}

// The folder's one writer from here to the job's end: its names, its index
// and its part files are this job's alone. The lock is held on the index.
// Whether another download holds it; nothing when the job was ended.
std::optional<bool> TakeFolderFor(JobContext& job, FolderLock& lock,
                                  const DownloadRequest& request) {
  if (request.folder.empty()) return false;
  const auto taken =
      TakeFolder(job, lock, SavedIndexPath(request.folder), request.settings.folderWait);
  if (!taken) return std::nullopt;
  if (*taken == FolderLock::kTaken) RemoveLeftParts(request.folder);
  return *taken == FolderLock::kBusy;
}

// Records each row's outcome in the list, tells the job's end and its
// summary. False when the job was ended.
bool EndDownload(JobContext& job, const std::deque<Plan>& plans,
                 const std::vector<RowOutcome>& outcomes, bool counted,
                 const DownloadRequest& request, SongList& songs) {
  std::vector<std::pair<int, RowOutcome>> remembered;
  events::DownloadEnded ended;
  ended.heading = request.heading;
  ended.counted = counted;
  ended.onlyNew = request.choice == DownloadChoice::kOnlyNew;
  for (size_t i = 0; i < plans.size(); ++i) {
    const RowOutcome& outcome = outcomes[i];
    remembered.emplace_back(plans[i].started.row, outcome);
    if (outcome.kind == RowOutcome::kSaved) ++ended.saved;
    if (outcome.kind == RowOutcome::kSkipped) ++ended.skipped;
    if (outcome.kind == RowOutcome::kFailed)
      ended.failures.push_back(plans[i].started.title + " "_t + outcome.reason);
  }
  if (!counted) {
    ended.title = plans.front().started.title;
    ended.outcome = outcomes.front();
  }
  songs.SetOutcomes(remembered, &job.token());
  job.Tell(events::JobFinished{events::JobFinished::kDownload, static_cast<int>(plans.size()),
                               ended.saved, ended.skipped,
                               static_cast<int>(ended.failures.size())});
  return job.Ask(ended);
}

// A job over `rows`: one selected row tells its outcome in a message of its
// own; a list (`counted`) counts its rows and ends with a summary. False
// when the job was ended.
bool DownloadRows(JobContext& job, const std::vector<int>& rows, bool counted,
                  const DownloadRequest& request, SongList& songs) {
  FolderLock lock;
  const std::optional<bool> busy = TakeFolderFor(job, lock, request);
  if (!busy) return false;
  SavedIndex index(*busy ? std::filesystem::path() : request.folder);
  Planner planner(request.choice, request.folder, index, counted, static_cast<int>(rows.size()));
  PlanRunner runner(job, rows.size(), request.settings, index);
  // Every name is decided before the first transfer starts.
  for (const int row : rows) {
    Plan plan = planner.Next(row, songs.Row(row).value_or(SongRow{}));
    if (*busy)
      runner.AddEnded(std::move(plan), FolderBusy());
    else
      runner.Add(std::move(plan));
  }
  if (job.Ended()) return false;
  while (!job.Ended()) {
    runner.StartQueued();
    if (runner.Idle()) break;
    runner.Wait(std::nullopt);
  }
  const auto outcomes = runner.End();
  lock.Release();  // the folder is done with; the summary may wait on the user
  if (!outcomes) return false;
  return EndDownload(job, runner.Plans(), *outcomes, counted, request, songs);
}

}  // namespace

Job DownloadJob(DownloadRequest request, std::shared_ptr<SongList> songs) {
  return [request = std::move(request), songs = std::move(songs)](JobContext& job) {
    if (BeginJob(job) && DownloadSongs(job, request, *songs)) FinishJob(job);
  };
}

bool DownloadSongs(JobContext& job, const DownloadRequest& request, SongList& songs) {
  std::vector<int> rows;
  switch (request.choice) {
    case DownloadChoice::kSelected:
      rows = request.selected;
      break;
    case DownloadChoice::kFailedBefore:
      rows = songs.FailedRows();
      break;
    case DownloadChoice::kAll:
    case DownloadChoice::kOnlyNew:
      for (int row = 0, count = songs.RowCount(); row < count; ++row) rows.push_back(row);
      break;
  }
  if (rows.empty() && (request.choice == DownloadChoice::kSelected ||
                       request.choice == DownloadChoice::kFailedBefore)) {
    const auto why = request.choice == DownloadChoice::kSelected
                         ? events::NothingToDownload::kNoneSelected
                         : events::NothingToDownload::kNoneFailed;
    return job.Ask(events::NothingToDownload{why});
  }
  const bool counted = request.choice != DownloadChoice::kSelected || rows.size() > 1;
  return DownloadRows(job, rows, counted, request, songs);
}

bool HarvestAndDownloadRows(JobContext& job, const HarvestRequest& harvestRequest,
                            DownloadRequest request, const std::shared_ptr<SongList>& songs,
                            const PipelineHooks& hooks) {
  RowHarvest harvest(job, harvestRequest, songs);
  harvest.Collect();
  if (job.Ended()) return false;
  if (hooks.collected) hooks.collected(request);
  if (harvest.Count() == 0) {
    if (!harvest.Finish()) return false;
    return !hooks.downloadWhenEmpty || DownloadSongs(job, request, *songs);
  }
  FolderLock lock;
  const std::optional<bool> busy = TakeFolderFor(job, lock, request);
  if (!busy) return false;
  SavedIndex index(*busy ? std::filesystem::path() : request.folder);
  const int count = static_cast<int>(harvest.Count());
  Planner planner(request.choice, request.folder, index, true, count);
  PlanRunner runner(job, harvest.Count(), request.settings, index);
  JobToken* token = &job.token();
  using Clock = std::chrono::steady_clock;
  while (!job.Ended()) {
    // The harvest's next step (a play page, or its end) comes first when due,
    // so the pace holds however busy the transfers are.
    if (!harvest.Finished()) {
      const auto due = harvest.NextDue();
      if (!due || Clock::now() >= *due) {
        if (harvest.Resolved() == harvest.Count()) {
          if (!harvest.Finish()) break;
          continue;
        }
        const int row = harvest.ResolveNext();
        if (job.Ended()) break;
        if (hooks.title) {
          if (const std::optional<SongRow> song = songs->Row(row))
            songs->SetCell(row, kTitleColumn, hooks.title(*song), token);
        }
        Plan plan = planner.Next(row, songs->Row(row).value_or(SongRow{}));
        if (*busy)
          runner.AddEnded(std::move(plan), FolderBusy());
        else
          runner.Add(std::move(plan));
        continue;
      }
    }
    runner.StartQueued();
    if (harvest.Finished() && runner.Idle()) break;
    runner.Wait(harvest.Finished() ? std::nullopt : harvest.NextDue());
  }
  const auto outcomes = runner.End();
  lock.Release();  // the folder is done with; the summary may wait on the user
  if (!outcomes) return false;
  return EndDownload(job, runner.Plans(), *outcomes, true, request, *songs);
}

Job HarvestAndDownloadJob(HarvestRequest harvest, DownloadRequest request,
                          std::shared_ptr<SongList> songs, PipelineHooks hooks) {
  return [harvest = std::move(harvest), request = std::move(request), songs = std::move(songs),
          hooks = std::move(hooks)](JobContext& job) {
    if (BeginJob(job) && HarvestAndDownloadRows(job, harvest, request, songs, hooks))
      FinishJob(job);
  };
}

}  // namespace quorrin
