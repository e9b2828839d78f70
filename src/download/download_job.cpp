#include "download/download_job.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "download/file_name.h"
#include "download/file_system.h"
#include "harvest/song_table.h"
#include "webtext/codepage.h"
#include "webtext/fetch.h"
#include "webtext/fetch_failure.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(250);  // four a second at most
constexpr size_t kFailuresListed = 10;

Text Local(const Utf8& text) {
  return Utf8ToLocal(text);
}

RowOutcome Failed(RowOutcome::Cause cause, const Utf8& reason) {
  return {RowOutcome::kFailed, Local(reason), cause};
}

}  // namespace

Text FailureReason(const FetchResult& r) {
  if (r.sinkRefused) return Local("无法保存文件"_u8);
  const Utf8 why = FailureWords(r.fault, r.status);
  if (!why.empty()) return Local(why);
  if (!r.responded) return Local(FaultWords(FetchFault::kOther));
  if (!r.whole) return Local(FaultWords(FetchFault::kCutShort));
  if (r.received == 0) return Local("下载内容为空"_u8);
  return Text();
}

namespace {

// Tries at a fresh name when the part file cannot be created new.
constexpr int kPartNameTries = 4;

// Eight hex digits nobody else can guess, so that no entry planted in the
// folder beforehand can stand where the part file goes.
std::string UnguessableTag() {
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(std::random_device{}()));
  return tag;
}

// The hidden file a row's video streams into before it takes its name:
// "." + name + "." + tag + ".part".
std::filesystem::path PartPath(const std::filesystem::path& target, const std::string& tag) {
  const Utf8 name = PathToUtf8(target.filename());
  const size_t room = kMaxFileNameBytes - 7 - tag.size();
  return target.parent_path() /
         PathFromUtf8("."_u8 + CutUtf8(name, room) + "."_u8 + Utf8(tag) + ".part"_u8);
}

}  // namespace

void EnsureDownloadFolder(WindowLayer& window) {
  const std::filesystem::path folder = window.GetPath(controls::kDownloadFolder, nullptr);
  if (folder.empty() || PathExists(folder)) return;
  MakeFolder(folder);
}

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
  const Utf8 title8 = LocalToUtf8(title), id8 = LocalToUtf8(workId);
  std::filesystem::path path = folder / PathFromUtf8(SafeFileName(title8, id8) + ".mp4"_u8);
  if (!written.Contains(path)) return path;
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
    if (!written.Contains(path)) return path;
  }
}

namespace {

RowOutcome SaveRow(JobContext& job, const events::DownloadStarted& started, WrittenFiles& written,
                   const RowSeams& seams, const Network& network) {
  JobWindow& window = job.window();
  const int row = started.row;
  const Text& title = started.title;
  const Text address = window.CellText(row, kDownloadAddressColumn);
  const Text workId = window.CellText(row, kWorkIdColumn);
  window.SetText(controls::kStatusLine, DownloadStatusText(started));
  job.Tell(started);
  const std::filesystem::path folder = window.GetPath(controls::kDownloadFolder);
  if (job.Ended()) return {RowOutcome::kStopped, {}};
  if (address.empty()) return Failed(RowOutcome::kNoAddress, "没有下载地址"_u8);
  if (folder.empty()) return Failed(RowOutcome::kCannotSave, "无法保存文件"_u8);

  // Every step that changes the folder (creating the part file, moving it
  // onto its name, removing it) passes the job's gate, and a stop removes the
  // part file itself before it returns: once the job has been ended, nothing
  // of it appears, changes or stays in the folder.
  const std::filesystem::path target = TargetPath(folder, title, workId, written);
  if (!IsReplaceable(target)) return Failed(RowOutcome::kNameTaken, "同名的文件夹或链接已存在"_u8);
  PartFile part;
  JobToken& token = job.token();
  struct HookGuard {
    JobToken& token;
    ~HookGuard() { token.ClearEndHook(); }
  } hookGuard{token};
  if (seams.beforeOpen) seams.beforeOpen();
  bool opened = false;
  for (int attempt = 0; attempt < kPartNameTries && !opened; ++attempt) {
    const std::filesystem::path partPath = PartPath(target, UnguessableTag());
    token.SetEndHook([partPath] { RemoveFile(partPath); });
    if (!token.Apply([&] { opened = part.Open(partPath); })) return {RowOutcome::kStopped, {}};
  }
  auto removePart = [&] { token.Apply([&] { part.Remove(); }); };
  if (!opened) return Failed(RowOutcome::kCannotSave, "无法保存文件"_u8);

  auto lastShown = std::chrono::steady_clock::now();
  int64_t received = 0;
  FetchOptions options;
  options.stop = job.StopToken();
  options.bodyLimit = -1;  // a video streams to the disk, whatever its size
  options.network = network;
  options.sink = [&](std::string_view chunk, int64_t total) {
    if (!part.Write(chunk)) return false;
    received += static_cast<int64_t>(chunk.size());
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown >= kProgressInterval) {
      lastShown = now;
      const events::Progress progress{row, received, total};
      window.SetText(controls::kStatusLine, DownloadStatusText(started, progress));
      job.Tell(progress);
    }
    return true;
  };
  const FetchResult result = Fetch(address, options);
  if (result.cancelled || job.Ended()) return {RowOutcome::kStopped, {}};  // the stop removed it
  const Text reason = FailureReason(result);
  if (!reason.empty()) {
    removePart();
    return {RowOutcome::kFailed, reason,
            result.sinkRefused ? RowOutcome::kCannotSave : RowOutcome::kFetchFailed};
  }
  // Replacing a file: its new content must be on the disk before the name
  // moves, so a crash leaves the old file or the whole new one. A new name
  // risks nothing of the user's and is left to the page cache, as curl does.
  if (!part.Close(/*durable=*/PathExists(target))) {
    removePart();
    return Failed(RowOutcome::kCannotSave, "无法保存文件"_u8);
  }
  bool moved = false;
  if (seams.beforeMove) seams.beforeMove();
  if (!token.Apply([&] { moved = part.MoveTo(target); })) return {RowOutcome::kStopped, {}};
  if (!moved) {
    removePart();
    return Failed(RowOutcome::kCannotSave, "无法保存文件"_u8);
  }
  written.Insert(target);
  return {RowOutcome::kSaved, {}};
}

}  // namespace

