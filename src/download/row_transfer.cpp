#include "download/row_transfer.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "download/download_folder.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/saved_index.h"
#include "webtext/codepage.h"
#include "webtext/fetch_failure.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

// Tries at a fresh name when the part file cannot be created new.
constexpr int kPartNameTries = 4;

Text Local(const Utf8& text) {
  return Utf8ToLocal(text);
}

RowOutcome Failed(RowOutcome::Cause cause, const Utf8& reason) {
  return {RowOutcome::kFailed, Local(reason), cause};
}

const RowOutcome kStopped{RowOutcome::kStopped, {}};

// Tells a test's seam that a call writing to the folder follows.
void Disk(const TransferEnv& env) {
  if (env.seams.diskCall) env.seams.diskCall();
}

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

bool IsSuccess(long status) {
  return status >= 200 && status <= 299;
}

// A part of the video the first answer began, as its validator tells: the
// strong ETag when it had one, else its date. A server that ignores
// If-Range may send a part of a changed video, which must not be spliced.
bool SameVersion(const ResponseHead& first, const ResponseHead& part) {
  if (!first.etag.empty()) return part.etag == first.etag;
  if (!first.lastModified.empty()) return part.lastModified == first.lastModified;
  return true;
}

}  // namespace

bool IsPartFileName(const Utf8& name) {
  constexpr std::string_view kEnd = ".part";
  constexpr size_t kTag = 8;
  const std::string_view n = name.view();
  // "." + at least one byte of a name + "." + tag + ".part"
  if (n.size() < 1 + 1 + 1 + kTag + kEnd.size() || n.front() != '.' ||
      n.substr(n.size() - kEnd.size()) != kEnd)
    return false;
  const std::string_view tag = n.substr(n.size() - kEnd.size() - kTag, kTag);
  return n[n.size() - kEnd.size() - kTag - 1] == '.' &&
         tag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void RemoveLeftParts(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> left;
  ForEachEntry(folder, kMaxEntriesLooked, [&](const std::filesystem::path& name) {
    if (IsPartFileName(PathToUtf8(name))) left.push_back(folder / name);
  });
  for (const auto& path : left)
    if (FileSize(path) >= 0 && IsReplaceable(path)) RemoveFile(path);
}

void PartFiles::Add(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.insert(path);
}

void PartFiles::Drop(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.erase(path);
}

void PartFiles::RemoveAll() {
  std::lock_guard<std::mutex> commit(commit_);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& path : paths_) RemoveFile(path);
  paths_.clear();
}

Text FailureReason(const FetchResult& r) {
  if (r.sinkRefused) return Local("无法保存文件"_u8);
  const Utf8 why = FailureWords(r.fault, r.status);
  if (!why.empty()) return Local(why);
  if (!r.responded) return Local(FaultWords(FetchFault::kOther));
  if (!r.whole) return Local(FaultWords(FetchFault::kCutShort));
  if (r.received == 0) return Local("下载内容为空"_u8);
  return Text();
}

bool IsPassingFailure(const FetchResult& r) {
  if (r.cancelled || r.sinkRefused) return false;
  switch (r.fault) {
    case FetchFault::kReset:
    case FetchFault::kCutShort:
    case FetchFault::kStalled:
    case FetchFault::kConnectTimeout:
      return true;
    case FetchFault::kNone:
      break;
    default:
      return false;
  }
  return (r.status >= 500 && r.status <= 599) || r.status == 429;
}

namespace {

// The tries of one row's fetch into its part file.
class Fetcher {
 public:
  Fetcher(const TransferEnv& env, const RowTask& task, PartFile& part)
      : env_(env), task_(task), part_(part) {}

  // The system's code for the write that refused the body, 0 when none.
  int WriteError() const { return writeError_; }

