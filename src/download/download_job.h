// Download jobs: save the selected rows' videos, or every row's video, into
// the download folder, telling every failure. Up to `transfers` rows
// download at once; each row's file name is decided in row order before any
// transfer starts, and the summary lists the rows in row order.
//
// Each video streams into a hidden temporary file in the download folder and
// is moved onto its name only once it arrived whole, so nothing is ever
// half-written under a video's name and memory does not grow with its size.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/download_folder.h"
#include "download/row_transfer.h"
#include "download/transfer_pool.h"
#include "harvest/harvest_job.h"
#include "harvest/song_list.h"
#include "jobs/job_control.h"
#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

// Which rows a download takes.
enum class DownloadChoice {
  kAll,           // every row ("下载全部")
  kSelected,      // the rows selected when the command ran ("下载选中神曲")
  kOnlyNew,       // every row whose work the folder's index does not hold ("只下载新的神曲")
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

// The file a row's video is saved under: the folder, then the title made a
// safe name + ".mp4", with " (" + work ID + ")" before ".mp4" when the job
// already wrote that name. The work ID is shortened when the name would be
// longer than a file name may be.
std::filesystem::path TargetPath(const std::filesystem::path& folder, const Text& title,
                                 const Text& workId, const WrittenFiles& written);
// The same, skipping every name for which `taken` holds.
std::filesystem::path TargetPath(const std::filesystem::path& folder, const Text& title,
                                 const Text& workId,
                                 const std::function<bool(const std::filesystem::path&)>& taken);

// "31%  12.3/40.0 MB" when the size is known, "12.3 MB" when not.
Text ProgressText(int64_t received, int64_t total);

// The status line while a row downloads, made from the same values as its
// events: "当前下载神曲：" + title + "（2/5）" (no counter for a single row),
// then "  " + ProgressText once bytes arrive.
Text DownloadStatusText(const events::DownloadStarted& row);
Text DownloadStatusText(const events::DownloadStarted& row, const events::Progress& progress);
// While several rows download at once: the first of them as above without
// its bytes (its title cut to ten characters), how many are under way, how
// many of the job's rows are done and the bytes received in all:
// "当前下载神曲：演员（2/9）等 3 首  已完成 1/9  共 12.3 MB".
Text DownloadStatusText(const events::DownloadStarted& first, int underway, int done,
                        int64_t bytes);
// Why a try failed and when the next follows: "连接被中断，1 秒后第 2 次尝试".
Utf8 RetryText(const events::Retrying& retry);
// A row whose try failed and that is tried again after a pause (its title cut
// as above):
// "当前下载神曲：演员（2/9）  连接被中断，1 秒后第 2 次尝试".
Text DownloadStatusText(const events::DownloadStarted& row, const events::Retrying& retry);

// A download's message: its text and title, and the status line once the
// user has closed it (none: the status line stays as it is).
struct DownloadMessage {
  Text text, title;
  std::optional<Text> statusAfter;
};
DownloadMessage MessageOf(const events::DownloadEnded& ended);
DownloadMessage MessageOf(const events::NothingToDownload& nothing);

// Transfers a download job runs at once, unless told otherwise.
inline constexpr int kDefaultTransfers = 3;
inline constexpr int kMaxTransfers = 8;

struct DownloadSettings {
  // As Network::proxy: unset for the system's proxy.
  std::optional<std::string> proxy;
  // Transfers at once, 1 to kMaxTransfers; 1 downloads the rows one after
  // another.
  int transfers = kDefaultTransfers;
  RetryPolicy retry;
  // How long a job waits for the download folder while another download
  // (of this program or another) writes in it, before its rows fail.
  std::chrono::milliseconds folderWait = std::chrono::seconds(10);
  // Bytes a second for the whole job, shared by its transfers; 0: no limit.
  int64_t limitRate = 0;
  // Starts each transfer's thread; unset: a std::jthread. A test's seam.
  TransferPool::ThreadStarter startThread;
};

// What a download is asked for, read on the window thread when its command
// runs: which rows, the selection (for kSelected, ascending), the folder,
// made ready before, and how to transfer.
struct DownloadRequest {
  DownloadChoice choice = DownloadChoice::kAll;
  std::vector<int> selected = {};
  std::filesystem::path folder = {};
  DownloadSettings settings = {};
  // Lines the summary shows before its counts.
  std::vector<Text> heading = {};
};

// The job for StartJob: reads its rows from `songs` and, when it ends,
// records there each of its rows' outcomes (forgetting every earlier one),
// then tells DownloadEnded and waits until its message is closed. A selected
// download of one row tells its outcome; every other download counts its
// rows and ends with a summary (MessageOf).
Job DownloadJob(DownloadRequest request, std::shared_ptr<SongList> songs);
// The download inside a job that holds the flag: false when it was ended.
bool DownloadSongs(JobContext& job, const DownloadRequest& request, SongList& songs);

// What a harvest that downloads as it goes lets its caller add.
struct PipelineHooks {
  // Runs once the source's IDs are collected, before the first play page:
  // may change the download's request (its heading).
  std::function<void(DownloadRequest&)> collected = nullptr;
  // A resolved row's title for its file name, set in the list before the
  // row is planned; unset: the page's title.
  std::function<Text(const SongRow&)> title = nullptr;
  // Whether a harvest of no rows still runs its (empty) download, for its
  // summary.
  bool downloadWhenEmpty = false;
};

// A harvest whose rows download as they resolve: once the source's IDs are
// collected and the folder's lock is taken, each row is planned as it
// resolves, in row order, and its transfer starts as soon as fewer than
// `transfers` run; the play pages keep their pace. Takes every row
// (`request.choice` kAll or kOnlyNew); tells the harvest's end once every
// row resolved and the download's end and summary once every transfer
// ended. False when the job was ended.
bool HarvestAndDownloadRows(JobContext& job, const HarvestRequest& harvest, DownloadRequest request,
                            const std::shared_ptr<SongList>& songs,
                            const PipelineHooks& hooks = {});
Job HarvestAndDownloadJob(HarvestRequest harvest, DownloadRequest request,
                          std::shared_ptr<SongList> songs, PipelineHooks hooks = {});

}  // namespace quorrin