RowOutcome DownloadRow(JobContext& job, int row, RowPlace place, WrittenFiles& written,
                       const RowSeams& seams, const Network& network) {
  const events::DownloadStarted started{row, place.index, place.count,
                                        job.window().CellText(row, kTitleColumn)};
  const RowOutcome outcome = SaveRow(job, started, written, seams, network);
  if (outcome.kind != RowOutcome::kStopped)
    job.Tell(events::RowFinished{row, started.title, outcome});
  return outcome;
}

void DownloadMemory::Remember(std::map<WorkId, RowOutcome> outcomes) {
  std::lock_guard<std::mutex> lock(mutex_);
  outcomes_ = std::move(outcomes);
}

void DownloadMemory::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  outcomes_.clear();
}

std::map<WorkId, RowOutcome> DownloadMemory::Outcomes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcomes_;
}

std::set<WorkId> DownloadMemory::FailedIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<WorkId> ids;
  for (const auto& [id, outcome] : outcomes_)
    if (outcome.kind == RowOutcome::kFailed) ids.insert(id);
  return ids;
}

Job DownloadSelectedJob(std::shared_ptr<DownloadMemory> memory, DownloadSettings settings) {
  return [memory, proxy = settings.proxy](JobContext& job) {
    if (!BeginJob(job)) return;
    JobWindow& window = job.window();
    const int row = window.SelectedRow();
    if (row < 0) {
      if (!window.ShowMessage(Local("请先选中要下载的神曲"_u8), Local("提示"_u8))) return;
      FinishJob(job);
      return;
    }
    WrittenFiles written;
    const RowOutcome outcome = DownloadRow(job, row, {}, written, {}, Network::ForJob(proxy));
    if (outcome.kind == RowOutcome::kStopped) return;
    if (memory) memory->Remember({{window.CellText(row, kWorkIdColumn), outcome}});
    const bool saved = outcome.kind == RowOutcome::kSaved;
    job.Tell(
        events::JobFinished{events::JobFinished::kDownload, 1, saved ? 1 : 0, 0, saved ? 0 : 1});
    if (outcome.kind == RowOutcome::kFailed) {
      const Text title = window.CellText(row, kTitleColumn);
      if (!window.ShowMessage(Local("神曲下载失败："_u8) + outcome.reason, Local("错误"_u8)))
        return;
      window.SetText(controls::kStatusLine, Local("神曲下载失败："_u8) + title);
    } else {
      if (!window.ShowMessage(Local("神曲下载完成"_u8), Local("OK"_u8))) return;
      window.SetText(controls::kStatusLine, Local("神曲下载成功，快打开下载目录去看看吧！！！"_u8));
    }
    FinishJob(job);
  };
}

