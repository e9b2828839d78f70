// One row's video, fetched into a hidden part file and moved onto its name
// once whole. A transfer that breaks off for a passing reason is tried again
// after a pause, asking only for the missing bytes when the server allows.
// Runs on a thread of its own beside the job's other transfers; it touches
// the window not at all and tells what happens through its callbacks.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "download/rate_limit.h"
#include "jobs/job_events.h"
#include "jobs/job_token.h"
#include "webtext/fetch.h"
#include "webtext/text.h"

namespace quorrin {

class SavedIndex;

// The pauses before each try after the first: by default two more tries,
// after 1 s and 3 s.
struct RetryPolicy {
  std::vector<std::chrono::milliseconds> pauses{std::chrono::seconds(1), std::chrono::seconds(3)};
};

// The part files a job has open, so that ending the job removes every one
// of them at once, whichever transfer it belongs to; and the lock under which
// the job's transfers change the folder. That lock, not the job's gate, is
// held over the disk calls, so a stop never waits on the disk for the gate.
class PartFiles {
 public:
  void Add(const std::filesystem::path& path);
  void Drop(const std::filesystem::path& path);
  // Removes every part file registered, after any commit under way.
  void RemoveAll();

  // Runs `commit` (a change to the folder) unless `token`'s job has ended;
  // false when it has. A commit that began before the end runs whole, and
  // RemoveAll waits for it.
  template <class F>
  bool Commit(const JobToken& token, F&& commit) {
    std::lock_guard<std::mutex> lock(commit_);
    if (token.Ended()) return false;
    commit();
    return true;
  }

 private:
  std::mutex commit_;  // taken before mutex_
  std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
};

// Points inside a row where a test can step in (a stop at the worst moment).
struct RowSeams {
  std::function<void()> beforeOpen;  // before the part file is created
  std::function<void()> beforeMove;  // after the video is whole, before it takes its name
  std::function<void()> diskCall;    // before each call that writes to the folder
};

// What a transfer needs beside its row. Every step that changes the folder
// is a commit of `parts`, so nothing of an ended job appears in it.
struct TransferEnv {
  JobToken& token;
  Network network;
  std::shared_ptr<PartFiles> parts;
  SavedIndex* index = nullptr;  // records the saved video when set
  RowSeams seams;
  RetryPolicy retry;
  // Bytes on the part file so far and the video's length (-1 unknown).
  std::function<void(int64_t received, int64_t total)> progress;
  // A try failed for a passing reason; the next follows after its pause.
  std::function<void(const events::Retrying&)> retrying;
  // The job's byte rate, shared by its transfers; none when unset.
  std::shared_ptr<RateLimit> rateLimit = nullptr;
};

// The row's download, decided before it starts.
struct RowTask {
  int row = 0;
  Text address;
  Utf8 workId;
  std::filesystem::path target;
};

// Why a fetch gives no video, as local text for the user; empty when it gave one.
Text FailureReason(const FetchResult& result);

// A failure that may pass: the connection broke, the body was cut short,
// the transfer stalled or timed out, or the server was busy (5xx, 429).
bool IsPassingFailure(const FetchResult& result);

// True for a name of the part files a transfer streams into:
// "." + name + "." + eight hex digits + ".part".
bool IsPartFileName(const Utf8& name);

// The most entries of a folder looked at for part files left behind.
inline constexpr size_t kMaxEntriesLooked = 100000;

// Removes the part files in `folder` that a killed run left (plain files of
// IsPartFileName's pattern). Only for a job that holds the folder's lock, so
// that no live transfer's file is among them.
void RemoveLeftParts(const std::filesystem::path& folder);

// Saves the row's video under its target; kStopped when the job was ended.
RowOutcome TransferRow(const TransferEnv& env, const RowTask& task);

}  // namespace quorrin
