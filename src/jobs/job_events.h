// What a job tells while it runs, as typed values: the rows of a harvest as
// they resolve, a source that gave nothing and why, a download's rows, its
// progress and outcomes, the messages it waits on, and the end of the job
// with its counts. Events are a job's only output: a presenter turns them
// into what a window or a terminal shows.
//
// Listeners receive the events of every job of one JobControl on the job's
// worker thread. A job that has been ended tells nothing more; an event told
// while it is being ended may still reach the presenter, which therefore
// passes the job's token with each window call, or applies its work through
// the token's gate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "jobs/job_token.h"
#include "jobs/user_reply.h"

#include "webtext/fetch_fault.h"
#include "webtext/text.h"

namespace quorrin {

// How one row of a download ended.
struct RowOutcome {
  enum Kind { kSaved, kFailed, kStopped, kSkipped } kind = kSaved;
  Text reason;  // local text, for kFailed
  // Why a row failed, as a code (kNone unless kFailed).
  // kNotRecorded: the video is saved under its name, but the folder's index
  // could not record it; kFolderBusy: another download held the folder;
  // kNoThread: the system gave no thread for the row's transfer.
  enum Cause {
    kNone,
    kNoAddress,
    kCannotSave,
    kNameTaken,
    kFetchFailed,
    kNotRecorded,
    kFolderBusy,
    kNoThread
  } cause = kNone;
};

// What a check learnt of one followed anchor.
struct AnchorChecked {
  std::string yyNumber;
  int works = 0;        // works its listing named
  int newWorks = 0;     // of them, not in the download folder
  bool failed = false;  // a listing page did not arrive whole
};

// Why a row without a download address fails, and how a harvest's row
// without one is named.
inline const Utf8 kNoDownloadAddress = "没有下载地址"_u8;

namespace events {

// A harvest emptied the song list.
struct RowsCleared {};

// A harvest added a row for a work, before its play page is fetched.
struct RowAdded {
  int row = 0;
  Text number, playAddress, workId;
};

// A harvest built one row from its work's play page. `failure` holds the
// words of why the play page did not arrive whole; empty when it did.
struct RowResolved {
  int row = 0;
  Text number, title, playAddress, downloadAddress, workId;
  Utf8 failure;
};

// A source, or one page of it, gave no work.
struct SourceEmpty {
  enum Why {
    kNoResponse,    // the page did not arrive whole (`fault`, or `status` outside 2xx)
    kNothingFound,  // the page arrived and held no work
    kEngineFailed,  // the pattern engine could not run over the page
  } why = kNothingFound;
  FetchFault fault = FetchFault::kNone;
  long status = 0;  // of the response, 0 without one
  Utf8 words;       // the failure's words ("无法连接服务器", ...); empty for kNothingFound
};

// A download began one row. `index` counts from 1 of `count` rows in a
// whole-list download; both are 0 for a single selected row.
struct DownloadStarted {
  int row = 0;
  int index = 0;
  int count = 0;
  Text title;
};

// Bytes of the current row received so far; `total` -1 when not announced.
// Told at most four times a second.
struct Progress {
  int row = 0;
  int64_t received = 0;
  int64_t total = -1;
};

// Where a download stands, told after each row's start and each told
// progress: the first row under way (in row order), how many rows are in
// transfer, how many of the job's rows have ended and the bytes received in
// all. `firstProgress` holds the first row's own bytes when they were just
// told.
struct DownloadUnderway {
  DownloadStarted first;
  int underway = 0;
  int done = 0;
  int64_t bytes = 0;
  std::optional<Progress> firstProgress;
};

// A try of a row's download failed for a passing reason; try `attempt` of
// `tries` follows after `pauseMillis`, asking for the bytes from
// `resumeFrom` on (0: from the start).
struct Retrying {
  int row = 0;
  int attempt = 2;
  int tries = 3;
  int64_t pauseMillis = 0;
  Utf8 words;  // why the try failed ("连接被中断", ...)
  int64_t resumeFrom = 0;
  int index = 0, count = 0;  // as the row's DownloadStarted
  Text title;
};

// A download row ended (never kStopped: a stopped job tells nothing more).
struct RowFinished {
  int row = 0;
  Text title;
  RowOutcome outcome;
};

// A job ran to its end: a harvest with `rows` rows, or a download with its
// counts (`rows` being the rows it took).
struct JobFinished {
  enum Kind { kHarvest, kDownload } kind = kHarvest;
  int rows = 0;
  int saved = 0, skipped = 0, failed = 0;
};

// What a download ended with, for its message: one selected row's outcome
// (not `counted`), or the counts of a list, the failed rows' titles with
// their reasons in row order, and whether it took only the new works.
// The job waits until the message is closed.
struct DownloadEnded {
  std::vector<Text> heading;  // lines shown before the counts
  bool counted = true;
  bool onlyNew = false;
  int saved = 0, skipped = 0;
  Text title;                  // the one row's, when not counted
  RowOutcome outcome;          // the one row's, when not counted
  std::vector<Text> failures;  // title + " " + reason
};

// A download had no rows to take: none selected, or none failed before.
// The job waits until the message is closed.
struct NothingToDownload {
  enum Why { kNoneSelected, kNoneFailed } why = kNoneSelected;
};

// The download folder to open is not there. The job waits until the message
// is closed.
struct FolderMissing {
  std::filesystem::path folder;
};

// A job was not admitted: another one runs. It waits until the message
// (kBusyMessage, titled kBusyTitle) is closed, then leaves.
struct Refused {};
inline const Utf8 kBusyMessage = "有其他线程正在运行，请稍后"_u8;
inline const Utf8 kBusyTitle = "错误"_u8;

// A check of the followed anchors walked their listings: what each gave.
struct AnchorsChecked {
  std::vector<AnchorChecked> anchors;
};

// The user stopped the jobs that ran; told on the window thread, after they
// have all been ended.
struct Stopped {};

}  // namespace events

using JobEvent =
    std::variant<events::RowsCleared, events::RowAdded, events::RowResolved, events::SourceEmpty,
                 events::DownloadStarted, events::DownloadUnderway, events::Progress,
                 events::Retrying, events::RowFinished, events::JobFinished, events::DownloadEnded,
                 events::NothingToDownload, events::FolderMissing, events::Refused,
                 events::AnchorsChecked, events::Stopped>;

// Whom an event is from: the job's token (null for Stopped) and, for an
// event that shows a message, the reply the job waits on.
struct EventSource {
  std::shared_ptr<JobToken> job;
  std::shared_ptr<UserReply> reply;
};

class JobListener {
 public:
  virtual ~JobListener() = default;
  virtual void OnEvent(const JobEvent& event, const EventSource& source) = 0;
};

}  // namespace quorrin
