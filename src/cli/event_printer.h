// What the terminal shows of the jobs, from their events only: each row as it
// resolves, each source or page that gave nothing (as the window's caption
// would say it), a download's progress, and what the exit status needs.
#pragma once

#include <map>
#include <mutex>

#include "cli/terminal_output.h"
#include "jobs/job_events.h"

namespace quorrin::cli {

// What the jobs told, for the exit status.
struct RunTally {
  int rows = 0;               // rows the last harvest resolved
  bool sourceFailed = false;  // a page or source gave nothing, or a play page failed
  Utf8 rowsWithoutAddress;    // "<number> <title> 没有下载地址" lines
  int downloadsFailed = 0;    // rows the last download could not save
};

class EventPrinter : public JobListener {
 public:
  explicit EventPrinter(TerminalOutput& output) : output_(output) {}
  void OnEvent(const JobEvent& event) override;
  RunTally Tally() const;

 private:
  void Failure(const Utf8& caption);

  TerminalOutput& output_;
  mutable std::mutex mutex_;
  RunTally tally_;
  Utf8 lastFailure_;  // a repeated failure is printed once, as its caption shows once
  // The rows downloading now, by row; the first of them is shown.
  std::map<int, DownloadStatus> underway_;
};

}  // namespace quorrin::cli