namespace {

// A row whose file is already in the folder: the name the row would be saved
// under, holding at least one byte. Files we write are whole by construction.
bool AlreadySaved(JobContext& job, int row, WrittenFiles& written) {
  JobWindow& window = job.window();
  const std::filesystem::path folder = window.GetPath(controls::kDownloadFolder);
  if (folder.empty()) return false;
  const std::filesystem::path target = TargetPath(folder, window.CellText(row, kTitleColumn),
                                                  window.CellText(row, kWorkIdColumn), written);
  if (FileSize(target) < 1) return false;
  written.Insert(target);  // a later row of the same title takes the next name
  return true;
}

Text CountText(const Utf8& label, size_t n) {
  return Local(label) + NumberText(static_cast<long long>(n)) + Local(" 首"_u8);
}

}  // namespace

Job DownloadAllJob(DownloadChoice choice, std::shared_ptr<DownloadMemory> memory,
                   DownloadSettings settings) {
  return [choice, memory, proxy = settings.proxy](JobContext& job) {
    if (!BeginJob(job)) return;
    JobWindow& window = job.window();
    std::vector<int> rows;
    const int count = window.RowCount();
    const std::set<WorkId> retry = choice == DownloadChoice::kFailedBefore && memory
                                       ? memory->FailedIds()
                                       : std::set<WorkId>();
    for (int row = 0; row < count; ++row) {
      if (choice != DownloadChoice::kFailedBefore ||
          retry.count(window.CellText(row, kWorkIdColumn)))
        rows.push_back(row);
    }
    if (choice == DownloadChoice::kFailedBefore && rows.empty()) {
      if (!window.ShowMessage(Local("没有需要重新下载的神曲"_u8), Local("提示"_u8))) return;
      FinishJob(job);
      return;
    }
    const size_t n = rows.size();
    const Network network = Network::ForJob(proxy);
    WrittenFiles written;
    size_t saved = 0, skipped = 0;
    std::vector<Text> failures;
    std::map<WorkId, RowOutcome> outcomes;
    for (size_t i = 0; i < n; ++i) {
      const int row = rows[i];
      RowOutcome outcome;
      if (choice == DownloadChoice::kOnlyNew && AlreadySaved(job, row, written)) {
        outcome.kind = RowOutcome::kSkipped;
        job.Tell(events::RowFinished{row, window.CellText(row, kTitleColumn), outcome});
      } else {
        const RowPlace place{static_cast<int>(i + 1), static_cast<int>(n)};
        outcome = DownloadRow(job, row, place, written, {}, network);
      }
      if (outcome.kind == RowOutcome::kStopped || job.Ended()) return;
      outcomes[window.CellText(row, kWorkIdColumn)] = outcome;
      if (outcome.kind == RowOutcome::kSaved) ++saved;
      if (outcome.kind == RowOutcome::kSkipped) ++skipped;
      if (outcome.kind == RowOutcome::kFailed)
        failures.push_back(window.CellText(row, kTitleColumn) + " "_t + outcome.reason);
    }
    if (memory) memory->Remember(std::move(outcomes));
    job.Tell(events::JobFinished{events::JobFinished::kDownload, static_cast<int>(n),
                                 static_cast<int>(saved), static_cast<int>(skipped),
                                 static_cast<int>(failures.size())});
    if (failures.empty() && choice != DownloadChoice::kOnlyNew) {
      if (!window.ShowMessage(Local("所有神曲下载完成"_u8), Local("OK"_u8))) return;
      window.SetText(controls::kStatusLine,
                     Local("所有神曲下载成功，快打开下载目录去看看吧！！！"_u8));
    } else {
      Text summary = CountText("神曲下载完成：成功 "_u8, saved);
      if (choice == DownloadChoice::kOnlyNew) summary += CountText("，跳过 "_u8, skipped);
      summary += CountText("，失败 "_u8, failures.size());
      Text text = summary;
      for (size_t i = 0; i < failures.size() && i < kFailuresListed; ++i)
        text += "\n"_t + failures[i];
      if (failures.size() > kFailuresListed) text += "\n"_t + Local("……"_u8);
      if (!window.ShowMessage(text, Local("下载结果"_u8))) return;
      window.SetText(controls::kStatusLine, summary);
    }
    FinishJob(job);
  };
}

}  // namespace quorrin