  // Fetches until the video is whole, a failure is final, the tries are
  // spent or the job is ended; gives the last try's result.
  FetchResult Run(bool& stopped) {
    const int tries = static_cast<int>(env_.retry.pauses.size()) + 1;
    FetchResult result;
    for (int attempt = 1; attempt <= tries; ++attempt) {
      result = Try();
      if (result.cancelled || env_.token.Ended()) {
        stopped = true;
        return result;
      }
      if (mismatch_) {
        // The server answered a range other than the one asked for: this
        // row starts again from zero with a plain request, at once.
        mismatch_ = false;
        rangesBroken_ = true;
        if (!StartAgain()) return result;
        result = Try();
        if (result.cancelled || env_.token.Ended()) {
          stopped = true;
          return result;
        }
      }
      if (FailureReason(result).empty()) {
        if (expected_ < 0 || written_ == expected_) return result;
        result.whole = false;  // fewer or more bytes than announced
        result.fault = FetchFault::kCutShort;
      }
      if (!IsPassingFailure(result) || attempt == tries) return result;
      const auto pause = env_.retry.pauses[static_cast<size_t>(attempt - 1)];
      if (env_.retrying) {
        events::Retrying retry;
        retry.row = task_.row;
        retry.attempt = attempt + 1;
        retry.tries = tries;
        retry.pauseMillis = static_cast<int64_t>(pause.count());
        retry.words = LocalToUtf8(FailureReason(result));
        retry.resumeFrom = CanResume() ? written_ : 0;
        env_.retrying(retry);
      }
      if (!env_.token.SleepFor(pause)) {
        stopped = true;
        return result;
      }
    }
    return result;
  }

 private:
  bool CanResume() const {
    return !rangesBroken_ && first_ && first_->length > 0 && first_->acceptsRanges &&
           written_ > 0 && written_ < first_->length;
  }

  bool StartAgain() {
    written_ = 0;
    expected_ = -1;
    return part_.Truncate();
  }

  FetchResult Try() {
    const bool resume = CanResume();
    FetchOptions options;
    options.stop = env_.token.StopToken();
    options.bodyLimit = -1;  // a video streams to the disk, whatever its size
    options.network = env_.network;
    if (resume) {
      options.rangeFrom = written_;
      options.ifRange = !first_->etag.empty() ? first_->etag : first_->lastModified;
    }
    bool writable = true;
    options.headCheck = [&](const ResponseHead& head) {
      if (!IsSuccess(head.status)) return false;        // an error page is never saved
      if (!resume && head.status == 206) return false;  // a part nobody asked for
      if (resume && head.status == 206) {
        if (head.rangeFirst != written_ || head.rangeTotal != first_->length ||
            !SameVersion(*first_, head)) {
          mismatch_ = true;
          return false;
        }
        expected_ = first_->length;  // the rest continues the bytes kept
        return true;
      }
      // A whole body: the first, or the server's answer that the video
      // changed or that it does not send ranges. It starts from zero.
      first_ = head;
      if (written_ > 0 && !StartAgain()) {
        writable = false;
        writeError_ = LastSystemError();
      }
      expected_ = head.length;
      return writable;
    };
    options.sink = [&](std::string_view chunk, int64_t) {
      if (env_.rateLimit) {
        const auto wait =
            env_.rateLimit->Reserve(static_cast<int64_t>(chunk.size()), RateLimit::Clock::now());
        if (wait > RateLimit::Clock::duration::zero() &&
            !env_.token.SleepFor(std::chrono::ceil<std::chrono::milliseconds>(wait)))
          return false;  // the job was ended
      }
      Disk(env_);
      if (!part_.Write(chunk)) {
        writeError_ = LastSystemError();
        return false;
      }
      written_ += static_cast<int64_t>(chunk.size());
      if (env_.progress) env_.progress(written_, expected_);
      return true;
    };
    FetchResult result = Fetch(task_.address, options);
    if (!writable) result.sinkRefused = true;
    return result;
  }

