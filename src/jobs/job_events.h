// What a job tells while it runs, as typed values: the rows of a harvest as
// they resolve, a source that gave nothing and why, a download's rows, its
// progress and outcomes, and the end of the job with its counts.
//
// A listener receives the events of every job of one JobControl, through the
// same gate as the job's window calls: once a job has been ended, no event of
// it reaches the listener. Events arrive on the job's worker thread.
#pragma once

#include <cstdint>
#include <variant>

#include "webtext/fetch_fault.h"
#include "webtext/text.h"

namespace quorrin {

// How one row of a download ended.
struct RowOutcome {
  enum Kind { kSaved, kFailed, kStopped, kSkipped } kind = kSaved;
  Text reason;  // local text, for kFailed
  // Why a row failed, as a code (kNone unless kFailed).
  // kNotRecorded: the video is saved under its name, but the folder's index
  // could not record it; kFolderBusy: another download held the folder.
  enum Cause {
    kNone,
    kNoAddress,
    kCannotSave,
    kNameTaken,
    kFetchFailed,
    kNotRecorded,
    kFolderBusy
  } cause = kNone;
};

namespace events {

// A harvest emptied the song list.
struct RowsCleared {};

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

}  // namespace events

using JobEvent = std::variant<events::RowsCleared, events::RowResolved, events::SourceEmpty,
                              events::DownloadStarted, events::Progress, events::Retrying,
                              events::RowFinished, events::JobFinished>;

class JobListener {
 public:
  virtual ~JobListener() = default;
  virtual void OnEvent(const JobEvent& event) = 0;
};

}  // namespace quorrin
