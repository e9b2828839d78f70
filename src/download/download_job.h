// Download jobs: save the selected row's video, or every row's video in row
// order, into the download folder, telling every failure.
//
// Each video streams into a hidden temporary file in the download folder and
// is moved onto its name only once it arrived whole, so nothing is ever
// half-written under a video's name and memory does not grow with its size.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "harvest/song_table.h"
#include "jobs/job_control.h"
#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

// Window thread, before a download job starts: creates the download folder
// (its last level only) when nothing of that name exists.
void EnsureDownloadFolder(WindowLayer& window);

// What the download jobs of this run remember: each row's outcome in the last
// download job, by work ID, so that a later job can retry the failed rows.
// Lives in memory only; shared by the commands and the jobs' workers.
class DownloadMemory {
 public:
  void Remember(std::map<WorkId, RowOutcome> outcomes);
  void Forget();
  std::map<WorkId, RowOutcome> Outcomes() const;
  std::set<WorkId> FailedIds() const;

 private:
  mutable std::mutex mutex_;
  std::map<WorkId, RowOutcome> outcomes_;
};

// Which rows a whole-list download takes.
enum class DownloadChoice {
  kAll,           // every row ("下载全部")
  kOnlyNew,       // every row whose file is not yet in the folder ("只下载新的神曲")
  kFailedBefore,  // the rows that failed in the last download job ("重新下载失败的神曲")
};

// The names a job has written, so that two rows never share a file. Names
// are compared as a folder that ignores case compares them (on every system:
// a Linux download folder may be on a FAT or SMB disk), so "Song" and "SONG"
// take two files everywhere.
class WrittenFiles {
 public:
  WrittenFiles() = default;
  WrittenFiles(std::initializer_list<std::filesystem::path> paths);
  bool Contains(const std::filesystem::path& path) const;
  void Insert(const std::filesystem::path& path);

 private:
  std::set<std::string> keys_;
};

// Where a row stands in its download: `index` (from 1) of `count` rows of a
// whole-list download; both 0 for a single selected row.
struct RowPlace {
  int index = 0;
  int count = 0;
};

// Points inside a row where a test can step in (a stop at the worst moment).
struct RowSeams {
  std::function<void()> beforeOpen;  // before the part file is created
  std::function<void()> beforeMove;  // after the video is whole, before it takes its name
};

// Saves one row's video, telling its start, its progress and, unless stopped,
// its outcome.
RowOutcome DownloadRow(JobContext& job, int row, RowPlace place, WrittenFiles& written,
                       const RowSeams& seams = {}, const Network& network = {});

// The file a row's video is saved under: the folder, then the title made a
// safe name + ".mp4", with " (" + work ID + ")" before ".mp4" when the job
// already wrote that name. The work ID is shortened when the name would be
// longer than a file name may be.
std::filesystem::path TargetPath(const std::filesystem::path& folder, const Text& title,
                                 const Text& workId, const WrittenFiles& written);

// Why a fetch gives no video, as local text for the user; empty when it gave one.
Text FailureReason(const FetchResult& result);

// "31%  12.3/40.0 MB" when the size is known, "12.3 MB" when not.
Text ProgressText(int64_t received, int64_t total);

// The status line while a row downloads, made from the same values as its
// events: "当前下载神曲：" + title + "（2/5）" (no counter for a single row),
// then "  " + ProgressText once bytes arrive.
Text DownloadStatusText(const events::DownloadStarted& row);
Text DownloadStatusText(const events::DownloadStarted& row, const events::Progress& progress);

// Transfers a download job runs at once, unless told otherwise.
inline constexpr int kDefaultTransfers = 3;
inline constexpr int kMaxTransfers = 8;

struct DownloadSettings {
  // As Network::proxy: unset for the system's proxy.
  std::optional<std::string> proxy;
  // Transfers at once, 1 to kMaxTransfers; 1 downloads the rows one after
  // another.
  int transfers = kDefaultTransfers;
};

// With `memory`, the job records its rows' outcomes there when it ends.
Job DownloadSelectedJob(std::shared_ptr<DownloadMemory> memory = nullptr,
                        DownloadSettings settings = {});
Job DownloadAllJob(DownloadChoice choice = DownloadChoice::kAll,
                   std::shared_ptr<DownloadMemory> memory = nullptr,
                   DownloadSettings settings = {});

}  // namespace quorrin