  const TransferEnv& env_;
  const RowTask& task_;
  PartFile& part_;
  std::optional<ResponseHead> first_;  // the head the whole video came with
  int64_t written_ = 0;                // bytes on the part file
  int64_t expected_ = -1;              // the video's length, when announced
  bool mismatch_ = false;
  bool rangesBroken_ = false;
  int writeError_ = 0;  // the system's code for a write that failed
};

}  // namespace

RowOutcome TransferRow(const TransferEnv& env, const RowTask& task) {
  JobToken& token = env.token;
  if (token.Ended()) return kStopped;
  if (task.address.empty()) return Failed(RowOutcome::kNoAddress, kNoDownloadAddress);
  if (task.target.empty()) return Failed(RowOutcome::kCannotSave, "无法保存文件"_u8);
  if (!IsReplaceable(task.target))
    return Failed(RowOutcome::kNameTaken, "同名的文件夹或链接已存在"_u8);

  // Every step that changes the folder (creating the part file, moving it
  // onto its name, removing it) is a commit that checks the job has not
  // ended, and ending the job removes every registered part file after any
  // commit under way: once the job has been ended, nothing of it appears,
  // changes or stays in the folder.
  if (env.seams.beforeOpen) env.seams.beforeOpen();
  PartFile part;
  bool opened = false;
  int openError = 0;
  for (int attempt = 0; attempt < kPartNameTries && !opened; ++attempt) {
    const std::filesystem::path partPath = PartPath(task.target, UnguessableTag());
    if (!env.parts->Commit(token, [&] {
          Disk(env);
          opened = part.Open(partPath);
          if (opened)
            env.parts->Add(partPath);
          else
            openError = LastSystemError();
        }))
      return kStopped;
  }
  if (!opened) return Failed(RowOutcome::kCannotSave, CannotSaveText(openError));
  auto removePart = [&] {
    env.parts->Commit(token, [&] {
      Disk(env);
      part.Remove();
      env.parts->Drop(part.path());
    });
  };

  bool stopped = false;
  Fetcher fetcher(env, task, part);
  const FetchResult result = fetcher.Run(stopped);
  if (stopped) return kStopped;  // ending the job removed the part file
  const Text reason =
      result.sinkRefused ? Local(CannotSaveText(fetcher.WriteError())) : FailureReason(result);
  if (!reason.empty()) {
    removePart();
    return {RowOutcome::kFailed, reason,
            result.sinkRefused ? RowOutcome::kCannotSave : RowOutcome::kFetchFailed};
  }
  // Replacing a file: its new content must be on the disk before the name
  // moves, so a crash leaves the old file or the whole new one. A new name
  // risks nothing of the user's and is left to the page cache, as curl does.
  Disk(env);
  if (!part.Close(/*durable=*/PathExists(task.target))) {
    const int error = LastSystemError();
    removePart();
    return Failed(RowOutcome::kCannotSave, CannotSaveText(error));
  }
  bool moved = false, recorded = true;
  int moveError = 0;
  if (env.seams.beforeMove) env.seams.beforeMove();
  // The record follows the move at once, in the same commit: a crash
  // between the two loses the record of this one row only.
  if (!env.parts->Commit(token, [&] {
        Disk(env);
        moved = part.MoveTo(task.target);
        if (!moved) {
          moveError = LastSystemError();
          return;
        }
        env.parts->Drop(part.path());
        if (!env.index) return;
        Disk(env);
        recorded = env.index->Record(task.workId, task.target);
      }))
    return kStopped;
  if (!moved) {
    removePart();
    return Failed(RowOutcome::kCannotSave, CannotSaveText(moveError));
  }
  // Saved but not recorded: only-new would fetch the work again, so it is told.
  if (!recorded) return Failed(RowOutcome::kNotRecorded, "已保存，但无法记入下载记录"_u8);
  return {RowOutcome::kSaved, {}};
}

}  // namespace quorrin
